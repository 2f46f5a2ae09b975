/*
 * Collects what the engine reports so that tests can wait for it and compare it. The job callback
 * reads the job's current state, appends it to that job's list under the recorder's mutex and
 * wakes the waiters, which then check the recorded history again. Log lines go to a separate store
 * in file-wide variables with a mutex of its own, so tests in one process share them until they
 * are cleared.
 */
#include "EngineTestSupport.h"

#include "FtpTrace.h"

#include <chrono>

void JobRecorder::Callback(uint32_t job, void *data)
{
    JobRecorder *self = static_cast<JobRecorder *>(data);
    // Queried before the recorder's mutex is taken, so no engine call runs under it. The engine
    // pointer must be set before the first report; a job that is not found is recorded as -1.
    ftpWorkerMsg *record = self->engine.load()->GetMsgByNumber(job);
    int state = record ? record->state.load() : -1;
    std::lock_guard<std::mutex> lock(self->mutex);
    self->states[job].push_back(state);
    self->changed.notify_all();
}

ftpWorkerMsg *JobRecorder::NewJob(FtpWorkerEngine &e, TaskType type, const wxString &url,
                                  int32_t server, uint32_t options)
{
    engine = &e;
    ftpWorkerMsg *job = new ftpWorkerMsg(e.NextJobNumber(), nullptr, options);
    job->taskType = type;
    job->protocol = url.StartsWith("https") ? PROT_HTTPS : PROT_HTTP;
    job->serverId = server;
    job->remoteUrl = url;
    job->setCallback(&JobRecorder::Callback, this);
    return job;
}

bool JobRecorder::WaitFinal(const std::vector<uint32_t> &jobs, int seconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
        for (uint32_t job : jobs) {
            auto it = states.find(job);
            if (it == states.end() || it->second.empty() || !IsFinalState(it->second.back()))
                return false;
        }
        return true;
    });
}

bool JobRecorder::WaitState(uint32_t job, int state, int seconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
        auto it = states.find(job);
        if (it == states.end())
            return false;
        // Searches the whole history, so a state the job has already left again still ends the
        // wait.
        for (int s : it->second)
            if (s == state)
                return true;
        return false;
    });
}

std::vector<int> JobRecorder::States(uint32_t job)
{
    std::lock_guard<std::mutex> lock(mutex);
    return states[job];
}

int JobRecorder::Last(uint32_t job)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto &list = states[job];
    return list.empty() ? -1 : list.back();
}

namespace {
std::mutex g_logMutex;
std::vector<std::string> g_lines;

void Observe(int, const wxString &text, void *)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lines.push_back(std::string(text.utf8_str()));
}
} // namespace

void LogCapture::Install()
{
    FtpTrace::SetObserver(&Observe, nullptr);
}

std::vector<std::string> LogCapture::Lines()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_lines;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lines.clear();
}
