/*
 * Runs one task's engine jobs and turns their events into task state, byte counts, failure texts
 * and callbacks. A job is prepared in m_newJob by PreCreateJobMsg, handed to the engine by
 * PostCreateJobMsg, and from then on known by number and looked up again through KnownJob. Numbers
 * enter the registered and active sets together and later move from active to finished. Events
 * arrive through Post or under a Dispatch and run with the task lock held, while notifications
 * they raise wait in m_pending until the thread has left its outermost handler. m_mailMutex guards
 * the event queue, the pending list and the callback pointers, and is released before an event or
 * callback runs.
 */
#include "CommTaskerDat.h"

#include "CommTasker.h"
#include "FolderHelper.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"
#include "ServerInfo.h"
#include "TransferUrl.h"
#include "bfFormat.h"
#include "ftpWorkerCmdBase.h"

#include <algorithm>
#include <thread>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace {
// Tasks whose handlers run on this thread right now: their callbacks are deferred.
thread_local std::vector<const CommTaskerDat *> t_dispatching;
} // namespace

CommTaskerDat::Dispatch::Dispatch(CommTaskerDat *task)
    : m_task(task)
{
    // The lock comes first, then the handler mark, then the waiting events, so mail posted before
    // this handler runs ahead of the handler's own work.
    m_task->AcquireSpinning();
    m_task->EnterHandler();
    m_task->RunMail();
}

CommTaskerDat::Dispatch::~Dispatch()
{
    // Runs what was posted during the handler while the lock is still held. An event posted after
    // this call but before LeaveHandler sees a depth above 0 and is left by its poster; the Drain
    // at the end picks it up.
    m_task->RunMail();
    m_task->LeaveHandler();
    m_task->m_mutex.unlock();
    // With nested handlers of the same task on this thread only the outermost one flushes, because
    // the inner ones still find the task in the thread's list.
    if (!m_task->InDispatch())
        m_task->FlushNotifications();
    m_task->Drain();
}

CommTaskerDat::ReadLock::ReadLock(CommTaskerDat *task)
    : m_task(task)
{
    m_task->AcquireSpinning();
}

CommTaskerDat::ReadLock::~ReadLock()
{
    m_task->m_mutex.unlock();
    // A read lock does not raise the handler depth, so a posting thread may spin until this
    // unlock. Draining here also runs events that came in during the read.
    m_task->Drain();
}

void CommTaskerDat::AcquireSpinning()
{
    // try_lock only: a thread that may hold the engine's lock never blocks in a task lock.
    while (!m_mutex.try_lock())
        std::this_thread::yield();
}

void CommTaskerDat::EnterHandler()
{
    // The list is per thread and may hold the same task several times, once per nested handler,
    // since the mutex is recursive. The atomic depth tells other threads that a handler, not a
    // reader, holds the lock.
    t_dispatching.push_back(this);
    m_handlerDepth.fetch_add(1);
}

void CommTaskerDat::LeaveHandler()
{
    m_handlerDepth.fetch_sub(1);
    // Searches from the back so that the innermost entry goes first and outer handlers of the same
    // task stay marked. A reverse iterator's base() points one element further on, hence the
    // std::next before converting it for erase.
    auto it = std::find(t_dispatching.rbegin(), t_dispatching.rend(), this);
    if (it != t_dispatching.rend())
        t_dispatching.erase(std::next(it).base());
}

bool CommTaskerDat::HasMail()
{
    std::lock_guard<std::mutex> lock(m_mailMutex);
    return !m_mail.empty();
}

void CommTaskerDat::RunMail()
{
    // Loops until the queue is empty, so events posted by an event are run too, in the order they
    // were queued.
    for (;;) {
        std::function<void()> event;
        {
            std::lock_guard<std::mutex> lock(m_mailMutex);
            if (m_mail.empty())
                return;
            // The event is moved out and the mail mutex released before the call. That mutex is
            // not recursive, so an event that posts or notifies would otherwise lock it twice on
            // one thread.
            event = std::move(m_mail.front());
            m_mail.pop_front();
        }
        event();
    }
}

