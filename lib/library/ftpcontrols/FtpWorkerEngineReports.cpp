/*
 * Queues reports of job state changes and delivers them later, outside the queue's own lock.
 * Taking a report copies what delivery needs from the record and tags it with the calling thread,
 * which is expected to call Send afterwards. Reports of one job go out one at a time and in order,
 * even when several threads took them. Waiting, dropping and closing let an owner settle
 * outstanding reports before a record goes away.
 */
#include "FtpWorkerEngineReports.h"

#include <chrono>

void FtpWorkerEngineReports::Take(ftpWorkerMsg *job)
{
    Report report {job,           job->eventHandler.load(), job->callback.load(),
                   job->userData, job->jobNumber,           job->state.load()};
    if (!report.handler && !report.callback)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(Entry {report, std::this_thread::get_id(), false});
}

void FtpWorkerEngineReports::TakeState(ftpWorkerMsg *job, StateType state)
{
    // The exchange yields the old state atomically, so of several threads setting the same late
    // state only the first reports it.
    int previous = job->state.exchange(state);
    if (state >= ST_UNUSED_5 && previous == state)
        return;
    Take(job);
}

bool FtpWorkerEngineReports::TakeUpdate(ftpWorkerMsg *job, StateType state)
{
    int current = job->state.load();
    for (;;) {
        bool allowed = state == ST_PROGRESS ? (current == ST_STARTED || current == ST_PROGRESS)
                                            : (current >= ST_QUEUED && current <= ST_PROGRESS);
        if (!allowed)
            return false;
        // On failure this reloads current, so the check above runs again and a state set meanwhile
        // by another thread is not overwritten.
        if (job->state.compare_exchange_weak(current, state))
            break;
    }
    Take(job);
    return true;
}

void FtpWorkerEngineReports::Deliver(const Report &report)
{
    if (report.handler) {
        wxThreadEvent event(
                report.state == ST_PROGRESS ? bfEVT_WORKER_PROGRESS : bfEVT_WORKER_STATUS, 0);
        event.SetInt(static_cast<int>(report.jobNumber));
        event.SetExtraLong(report.state);
        event.SetPayload<ftpWorkerMsg *>(const_cast<ftpWorkerMsg *>(report.record));
        // The queue takes ownership of the clone; the callback below runs at once on this thread.
        wxQueueEvent(report.handler, event.Clone());
    }
    if (report.callback)
        report.callback(report.jobNumber, report.userData);
}

FtpWorkerEngineReports::EntryIt FtpWorkerEngineReports::Predecessor(EntryIt entry)
{
    // For entries A1, B1, A2 the predecessor of A2 is A1, while B1 has none.
    EntryIt found = m_entries.end();
    for (EntryIt it = m_entries.begin(); it != entry; ++it)
        if (it->report.record == entry->report.record)
            found = it;
    return found;
}

void FtpWorkerEngineReports::Send()
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        EntryIt next = m_entries.end();
        for (EntryIt it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->sender == me && !it->sending && Predecessor(it) == m_entries.end()) {
                next = it;
                break;
            }
        }
        if (next == m_entries.end())
            break;
        // Keeps the entry in the list while the lock is open: Drop and Close skip it, and later
        // reports of the job wait behind it.
        next->sending = true;
        Report report = next->report;
        lock.unlock();
        Deliver(report);
        lock.lock();
        m_entries.erase(next);
        m_sent.notify_all();
    }
    // What is left follows a report of the same job that another thread sends (or this one,
    // further up): that thread sends it next.
    for (EntryIt it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->sender != me || it->sending)
            continue;
        // Going front to back passes the sender along a whole chain of waiting reports.
        EntryIt before = Predecessor(it);
        if (before != m_entries.end())
            it->sender = before->sender;
    }
}

void FtpWorkerEngineReports::WaitSent(const ftpWorkerMsg *job, const std::function<bool()> &stop)
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        bool pending = false;
        bool mine = false;
        for (const Entry &entry : m_entries) {
            if (entry.report.record != job)
                continue;
            pending = true;
            if (entry.sender == me) {
                // Reached from inside a callback for this job; waiting here would block on itself.
                if (entry.sending)
                    return;
                mine = true;
            }
        }
        if (!pending)
            return;
        if (mine) {
            lock.unlock();
            Send();
            lock.lock();
            continue;
        }
        // The timeout lets stop be polled without a notification. It runs with the lock held, so
        // it must not call back into this queue.
        m_sent.wait_for(lock, std::chrono::milliseconds(50));
        if (stop && stop())
            return;
    }
}

// A null job drops the unsent reports of all jobs.
void FtpWorkerEngineReports::Drop(const ftpWorkerMsg *job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (EntryIt it = m_entries.begin(); it != m_entries.end();) {
        if (!it->sending && (!job || it->report.record == job))
            it = m_entries.erase(it);
        else
            ++it;
    }
}

void FtpWorkerEngineReports::Close()
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        bool othersSending = false;
        for (EntryIt it = m_entries.begin(); it != m_entries.end();) {
            if (!it->sending) {
                it = m_entries.erase(it);
                continue;
            }
            // This thread's own delivery is not waited for, as it cannot finish before Close
            // returns.
            othersSending = othersSending || it->sender != me;
            ++it;
        }
        if (!othersSending)
            return;
        m_sent.wait(lock);
    }
}
