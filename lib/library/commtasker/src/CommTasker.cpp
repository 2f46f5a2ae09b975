/*
 * Runs transfer tasks and routes results back to them. ExecTask appends a task to the list,
 * settles the server's credentials and calls the task's DoRequest. Callbacks later bring a number
 * or text that leads to the task, in most cases through the job record's clientSubId, and
 * PostToTask hands it the work. Each callback counts itself in through Entry, which refuses once
 * the front has left the registry, so release can wait for that count before the list and client
 * are deleted. The registry, message hook, progress clock and client settings are shared by all
 * fronts in the process.
 */
#include "CommTasker.h"

#include "CommTaskerDat.h"
#include "CommTaskerDat_CHMOD.h"
#include "CommTaskerDat_CLOUDBERTH.h"
#include "CommTaskerDat_GET.h"
#include "CommTaskerDat_GETBUFFERS.h"
#include "CommTaskerDat_GETBUFFERS_CLOUDBERTH.h"
#include "CommTaskerDat_GETFILES.h"
#include "CommTaskerDat_GETFILES_CLOUDBERTH.h"
#include "CommTaskerDat_GET_CLOUDBERTH.h"
#include "CommTaskerDat_PUTFILE.h"
#include "CommTaskerDat_PUTFILES.h"
#include "CommTaskerDat_PUTFILES_CLOUDBERTH.h"
#include "CommTaskerDat_PUTFILE_CLOUDBERTH.h"
#include "CommTaskerDat_PUTNEWDIR.h"
#include "CommTaskerDat_PUTNEWDIR_CLOUDBERTH.h"
#include "CommTaskerDat_RDIR.h"
#include "CommTaskerDat_RDIR_CLOUDBERTH.h"
#include "CommTaskerDat_REMOVEDIRWITHCONTENT.h"
#include "CommTaskerDat_REMOVEFILE.h"
#include "CommTaskerDat_REMOVEFILE_CLOUDBERTH.h"
#include "CommTaskerDat_RENAME.h"
#include "CommTaskerDat_RENAME_CLOUDBERTH.h"
#include "CommTaskerDat_ZIP.h"
#include "CommTaskerList.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"
#include "R2AJsonParser.h"
#include "Rudi2Vez.h"
#include "TransferUrl.h"

#include <chrono>
#include <set>
#include <thread>
#include <wx/intl.h>
#include <wx/log.h>

namespace {
const char *const kMissingPage = "<h2>Whoops! We can't seem to find that page.</h2>";
const char *const kExceptionPage = "<!-- Start Exception Message -->";

// A function-local static is built on first use, so a front constructed during static
// initialisation finds it ready.
std::mutex &RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The fronts that callbacks may enter. The constructor inserts and BeginRelease erases, both under
// RegistryMutex.
std::set<CommTasker *> &Registry()
{
    static std::set<CommTasker *> live;
    return live;
}

std::atomic<CommTasker::MessageHook> g_messageHook {nullptr};
// Time of the last progress report let through, or -1 before the first one. It is shared by all
// fronts and jobs, so they are throttled together.
std::atomic<long long> g_lastProgressMs {-1};

// The steady clock keeps the progress interval right when the system time is changed.
long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One set of client settings for all fronts. Hold ConfigMutex while reading or changing it.
R2AConfig &SharedConfig()
{
    static R2AConfig config;
    return config;
}

std::mutex &ConfigMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The excerpt of the service's exception page (the text after its marker).
wxString ExceptionExcerpt(const wxString &text)
{
    // Callers have already checked that the marker is present; without it Find returns
    // wxNOT_FOUND, which is no position to cut at.
    wxString rest = text.Mid(text.Find(kExceptionPage));
    const wxString open = "<div class=\"full\">";
    int start = rest.Find(open);
    if (start == wxNOT_FOUND) {
        // No excerpt element: the page's text after the marker, tags removed.
        wxString plain;
        bool inTag = false;
        // Copies what lies outside angle brackets: "<p>Quota</p> full" becomes "Quota full".
        for (wxUniChar c : rest.Mid(wxStrlen(kExceptionPage))) {
            if (c == '<')
                inTag = true;
            else if (c == '>')
                inTag = false;
            else if (!inTag)
                plain += c;
        }
        plain.Trim(true).Trim(false);
        return plain.Left(500);
    }
    wxString after = rest.Mid(start + open.length());
    int end = after.Find("</div>");
    // A page cut off before the closing tag still yields the text it has.
    return end == wxNOT_FOUND ? after : after.Left(end);
}
} // namespace

