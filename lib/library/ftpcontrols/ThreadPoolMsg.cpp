/*
 * Joins a worker thread to the state the pool keeps about it. The constructor creates the thread,
 * execute() starts it once the pool has listed the record, and GetPrivateJob serves the work meant
 * for this worker alone.
 */
#include "ThreadPoolMsg.h"

#include "FtpTrace.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "FtpWorkerThread.h"
#include "ThreadPool.h"

#include <cstdlib>

ThreadPoolMsg::ThreadPoolMsg(ThreadPool *pool, uint32_t id, EndCallback endCallback, void *data,
                             int32_t serverId)
    : m_pool(pool)
    , m_id(id)
    , m_serverId(serverId)
{
    m_thread = new FtpWorkerThread(this, endCallback, data);
    if (m_thread->Create() != wxTHREAD_NO_ERROR) {
        FTPLOG(FTL_ERROR, "Can't create thread!");
        std::abort();
    }
    m_thread->SetPriority(0);
}

ThreadPoolMsg::~ThreadPoolMsg()
{
    // Only the private jobs are deleted here; the thread object outlives its record and is joined
    // by ThreadPool::ReapFinished.
    for (ftpWorkerMsg *job : m_private)
        delete job;
    m_private.clear();
}

// On true the record owns the job, on false the caller keeps it. The back of the deque is taken
// first: A and B added normally, then C with takeNext, come out as C, A, B.
bool ThreadPoolMsg::AddJob(ftpWorkerMsg *job, bool sameServerOnly, bool takeNext)
{
    wxMutexLocker lock(m_pool->owner()->m_mutex);
    if (sameServerOnly && (job->serverId == -1 || job->serverId != m_serverId))
        return false;
    if (takeNext)
        m_private.push_back(job);
    else
        m_private.push_front(job);
    return true;
}

ftpWorkerMsg *ThreadPoolMsg::GetPrivateJob()
{
    wxMutexLocker lock(m_pool->owner()->m_mutex);
    if (m_private.empty())
        return nullptr;
    ftpWorkerMsg *job = m_private.back();
    m_private.pop_back();
    m_serverId = job->serverId;
    int state = job->state.load();
    if (state < ST_DONE) {
        FTPLOG(FTL_VERBOSE, "Get job %d from *private* queue of thread %d (remain %d).",
               (int)job->jobNumber, (int)m_id, (int)m_private.size());
        return job;
    }
    FTPLOG(FTL_VERBOSE,
           "Remove job %d from *private* queue of thread %d (remain %d, job state %d).",
           (int)job->jobNumber, (int)m_id, (int)m_private.size(), state);
    delete job;
    return nullptr;
}

void ThreadPoolMsg::setBuzy(bool busy)
{
    wxMutexLocker lock(m_pool->owner()->m_mutex);
    m_waiting = !busy;
    // An idle worker holds no server, so it no longer counts against a server's limit.
    if (!busy)
        m_serverId = -1;
}

void ThreadPoolMsg::setMustEnd()
{
    m_mustEnd.store(true);
}

int ThreadPoolMsg::execute()
{
    return m_thread->Run();
}
