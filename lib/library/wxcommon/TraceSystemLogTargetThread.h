#pragma once

#include <wx/string.h>
#include <wx/thread.h>

#include <deque>

// The writer thread of the log window: collects queued log lines and hands them, joined into
// one batch every 500 ms, to a callback (the log window's appender). Its owner ends it with
// Shutdown, which joins it, and then deletes it, so the thread never outlives its target.
class CTraceSystemLogTargetThread : public wxThread
{
public:
    using Callback = void (*)(void *userData, long level, wxString text);

    CTraceSystemLogTargetThread();
    ~CTraceSystemLogTargetThread() override;

    // Null for both detaches the thread from its target.
    int SetCallbacks(Callback callback, void *userData);
    int AddMessage(wxString line);
    // Ends the run after the current pass; lines still queued are not delivered.
    int FlushAndFinish();

    // Ends the run for good and waits for the thread: when it returns no callback is under
    // way, none follows and the object may be deleted. Not to be called from the thread.
    void Shutdown();

    // The level of a queued line: the text before its first ":" as a decimal number, 10000
    // when that is not a number.
    static long LineLevel(const wxString &line);

protected:
    ExitCode Entry() override;

private:
    // Takes every queued line as one batch when a callback is set; false when nothing is due.
    bool TakeBatch(wxString &batch, long &level, Callback &callback, void *&userData);
    bool IsRunning();

    Callback m_callback = nullptr;
    void *m_userData = nullptr;
    std::deque<wxString> m_queue;
    wxMutex m_lock {wxMUTEX_RECURSIVE};
    // Held while a batch is taken and delivered, so that detaching waits for a delivery
    // under way. Always taken before m_lock.
    wxMutex m_deliveryLock {wxMUTEX_RECURSIVE};
    // The 500 ms pause between passes; Shutdown cuts it short.
    wxSemaphore m_wake {0, 1};
    bool m_running = true;
};