// Keeps a front alive for the duration of one callback.
class CommTasker::Entry
{
public:
    // The pointer may belong to a front that is already destroyed, so Enter looks it up in the
    // registry before anything reads through it.
    explicit Entry(void *data)
        : m_tasker(static_cast<CommTasker *>(data))
    {
        if (!m_tasker || !Enter(m_tasker))
            m_tasker = nullptr;
    }
    ~Entry()
    {
        if (m_tasker)
            Leave(m_tasker);
    }
    CommTasker *get() const { return m_tasker; }

private:
    CommTasker *m_tasker;
};

// The count rises under the same lock that BeginRelease takes to erase the front. A callback is
// therefore either counted before the erase, and waited for, or refused after it.
bool CommTasker::Enter(CommTasker *tasker)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    // The registry test must come first: m_releasing may be read only when the front is known to
    // exist.
    if (!Registry().count(tasker) || tasker->m_releasing.load())
        return false;
    tasker->m_inCallback.fetch_add(1);
    return true;
}

void CommTasker::Leave(CommTasker *tasker)
{
    tasker->m_inCallback.fetch_sub(1);
}

CommTasker::CommTasker()
{
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        Registry().insert(this);
    }
    Init(10);
}

// After an earlier Release this finds the list and client null and has nothing left to delete.
CommTasker::~CommTasker()
{
    Release();
}

// Sets the progress interval from n reports a second: 10 gives 100 ms, 4 gives 250 ms, zero or
// less gives 100 ms. While a list exists a further call changes nothing, the interval included.
void CommTasker::Init(int n)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_tasklist)
        return;
    m_tasklist = new CommTaskerList(this);
    m_execResult = -1;
    m_interval = n > 0 ? 1000 / n : 100;
}

// The order matters: the flag and the erase stop new callbacks from entering, so the count can
// then fall to zero. The wait ends after 20000 rounds of at least 1 ms, about 20 seconds plus the
// time spent in pump.
void CommTasker::BeginRelease(void (*pump)())
{
    m_releasing.store(true);
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        Registry().erase(this);
    }
    // Bounded: a callback stuck in a peer must not hang the program's end.
    for (int i = 0; i < 20000 && m_inCallback.load() > 0; ++i) {
        if (pump)
            pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Callbacks are stopped first, then the list goes, then the client. Each pointer is taken out
// under its lock and deleted outside it, so a lookup in the meantime finds null rather than a
// dying object, and other threads aren't blocked during the teardown.
void CommTasker::Release()
{
    BeginRelease();
    CommTaskerList *list;
    Rudi2Vez *client;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        list = m_tasklist;
        m_tasklist = nullptr;
    }
    if (list) {
        list->Release();
        delete list;
    }
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        client = m_client;
        m_client = nullptr;
    }
    // The client cancels its own jobs on the engine while it still knows it.
    delete client;
}

CommTaskerList *CommTasker::GetTaskList()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_tasklist;
}

// The lock covers the lookup; the shared pointer then keeps the task alive even if it is deleted
// from the list. Null after Release.
std::shared_ptr<CommTaskerDat> CommTasker::GetTask(long id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_tasklist ? m_tasklist->GetTask(id) : nullptr;
}

void CommTasker::DeleteTask(long id)
{
    CommTaskerList *list = GetTaskList();
    if (list)
        list->Delete(id);
}

size_t CommTasker::GetTaskCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_tasklist ? m_tasklist->GetCount() : 0;
}

ETransferType CommTasker::GetTransferType()
{
    return TRANSFER_AUTO;
}

// This default has nothing to undo and reports success; an owner can override it.
bool CommTasker::RollbackCloudberthTransaction()
{
    return true;
}

void CommTasker::SetMessageHook(MessageHook hook)
{
    g_messageHook.store(hook);
}

// Returns true when the text was one of the service's two error pages and has been dealt with, by
// the hook or in the log. False leaves the text to the caller.
bool CommTasker::ShowPage(const wxString &text, int style)
{
    wxString shown;
    if (text.Contains(kMissingPage))
        shown = _("Internal Cloudberth error: a URL could not be found.");
    else if (text.Contains(kExceptionPage))
        shown = _("Internal Cloudberth error:") + "\n" + ExceptionExcerpt(text);
    else
        return false;
    // Loaded once, so a hook cleared by another thread between the test and the call can't lead to
    // a null call.
    MessageHook hook = g_messageHook.load();
    if (hook)
        hook(shown, "Cloudberth", style);
    else
        wxLogWarning("%s", shown);
    return true;
}

