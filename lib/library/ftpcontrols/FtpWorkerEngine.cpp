/*
 * Keeps the register of transfer jobs by number and steers their life, from queuing through
 * pausing and cancelling to freeing, while a ThreadPool runs them. jobs_map and m_toBeDeleted are
 * guarded by m_mutex, which nested calls take again on the same thread, so it must be recursive.
 * Job states change by atomic compare-and-exchange, so a job that ended meanwhile keeps its final
 * state. A record still in a worker's hands is parked in m_toBeDeleted and freed by a later sweep.
 * Reports gathered under the reporting lock go out when its outermost level is released.
 */
#include "FtpWorkerEngine.h"

#include "AutoTransferModeManager.h"
#include "FtpTrace.h"
#include "ThreadPool.h"

#include <vector>
#include <wx/intl.h>

namespace {
// Moves a job in state 0-3 to `target`; answers the previous state or -1 when it was final.
int ClaimActiveState(ftpWorkerMsg *job, int target, int highest = ST_PROGRESS)
{
    int current = job->state.load();
    for (;;) {
        if (current < ST_PAUSED || current > highest)
            return -1;
        // A failed exchange loads the new state into current, so the range is tested again. If a
        // worker ends the job in between, the next pass answers -1 and the final state stands.
        if (job->state.compare_exchange_weak(current, target))
            return current;
    }
}
} // namespace

FtpWorkerEngine::FtpWorkerEngine(int)
{
    m_pThreadPool = new ThreadPool(this);
    Bind(bfEVT_WORKER_ASKCONFIRM, &FtpWorkerEngine::OnAskConfirm, this);
}

FtpWorkerEngine::~FtpWorkerEngine()
{
    // Nobody hears of a job any more while the workers wind down.
    SilenceAllJobs();
    // Has to run before m_mutex is taken below: the shutdown waits for workers that need this
    // mutex.
    ReleaseThreads(false);
    m_reports.Close();
    wxMutexLocker lock(m_mutex);
    FTPLOG(FTL_MESSAGE, "Clear job queue and job message list");
    deleteJobMessageMap();
    // Only the entries go. A record parked by SafeCleanUp stays in jobs_map as well and was freed
    // with the map, so deleting it here would free it twice.
    m_toBeDeleted.clear();
}

void FtpWorkerEngine::LockReporting()
{
    // The owner and depth are changed only with the mutex held. The depth lets methods nest on one
    // thread, so that only the outermost release sends reports.
    m_mutex.Lock();
    if (m_lockOwner.load() == std::this_thread::get_id()) {
        ++m_lockDepth;
        return;
    }
    m_lockOwner = std::this_thread::get_id();
    m_lockDepth = 1;
}

void FtpWorkerEngine::UnlockReporting()
{
    // Both the test and the clearing of the owner come before the unlock, since afterwards these
    // fields may already belong to another thread.
    bool outermost = --m_lockDepth == 0;
    if (outermost)
        m_lockOwner = std::thread::id();
    m_mutex.Unlock();
    // Listeners run with no engine lock held.
    if (outermost)
        m_reports.Send();
}

void FtpWorkerEngine::ReleaseThreads(bool recreate)
{
    ThreadPool *old = nullptr;
    {
        wxMutexLocker lock(m_mutex);
        old = m_pThreadPool;
    }
    // The pool stays reachable while it shuts down (workers still ask whether a job runs);
    // its shutdown waits for the workers, which need the engine mutex, so it is not held here.
    delete old;
    {
        wxMutexLocker lock(m_mutex);
        // Without a new pool the pointer becomes null, which the other methods take as "no pool":
        // nothing is queued and counts are 0.
        m_pThreadPool = recreate ? new ThreadPool(this) : nullptr;
    }
    CAutoTransferModeManager::ReleaseInstance();
}

// The caller must hold m_mutex. Records of type TT_CLOSE leave the map but are not freed here.
void FtpWorkerEngine::deleteJobMessageMap()
{
    for (auto &entry : jobs_map) {
        if (entry.second && entry.second->taskType != TT_CLOSE) {
            FTPLOG(FTL_VERBOSE, "Delete job %d.", (int)entry.first);
            delete entry.second;
        }
    }
    jobs_map.clear();
}

