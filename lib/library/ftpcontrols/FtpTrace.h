#pragma once

#include <wx/string.h>

// Message kinds of the transfer library's log lines (the tracing system's levels).
enum EFtpTraceKind { FTL_ERROR = 1, FTL_WARNING = 2, FTL_MESSAGE = 3, FTL_VERBOSE = 5 };

// The transfer library's one road to the log: every line goes to the process-wide tracing
// system with the calling thread and source location. Callers hand in finished texts; URLs in
// them must already be masked (TransferUrl::ForDisplay).
class FtpTrace
{
public:
    typedef void (*Observer)(int kind, const wxString &text, void *data);

    static void Log(int kind, const char *file, const char *function, unsigned line,
                    const wxString &text);
    // Debug-level lines (wx debug log in the original) are written only while debug logging is on.
    static void Debug(const wxString &text);
    static bool DebugEnabled();
    static void SetDebugEnabled(bool enabled);

    // Lets a host (and the tests) see every line the library writes, e.g. to check masking.
    static void SetObserver(Observer observer, void *data);
};

#define FTPLOG(kind, ...) \
    FtpTrace::Log((kind), __FILE__, __PRETTY_FUNCTION__, __LINE__, wxString::Format(__VA_ARGS__))
#define FTPDEBUG(...) \
    do { \
        if (FtpTrace::DebugEnabled()) \
            FtpTrace::Debug(wxString::Format(__VA_ARGS__)); \
    } while (0)
