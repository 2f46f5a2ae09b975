/*
 * Hands queued jobs to a pool of worker threads. AddJobToQueue writes a row, posts the semaphore
 * and lets ScheduleThread decide whether another worker is needed; a worker then calls FindJobFor,
 * which removes the picked row and records the job as its current one. When a worker ends,
 * OnThreadExit drops its record and leaves the thread object in m_finished, from where
 * ReapFinished joins and deletes it. Rows hold job numbers, not jobs, so a pick is looked up in
 * the engine before use. Helpers such as JobsAvailable and AddThread take no engine lock and rely
 * on a caller that holds it.
 */
#include "ThreadPool.h"

#include "DirectAccBase.h"
#include "FtpTrace.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "FtpWorkerThread.h"
#include "SqlWrapException.h"
#include "ThreadPoolMsg.h"

namespace {
const char *const kCreateTable = "CREATE TABLE IF NOT EXISTS queue(jobnum INT PRIMARY KEY NOT "
                                 "NULL, confirm INT, serverid INT "
                                 "KEY);";
// The index is the statement number passed to the database calls, so the order must not change.
// The searches with confirm != 2 pass over rows stored with confirm 2, which stay queued until
// their value changes or they are deleted.
const char *const kStatements[] = {
        nullptr,
        nullptr,
        "INSERT OR REPLACE INTO queue VALUES ( ?, ?, ? )",
        "DELETE FROM queue WHERE jobnum = ?",
        "SELECT count(*) FROM queue;",
        "SELECT count(*) FROM queue WHERE confirm != 2;",
        "SELECT count(*) FROM queue WHERE serverid = ?;",
        "SELECT count(*) FROM queue WHERE serverid = ? AND confirm != 2;",
        "SELECT jobnum FROM queue WHERE confirm != 2 LIMIT 1;",
        "SELECT jobnum FROM queue WHERE confirm != 2 AND serverid = ? LIMIT 1;",
        "SELECT jobnum FROM queue WHERE confirm != 2 AND serverid != ? LIMIT 1;",
        "SELECT jobnum FROM queue WHERE confirm = ? LIMIT 1;",
        "SELECT DISTINCT serverid FROM queue;",
};
} // namespace

ThreadPool::ThreadPool(FtpWorkerEngine *owner)
    : m_owner(owner)
{
    Init();
}

bool ThreadPool::Init()
{
    m_pThreads = new std::list<ThreadPoolMsg *>();
    m_db = new DirectAccBase();
    if (!m_db->Init(":memory:", false))
        return false;
    if (m_db->ExecDML(kCreateTable) == -1)
        return false;
    if (m_db->ExecDML("DELETE FROM queue") == -1)
        return false;
    // Statements 9, 10 and 11 are left out here: the GetJobFromQueue overloads add them just
    // before running them.
    for (int number : {3, 2, 8, 4, 5, 6, 7, 12})
        m_db->AddCompiledStatement(number, kStatements[number]);
    return true;
}

