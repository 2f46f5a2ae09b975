#pragma once

#include "FtpWorkerEngine.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Records every reported state of every job (the job callback runs on worker threads) and the
// library's log lines, so tests can wait for final states and inspect what was written.
class JobRecorder
{
public:
    static void Callback(uint32_t job, void *data);

    ftpWorkerMsg *NewJob(FtpWorkerEngine &engine, TaskType type, const wxString &url,
                         int32_t server = -1, uint32_t options = FTPOPT_PASSIVE);
    // Waits until every listed job reached a final state; false on time-out.
    bool WaitFinal(const std::vector<uint32_t> &jobs, int seconds = 60);
    bool WaitState(uint32_t job, int state, int seconds = 30);
    std::vector<int> States(uint32_t job);
    int Last(uint32_t job);

    std::mutex mutex;
    std::condition_variable changed;
    std::map<uint32_t, std::vector<int>> states;
    std::atomic<FtpWorkerEngine *> engine {nullptr};
};

// All log lines the transfer library wrote since the last Clear.
class LogCapture
{
public:
    static void Install();
    static std::vector<std::string> Lines();
    static void Clear();
};