void CommTaskerDat::Post(std::function<void()> event)
{
    {
        std::lock_guard<std::mutex> lock(m_mailMutex);
        m_mail.push_back(std::move(event));
    }
    // On a thread that already holds the task lock the try_lock in Drain can succeed again, so the
    // event may run nested, before Post returns.
    Drain();
}

void CommTaskerDat::Drain()
{
    // The queue is tested again after each unlock, because an event can arrive between the last
    // look in RunMail and the unlock, and its poster may have left it to this thread.
    while (HasMail()) {
        if (m_mutex.try_lock()) {
            EnterHandler();
            RunMail();
            LeaveHandler();
            m_mutex.unlock();
            if (!InDispatch())
                FlushNotifications();
            continue;
        }
        // A handler holds the lock: it runs the events before it lets go. A reader only
        // reads fields: wait for it without blocking.
        if (m_handlerDepth.load() > 0)
            return;
        std::this_thread::yield();
    }
}

CommTaskerDat::CommTaskerDat(TaskType type, wxEvtHandler *handler, void *user)
    : m_taskType(type)
    , m_handler(handler)
    , m_user(user)
{ }

CommTaskerDat::~CommTaskerDat()
{
    // Results passed to AddResult belong to the task and die with it, so pointers taken from
    // Results() must not outlive the task.
    for (JobReadyInfo *info : m_results)
        delete info;
    m_results.clear();
    // Not null only when a job was prepared but never handed to the engine.
    delete m_newJob;
    FtpWorkerEngine *engine = Engine();
    if (engine) {
        for (unsigned long job : m_registeredJobs)
            engine->SafeCleanUp(static_cast<uint32_t>(job), false, false);
    }
}

void CommTaskerDat::SetOwner(CommTasker *tasker)
{
    m_owner = tasker;
    // The first engine is kept even if the owner changes later, since the registered job numbers
    // have a meaning only in the engine that issued them.
    if (tasker && !m_engine)
        m_engine = tasker->GetFtpEngine();
}

void CommTaskerDat::NewJob(CommTasker *tasker, ServerInfo *server, const wxString &proxy,
                           TaskType type, ConfirmType confirm)
{
    // Must come before NewJobNumber, which uses m_engine without a null check. The tasker
    // therefore has to supply an engine unless one is already set.
    SetOwner(tasker);
    PreCreateJobMsg(NewJobNumber(), server, proxy);
    m_newJob->taskType = type;
    m_newJob->confirm.store(confirm);
}

FtpWorkerEngine *CommTaskerDat::Engine() const
{
    return m_engine;
}

unsigned long CommTaskerDat::NewJobNumber()
{
    uint32_t number = m_engine->NextJobNumber();
    // A returned 0 is skipped by asking once more, because KnownJob and SetMyJob use 0 for no job.
    return number != 0 ? number : m_engine->NextJobNumber();
}

ftpWorkerMsg *CommTaskerDat::KnownJob(unsigned long job) const
{
    FtpWorkerEngine *engine = Engine();
    if (!engine || job == 0)
        return nullptr;
    // A record the engine reports as being deleted is treated like an unknown number, so callers
    // need only a null check. Look the record up again for each use instead of keeping the
    // pointer.
    bool deleting = false;
    ftpWorkerMsg *record = engine->GetMsgByNumber(static_cast<uint32_t>(job), &deleting);
    return deleting ? nullptr : record;
}

ftpWorkerMsg *CommTaskerDat::OwnJob(unsigned long job, wxString &text)
{
    ftpWorkerMsg *record = nullptr;
    // The text is changed only on refusal; on success the caller's string stays as it was.
    if (!GetValidJobPointer(job, &record)) {
        text = _("Job is not part of this task.");
        return nullptr;
    }
    return record;
}

