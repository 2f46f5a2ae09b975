#pragma once

#include "FtpInfo.h"
#include "FtpWorkerEngineReports.h"
#include "FtpWorkerMessages.h"

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include <wx/event.h>
#include <wx/thread.h>

class ThreadPool;

// The object a client holds to run transfers: owns the job records handed to it, queues them
// on its worker pool, pauses, resumes and cancels them and frees each record once, deferred
// while a worker still runs it.
class FtpWorkerEngine : public wxEvtHandler
{
public:
    explicit FtpWorkerEngine(int unused = 0);
    ~FtpWorkerEngine() override;

    void ReleaseThreads(bool recreate);
    void deleteJobMessageMap();

    // Takes ownership; a number already in use is replaced by a free one.
    void AddJob(ftpWorkerMsg *job, bool lock = true, bool noQueue = false);
    // Takes the next job number for a new record.
    uint32_t NextJobNumber();
    int32_t NextClientNumber();
    ftpWorkerMsg *GetMsgByNumber(uint32_t job, bool *deferred = nullptr);
    bool SafeCleanUp(uint32_t job, bool unmapOnly = false, bool evenIfActive = false);
    // Unmaps the job only when the map entry is that very record (close jobs share number 0).
    void RemoveJobFromMap(uint32_t job, const ftpWorkerMsg *record = nullptr);
    bool SafeRestoreJob(uint32_t job);
    bool AddJobToQ(ftpWorkerMsg *job);
    bool GetFromQ(uint32_t *job, ConfirmType confirm);
    void RemoveFromQ(uint32_t job);
    // Frees deferred records that no worker runs any more.
    void SweepDeferred();

    void CancelJob(uint32_t job, bool cleanup);
    void CancelAllJobs();
    bool PauseJob(uint32_t job);
    bool ResumeJob(uint32_t job);
    int PauseAllJobs(bool pause);
    int EraseClientJobs(int32_t client, int32_t sub);
    void SilenceAllJobs();
    void CleanUp(uint32_t job, const wxThreadEvent &event);
    void SetCancelAllCallback(bool (*callback)(void *), void *data);
    bool IsCancelled();

    bool GetInfoQ(FtpInfo *info, bool onlyWhenDue);
    int SearchJobQonClientId(int32_t client);
    bool ExistsClientIDInQueue(int32_t client, uint32_t exceptJob);
    int GetJobQueueCount(bool excludeWaiting);
    int GetActiveJobCount();

    static wxString ErrorMessage(int code);
    static int GetProtocolsCount() { return 8; }
    static wxString GetProtocolStrForURL(EFtpWorkerProtocols protocol);
    static wxString GetProtocolDescription(EFtpWorkerProtocols protocol);

    void SetThreadNumber(int server, int allowed);
    void SetMaxThreadNumber(uint32_t threads);
    void ResetConnections(int server);
    void SetTransferExtensions(const std::vector<wxString> &patterns);

    // TLS trust anchors for every TLS job (default: the system bundle).
    void SetCaBundle(const wxString &path);
    wxString GetCaBundle();

    virtual bool NeedsConfirmation(ftpWorkerMsg *job);
    virtual void OnAskConfirm(wxThreadEvent &event);

    wxMutex m_mutex {wxMUTEX_RECURSIVE};
    std::map<uint32_t, ftpWorkerMsg *> jobs_map;
    std::atomic<uint32_t> m_jobCounter {0};
    std::atomic<int32_t> m_clientCounter {0};
    std::string m_userAgent;
    void (*m_feedback)(uint32_t, void *) = nullptr;

    ThreadPool *pool() const { return m_pThreadPool; }

    // Job reports taken under the engine mutex wait here until it is released.
    FtpWorkerEngineReports &reports() { return m_reports; }

    // Holds the engine mutex; the outermost hold of a thread sends the job reports taken
    // meanwhile once it has released the mutex.
    class ReportingLock
    {
    public:
        explicit ReportingLock(FtpWorkerEngine *engine)
            : m_engine(engine)
        {
            m_engine->LockReporting();
        }
        ~ReportingLock() { m_engine->UnlockReporting(); }
        ReportingLock(const ReportingLock &) = delete;
        ReportingLock &operator=(const ReportingLock &) = delete;

    private:
        FtpWorkerEngine *m_engine;
    };

private:
    void LockReporting();
    void UnlockReporting();

    bool m_cancelAll = false;
    bool (*m_cancelAllCallback)(void *) = nullptr;
    void *m_cancelAllData = nullptr;
    ThreadPool *m_pThreadPool = nullptr;
    std::map<uint32_t, ftpWorkerMsg *> m_toBeDeleted;
    wxString m_caBundle {"/etc/ssl/certs/ca-certificates.crt"};
    FtpWorkerEngineReports m_reports;
    // The thread holding the mutex through ReportingLock and its depth (written by it only).
    std::atomic<std::thread::id> m_lockOwner {std::thread::id()};
    int m_lockDepth = 0;
};