// Ordinary text goes to the log rather than to a box, passed through ForDisplay and then
// MaskSecrets; style is not used for it.
void CommTasker::ShowMessage(const wxString &text, int style)
{
    if (ShowPage(text, style))
        return;
    wxLogWarning("%s", R2AJsonParser::MaskSecrets(TransferUrl::ForDisplay(text)));
}

// Recognises the same pages as ShowPage but returns the wording, for use as a task's fail message.
// Other text comes back unchanged.
wxString CommTasker::CleanMessage(const wxString &text)
{
    if (text.Contains(kMissingPage))
        return _("Internal Cloudberth error:") + "\n" + _("URL could not be found.");
    if (text.Contains(kExceptionPage))
        return _("Internal Cloudberth error:") + "\n" + ExceptionExcerpt(text);
    return text;
}

// Turns the last three octal digits into ls-style text. In "0755" the leading 0 is skipped, 7
// gives rwx and each 5 (4 + 1) gives r-x, so the result is "-rwxr-xr-x". Fewer than three
// characters give "-". The first character is a dash for directories too.
wxString CommTasker::PermHex2Str(const wxString &perms)
{
    wxASSERT_MSG(perms.length() <= 4, "permission text longer than four characters");
    if (perms.length() < 3)
        return "-";
    wxString out = "-";
    for (size_t i = perms.length() - 3; i < perms.length(); ++i) {
        int d = static_cast<int>(perms[i].GetValue()) - '0';
        out += (d & 4) ? "r" : "-";
        out += (d & 2) ? "w" : "-";
        out += (d & 1) ? "x" : "-";
    }
    return out;
}

namespace {

// The task class for the server's family: the hosted service's or the plain transfer one.
template<class Hosted, class Plain>
CommTaskerDat *taskFor(bool hosted, TaskType hostedType, TaskType plainType, wxEvtHandler *handler,
                       void *user)
{
    if (hosted)
        return new Hosted(hostedType, handler, user);
    return new Plain(plainType, handler, user);
}

} // namespace

// Picks the task class from the type number and the server's family. The caller owns the result
// until it is handed to ExecTask or AddTask. Null, after a message, means the type is unknown, the
// family doesn't offer it, or no server was given.
CommTaskerDat *CommTasker::CreateTaskDat(int type, ServerInfo *server, wxEvtHandler *handler,
                                         void *user, int accountId)
{
    // A missing server counts as plain here; a task built for it is deleted by the check after the
    // switch.
    bool hosted = server && server->Protocol == PROT_CLOUDBERTH;
    CommTaskerDat *task = nullptr;
    switch (type) {
    case 0:
    case 1:
        task = taskFor<CommTaskerDat_GET_CLOUDBERTH, CommTaskerDat_GET>(hosted, TT_GET, TT_GET,
                                                                        handler, user);
        break;
    case 4:
        task = taskFor<CommTaskerDat_GETFILES_CLOUDBERTH, CommTaskerDat_GETFILES>(
                hosted, TT_UNUSED_4, TT_UNUSED_4, handler, user);
        break;
    // Types 4 and 5 carry the same TaskType, so the class is what tells them apart.
    case 5:
        task = taskFor<CommTaskerDat_GETBUFFERS_CLOUDBERTH, CommTaskerDat_GETBUFFERS>(
                hosted, TT_UNUSED_4, TT_UNUSED_4, handler, user);
        break;
    case 9:
    case 10:
    case 12:
        // Type 10 exists for the hosted service alone. On a plain server task stays null and ends
        // in the message below.
        if (hosted || type != 10)
            task = taskFor<CommTaskerDat_PUTFILE_CLOUDBERTH, CommTaskerDat_PUTFILE>(
                    hosted, TT_PUT, TT_PUT, handler, user);
        break;
    case 11:
        task = taskFor<CommTaskerDat_PUTFILES_CLOUDBERTH, CommTaskerDat_PUTFILES>(
                hosted, TT_UNUSED_11, TT_UNUSED_11, handler, user);
        break;
    case 19:
        task = taskFor<CommTaskerDat_RDIR_CLOUDBERTH, CommTaskerDat_RDIR>(hosted, TT_RDIR, TT_RDIR,
                                                                          handler, user);
        break;
    case 3:
        if (!hosted)
            task = new CommTaskerDat_ZIP(TT_GETBUF_ZIPCHILD, handler, user);
        break;
    case 13:
        task = taskFor<CommTaskerDat_PUTNEWDIR_CLOUDBERTH, CommTaskerDat_PUTNEWDIR>(
                hosted, TT_MKD, TT_MKD, handler, user);
        break;
    case 14:
        task = taskFor<CommTaskerDat_RENAME_CLOUDBERTH, CommTaskerDat_RENAME>(
                hosted, TT_RENAME, TT_RENAME, handler, user);
        break;
    case 15:
        // The service removes files and folders alike with one request.
        task = taskFor<CommTaskerDat_REMOVEFILE_CLOUDBERTH, CommTaskerDat_REMOVEFILE>(
                hosted, TT_DELE, TT_DELE, handler, user);
        break;
    // The hosted branch repeats the choice made for type 15, while a plain server needs a separate
    // recursive task.
    case 17:
        task = taskFor<CommTaskerDat_REMOVEFILE_CLOUDBERTH, CommTaskerDat_REMOVEDIRWITHCONTENT>(
                hosted, TT_DELE, TT_RMD_RECURSIVE, handler, user);
        break;
    case 18:
        if (!hosted)
            task = new CommTaskerDat_CHMOD(TT_CHMOD, handler, user);
        break;
    default:
        break;
    }
    // Deleting a null task is harmless, so both conditions can share this exit.
    if (!task || !server) {
        delete task;
        ShowMessage(_("The operation you selected is not available in this context."), 0);
        return nullptr;
    }
    // The owner's switches are read now; changing them later doesn't affect a task already
    // created.
    task->SetServerId(server->IDServer);
    task->SetAccountId(accountId);
    task->SetOptions(GetIncludeHidden(), GetAutoPassive());
    task->SetTransferType(GetTransferType());
    return task;
}

