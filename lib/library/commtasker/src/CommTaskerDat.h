#pragma once

#include "FtpFileInfo.h"
#include "FtpWorkerTypes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

class CommTasker;
class FtpWorkerEngine;
class JobReadyInfo;
class ServerInfo;
class ftpWorkerMsg;
class wxEvtHandler;

// Failure severity of a task: 0 none up to 3; the highest given is kept.
typedef int COMMTAS_RESCODE;
typedef void (*CommTaskUpdateCB)(long task, unsigned long job, void *user);
typedef void (*CommTaskFinishedCB)(long task, int value, void *user);

// One task of the queue: one operation on one server, run as engine jobs or as one run of
// the hosted-storage client. Handlers run under the task's own lock (taken by the queue);
// the creator's callbacks are made after that lock is released.
//
// Lock order: the engine may call back while it holds its own lock, and handlers call into
// the engine, so a callback never waits for a task lock: it posts its event, and whoever
// holds the lock (a handler) runs it before letting go. Hold Mutex() directly only to read
// or write fields, calling nothing meanwhile.
class CommTaskerDat
{
public:
    CommTaskerDat(TaskType type, wxEvtHandler *handler, void *user);
    virtual ~CommTaskerDat();
    CommTaskerDat(const CommTaskerDat &) = delete;
    CommTaskerDat &operator=(const CommTaskerDat &) = delete;

    virtual int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) = 0;
    virtual int CancelTransfer(unsigned long job);
    virtual int Pause(bool pause, unsigned long job);
    virtual bool IsOk() = 0;
    virtual bool IsCloudberth();
    virtual int HandleCompletedJobMsg();
    virtual int HandleQueuedFtpJobMsg();
    virtual int HandleStartedFtpJobMsg();
    virtual int HandleProgressFtpJobMsg();
    virtual bool AllowAutoDelete();
    virtual void SetState(StateType state);
    virtual int GetActiveJobCount();
    virtual int GetFinishedJobCount();
    virtual int GetTotalJobCount();
    virtual void RegisterJobNumber(unsigned long job);
    virtual double GetTaskSpeed();
    virtual wxString GetBatchText();
    virtual wxString GetDisplayName(bool full);
    virtual bool GetDisplayName(unsigned long job, wxString &text);
    virtual bool GetDisplayDetails(unsigned long job, wxString &text);
    virtual wxString GetFailMessage();
    virtual void PreCreateJobMsg(unsigned long job, ServerInfo *server, const wxString &proxy);
    virtual void PostCreateJobMsg(CommTasker *tasker);
    virtual void PreHandleJobMsg();
    virtual void PreHandleMultiJobMsg();
    virtual void ParseDirListing(ftpWorkerMsg *job);
    virtual void UpdateMyStats(int kind);

    void SetLocal(const wxString &folder, const wxString &name);
    void SetLocalName(const wxString &name) { m_localName = name; }
    void SetRemote(const wxString &folder, const wxString &name);
    void SetOptions(bool includeHidden, bool autoPassive);
    void AddOptions(uint32_t bits) { m_options |= bits; }
    uint32_t GetOptions() const { return m_options; }
    void SetSevCode(COMMTAS_RESCODE severity);
    COMMTAS_RESCODE GetSevCode() const { return m_severity; }
    int GetClientId();
    ftpWorkerMsg *myJob();
    void SetMyJob(ftpWorkerMsg *job);
    void SetJobData(ftpWorkerMsg *job, const wxString &text, int code);
    bool GetValidJobPointer(unsigned long job, ftpWorkerMsg **out);
    void SetFailMessage(const wxString &text, COMMTAS_RESCODE severity);
    bool Success(wxString *text);
    void NotifyStatus(int value);
    void NotifyProgress();
    static wxString BuildUrlString(const ServerInfo *server, const wxString &folder);

    // Accessors of the record.
    StateType GetState() const { return m_state; }
    long GetTaskId() const { return m_taskId; }
    void SetTaskId(long id) { m_taskId = id; }
    TaskType GetTaskType() const { return m_taskType; }
    int GetServerId() const { return m_serverId; }
    void SetServerId(int id) { m_serverId = id; }
    int GetAccountId() const { return m_accountId; }
    void SetAccountId(int id) { m_accountId = id; }
    int GetErrorCode() const { return m_errorCode; }
    void SetErrorCode(int code) { m_errorCode = code; }
    const wxString &GetResultText() const { return m_resultText; }
    void SetResultText(const wxString &text) { m_resultText = text; }
    const wxString &GetLocalFolder() const { return m_localFolder; }
    const wxString &GetLocalName() const { return m_localName; }
    const wxString &GetRemoteFolder() const { return m_remoteFolder; }
    const wxString &GetRemoteName() const { return m_remoteName; }
    void SetOperationText(const wxString &text) { m_operationText = text; }
    FileInfoList &FileList() { return m_fileList; }
    const std::vector<JobReadyInfo *> &Results() const { return m_results; }
    void SetTransferType(ETransferType type) { m_transferType = type; }
    void SetDownloadConfirmation(ConfirmType confirm) { m_confirm = confirm; }
    void SetWarningFlag(bool on) { m_warning = on; }
    bool GetWarningFlag() const { return m_warning; }
    void SetCallbacks(CommTaskUpdateCB update, CommTaskFinishedCB finished, void *user);
    double GetTotalBytes() const { return m_totalBytes; }
    double GetBytesDone() const { return m_bytesDone; }
    unsigned long GetCurrentJob() const { return m_currentJob; }
    int GetJobDataCode() const { return m_jobDataCode; }
    const wxString &GetJobDataText() const { return m_jobDataText; }
    CommTasker *GetOwner() const { return m_owner; }
    size_t AddResult(JobReadyInfo *info);

    // The task's lock: every handler and cancel runs under it.
    std::recursive_mutex &Mutex() { return m_mutex; }
    // Runs the callbacks that handlers asked for while the lock was held (queue use).
    void FlushNotifications();
    // Runs `event` as a handler of this task: at once when the lock is free, else by the
    // handler holding it before it lets go. Never waits for another handler.
    void Post(std::function<void()> event);
    // Marks the calling thread as inside a handler of this task (callbacks deferred); runs
    // the events posted meanwhile before letting go.
    class Dispatch
    {
    public:
        explicit Dispatch(CommTaskerDat *task);
        ~Dispatch();

    private:
        CommTaskerDat *m_task;
    };
    // Reads fields of the task from outside the queue (creators); runs posted events after.
    class ReadLock
    {
    public:
        explicit ReadLock(CommTaskerDat *task);
        ~ReadLock();

    private:
        CommTaskerDat *m_task;
    };