bool CommTaskerDat::RemoteNameOfJob(unsigned long job, wxString &text)
{
    ftpWorkerMsg *record = OwnJob(job, text);
    if (!record)
        return false;
    text = record->remoteName;
    return true;
}

void CommTaskerDat::MoveToFinished(unsigned long job)
{
    // Only a number that was active is added to the finished set, so a completion reported twice,
    // or for an unregistered job, does not count again.
    if (m_activeJobs.erase(job))
        m_finishedJobs.insert(job);
}

int CommTaskerDat::NotifyMultiJobProgress(const char *what)
{
    if (m_state < ST_PROGRESS)
        SetState(ST_PROGRESS);
    double total = 0, done = 0;
    for (unsigned long number : m_activeJobs) {
        if (ftpWorkerMsg *record = KnownJob(number)) {
            // The size expected beforehand stands in until the transfer reports its own total. For
            // example, an active job with total 0, expected size 1000 and 200 bytes done, plus a
            // completed job of 500, gives 700 of 1500.
            double size = record->totalSize.load();
            total += size != 0 ? size : static_cast<double>(record->remoteSize);
            done += record->bytesDone.load();
        }
    }
    for (unsigned long number : m_finishedJobs) {
        ftpWorkerMsg *record = KnownJob(number);
        // Of the finished jobs only completed ones count, and with their full size as done; failed
        // or cancelled jobs leave both sums.
        if (record && record->getState() == ST_DONE) {
            double size = record->totalSize.load();
            size = size != 0 ? size : static_cast<double>(record->remoteSize);
            total += size;
            done += size;
        }
    }
    wxLogDebug("Byte count %s/Progress: now - %f, total - %f", what, done, total);
    m_totalBytes = total;
    m_bytesDone = done;
    NotifyProgress();
    return 1;
}

size_t CommTaskerDat::AddResult(JobReadyInfo *info)
{
    m_results.push_back(info);
    return m_results.size() - 1;
}

void CommTaskerDat::SetCallbacks(CommTaskUpdateCB update, CommTaskFinishedCB finished, void *user)
{
    // Deliver reads these three fields under the same mutex, so it sees a callback together with
    // its matching user pointer.
    std::lock_guard<std::mutex> lock(m_mailMutex);
    m_updateCB = update;
    m_finishedCB = finished;
    m_user = user;
}

int CommTaskerDat::CancelTransfer(unsigned long job)
{
    int marked = 0;
    for (unsigned long number : m_activeJobs) {
        // Job 0 selects all active jobs. Those already past ST_PROGRESS keep their final state and
        // are not counted in the result.
        if (job != 0 && number != job)
            continue;
        ftpWorkerMsg *record = KnownJob(number);
        if (!record || record->getState() > ST_PROGRESS)
            continue;
        // The number stays in the active set; moving it to the finished set is left to the
        // completion handling.
        record->state.store(ST_CANCELLED);
        Engine()->RemoveFromQ(static_cast<uint32_t>(number));
        ++marked;
    }
    return marked;
}

int CommTaskerDat::Pause(bool pause, unsigned long)
{
    int done = 0;
    FtpWorkerEngine *engine = Engine();
    if (engine) {
        for (unsigned long number : m_activeJobs) {
            bool ok = pause ? engine->PauseJob(static_cast<uint32_t>(number))
                            : engine->ResumeJob(static_cast<uint32_t>(number));
            done += ok ? 1 : 0;
        }
    }
    SetState(ST_PAUSED);
    return done;
}

bool CommTaskerDat::IsOk()
{
    // The class declares this pure virtual but still gives it a body, which a derived class can
    // reach with a qualified call. Server id 0 counts as set, the initial -1 does not.
    return m_serverId >= 0;
}

bool CommTaskerDat::IsCloudberth()
{
    return false;
}