// Queues a task without running it and returns its id. Without a list the result is 0 and the task
// still belongs to the caller, whereas ExecTask deletes a task it can't queue.
long CommTasker::AddTask(CommTaskerDat *task)
{
    CommTaskerList *list = GetTaskList();
    return list ? list->Append(task) : 0;
}

// Takes ownership of the task in every case. On failure the code and text are left for
// GetExecResult and the task is removed from the list, so the caller must not use the pointer
// afterwards.
bool CommTasker::ExecTask(CommTaskerDat *task, long *taskId)
{
    if (!task)
        return false;
    long id;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The release check, the append and m_lastTaskId share one lock, so Release can't detach
        // the list between them.
        if (!m_tasklist || m_releasing.load()) {
            delete task;
            m_execResult = -4;
            m_execResultText = _("Can't connect to a server, task error code: -4");
            return false;
        }
        id = m_tasklist->Append(task);
        m_lastTaskId = id;
    }
    // Passed out before the run because callbacks for this task can arrive on engine threads
    // before ExecTask returns.
    if (taskId)
        *taskId = id;
    // Holds the task through the run, so its error can still be read if something removes it from
    // the list meanwhile.
    std::shared_ptr<CommTaskerDat> held = GetTask(id);
    if (ExecTask(id))
        return true;
    int taskCode = 0;
    wxString taskText;
    if (held) {
        // Read before the front's lock: the task's lock is never taken under it.
        CommTaskerDat::ReadLock taskLock(held.get());
        taskCode = held->GetErrorCode();
        taskText = held->GetFailMessage();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // A result of 0 after a failed run means that DoRequest itself gave up, so the task's own
        // code is taken, or -5 if it has none. The other values come from the run by id: -3 for
        // missing credentials, -4 for no task.
        if (m_execResult == 0 && held) {
            m_execResult = taskCode != 0 ? taskCode : -5;
            m_execResultText = taskText;
        } else if (m_execResult == -3) {
            m_execResultText = _("Can't connect to a server if userid and password are not "
                                 "specified");
        } else if (m_execResultText.empty()) {
            m_execResultText = wxString::Format(_("Can't connect to a server, task error code: %d"),
                                                m_execResult);
        }
    }
    DeleteTask(id);
    return false;
}

// Runs a task already in the list. The lock is dropped before the owner's methods and DoRequest
// are called, so callbacks on other threads can look up tasks in the meantime.
bool CommTasker::ExecTask(long id)
{
    std::shared_ptr<CommTaskerDat> task;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_execResult = 0;
        task = m_tasklist ? m_tasklist->GetTask(id) : nullptr;
        if (!task) {
            m_execResult = -4;
            return false;
        }
    }
    ServerInfo server = GetServer(task->GetServerId());
    // A user with an empty ServerPass still passes if FallbackPass is set. An unknown server
    // (IDServer -1) or an empty user goes to GetServerCredentials, which can fill in this local
    // copy.
    bool credentials = server.IDServer != -1 && !server.ServerUser.empty()
            && (!server.ServerPass.empty() || !server.FallbackPass.empty());
    if (!credentials && !GetServerCredentials(&server)) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_execResult = -3;
        return false;
    }
    wxString proxy = GetProxyUrl(&server);
    int result;
    {
        CommTaskerDat::Dispatch dispatch(task.get());
        // The server pointer refers to the local copy and is valid for this call alone.
        result = task->DoRequest(this, &server, proxy);
    }
    return result != 0;
}

