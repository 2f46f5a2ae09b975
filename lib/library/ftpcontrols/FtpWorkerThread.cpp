/*
 * Runs transfer jobs one after another on a worker thread. Entry waits on the pool's semaphore,
 * asks the pool for jobs until it has none, and takes each through doTransfer and FinishJob.
 * doTransfer builds and executes the command for the task type; when a run fails, the choice kept
 * in m_retryDecision tells FinishJob whether to queue the job again. m_job links these steps: it
 * has to be set by the time doTransfer starts, and FinishJob clears it under the engine's lock.
 */
#include "FtpWorkerThread.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "ThreadPool.h"
#include "ftpWorkerCmdChmod.h"
#include "ftpWorkerCmdDele.h"
#include "ftpWorkerCmdGet.h"
#include "ftpWorkerCmdGetBuf.h"
#include "ftpWorkerCmdGetFolder.h"
#include "ftpWorkerCmdGetFolderZip.h"
#include "ftpWorkerCmdHttpGet.h"
#include "ftpWorkerCmdHttpPut.h"
#include "ftpWorkerCmdHttpPutBuf.h"
#include "ftpWorkerCmdInfo.h"
#include "ftpWorkerCmdMkd.h"
#include "ftpWorkerCmdPost.h"
#include "ftpWorkerCmdPut.h"
#include "ftpWorkerCmdPutBuf.h"
#include "ftpWorkerCmdPutFolder.h"
#include "ftpWorkerCmdRdir.h"
#include "ftpWorkerCmdRename.h"
#include "ftpWorkerCmdRmd.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/intl.h>

namespace {
bool RetryHook(void *thread, int code);

// Codes after which a job keeps what its command gave it: success, libcurl's own failure, a
// refused quote, an abort, a refused log-in and an HTTP error status (a server answer, not a
// connection failure).
bool IsExempt(int code)
{
    return code == CURLE_OK || code == CURLE_FAILED_INIT || code == CURLE_QUOTE_ERROR
            || code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_LOGIN_DENIED
            || code == CURLE_HTTP_RETURNED_ERROR;
}
} // namespace

// Lets the free function RetryHook, which a command can hold as a plain pointer, reach the private
// DecideRetry through friendship.
class FtpWorkerRetryHook
{
public:
    static bool Decide(FtpWorkerThread *thread, int code) { return thread->DecideRetry(code); }
};

namespace {
bool RetryHook(void *thread, int code)
{
    return FtpWorkerRetryHook::Decide(static_cast<FtpWorkerThread *>(thread), code);
}
} // namespace

FtpWorkerThread::FtpWorkerThread(ThreadPoolMsg *record, ThreadPoolMsg::EndCallback endCallback,
                                 void *data)
    : wxThread(wxTHREAD_JOINABLE)
    , m_record(record)
    , m_endCallback(endCallback)
    , m_endData(data)
    , m_curlInfo(new FtpCurlInfo(record))
{ }

FtpWorkerThread::~FtpWorkerThread()
{
    delete m_curlInfo;
}

uint32_t FtpWorkerThread::GetActiveJobNumber() const
{
    return m_job ? m_job->jobNumber : 0xFFFFFFFFu;
}

bool FtpWorkerThread::isPaused() const
{
    return m_job && m_job->state.load() == ST_PAUSED;
}

// Handed to AutoExec. Unlike EndCheck it also answers true for a mere request to end, so a running
// command learns of that too.
bool FtpWorkerThread::MustEndCallBack(void *thread)
{
    FtpWorkerThread *self = static_cast<FtpWorkerThread *>(thread);
    if (self->m_record->mustEnd() || self->TestDestroy()) {
        FTPLOG(FTL_MESSAGE, "MustEnd() called on thread %d", (int)wxThread::GetCurrentId());
        return true;
    }
    return false;
}

// A request to end is only logged here; true comes from TestDestroy alone. Entry acts on a request
// once a search finds no job.
bool FtpWorkerThread::EndCheck()
{
    if (m_record->mustEnd())
        FTPLOG(FTL_MESSAGE, "Thread %d was *ASKED* to end.", (int)m_record->getId());
    if (TestDestroy()) {
        FTPLOG(FTL_WARNING, "Thread %d was *FORCED* to end.", (int)m_record->getId());
        return true;
    }
    return false;
}