int CommTaskerDat::HandleCompletedJobMsg()
{
    // The job's outcome has to be copied into the task first, because outside a handler
    // NotifyStatus calls the creator at once.
    PreHandleJobMsg();
    NotifyStatus(-1);
    return 1;
}

int CommTaskerDat::HandleQueuedFtpJobMsg()
{
    // m_currentJob must have been set by SetMyJob or SetJobData before. Registering adds the
    // expected size to the total, and UpdateMyStats then replaces that sum with the figures of the
    // single current job.
    RegisterJobNumber(m_currentJob);
    UpdateMyStats(0);
    // The state only moves forward here: a queued event that arrives late does not pull a running
    // task back.
    if (m_state <= ST_PAUSED)
        SetState(ST_QUEUED);
    NotifyProgress();
    return 1;
}

int CommTaskerDat::HandleStartedFtpJobMsg()
{
    return 0;
}

int CommTaskerDat::HandleProgressFtpJobMsg()
{
    UpdateMyStats(0);
    if (m_state <= ST_STARTED)
        SetState(ST_PROGRESS);
    NotifyProgress();
    return 1;
}

bool CommTaskerDat::AllowAutoDelete()
{
    return m_autoDelete;
}

void CommTaskerDat::SetState(StateType state)
{
    m_state = state;
}

int CommTaskerDat::GetActiveJobCount()
{
    return static_cast<int>(m_activeJobs.size());
}

int CommTaskerDat::GetFinishedJobCount()
{
    return static_cast<int>(m_finishedJobs.size());
}

int CommTaskerDat::GetTotalJobCount()
{
    // The cached count holds as long as the number of registered jobs is unchanged. A total of 0
    // is not trusted as a cached value and is counted again on each call.
    if (m_cachedRegistered == m_registeredJobs.size() && m_cachedTotal != 0)
        return m_cachedTotal;
    int count = 0;
    for (unsigned long job : m_registeredJobs) {
        ftpWorkerMsg *record = KnownJob(job);
        // Folder listing jobs are left out: three registered jobs, one of them TT_GETFOLDER, give
        // 2.
        if (record && record->taskType != TT_GETFOLDER && record->taskType != TT_PUTFOLDER)
            ++count;
    }
    m_cachedTotal = count;
    m_cachedRegistered = m_registeredJobs.size();
    return count;
}

void CommTaskerDat::RegisterJobNumber(unsigned long job)
{
    ftpWorkerMsg *record = KnownJob(job);
    // A number already registered is ignored, so a repeated event neither adds its size twice nor
    // puts a finished job back among the active ones.
    if (!record || m_registeredJobs.count(job))
        return;
    m_registeredJobs.insert(job);
    m_activeJobs.insert(job);
    m_totalBytes += static_cast<double>(record->remoteSize);
}

double CommTaskerDat::GetTaskSpeed()
{
    if (m_state == ST_DONE)
        return m_speed;
    double sum = 0;
    int count = 0;
    for (unsigned long job : m_activeJobs) {
        ftpWorkerMsg *record = KnownJob(job);
        if (record && (record->getState() == ST_STARTED || record->getState() == ST_PROGRESS)) {
            sum += record->getSpeed();
            ++count;
        }
    }
    // This is the mean over the running jobs, not their sum: jobs at 100 and 300 give 200.
    return count ? sum / count : 0.0; // no running job: 0
}

wxString CommTaskerDat::GetBatchText()
{
    return wxString::Format("%6ld", m_taskId);
}

wxString CommTaskerDat::GetDisplayName(bool)
{
    return "Implement";
}

bool CommTaskerDat::GetDisplayName(unsigned long, wxString &text)
{
    text = "Implement";
    return false;
}

