#include "CommTaskerDat.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {
class PlainTask : public CommTaskerDat
{
public:
    PlainTask()
        : CommTaskerDat(TT_RDIR, nullptr, nullptr)
    { }
    int DoRequest(CommTasker *, ServerInfo *, const wxString &) override { return 1; }
    bool IsOk() override { return true; }
};

TEST(TaskEvents, AnEventRunsAtOnceWhenNoHandlerHoldsTheTask)
{
    PlainTask task;
    bool ran = false;
    task.Post([&ran]() { ran = true; });
    EXPECT_TRUE(ran);
}

// A callback never waits for a running handler (it may hold the engine's lock): the handler
// runs the event before it lets the task go.
TEST(TaskEvents, AnEventPostedDuringAHandlerRunsBeforeTheHandlerLetsGo)
{
    PlainTask task;
    std::atomic<bool> ran {false};
    std::promise<void> holding, posted;
    std::thread handler([&]() {
        CommTaskerDat::Dispatch dispatch(&task);
        holding.set_value();
        posted.get_future().wait();
        EXPECT_FALSE(ran.load());
    });
    holding.get_future().wait();
    task.Post([&ran]() { ran = true; }); // returns although the task is held
    posted.set_value();
    handler.join();
    EXPECT_TRUE(ran.load());
}

TEST(TaskEvents, AnEventPostedDuringAReadRunsOnceTheReadEnds)
{
    PlainTask task;
    std::atomic<bool> ran {false};
    std::promise<void> reading;
    std::thread poster;
    {
        CommTaskerDat::ReadLock lock(&task);
        poster = std::thread([&]() {
            reading.get_future().wait();
            task.Post([&ran]() { ran = true; });
        });
        reading.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(ran.load());
    }
    poster.join();
    EXPECT_TRUE(ran.load());
}
} // namespace
