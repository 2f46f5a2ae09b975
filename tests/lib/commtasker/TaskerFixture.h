#pragma once

#include "CommTasker.h"
#include "CommTaskerDat.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A concrete queue for the tests: one server record, its own engine.
class TestTasker : public CommTasker
{
public:
    explicit TestTasker(const std::string &caBundle = std::string());
    ~TestTasker() override;

    ServerInfo GetServer(int id) override;
    wxString GetProxyUrl(ServerInfo *) override { return wxString(); }
    bool GetIncludeHidden() override { return false; }
    bool GetAutoPassive() override { return true; }
    FtpWorkerEngine *GetFtpEngine() override { return m_engine; }
    wxString GetAppId() override { return "PWT"; }
    bool GetServerCredentials(ServerInfo *) override { return false; }

    // The server record of a pyftpdlib peer on 127.0.0.1 (id 1).
    void UseFtpPeer(int port);
    // The server record of the hosted-service stand-in at `base` (id 3).
    void UseHostedPeer(const std::string &base, const std::string &user,
                       const std::string &password);
    // A task of that type on the server for folder + name.
    CommTaskerDat *MakeTask(int type, const wxString &folder, const wxString &name);

    ServerInfo server;

private:
    FtpWorkerEngine *m_engine;
};

// Every finished and update callback of the tasks it is attached to.
class TaskRecorder
{
public:
    struct Call
    {
        long task;
        long value;
        int state;
    };
    void Attach(CommTasker &tasker, CommTaskerDat *task);
    bool WaitFor(const std::function<bool(const std::vector<Call> &)> &done, int seconds = 30);
    // Waits until the task reports a final state (4 and up) through its finished callback.
    bool WaitFinal(long task, int seconds = 30);
    // Waits until the task reported `count` results (finished-callback values 0 and up).
    bool WaitResults(long task, int count, int seconds = 30);
    std::vector<Call> Calls();
    // The finished-callback values the task reported.
    std::vector<long> Values(long task);
    int Updates();
    // Runs a task of the queue to its end; its id, 0 when it did not start.
    long RunToEnd(CommTasker &queue, CommTaskerDat *task);

    static void OnUpdate(long task, unsigned long job, void *user);
    static void OnFinished(long task, int value, void *user);

    CommTasker *tasker = nullptr;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    int m_updates = 0;
};

// Checks a task of the queue's list under its read lock.
template<typename Check> void Inspect(CommTasker &tasker, long id, Check check)
{
    std::shared_ptr<CommTaskerDat> task = tasker.GetTask(id);
    ASSERT_TRUE(task) << "task " << id << " left the list";
    CommTaskerDat::ReadLock lock(task.get());
    check(*task);
}