bool CommTaskerDat::GetDisplayDetails(unsigned long job, wxString &text)
{
    ftpWorkerMsg *record = OwnJob(job, text);
    if (!record)
        return false;
    double done = record->bytesDone.load();
    double total = record->totalSize.load();
    switch (record->getState()) {
    case ST_PAUSED:
        text = wxString::Format(_("Paused at %s of %s"), bfFormat::bytesToString(done, 0),
                                bfFormat::bytesToString(total, 0));
        break;
    case ST_QUEUED:
        text = _("Waiting in queue.");
        break;
    case ST_STARTED:
    case ST_PROGRESS: {
        int64_t elapsed = record->elapsed.load();
        // Elapsed time is in milliseconds, hence the factor 1000: 5000 bytes in 2000 ms show as
        // 2500 per second. The test avoids a division by zero just after the start.
        double speed = elapsed > 0 ? done * 1000.0 / static_cast<double>(elapsed) : 0.0;
        text = wxString::Format(_("%s of %s at %s/s"), bfFormat::bytesToString(done, 0),
                                bfFormat::bytesToString(total, 0),
                                bfFormat::bytesToString(speed, 0));
        break;
    }
    case ST_DONE:
        text = wxString::Format(_("%s completed"), bfFormat::bytesToString(total, 0));
        break;
    case ST_FAILED: {
        // The job's own result text wins; the engine's text for the error code is used only when
        // that is empty. Either one passes through ForDisplay before it is shown.
        wxString reason = record->result.empty() ? FtpWorkerEngine::ErrorMessage(record->errorCode)
                                                 : record->result;
        text = _("Failed") + " (" + TransferUrl::ForDisplay(reason) + ")";
        break;
    }
    case ST_CANCELLED:
        text = _("Cancelled");
        break;
    case ST_SKIPPED:
        text = record->result.empty() ? wxString(_("Skipped")) : record->result;
        break;
    default:
        break;
    }
    if (record->taskType == TT_GETBUF)
        text = "(editor) " + text;
    return true;
}

wxString CommTaskerDat::GetFailMessage()
{
    // The order is fixed: these two codes give the message with the folder name even if failure
    // texts were collected, then come the collected texts, one per line, and last the engine's
    // text for the code.
    if (m_errorCode == 9 || m_errorCode == 78)
        return wxString::Format(_("Connected, but could not open \"%s\". It may not exist or you "
                                  "don't have permission to open it with the protocol you are "
                                  "using."),
                                m_remoteFolder);
    wxString joined;
    for (size_t i = 0; i < m_failTexts.size(); ++i)
        joined += (i ? "\n" : "") + m_failTexts[i];
    if (!joined.empty())
        return joined;
    return FtpWorkerEngine::ErrorMessage(m_errorCode);
}

// Joins protocol, credentials, host, port and folder. User "u", password "p", host "host/", port
// 21 and folder "dir" give "u:p@host:21/dir" after the protocol part. An empty host gives an empty
// string, and an empty user leaves out the credentials and the "@". The result can carry the
// password.
wxString CommTaskerDat::BuildUrlString(const ServerInfo *server, const wxString &folder)
{
    wxString host = wxString::FromUTF8(server->Url);
    if (host.empty())
        return wxString();
    wxString credentials;
    if (!server->ServerUser.empty()) {
        const std::string &pass =
                server->ServerPass.empty() ? server->FallbackPass : server->ServerPass;
        credentials = ftpWorkerCmdBase::UrlEncodeCredential(wxString::FromUTF8(server->ServerUser))
                + ":" + ftpWorkerCmdBase::UrlEncodeCredential(wxString::FromUTF8(pass)) + "@";
    }
    // One trailing slash is dropped so that the port can follow the host name directly.
    if (host.EndsWith("/"))
        host.RemoveLast();
    host += wxString::Format(":%d", server->port) + "/";
    return FtpWorkerEngine::GetProtocolStrForURL(static_cast<EFtpWorkerProtocols>(server->Protocol))
            + "://" + credentials + host + folder;
}