uint32_t FtpWorkerEngine::NextJobNumber()
{
    wxMutexLocker lock(m_mutex);
    uint32_t number = m_jobCounter++;
    // Numbers still held by a mapped job are skipped: with the counter at 7 and jobs 7 and 8
    // mapped, the answer is 9 and the counter moves on to 10. The number is not entered in the
    // map; AddJob does that.
    while (jobs_map.count(number))
        number = m_jobCounter++;
    return number;
}

int32_t FtpWorkerEngine::NextClientNumber()
{
    return ++m_clientCounter;
}

// Puts the record into the map, from where SafeCleanUp later deletes it, so it must come from new
// and not be freed by the caller. Pass lock as false only when m_mutex is already held. The job
// number may be changed on a clash, so a number read before the call can be out of date. With
// noQueue the job is registered but not handed to the pool.
void FtpWorkerEngine::AddJob(ftpWorkerMsg *job, bool lock, bool noQueue)
{
    if (lock)
        LockReporting();
    if (jobs_map.count(job->jobNumber)) {
        // The counter moves on to a number nobody holds.
        uint32_t number = m_jobCounter++;
        while (jobs_map.count(number))
            number = m_jobCounter++;
        job->jobNumber = number;
    }
    jobs_map[job->jobNumber] = job;
    if (!noQueue && m_pThreadPool)
        m_pThreadPool->AddJobToQueue(job, true);
    if (lock)
        UnlockReporting();
    else if (m_lockOwner.load() != std::this_thread::get_id())
        m_reports.Send(); // The caller holds the mutex on its own: sent as before, under it.
}

// Leaves deferred untouched when the number is unknown, so the caller should set it beforehand.
// The lock ends with the call and does not keep the record alive afterwards.
ftpWorkerMsg *FtpWorkerEngine::GetMsgByNumber(uint32_t job, bool *deferred)
{
    wxMutexLocker lock(m_mutex);
    auto it = jobs_map.find(job);
    if (it == jobs_map.end())
        return nullptr;
    if (deferred)
        *deferred = m_toBeDeleted.count(job) > 0;
    return it->second;
}

// Frees the parked records that no worker holds any more; those still active wait for a later
// sweep.
void FtpWorkerEngine::SweepDeferred()
{
    wxMutexLocker lock(m_mutex);
    for (auto it = m_toBeDeleted.begin(); it != m_toBeDeleted.end();) {
        if (m_pThreadPool && m_pThreadPool->IsActiveJob(it->first)) {
            ++it;
            continue;
        }
        auto mapped = jobs_map.find(it->first);
        // The number may have passed to another record by now, so the map entry is erased only if
        // it still points to the parked one. The comparison must come before the delete.
        if (mapped != jobs_map.end() && mapped->second == it->second)
            jobs_map.erase(mapped);
        delete it->second;
        it = m_toBeDeleted.erase(it);
    }
}

// True means that the number is no longer mapped to a record; false means that the record is
// parked and will be freed by a sweep. With unmapOnly the record is taken out of the map but not
// deleted. evenIfActive skips the test for a running worker, but not the one for a record already
// parked.
bool FtpWorkerEngine::SafeCleanUp(uint32_t job, bool unmapOnly, bool evenIfActive)
{
    wxMutexLocker lock(m_mutex);
    // Sweeping first lets a repeated call finish the work: a record parked earlier whose worker
    // has let go is freed here, the lookup then finds nothing and the answer is true.
    SweepDeferred();
    auto it = jobs_map.find(job);
    if (it == jobs_map.end() || !it->second)
        return true;
    if (unmapOnly) {
        jobs_map.erase(it);
        return true;
    }
    // A parked record belongs to the sweep. Deleting it here would leave a dangling pointer in
    // m_toBeDeleted.
    if (m_toBeDeleted.count(job))
        return false;
    if (!evenIfActive && m_pThreadPool && m_pThreadPool->IsActiveJob(job)) {
        // The worker still uses the record, so it stays alive and mapped until a sweep finds the
        // job idle.
        m_toBeDeleted[job] = it->second;
        return false;
    }
    delete it->second;
    jobs_map.erase(it);
    return true;
}

// Unmaps without freeing. Passing the record protects a different job that has taken over the same
// number; null removes whatever is mapped.
void FtpWorkerEngine::RemoveJobFromMap(uint32_t job, const ftpWorkerMsg *record)
{
    wxMutexLocker lock(m_mutex);
    auto it = jobs_map.find(job);
    if (it != jobs_map.end() && (!record || it->second == record))
        jobs_map.erase(it);
}

