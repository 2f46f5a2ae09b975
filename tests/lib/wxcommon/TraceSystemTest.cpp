/*
 * Takes TraceSystem from Init through logging, mode changes and pausing to its release, and judges
 * it by the log file, standard error and the calls that RecordingHooks records. The fixture gives
 * each test a directory of its own and releases the singleton at the end. Most tests initialise
 * through initWithFile(), log through log() and read back through lines(), which flushes first.
 * The start-up block that Init writes comes before anything a test logs, so the tests search for
 * lines or look at the tail.
 */
#include "WxTestSupport.h"

#include <wx/log.h>

#include <filesystem>
#include <sys/stat.h>

using namespace WxTest;
namespace fs = std::filesystem;

namespace {

class TraceSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { m_path = TestEnvironment::makeTempDir("trace") + "/app log.txt"; }
    // Some tests have already released the instance by now. A release without an instance returns
    // 0, so doing it again does no harm.
    void TearDown() override { TraceSystem::ReleaseInstance(); }

    // The usual start-up of a host: file on, no box, no modifier keys.
    TraceSystem *initWithFile(bool skipSystemInfo = true)
    {
        TraceSystem *ts = TraceSystem::GetInstance();
        EXPECT_EQ(
                0,
                ts->Init(false, nullptr, "Postwright", m_path, skipSystemInfo, true, false, false));
        return ts;
    }
    std::vector<std::string> lines() const
    {
        wxLog::FlushActive();
        return logLines(m_path);
    }
    static void log(TraceSystem *ts, ETSMsgTypes kind, const wxString &text)
    {
        ts->LogMessage(42, "/src/engine/jobs", "bool FilesHelper::getDirListing(wxString, int)", 49,
                       kind, text);
    }

    std::string m_path;
};

// The fixed location in log() as it appears in the file: the directory, return type and argument
// list are gone. Change the two together.
const char *const kPrefix = "[42:jobs:FilesHelper::getDirListing:49]: ";

} // namespace

TEST_F(TraceSystemTest, BuildNumberIsTheCompileDate)
{
    // The input has the form of __DATE__, which pads a one-digit day with a blank. The result is
    // year * 10000 + month * 100 + day, so Sep 3 2014 gives 20140903, and text that is no date
    // gives 0.
    EXPECT_EQ(20140903, TraceSystem::BuildNumberFromDate("Sep  3 2014"));
    EXPECT_EQ(20261217, TraceSystem::BuildNumberFromDate("Dec 17 2026"));
    EXPECT_EQ(0, TraceSystem::BuildNumberFromDate("not a date"));
}

TEST_F(TraceSystemTest, InitWritesTheStartUpBlock)
{
    // Supplies the 1920x1080@24 screen expected below. The next test has no hooks and gets 0x0@0.
    RecordingHooks hooks;
    initWithFile();
    const std::vector<std::string> got = lines();
    // One line with the build number plus the eleven in rest. The assertion stops the test before
    // got[0] is read from an empty list.
    ASSERT_EQ(12u, got.size()) << TestEnvironment::readFile(m_path);
    EXPECT_TRUE(std::regex_match(got[0], std::regex("Postwright build20\\d{6} log started")));
    // The TS_TRACE sample is expected even though the block itself says that tracing is disabled.
    const std::vector<std::string> rest = {"Verbose output is enabled",
                                           "Tracing output is disabled",
                                           "Screen resolution is 1920x1080@24",
                                           "FQDN is " + wxGetFullHostName().utf8_string(),
                                           "================",
                                           "Error: This is a TS_ERROR or a TS_FATALERROR",
                                           "Warning: This is a TS_WARNING",
                                           "This is a TS_MESSAGE",
                                           "This is a TS_VERBOSE",
                                           "Trace: This is a TS_TRACE",
                                           "================"};
    EXPECT_EQ(rest, std::vector<std::string>(got.begin() + 1, got.end()));
    EXPECT_TRUE(hooks.boxes.empty());
}

TEST_F(TraceSystemTest, SystemInfoLinesFollowTheScreenLine)
{
    initWithFile(false);
    const std::vector<std::string> got = lines();
    // The twelve lines of the short block plus three of system information, which stand at 4 to 6,
    // right after the screen line.
    ASSERT_EQ(15u, got.size()) << TestEnvironment::readFile(m_path);
    // Headless: no display, no depth.
    EXPECT_EQ("Screen resolution is 0x0@0", got[3]);
    EXPECT_EQ(0u, got[4].find("Postwright is running on ")) << got[4];
    EXPECT_TRUE(std::regex_match(got[5],
                                 std::regex("Free disk space for working directory \\(.*\\) "
                                            "is \\d+MB \\(of a total of \\d+MB\\)")))
            << got[5];
    EXPECT_EQ(0u,
              got[6].find("Free disk space for user home directory (" + TestEnvironment::home()
                          + ") is "))
            << got[6];
}