void CommTaskerDat::PreCreateJobMsg(unsigned long job, ServerInfo *server, const wxString &proxy)
{
    // A job prepared earlier but never queued is still owned by the task and is replaced here.
    delete m_newJob;
    m_newJob = new ftpWorkerMsg(static_cast<uint32_t>(job), nullptr, m_options);
    // The server's settings are added to m_options itself, never cleared here, so they also apply
    // to later jobs of this task.
    if (server->ModDateSet)
        m_options |= FTPOPT_SET_REMOTE_TIME;
    if (server->ModDateGet)
        m_options |= FTPOPT_KEEP_REMOTE_TIME;
    if (server->PassiveMode)
        m_options |= FTPOPT_PASSIVE;
    if (server->GetInsecureSwitch())
        m_options |= FTPOPT_INSECURE;
    // Stored again because the record was constructed before the server's bits were added.
    m_newJob->options.store(m_options);
    m_newJob->setRemoteUrl(BuildUrlString(server, m_remoteFolder));
    m_newJob->protocol = static_cast<EFtpWorkerProtocols>(server->Protocol);
    m_newJob->remoteName = m_remoteName;
    m_newJob->clientSubId = static_cast<int32_t>(m_taskId);
    m_newJob->proxy = proxy;
    m_newJob->userData = m_user;
    m_newJob->serverId = server->IDServer;
    m_newJob->transferType = m_transferType;
    // A server comment that starts with "--" is used as the job's switches, dashes included.
    if (server->comment.compare(0, 2, "--") == 0)
        m_newJob->switches = wxString::FromUTF8(server->comment);
}

void CommTaskerDat::PostCreateJobMsg(CommTasker *tasker)
{
    SetOwner(tasker);
    ftpWorkerMsg *job = m_newJob;
    if (!job || !m_engine) {
        wxLogError("Just created a ftpWorkerMsg, but it has dissappear immediately!");
        return;
    }
    wxLogMessage("Adding job %u for server %d with task %d.", job->jobNumber, job->serverId,
                 static_cast<int>(job->taskType));
    // Client id and callback must be in place before AddJob, as the engine may report on the job
    // once it has it.
    job->client_id = GetClientId();
    job->setCallback(&CommTasker::OnFtpFeedbackCB, tasker);
    // Cleared before the hand-over so that myJob() goes by the current number again, and neither
    // the destructor nor the next PreCreateJobMsg deletes a record the engine now holds.
    m_newJob = nullptr;
    m_engine->AddJob(job, true, false);
}

void CommTaskerDat::PreHandleJobMsg()
{
    ftpWorkerMsg *job = myJob();
    if (!job)
        return;
    m_errorCode = job->errorCode.load();
    m_state = job->getState();
    // The same result field is read in two ways: as failure text with the highest severity when
    // there is an error code, otherwise as the task's result.
    if (m_errorCode != 0)
        SetFailMessage(TransferUrl::ForDisplay(job->result), 3);
    else
        m_resultText = job->result;
    m_speed = job->getSpeed();
    MoveToFinished(m_currentJob);
    m_bytesDone += job->totalSize.load();
}

void CommTaskerDat::PreHandleMultiJobMsg()
{
    // Comes first so that the completion of the last job brings the active count to 0 below. The
    // sums are then rebuilt from the records instead of being adjusted, so repeated calls do not
    // add up.
    MoveToFinished(m_currentJob);
    double total = 0, done = 0, speedSum = 0;
    int speedCount = 0;
    for (unsigned long number : m_activeJobs) {
        if (ftpWorkerMsg *record = KnownJob(number)) {
            total += static_cast<double>(record->remoteSize);
            done += record->bytesDone.load();
        }
    }
    for (unsigned long number : m_finishedJobs) {
        if (ftpWorkerMsg *record = KnownJob(number)) {
            total += record->totalSize.load();
            done += record->bytesDone.load();
            if (record->getState() == ST_DONE) {
                speedSum += record->getSpeed();
                ++speedCount;
            }
        }
    }
    m_totalBytes = total;
    m_bytesDone = done;
    m_speed = speedCount ? speedSum / speedCount : 0.0;
    // While jobs are active, or when no owner is set, the task is at most moved to ST_PROGRESS and
    // no outcome is recorded.
    if (GetActiveJobCount() != 0 || !m_owner) {
        if (m_state <= ST_STARTED)
            SetState(ST_PROGRESS);
        return;
    }
    SetState(ST_DONE);
    for (unsigned long number : m_finishedJobs) {
        ftpWorkerMsg *record = KnownJob(number);
        // The set is ordered, so the lowest-numbered job with state 5 or more supplies the task's
        // state, text and error code, and the loop ends there.
        if (!record || record->getState() < 5)
            continue;
        if (record->getState() > m_state)
            SetState(record->getState());
        wxString text = record->result.empty() ? FtpWorkerEngine::ErrorMessage(record->errorCode)
                                               : TransferUrl::ForDisplay(record->result);
        SetFailMessage(text, 3);
        m_errorCode = record->errorCode.load();
        break;
    }
}