// Changes nothing itself: it tells whether the record is still mapped and not parked, and so may
// be queued again.
bool FtpWorkerEngine::SafeRestoreJob(uint32_t job)
{
    wxMutexLocker lock(m_mutex);
    // A record whose client already let go of it is never queued again.
    if (jobs_map.count(job) && jobs_map[job] && !m_toBeDeleted.count(job))
        return true;
    FTPLOG(FTL_WARNING, "Could not restored job %d to jobs-map. To-be-deleted queue size: %d.",
           (int)job, (int)m_toBeDeleted.size());
    return false;
}

// Refuses from the moment CancelAllJobs raises its flag until IsCancelled has read it. The job is
// only queued, not entered in the map.
bool FtpWorkerEngine::AddJobToQ(ftpWorkerMsg *job)
{
    ReportingLock lock(this);
    if (m_cancelAll || !m_pThreadPool)
        return false;
    m_pThreadPool->AddJobToQueue(job, true);
    return true;
}

bool FtpWorkerEngine::GetFromQ(uint32_t *job, ConfirmType confirm)
{
    wxMutexLocker lock(m_mutex);
    return m_pThreadPool && m_pThreadPool->GetJobFromQueue(job, confirm);
}

void FtpWorkerEngine::RemoveFromQ(uint32_t job)
{
    wxMutexLocker lock(m_mutex);
    if (m_pThreadPool)
        m_pThreadPool->DeleteJobFromQueue(job);
}

void FtpWorkerEngine::CancelJob(uint32_t job, bool cleanup)
{
    ReportingLock lock(this);
    auto it = jobs_map.find(job);
    // A parked record counts as gone, since its client has already given it up.
    if (it == jobs_map.end() || !it->second || m_toBeDeleted.count(job)) {
        FTPLOG(FTL_WARNING,
               "Tried to cancel job %u, but the job could not be found in the "
               "jobs_map.",
               job);
        return;
    }
    ftpWorkerMsg *record = it->second;
    // The receivers are cleared before the state is claimed, so the client hears nothing more even
    // if the job turns out to be final already.
    record->eventHandler = nullptr;
    record->callback = nullptr;
    m_reports.Drop(record);
    // A job that has already ended gives -1 and is left as it is; freeing it is then up to another
    // call.
    int previous = ClaimActiveState(record, ST_CANCELLED);
    if (previous < 0)
        return;
    FTPLOG(FTL_MESSAGE, "Canceled job %d (previous state %d)", (int)job, previous);
    m_reports.Take(record);
    // The job leaves the queue before the cleanup, which may delete the record.
    if (m_pThreadPool)
        m_pThreadPool->DeleteJobFromQueue(job);
    if (cleanup)
        SafeCleanUp(job, false, false);
}

// Cancels the jobs that are still active and cleans up the ended ones too. Unlike CancelJob it
// leaves the receivers in place, so clients can still be told.
void FtpWorkerEngine::CancelAllJobs()
{
    {
        wxMutexLocker lock(m_mutex);
        m_cancelAll = true;
    }
    // The callback runs outside the lock taken above and can stop the cancelling by answering
    // false. The flag stays raised even then, so AddJobToQ keeps refusing until IsCancelled is
    // called.
    if (m_cancelAllCallback && !m_cancelAllCallback(m_cancelAllData))
        return;
    ReportingLock lock(this);
    if (m_pThreadPool)
        m_pThreadPool->DeleteAllJobsFromQueue();
    // The numbers are copied first because SafeCleanUp erases map entries, which would break an
    // iteration over the map itself.
    std::vector<uint32_t> numbers;
    for (auto &entry : jobs_map) {
        if (!entry.second)
            break;
        numbers.push_back(entry.first);
    }
    for (uint32_t number : numbers) {
        // Looked up afresh, as the sweep in an earlier round may have removed this entry.
        auto it = jobs_map.find(number);
        if (it == jobs_map.end())
            continue;
        ftpWorkerMsg *record = it->second;
        int previous = ClaimActiveState(record, ST_CANCELLED);
        if (previous >= 0) {
            FTPLOG(FTL_MESSAGE, "Cancel job %d (previous state %d)", (int)number, previous);
            // The report must be taken before SafeCleanUp, which may delete the record.
            m_reports.Take(record);
        }
        SafeCleanUp(number, false, false);
    }
    if (m_pThreadPool)
        m_pThreadPool->ResetConnections(-1);
}