// Flags every worker and empties the queue, cuts the pauses short, wakes and waits for a bounded
// time, logs the workers that are left, then waits without a limit. The list and the database go
// last, since a worker's end callback still uses the list.
ThreadPool::~ThreadPool()
{
    {
        // The engine mutex is released before the waiting starts, because OnThreadExit needs it to
        // remove a record; held here, it would keep the worker count from reaching zero.
        wxMutexLocker lock(m_owner->m_mutex);
        m_shuttingDown = true;
        for (ThreadPoolMsg *record : *m_pThreads)
            record->setMustEnd();
        // No worker takes a queued job any more.
        m_db->ExecDML("DELETE FROM queue");
    }
    {
        // Ends the pause of a worker that just finished a job.
        std::lock_guard<std::mutex> lock(m_finishedMutex);
        m_stopping = true;
        m_changed.notify_all();
    }
    // Each pass wakes every idle worker and returns as soon as the last one has ended; a
    // running transfer stops at its next progress check.
    int loop = 0;
    // At most 51 passes of up to 100 ms each, so about 5.1 seconds of waiting. The log line below
    // shows 52 when workers are still left after that.
    while (loop < 51 && WorkerCount() > 0) {
        WakeWorkers(WorkerCount());
        WaitWorkersEnded(std::chrono::milliseconds(100));
        ++loop;
    }
    if (WorkerCount() > 0)
        ++loop;
    FTPLOG(FTL_VERBOSE, "Killing threads: pool_size %u, loop_count %d.", (unsigned)WorkerCount(),
           loop);
    {
        wxMutexLocker lock(m_owner->m_mutex);
        for (ThreadPoolMsg *record : *m_pThreads)
            FTPLOG(FTL_WARNING, "Thread %d has not respond to end request, call delete.",
                   (int)record->getId());
    }
    // The records, the database and the semaphore must outlive every worker that still uses
    // them: wait for each worker's end callback (a transfer stops within about a second).
    while (WorkerCount() > 0) {
        WakeWorkers(WorkerCount());
        WaitWorkersEnded(std::chrono::milliseconds(20));
    }
    ReapFinished();
    delete m_pThreads;
    m_pThreads = nullptr;
    delete m_db;
    m_db = nullptr;
}

size_t ThreadPool::WorkerCount()
{
    wxMutexLocker lock(m_owner->m_mutex);
    return m_pThreads->size();
}

void ThreadPool::WakeWorkers(size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (m_semaphore.Post() != wxSEMA_NO_ERROR)
            FTPLOG(FTL_ERROR, "Semaphore post error.");
}

void ThreadPool::WaitWorkersEnded(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_finishedMutex);
    // m_liveWorkers reaches zero while OnThreadExit still holds the engine mutex, so the caller's
    // next WorkerCount() blocks until the record is gone too.
    m_changed.wait_for(lock, timeout, [this] { return m_liveWorkers == 0; });
}

void ThreadPool::PauseAfterJob()
{
    std::unique_lock<std::mutex> lock(m_finishedMutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopping; });
}

int ThreadPool::ScalarByNumber(int statement, int parameter)
{
    VParamList params;
    if (parameter != -1 || statement == 9)
        params.push_back(parameter);
    return m_db->ExecScalar(statement, params.empty() ? nullptr : &params);
}

void ThreadPool::AddJobToQueue(ftpWorkerMsg *job, bool notify)
{
    wxMutexLocker lock(m_owner->m_mutex);
    // The job number is the primary key, so adding a job again replaces its row: a changed confirm
    // value reaches the queue without a second row.
    VParamList params {(int)job->jobNumber, job->confirm.load(), (int)job->serverId};
    if (m_db->ExecDML(2, &params) <= 0) {
        FTPLOG(FTL_WARNING, "Insert/Update job %d failed.", (int)job->jobNumber);
        return;
    }
    FTPLOG(FTL_MESSAGE,
           "Insert/Update job %d (confirm %d, state %d) for server %d to job queue %s "
           "notification event.",
           (int)job->jobNumber, job->confirm.load(), job->state.load(), (int)job->serverId,
           notify ? "with" : "WITHOUT");
    if (m_semaphore.Post() != wxSEMA_NO_ERROR)
        FTPLOG(FTL_ERROR, "Semaphore post error.");
    // Sent by the engine once its mutex is released.
    if (notify)
        m_owner->reports().TakeState(job, ST_QUEUED);
    ScheduleThread();
}

void ThreadPool::DeleteJobFromQueue(uint32_t job)
{
    wxMutexLocker lock(m_owner->m_mutex);
    DelJobNumFromQueue(job);
}

void ThreadPool::DelJobNumFromQueue(uint32_t job)
{
    FTPLOG(FTL_VERBOSE, "Removing job %u from queue.", job);
    VParamList params {(int)job};
    m_db->ExecDML(3, &params);
}

void ThreadPool::DeleteAllJobsFromQueue()
{
    wxMutexLocker lock(m_owner->m_mutex);
    m_db->ExecDML("DELETE FROM queue");
}

