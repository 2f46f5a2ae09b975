/*
 * Collects lines from producer threads in a queue and delivers them as one joined text from its
 * own thread. Entry loops over TakeBatch, the callback and a pause of up to 500 ms until m_running
 * is cleared. m_lock guards the queue, the callback pair and the run flag, while m_deliveryLock
 * spans a whole delivery.
 */
#include "TraceSystemLogTargetThread.h"

// Joinable, so that Shutdown can Wait for the end and the object is not deleted by the thread
// itself.
CTraceSystemLogTargetThread::CTraceSystemLogTargetThread()
    : wxThread(wxTHREAD_JOINABLE)
{ }

CTraceSystemLogTargetThread::~CTraceSystemLogTargetThread() = default;

int CTraceSystemLogTargetThread::SetCallbacks(Callback callback, void *userData)
{
    wxMutexLocker delivery(m_deliveryLock);
    wxMutexLocker lock(m_lock);
    m_callback = callback;
    m_userData = userData;
    return 0;
}

int CTraceSystemLogTargetThread::AddMessage(wxString line)
{
    wxMutexLocker lock(m_lock);
    m_queue.push_back(line);
    return 0;
}

int CTraceSystemLogTargetThread::FlushAndFinish()
{
    wxMutexLocker lock(m_lock);
    m_running = false;
    return 0;
}

long CTraceSystemLogTargetThread::LineLevel(const wxString &line)
{
    long level = 0;
    // "2: text" gives 2 and "text" gives 10000. Without a colon the whole line is tried, so "42"
    // gives 42.
    if (!line.BeforeFirst(':').ToLong(&level, 10))
        return 10000;
    return level;
}

bool CTraceSystemLogTargetThread::TakeBatch(wxString &batch, long &level, Callback &callback,
                                            void *&userData)
{
    wxMutexLocker lock(m_lock);
    if (!m_callback || !m_userData || m_queue.empty())
        return false;
    batch.clear();
    while (!m_queue.empty()) {
        // Each line overwrites the level, so the batch carries that of its last line: "2: a"
        // followed by "5: b" is delivered with 5.
        level = LineLevel(m_queue.front());
        batch += m_queue.front();
        m_queue.pop_front();
    }
    callback = m_callback;
    userData = m_userData;
    return true;
}

void CTraceSystemLogTargetThread::Shutdown()
{
    FlushAndFinish();
    // Waits for a delivery under way; none starts afterwards.
    SetCallbacks(nullptr, nullptr);
    // The semaphore keeps this post even if the thread is not waiting yet, so its next pause ends
    // at once. m_running is already false by then, which makes the loop stop instead of starting
    // another pass.
    m_wake.Post();
    Wait();
}

bool CTraceSystemLogTargetThread::IsRunning()
{
    wxMutexLocker lock(m_lock);
    return m_running;
}

wxThread::ExitCode CTraceSystemLogTargetThread::Entry()
{
    if (!IsRunning())
        return 0;
    do {
        wxString batch;
        long level = 10000;
        Callback callback = nullptr;
        void *userData = nullptr;
        {
            // The callback runs outside m_lock, so producers are never held up by the
            // window; detaching waits on m_deliveryLock for a delivery under way.
            wxMutexLocker delivery(m_deliveryLock);
            if (TakeBatch(batch, level, callback, userData))
                callback(userData, level, batch);
        }
        m_wake.WaitTimeout(500);
        if (TestDestroy()) {
            wxMutexLocker lock(m_lock);
            m_running = false;
        }
    } while (IsRunning());
    return 0;
}
