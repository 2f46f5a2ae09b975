/*
 * Follows log text on its way to the log window: the level is read from the head of a line, the
 * writer thread joins queued lines into batches for a callback, and the target passes them on to a
 * window that RecordingHooks stands in for. Delivery is asynchronous, so the tests wait for the
 * text and read the shared containers under their mutex.
 */
#include "TraceSystemLogTarget.h"
#include "TraceSystemLogTargetThread.h"
#include "WxTestSupport.h"

#include <wx/log.h>

#include <chrono>
#include <condition_variable>

using namespace WxTest;

namespace {

// Receives the writer thread's batches.
struct BatchSink
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<long, std::string>> batches;

    // Static, with the sink passed as self, so that it can be given to SetCallbacks as an ordinary
    // function pointer.
    static void Receive(void *self, long level, wxString text)
    {
        auto *sink = static_cast<BatchSink *>(self);
        std::lock_guard<std::mutex> lock(sink->mutex);
        sink->batches.emplace_back(level, text.utf8_string());
        sink->arrived.notify_all();
    }
    // Counts all batches since the start, not new ones, so a batch that came before the call is
    // not missed. Returns false after 30 seconds.
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(30),
                                [&] { return batches.size() >= count; });
    }
};

} // namespace

TEST(TraceSystemLogTargetThreadTest, LineLevels)
{
    // Leading blanks are skipped and the colon is optional, but a line that does not begin with a
    // number gets 10000.
    struct Case
    {
        const char *line;
        long level;
    } cases[] = {{" 3: Thu: text\n", 3}, {"12: x", 12}, {"abc: x", 10000},
                 {"no colon", 10000},    {"7", 7},      {": empty", 10000}};
    for (const Case &c : cases)
        EXPECT_EQ(c.level, CTraceSystemLogTargetThread::LineLevel(c.line)) << c.line;
}

TEST(TraceSystemLogTargetThreadTest, QueuedLinesArriveAsOneBatchWithTheLastLevel)
{
    BatchSink sink;
    auto *thread = new CTraceSystemLogTargetThread();
    ASSERT_EQ(wxTHREAD_NO_ERROR, thread->Create());
    ASSERT_EQ(wxTHREAD_NO_ERROR, thread->Run());
    // Without a callback the lines wait in the queue.
    thread->AddMessage(" 1: first\n");
    thread->AddMessage(" 2: second\n");
    thread->AddMessage(" 3: third\n");
    thread->SetCallbacks(&BatchSink::Receive, &sink);
    ASSERT_TRUE(sink.waitFor(1));
    // Added only after the first batch has arrived, otherwise it could join that batch and change
    // its level.
    thread->AddMessage("odd line\n");
    ASSERT_TRUE(sink.waitFor(2));
    // The thread holds a pointer to the sink on this stack, so it has to end before the test
    // returns.
    thread->Shutdown();
    delete thread;
    std::lock_guard<std::mutex> lock(sink.mutex);
    ASSERT_EQ(2u, sink.batches.size());
    EXPECT_EQ(3, sink.batches[0].first);
    EXPECT_EQ(" 1: first\n 2: second\n 3: third\n", sink.batches[0].second);
    EXPECT_EQ(10000, sink.batches[1].first);
    EXPECT_EQ("odd line\n", sink.batches[1].second);
}

TEST(TraceSystemLogTargetTest, LogWindowGetsGeometryAndBatches)
{
    RecordingHooks hooks;
    hooks.width = 1000;
    hooks.height = 800;
    const std::string path = TestEnvironment::makeTempDir("window") + "/log.txt";
    TraceSystem *ts = TraceSystem::GetInstance();
    StderrCapture err;
    ts->Init(true, nullptr, "Postwright", path, true, true, false, false);
    CTraceSystemLogTarget *target = ts->GetLogWindowTarget();
    ASSERT_NE(nullptr, target);
    // Lines are delivered only to a window that exists.
    target->AddMessage(" 3: before the window\n");
    target->BuildLogWindow(nullptr);
    target->BuildLogWindow(nullptr);
    target->AddMessage(" 3: in the window\n");
    // Polls for up to 600 * 50 ms = 30 seconds. The lock is dropped before each sleep so that text
    // can be appended meanwhile. Running out of time is reported by the search for the same text
    // further down.
    for (int i = 0; i < 600; ++i) {
        {
            std::lock_guard<std::mutex> lock(hooks.mutex);
            std::string all;
            for (const std::string &a : hooks.appended)
                all += a;
            if (all.find("in the window") != std::string::npos)
                break;
        }
        wxMilliSleep(50);
    }
    EXPECT_EQ(0, ts->SetLogWindowParent(nullptr));
    ts->LogMessage(3, "/f", "g", 1, static_cast<ETSMsgTypes>(9), "kind nine");
    // Released before the lock is taken, so a delivery still under way can get the mutex.
    TraceSystem::ReleaseInstance();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    // Each BuildLogWindow call is recorded. The lower edge is 616 + 160 = 776, which leaves 24
    // below it on a screen 800 high.
    const std::vector<std::string> windows = {" log 24,616 900x160", " log 24,616 900x160"};
    EXPECT_EQ(windows, hooks.windows);
    std::string all;
    for (const std::string &a : hooks.appended)
        all += a;
    EXPECT_NE(std::string::npos, all.find("in the window"));
    // The start-up block reached both the file and standard error.
    EXPECT_TRUE(contains(logLines(path), "Screen resolution is 1000x800@24"));
    const std::string errText = err.text();
    EXPECT_NE(std::string::npos, errText.find(": Screen resolution is 1000x800@24\n\n"));
    EXPECT_TRUE(std::regex_search(errText, std::regex("\n 9: [^\n]+: \\[3:f:g:1\\]: kind nine\n")));
    // The message of kind 9 shows on standard error under its number but does not enter the file.
    EXPECT_FALSE(contains(logLines(path), "[3:f:g:1]: kind nine"));
}
