#pragma once

#include "CommTasker.h"
#include "CommTaskerDat.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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
    std::vector<Call> Calls();
    int Updates();

    static void OnUpdate(long task, unsigned long job, void *user);
    static void OnFinished(long task, int value, void *user);

    CommTasker *tasker = nullptr;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    int m_updates = 0;
};