protected:
    // Records the queue running the task and its engine.
    void SetOwner(CommTasker *tasker);
    // Prepares the task's next job (m_newJob) of that type and confirmation for the server;
    // PostCreateJobMsg queues it.
    void NewJob(CommTasker *tasker, ServerInfo *server, const wxString &proxy, TaskType type,
                ConfirmType confirm);
    FtpWorkerEngine *Engine() const;
    // The next job number of the engine (0 is kept for "no job").
    unsigned long NewJobNumber();
    ftpWorkerMsg *KnownJob(unsigned long job) const;
    // The task's own job `job`; otherwise null, with the refusal as `text`.
    ftpWorkerMsg *OwnJob(unsigned long job, wxString &text);
    // The display name of one of the task's jobs: its remote name.
    bool RemoteNameOfJob(unsigned long job, wxString &text);
    void MoveToFinished(unsigned long job);
    // Progress of a many-job task: byte sums over its running and finished jobs, a debug line
    // "Byte count <what>/Progress: ...", then the update callback.
    int NotifyMultiJobProgress(const char *what);

    bool m_warning = false;
    int m_jobDataCode = 0;
    wxString m_jobDataText;
    FileInfoList m_fileList;
    wxString m_resultText;
    int m_errorCode = 0;
    StateType m_state = ST_PAUSED;
    uint32_t m_options = 0;
    double m_totalBytes = 0;
    double m_bytesDone = 0;
    double m_speed = 0;
    CommTasker *m_owner = nullptr;
    std::vector<JobReadyInfo *> m_results;
    TaskType m_taskType;
    long m_taskId = 0;
    int m_serverId = -1;
    int m_accountId = -1;
    wxString m_localFolder;
    wxString m_localName;
    wxString m_remoteFolder;
    wxString m_remoteName;
    wxString m_operationText;
    uint64_t m_itemSize = 0;
    wxDateTime m_itemTime;
    wxString m_jobCertificates;
    wxEvtHandler *m_handler;
    void *m_user;
    CommTaskUpdateCB m_updateCB = nullptr;
    CommTaskFinishedCB m_finishedCB = nullptr;
    ETransferType m_transferType = TRANSFER_AUTO;
    ConfirmType m_confirm = CT_DEFAULT;
    bool m_autoDelete = true;
    std::set<unsigned long> m_activeJobs;
    std::set<unsigned long> m_finishedJobs;
    std::set<unsigned long> m_registeredJobs;
    int m_clientId = 0;
    unsigned long m_currentJob = 0;
    std::vector<wxString> m_failTexts;
    COMMTAS_RESCODE m_severity = 0;
    ftpWorkerMsg *m_newJob = nullptr;
    // The engine the jobs were queued on, kept for the destructor.
    FtpWorkerEngine *m_engine = nullptr;

private:
    struct Pending
    {
        bool status;
        long value;
    };
    void Deliver(const Pending &pending);
    bool InDispatch() const;
    // Takes the lock without ever blocking in the mutex (spins while a reader holds it).
    void AcquireSpinning();
    void EnterHandler();
    void LeaveHandler();
    void RunMail();
    bool HasMail();
    // Runs posted events unless a handler holding the lock will.
    void Drain();

    std::recursive_mutex m_mutex;
    std::mutex m_mailMutex;
    std::deque<std::function<void()>> m_mail;
    std::atomic<int> m_handlerDepth {0};
    std::vector<Pending> m_pending;
    int m_cachedTotal = 0;
    size_t m_cachedRegistered = 0;
};