// Pauses a queued or running job. An already paused or ended one gives false, as does any job of
// PROT_CLOUDBERTH.
bool FtpWorkerEngine::PauseJob(uint32_t job)
{
    ReportingLock lock(this);
    auto it = jobs_map.find(job);
    if (it == jobs_map.end() || !it->second) {
        FTPLOG(FTL_WARNING, "Can't find job %d.", (int)job);
        return false;
    }
    ftpWorkerMsg *record = it->second;
    int state = record->state.load();
    if (record->protocol != PROT_CLOUDBERTH && state >= ST_QUEUED && state <= ST_PROGRESS) {
        FTPLOG(FTL_MESSAGE, "Pausing job %d with state %d.", (int)job, state);
        // The exchange succeeds only if the state is still the one just read. If a worker moved
        // the job on in between, it is not paused and the answer is false.
        if (record->state.compare_exchange_strong(state, ST_PAUSED)) {
            m_reports.Take(record);
            if (m_pThreadPool)
                m_pThreadPool->DelJobNumFromQueue(job);
            return true;
        }
    }
    FTPLOG(FTL_MESSAGE, "Can't PAUSE job %d with state %d and protocol %d.", (int)job,
           record->state.load(), (int)record->protocol);
    return false;
}

// True means that the job was paused and is now queued, or will be once its worker lets go. Parked
// records are refused, because a sweep may free them.
bool FtpWorkerEngine::ResumeJob(uint32_t job)
{
    ReportingLock lock(this);
    auto it = jobs_map.find(job);
    if (it == jobs_map.end() || !it->second || m_toBeDeleted.count(job) || !m_pThreadPool)
        return false;
    ftpWorkerMsg *record = it->second;
    int paused = ST_PAUSED;
    // Only a paused job resumes; finished jobs never run again.
    if (!record->state.compare_exchange_strong(paused, ST_QUEUED))
        return false;
    if (m_pThreadPool->IsActiveJob(job)) {
        // Its worker is still stopping the run; it queues the job once it lets go of it.
        record->requeueWhenIdle = true;
        m_reports.Take(record);
        return true;
    }
    // The results are reset only on this path, where no worker holds the record any more, and
    // before the pool can start it again.
    record->resetResults();
    m_pThreadPool->AddJobToQueue(record, true);
    return true;
}

// Answers how many jobs really changed state, not how many were tried. The lock is held across the
// whole pass, so no job is added or removed by another thread meanwhile.
int FtpWorkerEngine::PauseAllJobs(bool pause)
{
    ReportingLock lock(this);
    std::vector<uint32_t> numbers;
    for (auto &entry : jobs_map)
        numbers.push_back(entry.first);
    int count = 0;
    for (uint32_t number : numbers)
        if (pause ? PauseJob(number) : ResumeJob(number))
            ++count;
    return count;
}

// With sub at -1 the jobs are chosen by client_id; otherwise clientSubId alone decides and client
// is ignored. So (4, -1) takes the jobs of client 4, while (4, 9) takes those with sub id 9 of
// whichever client. The answer counts the chosen entries, including records that are only parked
// for now.
int FtpWorkerEngine::EraseClientJobs(int32_t client, int32_t sub)
{
    ReportingLock lock(this);
    std::vector<uint32_t> numbers;
    for (auto &entry : jobs_map) {
        if (!entry.second || (sub == -1 && entry.second->client_id == client)
            || (sub != -1 && entry.second->clientSubId == sub))
            numbers.push_back(entry.first);
    }
    for (uint32_t number : numbers) {
        auto it = jobs_map.find(number);
        if (it == jobs_map.end())
            continue;
        // Jobs not yet final go through CancelJob, which also silences them; ended ones only need
        // freeing.
        if (it->second && it->second->state.load() <= ST_PROGRESS)
            CancelJob(number, true);
        else
            SafeCleanUp(number, false, false);
    }
    return (int)numbers.size();
}

void FtpWorkerEngine::SilenceAllJobs()
{
    wxMutexLocker lock(m_mutex);
    for (auto &entry : jobs_map) {
        if (entry.second) {
            entry.second->eventHandler = nullptr;
            entry.second->callback = nullptr;
        }
    }
    m_reports.Drop(nullptr);
}