int ThreadPool::GetJobQueueCount(bool excludeWaiting, int32_t server)
{
    wxMutexLocker lock(m_owner->m_mutex);
    if (FtpTrace::DebugEnabled()) {
        // The listing walks the whole queue, so it runs only while debug logging is on.
        try {
            SqlWrapQuery query = m_db->ExecQuery("SELECT jobnum FROM queue;");
            while (!query.eof()) {
                uint32_t number = (uint32_t)query.getIntField(0, -1);
                bool gone = false;
                ftpWorkerMsg *job = m_owner->GetMsgByNumber(number, &gone);
                if (job && !gone)
                    FTPDEBUG("Job %d for server %d and client %d.", (int)number, (int)job->serverId,
                             (int)job->client_id);
                else
                    FTPDEBUG("Job %d is gone.", (int)number);
                query.nextRow();
            }
        } catch (SqlWrapException &) { }
    }
    if (server == -1)
        return m_db->ExecScalar(excludeWaiting ? 5 : 4, nullptr);
    VParamList params {(int)server};
    return m_db->ExecScalar(excludeWaiting ? 7 : 6, &params);
}

// Returns the first job number found, or -1 for no row and for a database error alike. A parameter
// of -1 means that nothing is bound, except for statement 9, where -1 is a value to search for:
// jobs without a server.
int ThreadPool::FindJobNumInQueue(int statement, int parameter)
{
    VParamList params;
    if (parameter != -1 || statement == 9)
        params.push_back(parameter);
    try {
        SqlWrapQuery query = m_db->ExecQuery(statement, params.empty() ? nullptr : &params);
        if (query.eof())
            return -1;
        return query.getIntField(0, -1);
    } catch (SqlWrapException &) {
        return -1;
    }
}

int ThreadPool::CountPickable()
{
    return m_db->ExecScalar(5, nullptr);
}

// Picks the next job and, unless keep is set, deletes its row. The result is the number of rows
// before the pick, whatever their confirm value, so a positive result with *out null means that
// rows existed but none was taken.
unsigned ThreadPool::GetJobFromQueue(ftpWorkerMsg **out, int32_t preferred, int confirm, bool keep)
{
    wxMutexLocker lock(m_owner->m_mutex);
    *out = nullptr;
    int total = m_db->ExecScalar(4, nullptr);
    if (total <= 0)
        return 0;
    int number = -1;
    if (preferred == -1) {
        if (confirm != 0) {
            m_db->AddCompiledStatement(11, kStatements[11]);
            number = FindJobNumInQueue(11, confirm);
        } else {
            number = FindJobNumInQueue(8, -1);
        }
    } else {
        VParamList params {(int)preferred};
        // Without a single row for the preferred server, any pickable row will do: with preferred
        // 5 and rows only for servers 7 and 8, statement 8 may return a row of either.
        if (confirm == 0 && m_db->ExecScalar(6, &params) == 0) {
            number = FindJobNumInQueue(8, -1);
        } else if (HasSpareThreadPerServer(preferred) <= 0) {
            m_db->AddCompiledStatement(10, kStatements[10]);
            number = FindJobNumInQueue(10, preferred);
        } else {
            m_db->AddCompiledStatement(9, kStatements[9]);
            number = FindJobNumInQueue(9, preferred);
        }
    }
    if (number == -1)
        return (unsigned)total;
    bool gone = false;
    ftpWorkerMsg *job = m_owner->GetMsgByNumber((uint32_t)number, &gone);
    if (!job || gone) {
        FTPLOG(FTL_WARNING,
               "Found job %d in queue table, but the job itself has disappeared from the jobs "
               "map.",
               number);
        DelJobNumFromQueue((uint32_t)number);
        return (unsigned)total;
    }
    // Statements 8, 10 and 11 do not look at limits, so the limit of the job's own server is
    // tested here; a refused row stays queued for a later pick.
    if (HasSpareThreadPerServer(job->serverId) <= 0) {
        FTPLOG(FTL_MESSAGE,
               "Left job %d for server %d in queue table (preferred server was %d) because too "
               "many connections open.",
               number, (int)job->serverId, (int)preferred);
        job = nullptr;
        // Fallback: jobs without a server are never limited.
        m_db->AddCompiledStatement(9, kStatements[9]);
        int fallback = FindJobNumInQueue(9, -1);
        if (fallback != -1) {
            job = m_owner->GetMsgByNumber((uint32_t)fallback, &gone);
            if (gone)
                job = nullptr;
        }
    }
    if (job && !keep)
        DelJobNumFromQueue(job->jobNumber);
    *out = job;
    return (unsigned)total;
}

