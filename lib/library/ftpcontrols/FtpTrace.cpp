/*
 * Passes log lines to the tracing system, when the build has it, and to one registered observer.
 * The observer and its data pointer are set and read under one mutex, so a call never sees a mixed
 * pair. The debug switch is a separate atomic and needs no lock.
 */
#include "FtpTrace.h"

#include <atomic>
#include <mutex>
#include <wx/thread.h>

#if defined(PW_HAVE_TRACESYSTEM) && __has_include("TraceSystem.h")
#include "TraceSystem.h"
#define PW_USE_TRACESYSTEM 1
#endif

namespace {
std::atomic<bool> g_debug {false};
std::mutex g_observerMutex;
FtpTrace::Observer g_observer = nullptr;
void *g_observerData = nullptr;

void notify(int kind, const wxString &text)
{
    // The lock is held during the call, so an observer must not log or call SetObserver itself:
    // std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_observerMutex);
    if (g_observer)
        g_observer(kind, text, g_observerData);
}
} // namespace

void FtpTrace::Log(int kind, const char *file, const char *function, unsigned line,
                   const wxString &text)
{
#ifdef PW_USE_TRACESYSTEM
    TraceSystem::GetInstance()->LogMessage(static_cast<unsigned long>(wxThread::GetCurrentId()),
                                           wxString(file), wxString(function), line,
                                           static_cast<ETSMsgTypes>(kind), text);
#else
    (void)file;
    (void)function;
    (void)line;
#endif
    notify(kind, text);
}

void FtpTrace::Debug(const wxString &text)
{
    // Goes to the observer alone and does not test the switch; the FTPDEBUG macro does that first.
    notify(7, text);
}

bool FtpTrace::DebugEnabled()
{
    return g_debug.load();
}

void FtpTrace::SetDebugEnabled(bool enabled)
{
    g_debug.store(enabled);
}

void FtpTrace::SetObserver(Observer observer, void *data)
{
    std::lock_guard<std::mutex> lock(g_observerMutex);
    g_observer = observer;
    g_observerData = data;
}