wxThread::ExitCode FtpWorkerThread::Entry()
{
    // Lowest priority; a refusal is no error.
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 19);
    FtpWorkerEngine *engine = m_record->pool()->owner();
    {
        // Copied once under the engine mutex, so a thread already running does not see a later
        // change of these settings.
        wxMutexLocker lock(engine->m_mutex);
        m_userAgent = engine->m_userAgent;
        m_curlInfo->m_caBundle = engine->GetCaBundle();
    }
    m_idleCycles = 0;
    ThreadPool *pool = m_record->pool();
    // Each pass waits up to 75 ms, so about 1.5 seconds without a job (20 x 75 ms) end the thread;
    // a job found sets the count back to 0.
    while (m_idleCycles < 20) {
        pool->ReapFinished();
        m_record->setBuzy(false);
        m_curlInfo->CleanUp();
        ++m_idleCycles;
        pool->semaphore().WaitTimeout(75);
        if (EndCheck())
            return nullptr;
        for (;;) {
            // Cleared before the search, because a request made during the search must still be
            // set when it is tested below.
            m_closeRequested = false;
            ftpWorkerMsg *job = pool->FindJobFor(m_record, &m_ownsJob);
            if (!job)
                break;
            // The job's reports taken before this pick (its queueing) reach its listeners
            // before anything the run reports.
            engine->reports().WaitSent(job, [this] { return m_record->mustEnd(); });
            m_idleCycles = 0;
            m_record->setBuzy(true);
            if (m_closeRequested)
                m_curlInfo->CleanUp();
            if (EndCheck())
                return nullptr;
            uint32_t options = job->options.load();
            m_curlInfo->m_tempNameUpload = (options & FTPOPT_TEMP_NAME) != 0;
            m_curlInfo->m_autoPasvPort = (options & FTPOPT_AUTO_PASV_PORT) != 0;
            if (EndCheck())
                return nullptr;
            doTransfer();
            FinishJob();
            if (EndCheck())
                return nullptr;
            pool->PauseAfterJob();
        }
        if (EndCheck())
            return nullptr;
        // Asked to end and nothing to do: no reason to wait out the idle cycles.
        if (m_record->mustEnd())
            break;
    }
    m_record->setMustEnd();
    FTPLOG(FTL_MESSAGE, "Thread %d ended, %d cycles remained.", (int)m_record->getId(),
           20 - m_idleCycles < 0 ? 0 : 20 - m_idleCycles);
    return nullptr;
}

// wxWidgets calls this on the ending thread itself, and the curl info is gone before the end
// callback hears of the thread. The null pointer makes the destructor's delete do nothing; that
// delete serves a thread that never ran.
void FtpWorkerThread::OnExit()
{
    delete m_curlInfo;
    m_curlInfo = nullptr;
    if (m_endCallback)
        m_endCallback(m_record->getId(), m_endData);
}

// The protocol matters only for TT_PUT and TT_PUTBUF, which have separate HTTP commands. The
// caller deletes the result; null means that no command exists for the type.
ftpWorkerCmdBase *FtpWorkerThread::BuildCommand(ftpWorkerMsg *job)
{
    bool http = job->protocol == PROT_HTTP || job->protocol == PROT_HTTPS
            || job->protocol == PROT_CLOUDBERTH;
    FtpWorkerEngine *engine = m_record->pool()->owner();
    switch (job->taskType) {
    case TT_GET:
        return new ftpWorkerCmdGet(m_curlInfo);
    case TT_GETBUF:
    case TT_GETBUF_STREAM:
    case TT_GETBUF_ZIPCHILD:
        return new ftpWorkerCmdGetBuf(m_curlInfo);
    case TT_GETFOLDER:
        return new ftpWorkerCmdGetFolder(m_curlInfo, engine);
    case TT_GETFOLDERZIP:
        return new ftpWorkerCmdGetFolderZip(m_curlInfo, engine);
    case TT_INFO:
        return new ftpWorkerCmdInfo(m_curlInfo);
    case TT_PUT:
        if (http)
            return new ftpWorkerCmdHttpPut(m_curlInfo);
        return new ftpWorkerCmdPut(m_curlInfo);
    case TT_PUTFOLDER:
        return new ftpWorkerCmdPutFolder(m_curlInfo, engine);
    case TT_PUTBUF:
        if (http)
            return new ftpWorkerCmdHttpPutBuf(m_curlInfo);
        return new ftpWorkerCmdPutBuf(m_curlInfo);
    case TT_MKD:
        return new ftpWorkerCmdMkd(m_curlInfo);
    case TT_RENAME:
        return new ftpWorkerCmdRename(m_curlInfo);
    case TT_DELE:
        return new ftpWorkerCmdDele(m_curlInfo);
    case TT_RMD:
    case TT_RMD_RECURSIVE:
        return new ftpWorkerCmdRmd(m_curlInfo, job->taskType == TT_RMD_RECURSIVE);
    case TT_CHMOD:
        return new ftpWorkerCmdChmod(m_curlInfo);
    case TT_RDIR:
        return new ftpWorkerCmdRdir(m_curlInfo);
    case TT_POST:
        return new ftpWorkerCmdPost(m_curlInfo);
    case TT_HTTPGET:
        return new ftpWorkerCmdHttpGet(m_curlInfo);
    default:
        return nullptr;
    }
}