// Only looks: the row of the returned job stays in the table. Rows whose job the engine no longer
// knows are deleted on the way, so each further pass has one row fewer to search.
bool ThreadPool::GetJobFromQueue(uint32_t *out, int confirm)
{
    wxMutexLocker lock(m_owner->m_mutex);
    if (m_db->ExecScalar(4, nullptr) <= 0)
        return false;
    m_db->AddCompiledStatement(11, kStatements[11]);
    for (;;) {
        int number = FindJobNumInQueue(11, confirm);
        if (number == -1)
            return false;
        FTPLOG(FTL_VERBOSE, "Found job %u", (unsigned)number);
        if (m_owner->GetMsgByNumber((uint32_t)number)) {
            *out = (uint32_t)number;
            return true;
        }
        DelJobNumFromQueue((uint32_t)number);
    }
}

// Finds a server that has queued rows and room for another worker. On false, *server may hold an
// id that was refused, so only a true result makes it usable.
bool ThreadPool::JobsAvailable(int32_t *server)
{
    std::vector<int32_t> servers;
    try {
        SqlWrapQuery query = m_db->ExecQuery(12, nullptr);
        while (!query.eof()) {
            servers.push_back(query.getIntField(0, -1));
            query.nextRow();
        }
    } catch (SqlWrapException &) { }
    for (int32_t id : servers) {
        *server = id;
        if (HasSpareThreadPerServer(id) > 0) {
            FTPLOG(FTL_MESSAGE, "Server %d can use more threads.", (int)id);
            return true;
        }
    }
    FTPLOG(FTL_MESSAGE, "No servers found that have jobs waiting AND can use more threads.");
    return false;
}

// Returns how many more workers the server may use: 3 allowed and 1 in use gives 2. A full server
// gives zero or less, for example 1 - 2 = -1 after its limit was lowered, so callers test the
// sign. An unmanaged server gives 1.
int ThreadPool::HasSpareThreadPerServer(int32_t server)
{
    wxMutexLocker lock(m_owner->m_mutex);
    auto it = m_serverLimits.find(server);
    if (server == -1 || it == m_serverLimits.end() || it->second.allowed == 0) {
        FTPLOG(FTL_VERBOSE, "Thread count of server %d is not managed, allow more connections",
               (int)server);
        return 1;
    }
    int used = 0;
    for (ThreadPoolMsg *record : *m_pThreads)
        if (record->GetServerId() == server && !record->thread()->isPaused())
            ++used;
    FTPDEBUG("Thread count of server %d: used %d, allowed %d.", (int)server, used,
             (int)it->second.allowed);
    return it->second.allowed - used;
}

// Starts at most one worker per call, and none while a worker is idle, since a semaphore post can
// wake that one. FindJobFor calls it again after a pick from the queue, so the pool grows step by
// step while rows remain.
void ThreadPool::ScheduleThread()
{
    wxMutexLocker lock(m_owner->m_mutex);
    if (m_shuttingDown || CountPickable() <= 0)
        return;
    if (m_pThreads->empty()) {
        AddThread(-1);
        return;
    }
    wxString waiting, busy, paused;
    int pausedCount = 0;
    for (ThreadPoolMsg *record : *m_pThreads) {
        wxString id = wxString::Format(" %u", record->getId());
        if (record->isWaiting()) {
            waiting += id;
        } else if (record->thread()->isPaused()) {
            paused += id;
            ++pausedCount;
        } else {
            busy += id;
        }
    }
    FTPDEBUG("Thread states: [waiting%s] [busy%s] [paused%s].", waiting, busy, paused);
    if (!waiting.empty())
        return;
    int32_t server = -1;
    // Paused workers do not count towards the maximum: with m_maxThreads 2 and one of two workers
    // paused, a third may start (2 < 1 + 2), but not a fourth (3 < 3 fails).
    if (m_pThreads->size() < (size_t)pausedCount + m_maxThreads && JobsAvailable(&server))
        AddThread(server);
}

