#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

class ThreadPool;
class FtpWorkerThread;
class ftpWorkerMsg;

// The pool's record of one worker thread: its flags, its server and its private jobs.
// Everything but mustEnd is read and written under the engine mutex.
class ThreadPoolMsg
{
public:
    typedef void (*EndCallback)(unsigned long threadId, void *data);

    ThreadPoolMsg(ThreadPool *pool, uint32_t id, EndCallback endCallback, void *data,
                  int32_t serverId);
    ~ThreadPoolMsg();
    ThreadPoolMsg(const ThreadPoolMsg &) = delete;
    ThreadPoolMsg &operator=(const ThreadPoolMsg &) = delete;

    bool AddJob(ftpWorkerMsg *job, bool sameServerOnly, bool takeNext);
    ftpWorkerMsg *GetPrivateJob();
    void setBuzy(bool busy);
    void setMustEnd();
    bool mustEnd() const { return m_mustEnd.load(); }
    bool isWaiting() const { return m_waiting; }
    uint32_t getId() const { return m_id; }
    int32_t GetServerId() const { return m_serverId; }
    void SetServerId(int32_t serverId) { m_serverId = serverId; }
    int execute();

    FtpWorkerThread *thread() const { return m_thread; }
    ThreadPool *pool() const { return m_pool; }

private:
    FtpWorkerThread *m_thread = nullptr;
    ThreadPool *m_pool;
    std::deque<ftpWorkerMsg *> m_private;
    std::atomic<bool> m_mustEnd {false};
    bool m_waiting = true;
    uint32_t m_id;
    int32_t m_serverId;
};