// Describes the front's latest run: the last task's id when the result is 0, otherwise the failure
// code, which is -1 before the first run. A successful run doesn't clear the text, so read it
// together with a failure. The text pointer may be null.
long CommTasker::GetExecResult(wxString *text)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (text)
        *text = m_execResultText;
    return m_execResult == 0 ? m_lastTaskId : m_execResult;
}

// Creates the client on first use and returns the same one afterwards. Locks are taken in the
// order m_clientMutex, then ConfigMutex. GetFtpEngine and GetAppId run under both, so an override
// must not call back into methods that take either, such as GetClientPassword.
Rudi2Vez *CommTasker::GetCloudberthEngine(int serverId)
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    // Tested under the lock with which Release detaches the client. The flag is set before that,
    // so no new client can appear once the old one has been taken out.
    if (m_releasing.load())
        return nullptr;
    std::lock_guard<std::mutex> configLock(ConfigMutex());
    R2AConfig &config = SharedConfig();
    if (!m_client) {
        m_client = new Rudi2Vez;
        m_client->SetFtpWorker(GetFtpEngine(), GetAppId());
        m_client->SetCallbacks(OnConnectCB, OnTransactionCB, OnFinishCB, this, OnOutputCB,
                               OnCloudberthStatusCB);
        config.resultAsJson = true;
        config.serverId = serverId;
        config.clientFreesFileJobs = false;
        config.allowLoopbackHttp = m_allowLoopbackHttp;
        m_client->Config(config);
    }
    // A negative serverId keeps the server already in the shared settings: a call with 7 and then
    // one with -1 leaves 7. The settings are also applied again when the loopback switch has
    // changed since the last call.
    if (serverId >= 0 || m_client->Configuration().allowLoopbackHttp != m_allowLoopbackHttp) {
        if (serverId >= 0)
            config.serverId = serverId;
        // The shared settings, with this front's own loopback switch.
        config.allowLoopbackHttp = m_allowLoopbackHttp;
        m_client->Config(config);
    }
    return m_client;
}

wxString CommTasker::GetClientPassword()
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    return m_clientPassword;
}

void CommTasker::SetClientPassword(const wxString &password)
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    m_clientPassword = password;
}

// Stores the switch only; the next GetCloudberthEngine call notices the difference and configures
// the client again.
void CommTasker::SetAllowLoopbackHttp(bool allow)
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    m_allowLoopbackHttp = allow;
}

// Gives null without an engine or when the job is being deleted, so callers don't work on a record
// that is going away. The record stays the engine's.
ftpWorkerMsg *CommTasker::FindJob(unsigned long job)
{
    FtpWorkerEngine *engine = GetFtpEngine();
    if (!engine)
        return nullptr;
    bool deleting = false;
    ftpWorkerMsg *record = engine->GetMsgByNumber(static_cast<uint32_t>(job), &deleting);
    return deleting ? nullptr : record;
}

// Null can mean no record or a record whose task is gone; *record tells the two apart. A non-null
// task implies a non-null record.
std::shared_ptr<CommTaskerDat> CommTasker::TaskOfJob(unsigned long job, ftpWorkerMsg **record)
{
    *record = FindJob(job);
    if (!*record)
        return nullptr;
    return GetTask((*record)->clientSubId);
}

wxString CommTasker::GetJobName(unsigned long job)
{
    ftpWorkerMsg *record = FindJob(job);
    return record ? record->remoteName : wxString();
}

