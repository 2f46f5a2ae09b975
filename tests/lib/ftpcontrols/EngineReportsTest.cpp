// Job reports the engine gives while changing jobs (queueing, pause, resume, cancel) reach
// listeners with no engine lock held: a listener may take its own lock although another thread
// holds that lock while it calls the engine.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace {
// A listener like the task queue's: each report takes the client's own lock.
struct LockingListener
{
    std::mutex clientLock;
    std::atomic<bool> entered {false};
    JobRecorder recorder;

    static void Callback(uint32_t job, void *data)
    {
        LockingListener *self = static_cast<LockingListener *>(data);
        self->entered = true;
        std::lock_guard<std::mutex> lock(self->clientLock);
        JobRecorder::Callback(job, &self->recorder);
    }
};

// Runs `body` on its own thread; a deadlock ends the process with a failure instead of hanging.
void RunBounded(const char *what, const std::function<void()> &body, int seconds = 10)
{
    std::packaged_task<void()> task(body);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "DEADLOCK: %s did not finish within %d s\n", what, seconds);
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
    done.get();
}

ftpWorkerMsg *UnhandledJob(FtpWorkerEngine &engine, LockingListener *listener)
{
    // Task type 4 has no command: a worker that takes it fails it at once, without any I/O.
    ftpWorkerMsg *job = new ftpWorkerMsg(engine.NextJobNumber(), nullptr, FTPOPT_PASSIVE);
    job->taskType = TT_UNUSED_4;
    if (listener)
        job->setCallback(&LockingListener::Callback, listener);
    return job;
}

struct ReportingCall
{
    const char *name;
    // Prepares the engine (no listener blocked yet), answers the job the call reports on.
    std::function<ftpWorkerMsg *(FtpWorkerEngine &, LockingListener &)> prepare;
    // The engine call that reports while the listener's lock is held elsewhere.
    std::function<void(FtpWorkerEngine &, ftpWorkerMsg *)> call;
};

void PrintTo(const ReportingCall &call, std::ostream *out)
{
    *out << call.name;
}

// A job the engine maps without queueing it (state 1, no worker takes it).
ftpWorkerMsg *MappedJob(FtpWorkerEngine &engine, LockingListener &listener)
{
    ftpWorkerMsg *job = UnhandledJob(engine, &listener);
    engine.AddJob(job, true, true);
    return job;
}
} // namespace

class EngineReportsTest : public ::testing::TestWithParam<ReportingCall>
{
};