void ThreadPool::ReapFinished()
{
    // Ended threads are collected under the lock and joined after it, because Wait can block and
    // OnThreadExit needs the same lock.
    std::vector<FtpWorkerThread *> ended;
    {
        std::lock_guard<std::mutex> lock(m_finishedMutex);
        for (auto it = m_finished.begin(); it != m_finished.end();) {
            // A thread that waited for itself would never return, so its own object stays for
            // another caller.
            if (*it == wxThread::This()) {
                ++it;
                continue;
            }
            ended.push_back(*it);
            it = m_finished.erase(it);
        }
    }
    // An ended worker only returns from its exit code now; it takes none of our locks.
    for (FtpWorkerThread *thread : ended) {
        thread->Wait();
        delete thread;
    }
}

int ThreadPool::AddThread(int32_t server)
{
    uint32_t id = m_nextThreadId++;
    ThreadPoolMsg *record = new ThreadPoolMsg(this, id, &ThreadPool::OnThreadExit, this, server);
    // The record is listed and counted before the thread runs, because OnThreadExit searches the
    // list for this id and lowers the count, even when the worker ends at once.
    m_pThreads->push_back(record);
    {
        std::lock_guard<std::mutex> lock(m_finishedMutex);
        ++m_liveWorkers;
    }
    FTPLOG(FTL_MESSAGE, "Added thread %d for server %d to the pool", (int)id, (int)server);
    return record->execute();
}

// Runs on the ending worker itself, so it cannot delete the thread object: it stores the pointer
// in m_finished first, and RemoveThread then deletes only the record.
void ThreadPool::OnThreadExit(unsigned long threadId, void *data)
{
    ThreadPool *pool = static_cast<ThreadPool *>(data);
    if (!pool)
        return;
    FTPLOG(FTL_MESSAGE, "Thread %d has invoked the end callback.", (int)threadId);
    wxMutexLocker lock(pool->m_owner->m_mutex);
    for (ThreadPoolMsg *record : *pool->m_pThreads)
        if (record->getId() == (uint32_t)threadId) {
            std::lock_guard<std::mutex> finished(pool->m_finishedMutex);
            pool->m_finished.push_back(record->thread());
            --pool->m_liveWorkers;
            // The shutdown joins this thread before the pool goes, so the pool outlives it.
            pool->m_changed.notify_all();
        }
    pool->RemoveThread((uint32_t)threadId);
    // A job that arrived while this worker was ending must still find a worker.
    if (!pool->m_shuttingDown)
        pool->ScheduleThread();
}

void ThreadPool::RemoveThread(uint32_t id)
{
    for (auto it = m_pThreads->begin(); it != m_pThreads->end(); ++it) {
        if ((*it)->getId() == id) {
            FTPLOG(FTL_MESSAGE, "Finished thread %d removed from pool", (int)id);
            delete *it;
            m_pThreads->erase(it);
            return;
        }
    }
}