void CommTaskerDat::ParseDirListing(ftpWorkerMsg *job)
{
    FolderHelper *parser = FolderHelper::GetInstance();
    bool hidden = (m_options & FTPOPT_HIDDEN) != 0;
    bool ok;
    // Only HTTP and HTTPS listings go to the HTML-side parser call; a null job is read as an FTP
    // listing. The hidden-files option reaches the FTP parser only.
    if (job && (job->protocol == PROT_HTTP || job->protocol == PROT_HTTPS))
        ok = parser->parseHttp(m_resultText, m_fileList);
    else
        ok = parser->parseFtp(m_resultText, m_fileList, hidden);
    if (!ok)
        m_errorCode = -1000;
}

void CommTaskerDat::UpdateMyStats(int)
{
    ftpWorkerMsg *job = myJob();
    if (!job)
        return;
    double total = job->totalSize.load();
    m_totalBytes = total != 0 ? total : static_cast<double>(job->remoteSize);
    m_bytesDone = job->bytesDone.load();
}

void CommTaskerDat::SetLocal(const wxString &folder, const wxString &name)
{
    m_localFolder = folder;
    // An empty folder stays empty: adding the separator would turn it into a path from the root.
    if (!m_localFolder.empty() && !m_localFolder.EndsWith(wxFileName::GetPathSeparator()))
        m_localFolder += wxFileName::GetPathSeparator();
    m_localName = name;
}

void CommTaskerDat::SetRemote(const wxString &folder, const wxString &name)
{
    m_remoteFolder = folder;
    m_remoteName = name;
}

void CommTaskerDat::SetOptions(bool includeHidden, bool autoPassive)
{
    // Each flag sets or clears its own bit, leaving the other option bits as they were.
    m_options = includeHidden ? (m_options | FTPOPT_HIDDEN) : (m_options & ~FTPOPT_HIDDEN);
    m_options = autoPassive ? (m_options | FTPOPT_AUTO_PASV_PORT)
                            : (m_options & ~FTPOPT_AUTO_PASV_PORT);
}

void CommTaskerDat::SetSevCode(COMMTAS_RESCODE severity)
{
    // Severity only rises: after 3, a later 1 changes nothing.
    if (severity > m_severity)
        m_severity = severity;
}

int CommTaskerDat::GetClientId()
{
    // The number is fetched on first use. Without an engine 0 is returned and not kept as final,
    // so a later call tries again.
    if (m_clientId == 0) {
        FtpWorkerEngine *engine =
                m_engine ? m_engine : (m_owner ? m_owner->GetFtpEngine() : nullptr);
        if (engine)
            m_clientId = engine->NextClientNumber();
    }
    return m_clientId;
}

ftpWorkerMsg *CommTaskerDat::myJob()
{
    // A prepared job takes precedence over the current number until PostCreateJobMsg hands it
    // over.
    if (m_newJob)
        return m_newJob;
    return KnownJob(m_currentJob);
}