TEST_F(TraceSystemTest, LogFileIsPrivateAndTruncated)
{
    TestEnvironment::writeFile(m_path, "old content\n");
    // Starts from a file that others can read, so Init has to narrow the mode of an existing file
    // as well as empty it.
    chmod(m_path.c_str(), 0644);
    initWithFile();
    struct stat st;
    ASSERT_EQ(0, stat(m_path.c_str(), &st));
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear
    // too.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_FALSE(contains(lines(), "old content"));
    TraceSystem::ReleaseInstance();

    // The second half covers the other path, where Init has to create the file with mode 0600. The
    // instance is released first, so that the new Init opens the file afresh.
    fs::remove(m_path);
    initWithFile();
    ASSERT_EQ(0, stat(m_path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST_F(TraceSystemTest, EmptyNameAndPathUseUnknownInHome)
{
    TraceSystem *ts = TraceSystem::GetInstance();
    // Calls Init directly because initWithFile() would pass a name and a path. Both the name in
    // the first line and the file name fall back to Unknown.
    ts->Init(false, nullptr, "", "", true, true, false, false);
    const std::string path = TestEnvironment::home() + "/Unknown log.txt";
    wxLog::FlushActive();
    const std::vector<std::string> got = logLines(path);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(std::regex_match(got[0], std::regex("Unknown build\\d{8} log started")));
    TraceSystem::ReleaseInstance();
    // This file lies outside the directory made for the test, so it is removed by hand.
    fs::remove(path);
}

TEST_F(TraceSystemTest, FileDecisionFollowsEnableFlagAndModifierKeys)
{
    // A file is written when enableFile is set, or when modifierKeys is set and Shift is held
    // without Alt or Control. The second row holds Shift with modifierKeys off and gets no file.
    // The last row holds Alt but has enableFile set, so it gets one.
    struct Case
    {
        bool enableFile, modifierKeys, shift, alt, control, file;
    } cases[] = {
            {true, false, false, false, false, true},  {false, false, true, false, false, false},
            {false, true, false, false, false, false}, {false, true, true, false, false, true},
            {false, true, true, true, false, false},   {false, true, true, false, true, false},
            {true, true, false, true, false, true},
    };
    for (const Case &c : cases) {
        // New hooks for each row, so that the boxes of an earlier row are not counted.
        RecordingHooks hooks;
        hooks.shift = c.shift;
        hooks.alt = c.alt;
        hooks.control = c.control;
        // A file left by the row before would make the exists() check pass for the wrong reason.
        fs::remove(m_path);
        // Unlike initWithFile(), this asks for the path box, with the true before modifierKeys.
        TraceSystem::GetInstance()->Init(false, nullptr, "Postwright", m_path, true, c.enableFile,
                                         true, c.modifierKeys);
        TraceSystem::ReleaseInstance();
        const std::string row = std::to_string(&c - cases);
        EXPECT_EQ(c.file, fs::exists(m_path)) << "case " << row;
        // The path box is shown only when a file is written.
        if (c.file) {
            ASSERT_EQ(1u, hooks.boxes.size()) << "case " << row;
            EXPECT_EQ("Saving log|Saving log file at: " + m_path + "\nRemember this location.",
                      hooks.boxes[0]);
            EXPECT_EQ(wxOK | wxCENTRE, hooks.boxStyles[0]);
        } else {
            EXPECT_TRUE(hooks.boxes.empty()) << "case " << row;
        }
    }
}

TEST_F(TraceSystemTest, MessagesCarryTheirLocationAndStayLiteral)
{
    TraceSystem *ts = initWithFile();
    // The file is cut after its last slash, and a name without one stays whole. The function loses
    // its qualifiers, return type and arguments, so "static void* Worker::Entry()" becomes
    // Worker::Entry.
    struct Case
    {
        const char *file, *function;
        std::string prefix;
    } cases[] = {
            {"/a/b/jobs.cpp", "bool FilesHelper::getDirListing(wxString, wxArrayString &, int)",
             "[7:jobs.cpp:FilesHelper::getDirListing:3]: "},
            {"plain", "run", "[7:plain:run:3]: "},
            {"/x/y", "static void* Worker::Entry()", "[7:y:Worker::Entry:3]: "},
    };
    for (const Case &c : cases)
        ts->LogMessage(7, c.file, c.function, 3, TS_MESSAGE, "100% done, %s stays");
    const std::vector<std::string> got = lines();
    for (const Case &c : cases)
        EXPECT_TRUE(contains(got, c.prefix + "100% done, %s stays")) << c.prefix;
}

TEST_F(TraceSystemTest, KindsFollowVerboseAndTraceModes)
{
    TraceSystem *ts = initWithFile();
    // Begins after Init, so the samples of the start-up block are not in the captured text.
    StderrCapture err;
    log(ts, TS_ERROR, "an error");
    log(ts, TS_WARNING, "a warning");
    log(ts, TS_MESSAGE, "a message");
    log(ts, TS_VERBOSE, "verbose one");
    log(ts, TS_TRACE, "trace off");
    // A mode counts from the call onwards: "trace off" was logged before this and stays out,
    // "trace on" comes after it and is written. In the same way "verbose one" is kept and "verbose
    // two" is dropped.
    EXPECT_EQ(0, ts->SetTraceMode(true));
    log(ts, TS_TRACE, "trace on");
    EXPECT_EQ(0, ts->SetVerboseMode(false));
    log(ts, TS_VERBOSE, "verbose two");
    const std::vector<std::string> got = lines();
    const std::string p = kPrefix;
    EXPECT_TRUE(contains(got, "Error: " + p + "an error"));
    EXPECT_TRUE(contains(got, "Warning: " + p + "a warning"));
    EXPECT_TRUE(contains(got, p + "a message"));
    EXPECT_TRUE(contains(got, p + "verbose one"));
    EXPECT_TRUE(contains(got, "Tracing output set to enabled"));
    EXPECT_TRUE(contains(got, "Verbose output set to disabled"));
    EXPECT_FALSE(contains(got, p + "verbose two"));
    // Trace lines go to the log file like every other line, never to standard error.
    EXPECT_TRUE(contains(got, "Trace: " + p + "trace on"));
    EXPECT_FALSE(contains(got, "Trace: " + p + "trace off"));
    const std::string errText = err.text();
    EXPECT_EQ(std::string::npos, errText.find("trace on"));
    EXPECT_EQ(std::string::npos, errText.find("trace off"));

    ts->LogInitialInfo();
    const std::vector<std::string> again = lines();
    EXPECT_TRUE(contains(again, "Verbose output is disabled"));
    EXPECT_TRUE(contains(again, "Tracing output is enabled"));
    // Verbose mode is off when the block is written again, so the one sample left is that of Init.
    EXPECT_EQ(1, std::count(again.begin(), again.end(), "This is a TS_VERBOSE"));
}

TEST_F(TraceSystemTest, PauseAndResume)
{
    TraceSystem *ts = initWithFile();
    // Output is already on after Init, so a resume is refused and leaves an error line.
    EXPECT_EQ(TraceSystem::TS_PAUSE_REFUSED, ts->EnableLogOutput(true));
    EXPECT_EQ(0, ts->EnableLogOutput(false));
    log(ts, TS_MESSAGE, "while paused");
    // The refused second pause reaches the log file; output stays paused after it.
    EXPECT_EQ(TraceSystem::TS_PAUSE_REFUSED, ts->EnableLogOutput(false));
    log(ts, TS_MESSAGE, "still paused");
    EXPECT_EQ(0, ts->EnableLogOutput(true));
    log(ts, TS_MESSAGE, "after resume");
    const std::vector<std::string> got = lines();
    // Seven calls leave five lines, because the two messages logged during the pause are dropped.
    // The start-up block ensures that there are at least five lines to step back over.
    const std::vector<std::string> tail(got.end() - 5, got.end());
    const std::vector<std::string> expected = {
            "Error: Unable to enable log output (already enabled?)",
            "All log output has been paused", "Error: Unable to pause log output (already paused?)",
            "Log output has been reenabled", std::string(kPrefix) + "after resume"};
    EXPECT_EQ(expected, tail);
    EXPECT_FALSE(contains(got, std::string(kPrefix) + "while paused"));
    EXPECT_FALSE(contains(got, std::string(kPrefix) + "still paused"));
}

TEST_F(TraceSystemTest, UninitialisedInstanceAnswersNotInitialized)
{
    // Makes sure that GetInstance below returns an object on which Init has not been called.
    EXPECT_EQ(0, TraceSystem::ReleaseInstance());
    const std::string capture = TestEnvironment::makeTempDir("cap") + "/capture.txt";
    FILE *fp = fopen(capture.c_str(), "w");
    // Without Init there is no log file, so a plain wxWidgets target catches the error lines.
    wxLogStderr *target = new wxLogStderr(fp);
    wxLog *before = wxLog::SetActiveTarget(target);
    TraceSystem *ts = TraceSystem::GetInstance();
    EXPECT_EQ(TraceSystem::TS_NOT_INITIALIZED, ts->LogMessage(1, "f", "g", 1, TS_ERROR, "x"));
    EXPECT_EQ(TraceSystem::TS_NOT_INITIALIZED, ts->SetVerboseMode(true));
    EXPECT_EQ(TraceSystem::TS_NOT_INITIALIZED, ts->EnableLogOutput(false));
    EXPECT_EQ(TraceSystem::TS_NOT_INITIALIZED, ts->MethodEntry(1, "f", "g", 1));
    EXPECT_EQ(TraceSystem::TS_NOT_INITIALIZED, ts->Release());
    // The old target goes back before the delete, so wxLog is not left with a deleted one. The
    // FILE is closed last, because wxLogStderr writes to it but does not close it.
    wxLog::SetActiveTarget(before);
    delete target;
    fclose(fp);
    const std::vector<std::string> got = logLines(capture);
    // Five calls were refused, and each one must have logged the error once.
    ASSERT_EQ(5u, got.size());
    for (const std::string &line : got)
        EXPECT_EQ("Error: TraceSystem is not initialized", line);
}

// Release gives the log back to the target that was active before Init, deletes only what
// Init made and closes the file, so wxWidgets' own clean-up never meets a deleted target.
TEST_F(TraceSystemTest, ReleaseRestoresThePreviousTargetAndClosesTheFile)
{
    const std::string capture = TestEnvironment::makeTempDir("cap") + "/capture.txt";
    FILE *fp = fopen(capture.c_str(), "w");
    wxLogStderr *previous = new wxLogStderr(fp);
    wxLog::SetActiveTarget(previous);
    // With a log window there is a further target to take down, so both set-ups have to end at the
    // same previous target.
    for (bool logWindow : {false, true}) {
        StderrCapture err;
        TraceSystem *ts = TraceSystem::GetInstance();
        ts->Init(logWindow, nullptr, "Postwright", m_path, true, true, false, false);
        log(ts, TS_MESSAGE, "into the file");
        EXPECT_EQ(logWindow, ts->GetLogWindowTarget() != nullptr);
        EXPECT_EQ(0, TraceSystem::ReleaseInstance());
        EXPECT_EQ(previous, wxLog::GetActiveTarget());
        wxLogMessage("back in the previous target");
        EXPECT_TRUE(contains(logLines(m_path), std::string(kPrefix) + "into the file"));
        // No descriptor of this process points at the log file any more.
        for (const auto &fd : fs::directory_iterator("/proc/self/fd")) {
            // With an error code, a link that cannot be read gives an empty path instead of an
            // exception, and that differs from m_path.
            std::error_code ec;
            EXPECT_NE(fs::path(m_path), fs::read_symlink(fd.path(), ec));
        }
    }
    wxLog::SetActiveTarget(nullptr);
    delete previous;
    fclose(fp);
    const std::vector<std::string> got = logLines(capture);
    // One line from each pass of the loop.
    EXPECT_EQ(2, std::count(got.begin(), got.end(), "back in the previous target"));
    EXPECT_FALSE(contains(got, std::string(kPrefix) + "into the file"));
}

TEST_F(TraceSystemTest, FatalErrorReportsStacksAndAborts)
{
    // Forked without exec, so the child writes the file this test reads.
    ::testing::FLAGS_gtest_death_test_style = "fast";
    // The statement runs in a child process, so the parent has no instance of its own and sees
    // only the file. The stack belongs to thread 5 and the error is logged for thread 42, which
    // shows that the report includes the stacks of other threads.
    EXPECT_DEATH(
            {
                TraceSystem *ts = initWithFile();
                ts->MethodEntry(5, "/s/main.cpp", "int main(int, char **)", 10);
                log(ts, TS_FATALERROR, "disk on fire 100%");
            },
            "Aborting: disk on fire 100%");
    // Read as one text because the expected report runs over several lines.
    const std::string text = TestEnvironment::readFile(m_path);
    EXPECT_NE(
            std::string::npos,
            text.find("Error: Aborting due to faltal error at [42:jobs:FilesHelper::getDirListing:"
                      "49]\nError message: disk on fire 100%\nThread call stacks:\n"
                      "\tThread id 5 stack:\n\t\tint main(int, char **)\n"))
            << text;
}
