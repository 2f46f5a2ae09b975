#pragma once

#include "FtpWorkerMessages.h"

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

// Job reports (event and callback) taken while the engine mutex is held and sent once it is
// released, so that no client code runs under an engine lock: a listener that takes its own
// lock, which another thread holds while it calls the engine, cannot deadlock. Each thread sends
// the reports it took; the reports of one job go out in the order taken, so a report that has
// to follow one another thread still sends is handed to that thread instead of waiting for it.
class FtpWorkerEngineReports
{
public:
    // Takes the job's report as it stands now (state, listeners, payload).
    void Take(ftpWorkerMsg *job);
    // Stores a state by the rule of ftpWorkerMsg::setState and takes its report.
    void TakeState(ftpWorkerMsg *job, StateType state);
    // Worker-side change by the rule of ftpWorkerMsg::updateState; answers whether it was made.
    bool TakeUpdate(ftpWorkerMsg *job, StateType state);
    // Sends the reports this thread took (and those handed to it).
    void Send();
    // Returns once no report of the job taken so far waits or is being sent, or when `stop`
    // answers true.
    void WaitSent(const ftpWorkerMsg *job, const std::function<bool()> &stop);
    // Drops the waiting reports of a job (all with nullptr): its listeners are to hear no more.
    void Drop(const ftpWorkerMsg *job);
    // Drops everything and waits for the reports other threads are sending.
    void Close();

private:
    struct Report
    {
        const ftpWorkerMsg *record;
        wxEvtHandler *handler;
        FtpJobCallback callback;
        void *userData;
        uint32_t jobNumber;
        int state;
    };
    struct Entry
    {
        Report report;
        std::thread::id sender;
        bool sending = false;
    };
    typedef std::list<Entry>::iterator EntryIt;

    static void Deliver(const Report &report);
    // The last earlier entry of the same job, or end.
    EntryIt Predecessor(EntryIt entry);

    std::mutex m_mutex;
    std::condition_variable m_sent;
    std::list<Entry> m_entries;
};