void FtpWorkerEngine::CleanUp(uint32_t job, const wxThreadEvent &event)
{
    FTPLOG(FTL_MESSAGE, "Cleaning up job %d", (int)job);
    // The event carries the job's state in its extra long. Events of a job still under way free
    // nothing, so a listener may pass on progress events as well.
    if (IsFinalState((int)event.GetExtraLong()))
        SafeCleanUp(job, false, false);
}

void FtpWorkerEngine::SetCancelAllCallback(bool (*callback)(void *), void *data)
{
    wxMutexLocker lock(m_mutex);
    m_cancelAllCallback = callback;
    m_cancelAllData = data;
}

// Reading clears the flag, so one CancelAllJobs is answered with true once, and AddJobToQ accepts
// jobs again afterwards.
bool FtpWorkerEngine::IsCancelled()
{
    wxMutexLocker lock(m_mutex);
    bool cancelled = m_cancelAll;
    m_cancelAll = false;
    return cancelled;
}

// False means that no refresh was due and the summary was left alone. An empty map answers true at
// once, with valid set to false and the old numbers kept.
bool FtpWorkerEngine::GetInfoQ(FtpInfo *info, bool onlyWhenDue)
{
    wxMutexLocker lock(m_mutex);
    if (jobs_map.empty()) {
        info->valid = false;
        return true;
    }
    if (onlyWhenDue && !info->needsRefresh(200))
        return false;
    // Built aside and copied at the end, so values of the last summary do not add up with the new
    // ones.
    FtpInfo fresh;
    fresh.valid = true;
    fresh.lastRefresh = wxDateTime::Now();
    // Counts the whole map. The other counters can add up to less, since a TT_CLOSE job under way
    // and an entry without a record are in none of them.
    fresh.totalJobs = (int)jobs_map.size();
    for (auto &entry : jobs_map) {
        ftpWorkerMsg *job = entry.second;
        if (!job)
            continue;
        switch (job->state.load()) {
        case ST_QUEUED:
            ++fresh.queuedJobs;
            break;
        case ST_PAUSED:
            ++fresh.pausedJobs;
            break;
        case ST_DONE:
            ++fresh.doneJobs;
            break;
        case ST_FAILED:
        case ST_CANCELLED:
        case ST_SKIPPED:
            ++fresh.endedJobs;
            break;
        case ST_STARTED:
        case ST_PROGRESS: {
            if (job->taskType == TT_CLOSE)
                break;
            // A job waiting for the user's answer is shown as paused, although its state says that
            // it is running.
            if (job->confirm.load() == CT_ASK && job->conflict != 2) {
                ++fresh.pausedJobs;
                break;
            }
            ++fresh.activeJobs;
            uint32_t options = job->options.load();
            bool upload = job->taskType == TT_PUT || job->taskType == TT_PUTBUF;
            // Relies on the order of the task types: those up to TT_GETBUF_ZIPCHILD count as
            // downloads, so a new type placed before it would be added to the download sums. A
            // TT_POST counts only when one of the two options is set.
            bool download = job->taskType <= TT_GETBUF_ZIPCHILD
                    || (job->taskType == TT_POST
                        && (options & (FTPOPT_POST_ATTACHMENT | FTPOPT_POST_TO_FILE)));
            if (upload) {
                fresh.uploadDone += (int64_t)job->bytesDone.load();
                fresh.uploadTotal += (int64_t)job->totalSize.load();
                fresh.uploadSpeed += job->getSpeed();
            } else if (download) {
                fresh.downloadDone += (int64_t)job->bytesDone.load();
                fresh.downloadTotal += (int64_t)job->totalSize.load();
                fresh.downloadSpeed += job->getSpeed();
            } else if (job->taskType != TT_RDIR && job->taskType != TT_POST) {
                FTPDEBUG("FtpWorkerEngine::GetInfoQ() didn't define a case for tasktype: %d",
                         (int)job->taskType);
            }
            break;
        }
        default:
            break;
        }
    }
    *info = fresh;
    return true;
}

// Counts mapped jobs in whatever state, ended ones included, but leaves out the parked ones.
int FtpWorkerEngine::SearchJobQonClientId(int32_t client)
{
    wxMutexLocker lock(m_mutex);
    int count = 0;
    for (auto &entry : jobs_map)
        if (entry.second && entry.second->client_id == client && !m_toBeDeleted.count(entry.first))
            ++count;
    FTPLOG(FTL_VERBOSE, "Number of jobs with client_id '%d': %d", (int)client, count);
    return count;
}

