#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <vector>
#include <wx/thread.h>

class FtpWorkerEngine;
class ThreadPoolMsg;
class FtpWorkerThread;
class ftpWorkerMsg;
class DirectAccBase;

// Connection limit of one server: allowed 0 means not managed; a locked entry never changes.
struct SServerThreadsInfo
{
    int32_t allowed = 0;
    bool locked = false;
};

// Waiting jobs as rows of an in-memory SQLite table, worker threads started on demand and
// per-server connection limits. Every operation runs under the engine's recursive mutex.
class ThreadPool
{
public:
    explicit ThreadPool(FtpWorkerEngine *owner);
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    bool Init();
    void AddJobToQueue(ftpWorkerMsg *job, bool notify);
    void DeleteJobFromQueue(uint32_t job);
    void DelJobNumFromQueue(uint32_t job);
    void DeleteAllJobsFromQueue();
    int GetJobQueueCount(bool excludeWaiting, int32_t server);
    int FindJobNumInQueue(int statement, int parameter);
    unsigned GetJobFromQueue(ftpWorkerMsg **job, int32_t preferredServer, int confirm, bool keep);
    bool GetJobFromQueue(uint32_t *job, int confirm);
    bool JobsAvailable(int32_t *server);
    int HasSpareThreadPerServer(int32_t server);
    void ScheduleThread();
    int AddThread(int32_t server);
    static void OnThreadExit(unsigned long threadId, void *pool);
    void RemoveThread(uint32_t id);
    int SetMaxThreadNumber(int32_t server, int32_t allowed, bool lock);
    void SetMaxThreads(uint32_t count);
    void ResetConnections(int32_t server);
    int ActiveJobCount();
    bool IsActiveJob(uint32_t job, uint32_t *threadId = nullptr);

    // The worker's search for its next job: private job, else a pick from the queue, and the
    // current-job record, all under one hold of the engine mutex.
    ftpWorkerMsg *FindJobFor(ThreadPoolMsg *record, bool *ownsJob);
    bool ShuttingDown() const { return m_shuttingDown; }
    // The worker's pause after each job; the shutdown ends it at once.
    void PauseAfterJob();

    FtpWorkerEngine *owner() const { return m_owner; }
    wxSemaphore &semaphore() { return m_semaphore; }

private:
    int ScalarByNumber(int statement, int parameter);

public:
    // Joins and deletes ended workers (never the calling thread itself), so that no thread
    // object outlives the pool or wxWidgets. Called with no lock held: by idle workers and by
    // the shutdown.
    void ReapFinished();

private:
    int CountPickable();
    size_t WorkerCount();
    // Posts the semaphore once for each worker, so that every idle worker wakes at once.
    void WakeWorkers(size_t count);
    // Waits until the last worker called its end callback, at most `timeout`.
    void WaitWorkersEnded(std::chrono::milliseconds timeout);

    wxSemaphore m_semaphore {0, 0};
    std::list<ThreadPoolMsg *> *m_pThreads = nullptr;
    FtpWorkerEngine *m_owner;
    std::map<int32_t, SServerThreadsInfo> m_serverLimits;
    uint32_t m_nextThreadId = 0;
    uint32_t m_maxThreads = 1;
    DirectAccBase *m_db = nullptr;
    bool m_shuttingDown = false;
    // Guards the ended workers, the number of live workers and the stop flag; taken after the
    // engine mutex, never before it. m_changed tells of a worker's end and of the stop.
    std::mutex m_finishedMutex;
    std::condition_variable m_changed;
    std::vector<FtpWorkerThread *> m_finished;
    size_t m_liveWorkers = 0;
    bool m_stopping = false;
};
