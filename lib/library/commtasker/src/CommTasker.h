#pragma once

#include "FtpWorkerTypes.h"
#include "R2ATypes.h"
#include "ServerInfo.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <wx/datetime.h>
#include <wx/string.h>

class CommTaskerDat;
class CommTaskerList;
class FtpWorkerEngine;
class ftpWorkerMsg;
class Rudi2Vez;
class wxEvtHandler;

// Front of the transfer task queue: creates tasks, runs them and routes every engine and
// hosted-client callback to the task that owns the job. Abstract: the owner supplies the
// server records, the engine and the switches.
//
// Threads: public operations run on the caller's thread, callbacks on engine workers. One
// mutex guards the task list, the last id and the execution result; tasks are shared so a
// task stays alive while a handler runs; a released front is unreachable from callbacks.
class CommTasker
{
public:
    // Shows a message box on the GUI thread (text, caption "Cloudberth", style); installed by
    // the application. Without it the text goes to the wx log.
    typedef void (*MessageHook)(const wxString &text, const wxString &caption, int style);

    CommTasker();
    virtual ~CommTasker();
    CommTasker(const CommTasker &) = delete;
    CommTasker &operator=(const CommTasker &) = delete;

    virtual ServerInfo GetServer(int id) = 0;
    virtual wxString GetProxyUrl(ServerInfo *server) = 0;
    virtual bool GetIncludeHidden() = 0;
    virtual bool GetAutoPassive() = 0;
    virtual FtpWorkerEngine *GetFtpEngine() = 0;
    virtual wxString GetAppId() = 0;
    virtual Rudi2Vez *GetCloudberthEngine(int serverId);
    virtual bool GetServerCredentials(ServerInfo *server) = 0;
    virtual ETransferType GetTransferType();
    virtual bool RollbackCloudberthTransaction();
    virtual void ShowMessage(const wxString &text, int style);
    virtual CommTaskerDat *CreateTaskDat(int type, ServerInfo *server, wxEvtHandler *handler,
                                         void *user, int accountId);

    void Init(int n);
    void Release();
    // `taskId` (when given) receives this task's own id, set before the task runs.
    bool ExecTask(CommTaskerDat *task, long *taskId = nullptr);
    long AddTask(CommTaskerDat *task);
    bool ExecTask(long id);
    long GetExecResult(wxString *text);
    // The task list (null after Release).
    CommTaskerList *GetTaskList();
    std::shared_ptr<CommTaskerDat> GetTask(long id);
    void DeleteTask(long id);
    size_t GetTaskCount();

    wxString GetJobName(unsigned long job);
    wxString GetJobPath(unsigned long job);
    double GetJobSize(unsigned long job);
    wxDateTime GetJobModified(unsigned long job);
    int GetJobType(unsigned long job);

    static wxString PermHex2Str(const wxString &perms);
    static wxString CleanMessage(const wxString &text);
    static void SetMessageHook(MessageHook hook);
    // The password the client last signed in with (a changed one signs in again).
    wxString GetClientPassword();
    void SetClientPassword(const wxString &password);
    // Lets the hosted client use plain http to a loopback service address (tests only; off by
    // default). Applies to the client's next request.
    void SetAllowLoopbackHttp(bool allow);
    bool IsReleasing() const { return m_releasing.load(); }

    // Callbacks (user data: the front).
    static void OnFtpFeedbackCB(uint32_t job, void *tasker);
    static void OnConnectCB(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                            void *tasker);
    static void OnTransactionCB(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                                void *tasker);
    static void OnFinishCB(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                           void *tasker);
    static void OnOutputCB(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                           void *tasker);
    static void OnCloudberthStatusCB(int state, unsigned long job, const wxString &text,
                                     void *tasker);

protected:
    // Sets releasing and waits (bounded) until no callback runs in this front any more;
    // `pump` is called while waiting (the application lets its GUI thread deliver).
    void BeginRelease(void (*pump)() = nullptr);

private:
    class Entry;
    static bool Enter(CommTasker *tasker);
    static void Leave(CommTasker *tasker);
    ftpWorkerMsg *FindJob(unsigned long job);
    // Runs a callback's work as a handler of the task, with the job's record (or null).
    void PostToTask(const std::shared_ptr<CommTaskerDat> &task, unsigned long job,
                    std::function<void(CommTaskerDat *, ftpWorkerMsg *)> handler);
    std::shared_ptr<CommTaskerDat> TaskOfJob(unsigned long job, ftpWorkerMsg **record);
    void OnOutput(R2A_RESULTCODE code, unsigned long job, const wxString &text);
    static bool ShowPage(const wxString &text, int style);

    Rudi2Vez *m_client = nullptr;
    CommTaskerList *m_tasklist = nullptr;
    long m_lastTaskId = 0;
    int m_execResult = -1;
    wxString m_execResultText;
    int m_interval = 100;
    std::atomic<bool> m_releasing {false};
    std::atomic<int> m_inCallback {0};
    std::recursive_mutex m_mutex;
    std::mutex m_clientMutex;
    wxString m_clientPassword;
    bool m_allowLoopbackHttp = false;
};