// Sets a server's limit and returns the previous one, which is 0 on the first call for a server.
// For server -1 or a locked entry it returns -1 and changes nothing; lockEntry makes this the last
// change the entry accepts.
int ThreadPool::SetMaxThreadNumber(int32_t server, int32_t allowed, bool lockEntry)
{
    wxMutexLocker lock(m_owner->m_mutex);
    if (server == -1) {
        FTPLOG(FTL_WARNING, "There is no server id to reset the allowed connections");
        return -1;
    }
    SServerThreadsInfo &entry = m_serverLimits[server];
    if (entry.locked) {
        FTPLOG(FTL_WARNING,
               "Prevented update to locked entry in Threads-per-server list: server %d, allow "
               "connections %d",
               (int)server, (int)entry.allowed);
        return -1;
    }
    int previous = entry.allowed;
    entry.allowed = allowed;
    entry.locked = lockEntry;
    FTPLOG(FTL_MESSAGE, "Threads-per-server list update: server %d, allow connections %d %s",
           (int)server, (int)allowed, lockEntry ? "(locked)" : "");
    return previous;
}

void ThreadPool::SetMaxThreads(uint32_t count)
{
    wxMutexLocker lock(m_owner->m_mutex);
    m_maxThreads = count;
    FTPLOG(FTL_MESSAGE, "Maximum number of concurrent threads set to: %u", count);
    ScheduleThread();
}

// Gives each worker of the server, or every worker for -1, a private close job of its own, because
// a record owns and deletes its private jobs. takeNext puts it ahead of the worker's other private
// jobs, and FindJobFor looks at those before the queue.
void ThreadPool::ResetConnections(int32_t server)
{
    wxMutexLocker lock(m_owner->m_mutex);
    for (ThreadPoolMsg *record : *m_pThreads) {
        if (server != -1 && record->GetServerId() != server)
            continue;
        ftpWorkerMsg *close = new ftpWorkerMsg(0, nullptr, FTPOPT_PASSIVE);
        close->taskType = TT_CLOSE;
        close->confirm = CT_NONE;
        close->autoDelete = true;
        record->AddJob(close, false, true);
    }
    // A post cannot choose which worker wakes, so there is one for every worker and not just for
    // those that got a job.
    WakeWorkers(m_pThreads->size());
}

int ThreadPool::ActiveJobCount()
{
    wxMutexLocker lock(m_owner->m_mutex);
    int count = 0;
    for (ThreadPoolMsg *record : *m_pThreads)
        if (!record->isWaiting())
            ++count;
    return count;
}

bool ThreadPool::IsActiveJob(uint32_t job, uint32_t *threadId)
{
    wxMutexLocker lock(m_owner->m_mutex);
    for (ThreadPoolMsg *record : *m_pThreads) {
        if (record->thread()->GetActiveJobNumber() == job) {
            if (threadId)
                *threadId = record->getId();
            return true;
        }
    }
    return false;
}

ftpWorkerMsg *ThreadPool::FindJobFor(ThreadPoolMsg *record, bool *ownsJob)
{
    wxMutexLocker lock(m_owner->m_mutex);
    *ownsJob = false;
    FtpWorkerThread *thread = record->thread();
    ftpWorkerMsg *job = record->GetPrivateJob();
    // Private jobs come before the shutdown check, so they are still handed out while the pool
    // ends.
    if (job) {
        thread->SetCurrentJob(job);
        return job;
    }
    if (m_shuttingDown)
        return nullptr;
    int32_t previous = record->GetServerId();
    // The worker gives up its old server before the search; otherwise it would count against that
    // server's limit and, with 1 allowed, could not take a second job there.
    record->SetServerId(-1);
    unsigned total = GetJobFromQueue(&job, previous, 0, false);
    if (total == 0 || !job)
        return nullptr;
    // The connection belongs to the previous server: after a job for server 5, a job for 7 asks
    // for it to be closed, while another job for 5 can go on using it.
    if (job->serverId != previous)
        thread->RequestConnectionClose();
    record->SetServerId(job->serverId);
    if (!job->eventHandler.load() && !job->callback.load()) {
        // Nobody listens: the worker frees it after the run.
        m_owner->SafeCleanUp(job->jobNumber, true, false);
        *ownsJob = true;
    }
    thread->SetCurrentJob(job);
    // Jobs added while this worker was still waiting started no other worker: now that it is
    // busy, more workers may start for the rows that remain.
    ScheduleThread();
    return job;
}