// Gives the remote folder of a job, without host or file name.
wxString CommTasker::GetJobPath(unsigned long job)
{
    // Remembers the last path found, across all fronts, and returns it for a job whose record
    // can't be found. The mutex guards this shared string.
    static std::mutex mutex;
    static wxString last;
    std::lock_guard<std::mutex> lock(mutex);
    ftpWorkerMsg *record = FindJob(job);
    if (!record)
        return last;
    // With host/pub/docs/a.txt after the @, the first slash cuts off the host and the last one the
    // name, leaving pub/docs.
    wxString path = record->remoteUrl.AfterFirst('@');
    if (path.empty())
        path = record->remoteUrl;
    path = path.AfterFirst('/');
    if (path.length() > 1)
        path = path.BeforeLast('/');
    // Catches a one-character name in the root, which skips the cut above: host/a gives a, and
    // removing the name a leaves an empty path.
    if (!record->remoteName.empty() && path.EndsWith(record->remoteName))
        path.RemoveLast(record->remoteName.length());
    last = path;
    return last;
}

// Reports the bytes done so far, not a total, and 0 for a job that can't be found.
double CommTasker::GetJobSize(unsigned long job)
{
    ftpWorkerMsg *record = FindJob(job);
    return record ? record->bytesDone.load() : 0.0;
}

// An invalid wxDateTime stands for both an unknown job and a job without a remote time, so callers
// must test IsValid.
wxDateTime CommTasker::GetJobModified(unsigned long job)
{
    ftpWorkerMsg *record = FindJob(job);
    if (!record || !record->remoteTime.IsValid())
        return wxDateTime();
    return record->remoteTime;
}

int CommTasker::GetJobType(unsigned long job)
{
    ftpWorkerMsg *record = FindJob(job);
    return record ? static_cast<int>(record->taskType) : 25;
}

// Hands the work to the task, with job 0 meaning that the handler needs no record. For other
// numbers the handler must expect null, since the job may have ended before it runs.
void CommTasker::PostToTask(const std::shared_ptr<CommTaskerDat> &task, unsigned long job,
                            std::function<void(CommTaskerDat *, ftpWorkerMsg *)> handler)
{
    // The raw pointer is captured rather than the shared one, so waiting work doesn't prolong the
    // task's life.
    CommTaskerDat *target = task.get();
    // Runs now, or later by the handler holding the task; the job is looked up again then.
    target->Post([this, target, job, handler]() {
        // The work may run after the callback has left, so it has to enter the front again; if the
        // front is released by then, the work is dropped.
        Entry entry(this);
        if (!entry.get())
            return;
        handler(target, job ? FindJob(job) : nullptr);
    });
}

// Entry point for the plain transfer engine. It finds the task, thins out progress reports and
// passes the rest on by state.
void CommTasker::OnFtpFeedbackCB(uint32_t job, void *data)
{
    Entry entry(data);
    CommTasker *tasker = entry.get();
    if (!tasker)
        return;
    ftpWorkerMsg *record = tasker->FindJob(job);
    if (!record)
        return;
    std::shared_ptr<CommTaskerDat> task = tasker->GetTask(record->clientSubId);
    if (!task) {
        // The task is gone, so the job has no one to report to. Its handlers are unhooked before
        // the clean-up so that further events don't come back here.
        record->eventHandler.store(nullptr);
        record->callback.store(nullptr);
        tasker->GetFtpEngine()->SafeCleanUp(job, false, false);
        return;
    }
    // Read once and passed along, so the handler acts on the state that was reported even if the
    // record has moved on.
    int state = record->getState();
    if (state == ST_PROGRESS) {
        // With an interval of 100 ms and a last report at 5000, one at 5060 is dropped and one at
        // 5100 passes. The very first report just starts the clock. Other states skip this test,
        // since losing a completion would leave the task waiting.
        long long now = NowMs();
        long long last = g_lastProgressMs.load();
        if (last < 0 || now - last < tasker->m_interval) {
            if (last < 0)
                g_lastProgressMs.compare_exchange_strong(last, now);
            return;
        }
        // When two threads read the same last time, one wins the exchange and the other drops its
        // report.
        if (!g_lastProgressMs.compare_exchange_strong(last, now))
            return;
    }
    tasker->PostToTask(task, job, [state](CommTaskerDat *task, ftpWorkerMsg *record) {
        if (!record)
            return;
        // The handlers below take no arguments, so the job's data has to be in the task before
        // they run.
        task->SetJobData(record, wxString(), -1);
        switch (state) {
        case ST_PAUSED:
            break;
        case ST_QUEUED:
            task->HandleQueuedFtpJobMsg();
            break;
        case ST_STARTED:
            task->HandleStartedFtpJobMsg();
            break;
        case ST_PROGRESS:
            task->HandleProgressFtpJobMsg();
            break;
        // A state not named above counts as the end of the job, whether good or bad.
        default:
            task->HandleCompletedJobMsg();
            break;
        }
    });
}

