/*
 * Checks the call stacks that TraceSystem keeps per thread from MethodEntry and MethodExit, and
 * the log lines that exits leave. The fixture initialises the singleton on a log file in a new
 * directory and releases it after each test. Tests feed it through enter() and exit(), then
 * compare the rendered stacks or the lines of the file.
 */
#include "WxTestSupport.h"

#include <wx/log.h>

using namespace WxTest;

namespace {

class TraceCallStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = TestEnvironment::makeTempDir("stack") + "/log.txt";
        ts = TraceSystem::GetInstance();
        ts->Init(false, nullptr, "Postwright", m_path, true, true, false, false);
    }
    void TearDown() override { TraceSystem::ReleaseInstance(); }

    std::string stacks()
    {
        // The start value shows that GetStackString replaces its argument even when there is no
        // stack to render.
        wxString out = "stale";
        EXPECT_EQ(0, ts->GetStackString(out));
        return out.utf8_string();
    }
    void enter(unsigned long tid, const char *name) { ts->MethodEntry(tid, "/s/f.cpp", name, 1); }
    void exit(unsigned long tid, const char *name, int result = TraceSystem::TS_VOID_RESULT,
              const char *message = "")
    {
        EXPECT_EQ(0, ts->MethodExit(tid, "/s/f.cpp", name, 2, result, message));
    }
    std::vector<std::string> lines()
    {
        wxLog::FlushActive();
        return logLines(m_path);
    }

    std::string m_path;
    TraceSystem *ts = nullptr;
};

} // namespace

TEST_F(TraceCallStackTest, StacksFollowEntriesAndExits)
{
    struct Step
    {
        bool entry;
        const char *name;
    };
    struct Case
    {
        std::vector<Step> steps;
        // The newest frame comes first. An exit removes the nearest frame of that name and those
        // above it: A, B, exit A leaves nothing, while A, A, exit A leaves one A. With only A on
        // the stack, an exit from Z removes A as well.
        std::string expected;
    } cases[] = {
            {{}, ""},
            {{{true, "A"}, {true, "B"}}, "\tThread id 12 stack:\n\t\tB\n\t\tA\n"},
            {{{true, "A"}, {true, "B"}, {false, "A"}}, ""},
            {{{true, "A"}, {true, "A"}, {false, "A"}}, "\tThread id 12 stack:\n\t\tA\n"},
            {{{true, "A"}, {false, "Z"}}, ""},
            {{{false, "A"}}, ""},
            {{{true, "A"}, {true, "B"}, {false, "B"}}, "\tThread id 12 stack:\n\t\tA\n"},
    };
    for (const Case &c : cases) {
        for (const Step &s : c.steps)
            s.entry ? enter(12, s.name) : exit(12, s.name);
        EXPECT_EQ(c.expected, stacks()) << "case " << (&c - cases);
        // Rendering leaves the stacks as they were.
        EXPECT_EQ(c.expected, stacks());
        // The cases share one instance and thread 12, so the stack is drained before the next one.
        // An exit with an unmatched name takes frames off, as in the case of A and Z.
        while (stacks() != "")
            exit(12, "no such function");
    }
}

TEST_F(TraceCallStackTest, ThreadsAreListedInAscendingOrder)
{
    // Ids must sort as numbers: as text, 12 and 300 would come before 7. Thread 300 is entered
    // twice with thread 12 between, so its frames must stay on its own stack.
    enter(300, "Worker::Entry()");
    enter(12, "main");
    enter(300, "Job::Run()");
    enter(7, "Other::Go()");
    EXPECT_EQ("\tThread id 7 stack:\n\t\tOther::Go()\n"
              "\tThread id 12 stack:\n\t\tmain\n"
              "\tThread id 300 stack:\n\t\tJob::Run()\n\t\tWorker::Entry()\n",
              stacks());
    ts->LogStackString();
    const std::string text = TestEnvironment::readFile(m_path);
    EXPECT_NE(std::string::npos, text.find("Current stack status:\n\tThread id 7 stack:"));
}

TEST_F(TraceCallStackTest, ExitLinesDependOnResultMessageAndTraceMode)
{
    const std::string p = "[9:f.cpp:Job::Run:2]: ";
    // A negative result is an error with or without a message. Zero, positive and void results
    // reach the file only when a message comes with them.
    struct Case
    {
        int result;
        const char *message;
        std::string line; // empty: a trace line, not in the file
    } cases[] = {
            {TraceSystem::TS_VOID_RESULT, "", ""},
            {TraceSystem::TS_VOID_RESULT, "done", p + "Returning void with message: done"},
            {-3, "", "Error: " + p + "Returning with error -3"},
            {-3, "bad", "Error: " + p + "Returning with error -3 and message: bad"},
            {0, "", ""},
            {5, "ok", p + "Returning successfully with value 5 and message: ok"},
    };
    for (const Case &c : cases) {
        enter(9, "void Job::Run()");
        exit(9, "void Job::Run()", c.result, c.message);
    }
    std::vector<std::string> got = lines();
    for (const Case &c : cases)
        if (!c.line.empty()) {
            EXPECT_TRUE(contains(got, c.line)) << c.line;
        }
    // The file does hold "Returning void with message: done", so this check relies on contains()
    // comparing whole lines.
    EXPECT_FALSE(contains(got, p + "Returning void"));
    EXPECT_FALSE(contains(got, p + "Entry point"));

    // In trace mode entry and the trace-kind exits go to the log file as trace lines.
    StderrCapture err;
    ts->SetTraceMode(true);
    enter(9, "void Job::Run()");
    exit(9, "void Job::Run()");
    // The exit before this one has already emptied the stack, yet this one still has to write its
    // line.
    exit(9, "void Job::Run()", 0);
    got = lines();
    EXPECT_TRUE(contains(got, "Trace: [9:f.cpp:Job::Run:1]: Entry point"));
    EXPECT_TRUE(contains(got, "Trace: " + p + "Returning void"));
    EXPECT_TRUE(contains(got, "Trace: " + p + "Returning successfully with value 0"));
    EXPECT_EQ("", err.text());
    EXPECT_EQ("", stacks());
}
