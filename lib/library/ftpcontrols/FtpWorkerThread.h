#pragma once

#include "ThreadPoolMsg.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <wx/thread.h>

class FtpCurlInfo;
class ftpWorkerMsg;
class ftpWorkerCmdBase;

// A worker thread of one engine (joined and deleted by its pool once it ended): takes jobs, runs
// the command of each task type on its own libcurl handle, applies the single-retry rule and ends
// after 20 idle cycles.
class FtpWorkerThread : public wxThread
{
public:
    FtpWorkerThread(ThreadPoolMsg *record, ThreadPoolMsg::EndCallback endCallback, void *data);
    ~FtpWorkerThread() override;

    // Both read under the engine mutex by the pool.
    uint32_t GetActiveJobNumber() const;
    bool isPaused() const;
    // Written under the engine mutex (the pool's job search, the worker's clearing).
    void SetCurrentJob(ftpWorkerMsg *job) { m_job = job; }
    void RequestConnectionClose() { m_closeRequested = true; }

    static bool MustEndCallBack(void *thread);

protected:
    ExitCode Entry() override;
    void OnExit() override;

private:
    bool EndCheck();
    void doTransfer();
    ftpWorkerCmdBase *BuildCommand(ftpWorkerMsg *job);
    // Decides, before anything final is reported, whether a failed run gets its one retry.
    bool DecideRetry(int code);
    void FinishJob();
    void ConnectionErrorHandler();

    ThreadPoolMsg *m_record;
    ftpWorkerMsg *m_job = nullptr;
    bool m_ownsJob = false;
    ThreadPoolMsg::EndCallback m_endCallback;
    void *m_endData;
    FtpCurlInfo *m_curlInfo;
    int m_idleCycles = 0;
    std::string m_userAgent;
    bool m_closeRequested = false;
    // Retry decision of the current run: 0 none yet, 1 retry, 2 no retry.
    int m_retryDecision = 0;

    friend class FtpWorkerRetryHook;
};