// Ends the sign-in step. Success and error both finish in HandleCompletedJobMsg, so the task moves
// on either way.
void CommTasker::OnConnectCB(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                             void *data)
{
    wxLogMessage("OnConnect: %lu - %s", job, R2AJsonParser::MaskSecrets(text));
    Entry entry(data);
    CommTasker *tasker = entry.get();
    if (!tasker)
        return;
    ftpWorkerMsg *record = nullptr;
    std::shared_ptr<CommTaskerDat> task = tasker->TaskOfJob(job, &record);
    if (!task)
        return;
    // The text is captured by value because the handler may run after the caller's string is gone.
    tasker->PostToTask(task, job, [code, text](CommTaskerDat *task, ftpWorkerMsg *record) {
        if (code == R2A_OUT_ERROR) {
            task->SetFailMessage(text, 3);
            task->SetJobData(record, text, 0);
        } else {
            // The text is the answer that completed the sign-in (the account information).
            task->SetJobData(record, text, 2);
        }
        task->HandleCompletedJobMsg();
    });
}

// Stores the outcome and updates the statistics without ending the task; OnFinishCB settles its
// state.
void CommTasker::OnTransactionCB(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                                 void *data)
{
    wxLogMessage("OnTransaction: %lu - %s", job, R2AJsonParser::MaskSecrets(text));
    Entry entry(data);
    CommTasker *tasker = entry.get();
    if (!tasker)
        return;
    ftpWorkerMsg *record = nullptr;
    std::shared_ptr<CommTaskerDat> task = tasker->TaskOfJob(job, &record);
    if (!task)
        return;
    tasker->PostToTask(task, 0, [code, text](CommTaskerDat *task, ftpWorkerMsg *) {
        task->SetResultText(text);
        task->SetErrorCode(code);
        task->UpdateMyStats(1);
    });
}

// Settles the task's final state when the client reports the end of a transaction.
void CommTasker::OnFinishCB(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                            void *data)
{
    wxLogMessage("OnFinished: %lu - %s", job, R2AJsonParser::MaskSecrets(text));
    Entry entry(data);
    CommTasker *tasker = entry.get();
    if (!tasker)
        return;
    ftpWorkerMsg *record = nullptr;
    std::shared_ptr<CommTaskerDat> task = tasker->TaskOfJob(job, &record);
    // With no task to carry the failure, the user is told directly; a non-negative code without a
    // task is ignored.
    if (code < 0 && !task) {
        tasker->ShowMessage(CleanMessage(text), 0);
        return;
    }
    if (!task)
        return;
    tasker->PostToTask(task, 0, [code, text](CommTaskerDat *task, ftpWorkerMsg *) {
        if (code != R2A_TRANSACTION_CLOSED) {
            // A negative code ends the task too: a road must not hang on a client error.
            task->SetState(ST_FAILED);
            // The first line of CleanMessage's output replaces a raw error page, so the page's
            // markup doesn't reach the task's message.
            task->SetFailMessage(CleanMessage(text), 3);
        } else if (task->GetState() < ST_DONE) {
            // A state at or past ST_DONE is left as it is. Otherwise a task that met a warning
            // ends in ST_UNUSED_5 instead of ST_DONE.
            task->SetState(task->GetWarningFlag() ? ST_UNUSED_5 : ST_DONE);
        }
        // Statistics are updated before the notice goes out, so whoever receives it can read
        // current figures.
        task->UpdateMyStats(2);
        task->NotifyStatus(-1);
    });
}

void CommTasker::OnOutputCB(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                            void *data)
{
    wxLogDebug("CommTasker::OnOutputCB: %lu with result code  %d", job, code);
    Entry entry(data);
    CommTasker *tasker = entry.get();
    if (tasker)
        tasker->OnOutput(code, job, text);
}