TEST_P(EngineReportsTest, ListenerLockHeldByAnEngineCallerDoesNotDeadlock)
{
    const ReportingCall &param = GetParam();
    RunBounded(param.name, [&] {
        LockingListener listener;
        FtpWorkerEngine engine;
        listener.recorder.engine = &engine;
        ftpWorkerMsg *job = param.prepare(engine, listener);
        listener.entered = false;

        // This thread holds the client lock and calls the engine while the report of the call
        // waits for that lock on another thread.
        std::unique_lock<std::mutex> held(listener.clientLock);
        std::thread reporter([&] { param.call(engine, job); });
        for (int i = 0; i < 5000 && !listener.entered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(listener.entered.load()) << "no report for " << param.name;
        ftpWorkerMsg *other = UnhandledJob(engine, nullptr);
        uint32_t otherNumber = other->jobNumber;
        engine.AddJob(other, true, true);
        engine.CancelJob(otherNumber, true);
        EXPECT_GE(engine.GetJobQueueCount(false), 0);
        held.unlock();
        reporter.join();
    });
}

INSTANTIATE_TEST_SUITE_P(
        Calls, EngineReportsTest,
        ::testing::Values(ReportingCall {"AddJob",
                                         [](FtpWorkerEngine &engine, LockingListener &listener) {
                                             return UnhandledJob(engine, &listener);
                                         },
                                         [](FtpWorkerEngine &engine, ftpWorkerMsg *job) {
                                             engine.AddJob(job, true, false);
                                         }},
                          ReportingCall {"AddJobToQ", &MappedJob,
                                         [](FtpWorkerEngine &engine, ftpWorkerMsg *job) {
                                             EXPECT_TRUE(engine.AddJobToQ(job));
                                         }},
                          ReportingCall {"PauseJob", &MappedJob,
                                         [](FtpWorkerEngine &engine, ftpWorkerMsg *job) {
                                             EXPECT_TRUE(engine.PauseJob(job->jobNumber));
                                         }},
                          ReportingCall {"ResumeJob",
                                         [](FtpWorkerEngine &engine, LockingListener &listener) {
                                             ftpWorkerMsg *job = MappedJob(engine, listener);
                                             EXPECT_TRUE(engine.PauseJob(job->jobNumber));
                                             return job;
                                         },
                                         [](FtpWorkerEngine &engine, ftpWorkerMsg *job) {
                                             EXPECT_TRUE(engine.ResumeJob(job->jobNumber));
                                         }},
                          ReportingCall {"PauseAllJobs", &MappedJob,
                                         [](FtpWorkerEngine &engine, ftpWorkerMsg *) {
                                             EXPECT_EQ(engine.PauseAllJobs(true), 1);
                                         }},
                          ReportingCall {"CancelAllJobs", &MappedJob,
                                         [](FtpWorkerEngine &engine, ftpWorkerMsg *) {
                                             engine.CancelAllJobs();
                                         }}),
        [](const ::testing::TestParamInfo<ReportingCall> &info) {
            return std::string(info.param.name);
        });

TEST(EngineReportsOrderTest, ConcurrentClientsHearQueuedFirstAndTheFinalStateLast)
{
    RunBounded("concurrent AddJob", [] {
        LockingListener listener;
        FtpWorkerEngine engine;
        engine.SetMaxThreadNumber(3);
        listener.recorder.engine = &engine;
        std::vector<uint32_t> numbers[3];
        std::atomic<bool> adding {true};
        // A client that calls the engine while holding the lock its listener takes.
        std::thread holder([&] {
            while (adding) {
                std::lock_guard<std::mutex> lock(listener.clientLock);
                engine.GetJobQueueCount(false);
                engine.PauseJob(0xFFFFFFF0u);
            }
        });
        std::vector<std::thread> clients;
        for (int c = 0; c < 3; ++c) {
            clients.emplace_back([&, c] {
                for (int i = 0; i < 15; ++i) {
                    ftpWorkerMsg *job = UnhandledJob(engine, &listener);
                    numbers[c].push_back(job->jobNumber);
                    engine.AddJob(job, true, false);
                }
            });
        }
        for (std::thread &client : clients)
            client.join();
        adding = false;
        holder.join();
        std::vector<uint32_t> all;
        for (auto &list : numbers)
            all.insert(all.end(), list.begin(), list.end());
        ASSERT_TRUE(listener.recorder.WaitFinal(all, 15));
        for (uint32_t job : all)
            EXPECT_EQ(listener.recorder.States(job), (std::vector<int> {ST_QUEUED, ST_FAILED}))
                    << "job " << job;
    });
}

TEST(EngineReportsOrderTest, EventsCarryNumberStateAndRecordInOrder)
{
    RunBounded("events", [] {
        struct Seen
        {
            int job;
            long state;
            ftpWorkerMsg *record;
            bool operator==(const Seen &o) const
            {
                return job == o.job && state == o.state && record == o.record;
            }
        };
        std::vector<Seen> seen;
        wxEvtHandler handler;
        handler.Bind(bfEVT_WORKER_STATUS, [&](wxThreadEvent &event) {
            seen.push_back(
                    {event.GetInt(), event.GetExtraLong(), event.GetPayload<ftpWorkerMsg *>()});
        });
        FtpWorkerEngine engine;
        ftpWorkerMsg *job = new ftpWorkerMsg(engine.NextJobNumber(), &handler, FTPOPT_PASSIVE);
        job->taskType = TT_UNUSED_4;
        int number = (int)job->jobNumber;
        engine.AddJob(job, true, false);
        // Paused before or after a worker took it: either way it is not final yet.
        bool paused = engine.PauseJob(job->jobNumber);
        if (paused)
            EXPECT_TRUE(engine.ResumeJob(job->jobNumber));
        for (int i = 0; i < 1000; ++i) {
            handler.ProcessPendingEvents();
            if (!seen.empty() && IsFinalState((int)seen.back().state))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::vector<Seen> expected {{number, ST_QUEUED, job}};
        if (paused) {
            expected.push_back({number, ST_PAUSED, job});
            expected.push_back({number, ST_QUEUED, job});
        }
        expected.push_back({number, ST_FAILED, job});
        ASSERT_EQ(seen.size(), expected.size());
        EXPECT_TRUE(seen == expected);
    });
}
