#pragma once

#include <wx/log.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>

class CTraceSystemLogTargetThread;
// A parent window handle of a GUI host; this library only passes it along.
class WXDLLIMPEXP_FWD_CORE wxWindow;

// A log target placed in front of the active one: every record still reaches the target that
// was active before (the log file), and this target writes its own line for the record to
// standard error. It can show a log window through the host hooks, fed in 500 ms batches by its
// writer thread with the lines a host queues with AddMessage.
class CTraceSystemLogTarget : public wxLogInterposer
{
public:
    CTraceSystemLogTarget();
    ~CTraceSystemLogTarget() override;

    void Flush() override;

    // Writes "%2d: <local time>: <text>" and an empty line to standard error.
    void DoLog(unsigned long level, const wxString &text, long time);
    // Writes text and a line feed to standard error.
    void DoLogString(const wxString &text, long time);

    // Builds (or rebuilds, keeping its text) the log window on the GUI thread.
    int BuildLogWindow(wxWindow *parent);
    // Accepted and ignored: the window keeps the parent it was built with.
    int SetLogWindowParent(wxWindow *parent);

    // Queues a line for the log window; the writer thread delivers it with its next batch.
    int AddMessage(const wxString &line);

    // The writer thread's callback; userData is the target.
    static void LogMessageCB(void *userData, long level, wxString text);

protected:
    void DoLogRecord(wxLogLevel level, const wxString &msg, const wxLogRecordInfo &info) override;

private:
    std::atomic<bool> m_active {true};
    CTraceSystemLogTargetThread *m_thread = nullptr;
    wxMutex m_windowLock {wxMUTEX_RECURSIVE};
    wxMutex m_outputLock {wxMUTEX_RECURSIVE};
    bool m_windowBuilt = false;
    wxString m_name;
};