void FtpWorkerThread::doTransfer()
{
    ftpWorkerMsg *job = m_job;
    m_retryDecision = 0;
    FTPLOG(FTL_MESSAGE,
           "Thread %d starts on job %d: Type %d, Confirm %d, Protocol %s, ResumePos %d, Passive "
           "%d",
           (int)m_record->getId(), (int)job->jobNumber, (int)job->taskType, job->confirm.load(),
           FtpWorkerEngine::GetProtocolDescription(job->protocol), (int)job->resumePos,
           (int)(job->options.load() & FTPOPT_PASSIVE));
    if (job->taskType == TT_CLOSE) {
        m_curlInfo->CleanUp();
        return;
    }
    // The job may have been paused or ended since it was picked; that state then stands and no
    // command runs.
    int state = job->state.load();
    if (state == ST_PAUSED || state == ST_CANCELLED || IsFinalState(state))
        return;
    if (job->confirm.load() == CT_SKIP) {
        job->updateState(ST_SKIPPED);
        return;
    }
    ftpWorkerCmdBase *cmd = BuildCommand(job);
    if (!cmd) {
        // Code and text are set first, since updateState reports at once and a listener may read
        // them from the record.
        job->errorCode = -1;
        job->result = _("Unregnized FTP job type.");
        job->updateState(ST_FAILED);
        FTPLOG(FTL_ERROR, "Undefined job type!");
        return;
    }
    // Set before AutoExec, so that the command can ask for the decision during its run.
    cmd->SetRetryDecider(&RetryHook, this);
    bool ok = cmd->AutoExec(job, &FtpWorkerThread::MustEndCallBack, this, m_userAgent);
    delete cmd;
    if (!ok && job->errorCode.load() != CURLE_LOGIN_DENIED)
        ConnectionErrorHandler();
}

bool FtpWorkerThread::DecideRetry(int code)
{
    // The first answer of a run is kept: the command and ConnectionErrorHandler may both ask, and
    // a second call would find the limit already lowered and refuse the retry just granted.
    if (m_retryDecision)
        return m_retryDecision == 1;
    int state = m_job->state.load();
    if (IsExempt(code) || (state != ST_STARTED && state != ST_PROGRESS)) {
        m_retryDecision = 2;
        return false;
    }
    // Lowering the server to one thread also marks the retry as spent: a former limit of 4 allows
    // it, while a failure after that gets 1 back and is final.
    int previous = m_record->pool()->SetMaxThreadNumber(m_job->serverId, 1, true);
    if (previous == -1 || previous == 1) {
        FTPLOG(FTL_WARNING, "Could not recover from connection error for job %d in thread %d.",
               (int)m_job->jobNumber, (int)m_record->getId());
        m_retryDecision = 2;
        return false;
    }
    m_retryDecision = 1;
    return true;
}

void FtpWorkerThread::ConnectionErrorHandler()
{
    int code = m_job->errorCode.load();
    if (IsExempt(code) && m_retryDecision == 0)
        return;
    // The connection may be broken: never reuse it.
    m_curlInfo->CleanUp();
    // A decision already taken during the run is left as it is. With none yet, it is taken now: a
    // refusal fails the job here, a retry is left to FinishJob.
    if (m_retryDecision == 0 && !DecideRetry(code))
        m_job->updateState(ST_FAILED);
}

void FtpWorkerThread::FinishJob()
{
    FtpWorkerEngine *engine = m_record->pool()->owner();
    FtpWorkerEngine::ReportingLock lock(engine);
    ftpWorkerMsg *job = m_job;
    // Cleared under the lock, since the pool reads it through GetActiveJobNumber and isPaused.
    m_job = nullptr;
    if (m_retryDecision == 1) {
        m_record->SetServerId(-1);
        int state = job->state.load();
        bool running = state == ST_STARTED || state == ST_PROGRESS;
        // Only a job still in state 2 or 3 is queued again, so a pause or cancel that arrived
        // during the run stands. A job this thread owns, or one the engine does not restore, is
        // reported as failed instead.
        if (running && !m_ownsJob && engine->SafeRestoreJob(job->jobNumber)) {
            // The run starts over from nothing, so a retry never duplicates or truncates.
            job->resetResults();
            m_record->pool()->AddJobToQueue(job, true);
        } else if (running) {
            engine->reports().TakeUpdate(job, ST_FAILED);
        }
    }
    // The exchange reads and clears the mark in one step; the state test ignores it for a job
    // paused or cancelled again since.
    if (job->requeueWhenIdle.exchange(false) && job->state.load() == ST_QUEUED) {
        job->resetResults();
        m_record->pool()->AddJobToQueue(job, false);
    }
    if (job->autoDelete) {
        // Taken out of the map before the delete, so that no lookup by number finds a dead record.
        // The else branch keeps an owned job with autoDelete set from being deleted twice.
        engine->RemoveJobFromMap(job->jobNumber, job);
        FTPDEBUG("Destroying job %u from thread, because eventHandler and callback both NULL.",
                 job->jobNumber);
        delete job;
    } else if (m_ownsJob) {
        delete job;
    }
    m_ownsJob = false;
    m_retryDecision = 0;
    engine->SweepDeferred();
}