void CommTaskerDat::SetMyJob(ftpWorkerMsg *job)
{
    // The number is stored, not the pointer, since the record may be gone by the next use. The
    // certificates are copied for the same reason.
    m_currentJob = job ? job->jobNumber : 0;
    m_jobCertificates = job ? job->certificates : wxString();
}

void CommTaskerDat::SetJobData(ftpWorkerMsg *job, const wxString &text, int code)
{
    SetMyJob(job);
    m_jobDataCode = code;
    m_jobDataText = text;
}

bool CommTaskerDat::GetValidJobPointer(unsigned long job, ftpWorkerMsg **out)
{
    // On this path *out is left untouched; for a registered job whose record is gone it is set to
    // null. Callers should start with a null pointer or test the return value.
    if (!m_registeredJobs.count(job))
        return false;
    *out = KnownJob(job);
    return *out != nullptr;
}

void CommTaskerDat::SetFailMessage(const wxString &text, COMMTAS_RESCODE severity)
{
    // Applied before the empty check, so a failure without text still makes Success() return
    // false. Repeated texts are kept once.
    SetSevCode(severity);
    if (text.empty())
        return;
    if (std::find(m_failTexts.begin(), m_failTexts.end(), text) == m_failTexts.end())
        m_failTexts.push_back(text);
}

bool CommTaskerDat::Success(wxString *text)
{
    if (m_severity == 0)
        return true;
    if (text)
        *text = GetFailMessage();
    return false;
}

bool CommTaskerDat::InDispatch() const
{
    return std::find(t_dispatching.begin(), t_dispatching.end(), this) != t_dispatching.end();
}

void CommTaskerDat::NotifyStatus(int value)
{
    Pending pending {true, value};
    if (InDispatch()) {
        std::lock_guard<std::mutex> lock(m_mailMutex);
        m_pending.push_back(pending);
        return;
    }
    Deliver(pending);
}

void CommTaskerDat::NotifyProgress()
{
    // The job number is taken now, because m_currentJob may already name another job when a
    // deferred notification is delivered.
    Pending pending {false, static_cast<long>(m_currentJob)};
    if (InDispatch()) {
        std::lock_guard<std::mutex> lock(m_mailMutex);
        m_pending.push_back(pending);
        return;
    }
    Deliver(pending);
}

void CommTaskerDat::FlushNotifications()
{
    std::vector<Pending> pending;
    {
        std::lock_guard<std::mutex> lock(m_mailMutex);
        // Swapping empties the list in one step and lets the callbacks run without the mutex, in
        // the order they were raised. Notifications raised meanwhile go to a later flush.
        pending.swap(m_pending);
    }
    for (const Pending &item : pending)
        Deliver(item);
}

void CommTaskerDat::Deliver(const Pending &pending)
{
    CommTaskUpdateCB update;
    CommTaskFinishedCB finished;
    void *user;
    long id;
    {
        std::lock_guard<std::mutex> lock(m_mailMutex);
        update = m_updateCB;
        finished = m_finishedCB;
        user = m_user;
        id = m_taskId;
    }
    if (m_handler) {
        wxThreadEvent event(pending.status ? bfEVT_WORKER_STATUS : bfEVT_WORKER_PROGRESS);
        event.SetInt(static_cast<int>(id));
        event.SetExtraLong(pending.value);
        // wxQueueEvent takes ownership of the clone, which the handler receives later from its
        // event loop; the local event ends with this scope.
        wxQueueEvent(m_handler, event.Clone());
    }
    if (pending.status) {
        CommTaskFinishedCB current;
        {
            std::lock_guard<std::mutex> lock(m_mailMutex);
            current = m_finishedCB;
        }
        // The pointer is read a second time so that a finished callback replaced or removed since
        // the first read is not called.
        if (finished && finished == current)
            finished(id, static_cast<int>(pending.value), user);
    } else if (update) {
        update(id, static_cast<unsigned long>(pending.value), user);
    }
}
