/*
 * Writes each log record that reaches it to standard error and relays separately queued lines to a
 * log window shown by the host. Records arrive through DoLogRecord, which passes them to the
 * previous target before DoLog formats them. Window lines take another path: AddMessage hands them
 * to the writer thread, which returns them in batches through LogMessageCB. One lock guards the
 * error stream and another the window state.
 */
#include "TraceSystemLogTarget.h"

#include "TraceHostHooks.h"
#include "TraceSystemLogTargetThread.h"

#include <wx/datetime.h>

#include <cstdio>

CTraceSystemLogTarget::CTraceSystemLogTarget()
{
    // The callback is set before Run, so the first pass of the thread already has its target. If
    // Create fails, m_thread stays null: records still go to standard error, while AddMessage
    // drops its lines and returns 0.
    m_thread = new CTraceSystemLogTargetThread();
    m_thread->SetCallbacks(&CTraceSystemLogTarget::LogMessageCB, this);
    if (m_thread->Create() != wxTHREAD_NO_ERROR) {
        m_active = false;
        delete m_thread;
        m_thread = nullptr;
        return;
    }
    m_thread->Run();
}

CTraceSystemLogTarget::~CTraceSystemLogTarget()
{
    // Cleared before the join, so a callback that has not yet tested the flag returns without
    // touching the window.
    m_active = false;
    if (m_thread) {
        m_thread->Shutdown();
        delete m_thread;
        m_thread = nullptr;
    }
}

void CTraceSystemLogTarget::Flush() { }

void CTraceSystemLogTarget::DoLogRecord(wxLogLevel level, const wxString &msg,
                                        const wxLogRecordInfo &info)
{
    if (IsPassingMessages()) {
        if (wxLog *previous = GetOldLog())
            previous->LogRecord(level, msg, info);
    }
    DoLog(level, msg, static_cast<long>(info.timestamp));
}

void CTraceSystemLogTarget::DoLog(unsigned long level, const wxString &text, long time)
{
    wxMutexLocker lock(m_outputLock);
    // Level 2 gives " 2: <time>: text" with a line feed, and DoLogString adds a second one. It
    // also takes m_outputLock again, which works only because the mutex is recursive.
    const wxString line = wxString::Format("%2d: ", static_cast<int>(level))
            + wxDateTime::Now().Format("%c") + ": " + text + "\n";
    DoLogString(line, time);
}

void CTraceSystemLogTarget::DoLogString(const wxString &text, long)
{
    wxMutexLocker lock(m_outputLock);
    // The converted bytes live in the string they came from, so the string must outlive them.
    const wxString line = text + "\n";
    const wxScopedCharBuffer bytes = line.utf8_str();
    std::fwrite(bytes.data(), 1, bytes.length(), stderr);
    std::fflush(stderr);
}

int CTraceSystemLogTarget::BuildLogWindow(wxWindow *)
{
    TraceHostHooks *hooks = TraceHostHooks::Get();
    int displayWidth = 0;
    int displayHeight = 0;
    hooks->GetDisplaySize(displayWidth, displayHeight);
    // A 1920 x 1080 display gives a width of 1728 and a height of 216; the third argument below is
    // then 1080 - 24 - 216 = 840.
    const int width = static_cast<int>(0.9 * displayWidth);
    const int height = static_cast<int>(0.2 * displayHeight);
    wxMutexLocker lock(m_windowLock);
    hooks->BuildLogWindow(m_name + " log", 24, displayHeight - 24 - height, width, height);
    m_windowBuilt = true;
    return 0;
}

int CTraceSystemLogTarget::SetLogWindowParent(wxWindow *)
{
    return 0;
}

int CTraceSystemLogTarget::AddMessage(const wxString &line)
{
    if (m_thread)
        m_thread->AddMessage(line);
    return 0;
}

void CTraceSystemLogTarget::LogMessageCB(void *userData, long, wxString text)
{
    auto *target = static_cast<CTraceSystemLogTarget *>(userData);
    if (!target->m_active)
        return;
    // No wxMutexGuiEnter here: in a host whose GUI is not wxWidgets the main thread keeps
    // that mutex for good, so it would wait forever. The hooks hand the text to the host's
    // GUI thread themselves.
    wxMutexLocker lock(target->m_windowLock);
    // m_active is tested again because it may have changed while this thread waited for the lock.
    // A batch that arrives before the window is built is dropped, as it has already left the
    // queue.
    if (target->m_windowBuilt && target->m_active)
        TraceHostHooks::Get()->AppendLogWindowText(text);
}