// Finds the task in one of three ways. R2A_OUT_RUN_FINISHED carries the task id in the text ("42"
// is task 42), R2A_OUT_FEEDBACK carries it in job, and the other codes give a job number that
// leads to the task through its record.
void CommTasker::OnOutput(R2A_RESULTCODE code, unsigned long job, const wxString &text)
{
    ftpWorkerMsg *record = nullptr;
    std::shared_ptr<CommTaskerDat> task;
    if (code == R2A_OUT_RUN_FINISHED) {
        long id = -1;
        if (!text.ToLong(&id))
            id = -1;
        task = GetTask(id);
    } else if (code == R2A_OUT_FEEDBACK) {
        task = GetTask(static_cast<long>(job));
    } else {
        task = TaskOfJob(job, &record);
    }
    if (!task) {
        // Warnings and errors still reach ShowMessage when no task owns them; other output is
        // dropped.
        if (code == R2A_OUT_WARNING || code == R2A_OUT_ERROR)
            ShowMessage(text, 0x200);
        return;
    }
    // For R2A_OUT_FEEDBACK job is a task id, and looking it up as a job could return an unrelated
    // record. Both excluded codes therefore pass 0.
    bool byRecord = code != R2A_OUT_RUN_FINISHED && code != R2A_OUT_FEEDBACK;
    PostToTask(task, byRecord ? job : 0,
               [code, job, text](CommTaskerDat *task, ftpWorkerMsg *record) {
                   switch (code) {
                   case R2A_OUT_PASSTHROUGH:
                       task->SetJobData(record, text, -1);
                       task->HandleCompletedJobMsg();
                       break;
                   // A warning doesn't end the task. It is added to the results, announced by the
                   // index AddResult returns, and the flag set here later decides the final state
                   // in OnFinishCB.
                   case R2A_OUT_WARNING: {
                       task->SetWarningFlag(true);
                       JobReadyInfo *info = new JobReadyInfo(task->GetTaskId());
                       info->action = "warning";
                       info->errorCode = 2;
                       info->errorDescription = text;
                       info->entry.perms = 1;
                       task->NotifyStatus(static_cast<int>(task->AddResult(info)));
                       break;
                   }
                   case R2A_OUT_ERROR:
                       // The record may have gone since the callback; the task then keeps the code
                       // it already has.
                       task->SetErrorCode(record ? record->errorCode.load() : task->GetErrorCode());
                       task->SetJobData(record, wxString(), -1);
                       task->SetFailMessage(text, 3);
                       task->HandleCompletedJobMsg();
                       break;
                   case R2A_OUT_FILE_ARRIVED:
                       task->SetErrorCode(record ? record->errorCode.load() : task->GetErrorCode());
                       task->SetJobData(record, wxString(), -1);
                       task->HandleCompletedJobMsg();
                       break;
                   case R2A_OUT_PROGRESS:
                       // The state to act on comes from the record, so without one there is
                       // nothing to report. It is read when the handler runs and may be newer than
                       // the report.
                       if (!record)
                           break;
                       wxLogDebug("OnOutputCB: %lu - task: %d, state: %d", job,
                                  static_cast<int>(record->taskType), record->getState());
                       task->SetJobData(record, text, -1);
                       if (record->getState() == ST_STARTED)
                           task->HandleStartedFtpJobMsg();
                       else if (record->getState() == ST_QUEUED)
                           task->HandleQueuedFtpJobMsg();
                       else
                           task->HandleProgressFtpJobMsg();
                       break;
                   case R2A_OUT_FEEDBACK:
                       wxLogDebug("OutputCB from Cloudberth for task %ld with message: %s.",
                                  task->GetTaskId(), R2AJsonParser::MaskSecrets(text));
                       // No job stands behind this output, so the text goes in without a record.
                       task->SetJobData(nullptr, text, -1);
                       task->HandleCompletedJobMsg();
                       break;
                   case R2A_OUT_RUN_FINISHED:
                       wxLogDebug("OutputCB from Cloudberth for task %ld and job %lu.",
                                  task->GetTaskId(), job);
                       task->HandleCompletedJobMsg();
                       break;
                   default:
                       break;
                   }
               });
}

// Passes the client's later states to the task as job data; the log line is written for the
// earlier ones too.
void CommTasker::OnCloudberthStatusCB(int state, unsigned long job, const wxString &text,
                                      void *data)
{
    Entry entry(data);
    CommTasker *tasker = entry.get();
    if (!tasker)
        return;
    ftpWorkerMsg *record = nullptr;
    std::shared_ptr<CommTaskerDat> task = tasker->TaskOfJob(job, &record);
    if (!task)
        return;
    wxLogMessage("OnCloudberthStatusCB: job[num: %lu, task: %d, state: %d], "
                 "cloudberth[state:%d, %s]",
                 job, static_cast<int>(record->taskType), record->getState(), state,
                 R2AJsonParser::MaskSecrets(text));
    // States up to and including R2A_STATE_LOGGED_IN stop here, so signing in doesn't complete a
    // step through this path; OnConnectCB does that.
    if (state <= R2A_STATE_LOGGED_IN)
        return;
    tasker->PostToTask(task, job, [state, text](CommTaskerDat *task, ftpWorkerMsg *record) {
        task->SetJobData(record, text, state);
        task->HandleCompletedJobMsg();
    });
}