// Looks only at parked records, not at the pool's queue. It does not sweep first, so a record
// whose worker has already let go still counts. An exceptJob of 0 excludes none.
bool FtpWorkerEngine::ExistsClientIDInQueue(int32_t client, uint32_t exceptJob)
{
    wxMutexLocker lock(m_mutex);
    for (auto &entry : m_toBeDeleted)
        if (entry.second && entry.second->client_id == client
            && (exceptJob == 0 || entry.first != exceptJob))
            return true;
    return false;
}

int FtpWorkerEngine::GetJobQueueCount(bool excludeWaiting)
{
    wxMutexLocker lock(m_mutex);
    int count = m_pThreadPool ? m_pThreadPool->GetJobQueueCount(excludeWaiting, -1) : 0;
    FTPDEBUG("Waiting jobs in queue: %u", (unsigned)count);
    return count;
}

int FtpWorkerEngine::GetActiveJobCount()
{
    wxMutexLocker lock(m_mutex);
    int count = m_pThreadPool ? m_pThreadPool->ActiveJobCount() : 0;
    FTPDEBUG("Jobs being executed: %u", (unsigned)count);
    return count;
}

wxString FtpWorkerEngine::GetProtocolStrForURL(EFtpWorkerProtocols protocol)
{
    switch (protocol) {
    case PROT_FTP:
    // Explicit FTPS begins as a plain FTP connection and turns to TLS by command, so it shares the
    // "ftp" scheme; only the implicit kind, encrypted from the start, uses "ftps".
    case PROT_FTPS_EXPLICIT_SSL:
    case PROT_FTPS_EXPLICIT_TLS:
        return "ftp";
    case PROT_SFTP:
        return "sftp";
    case PROT_FTPS_IMPLICIT:
        return "ftps";
    case PROT_HTTP:
        return "http";
    case PROT_HTTPS:
        return "https";
    default:
        return wxString();
    }
}

wxString FtpWorkerEngine::GetProtocolDescription(EFtpWorkerProtocols protocol)
{
    // Indexed by the protocol's value, so the order must follow the enum, and the bound 7 below
    // must grow with the table. The texts are translated on return, so a change of language takes
    // effect on the next call.
    static const char *const texts[] = {"FTP",
                                        "SFTP over SSH, standard port is 22",
                                        "FTPS over TSL/SSL (implicit encryption)",
                                        "FTPS over SSL (explicit encryption)",
                                        "FTPS over TLS (explicit encryption)",
                                        "HTTP, standard port is 80",
                                        "HTTPS, standard port is 443",
                                        "Brightfen Cloudberth"};
    if ((int)protocol < 0 || (int)protocol > 7)
        return wxString();
    return wxGetTranslation(texts[protocol]);
}

void FtpWorkerEngine::SetThreadNumber(int server, int allowed)
{
    wxMutexLocker lock(m_mutex);
    if (m_pThreadPool)
        m_pThreadPool->SetMaxThreadNumber(server, allowed, false);
}

void FtpWorkerEngine::SetMaxThreadNumber(uint32_t threads)
{
    wxMutexLocker lock(m_mutex);
    if (m_pThreadPool)
        m_pThreadPool->SetMaxThreads(threads);
}

void FtpWorkerEngine::ResetConnections(int server)
{
    wxMutexLocker lock(m_mutex);
    if (m_pThreadPool)
        m_pThreadPool->ResetConnections(server);
}

void FtpWorkerEngine::SetTransferExtensions(const std::vector<wxString> &patterns)
{
    // The patterns live in the mode manager's instance, not in this engine, and ReleaseThreads
    // releases that instance.
    CAutoTransferModeManager::GetInstance()->Init(patterns);
}

void FtpWorkerEngine::SetCaBundle(const wxString &path)
{
    wxMutexLocker lock(m_mutex);
    m_caBundle = path;
}

wxString FtpWorkerEngine::GetCaBundle()
{
    // The string is returned by value, so the caller can use it without the lock while another
    // thread sets a new path.
    wxMutexLocker lock(m_mutex);
    return m_caBundle;
}

bool FtpWorkerEngine::NeedsConfirmation(ftpWorkerMsg *)
{
    return false;
}

void FtpWorkerEngine::OnAskConfirm(wxThreadEvent &) { }
