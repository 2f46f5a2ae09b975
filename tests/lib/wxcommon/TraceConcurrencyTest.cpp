/*
 * Puts load on TraceSystem from eight workers and the main thread, then checks the file record by
 * record. Each worker line can be verified by itself, because its text repeats the worker number
 * and its length follows from the line number. The workers are joined and their records flushed
 * before the instance is released, and the file is read only after that.
 */
#include "WxTestSupport.h"

#include <wx/log.h>

#include <set>
#include <thread>

using namespace WxTest;

// Several threads log at once, the main thread among them: every line arrives whole and once.
TEST(TraceConcurrencyTest, ManyThreadsLoseAndInterleaveNothing)
{
    const std::string path = TestEnvironment::makeTempDir("threads") + "/log.txt";
    TraceSystem *ts = TraceSystem::GetInstance();
    ts->Init(false, nullptr, "Postwright", path, true, true, false, false);
    const int threads = 8;
    const int perThread = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([ts, t] {
            for (int i = 0; i < perThread; ++i) {
                const wxString text =
                        wxString::Format("worker %d line %d %s", t, i, wxString('x', 40 + i % 50));
                ts->LogMessage(1000 + t, "/w/worker.cpp", "void Worker::Run()", 7,
                               i % 2 ? TS_MESSAGE : TS_WARNING, text);
                if (i % 50 == 0) {
                    ts->MethodEntry(1000 + t, "/w/worker.cpp", "void Worker::Run()", 8);
                    ts->MethodExit(1000 + t, "/w/worker.cpp", "void Worker::Run()", 9, 1, "ok");
                }
            }
        });
    for (int i = 0; i < perThread; ++i) {
        ts->LogMessage(1, "/m/main.cpp", "int main()", 3, TS_MESSAGE,
                       wxString::Format("main line %d", i));
        // Flushing while the workers still log makes the two overlap.
        if (i % 20 == 0)
            wxLog::FlushActive();
    }
    for (std::thread &w : workers)
        w.join();
    // Records of other threads are written when the main thread flushes.
    wxLog::FlushActive();
    TraceSystem::ReleaseInstance();

    // The whole line has to match, so a worker line with another record attached is not accepted
    // here.
    const std::regex worker("(Warning: )?\\[(\\d+):worker\\.cpp:Worker::Run:7\\]: worker (\\d) "
                            "line (\\d+) x+");
    const std::regex exitLine("\\[\\d+:worker\\.cpp:Worker::Run:9\\]: Returning successfully "
                              "with value 1 and message: ok");
    std::multiset<std::string> seen;
    int mainLines = 0;
    int exits = 0;
    for (const std::string &line : logLines(path)) {
        std::smatch m;
        if (std::regex_match(line, m, worker)) {
            // Prefix and text must come from the same record: worker 3 logs under thread id 1003.
            EXPECT_EQ(std::to_string(1000 + std::stoi(m[3])), m[2].str());
            EXPECT_EQ(40 + std::stoi(m[4]) % 50, int(line.size() - line.rfind(' ') - 1)) << line;
            seen.insert(m[3].str() + "/" + m[4].str());
        } else if (line.rfind("[1:main.cpp:main:3]: main line ", 0) == 0) {
            ++mainLines;
        } else if (std::regex_match(line, exitLine)) {
            ++exits;
        } else {
            // Only the start-up block may remain.
            EXPECT_TRUE(line.find("worker") == std::string::npos) << line;
        }
    }
    EXPECT_EQ(size_t(threads * perThread), seen.size());
    // The total of 2400 alone would let a duplicate hide a lost line.
    for (const std::string &key : seen)
        EXPECT_EQ(1u, seen.count(key)) << key;
    EXPECT_EQ(perThread, mainLines);
    // Each worker exits at i = 0, 50, 100, 150, 200 and 250, which makes 8 * 6 = 48 lines.
    EXPECT_EQ(threads * (perThread / 50), exits);
}
