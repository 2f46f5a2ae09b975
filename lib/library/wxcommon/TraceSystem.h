#pragma once

#include <wx/defs.h>
#include <wx/log.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

class CTraceSystemLogTarget;
// A parent window handle of a GUI host; this library only passes it along.
class WXDLLIMPEXP_FWD_CORE wxWindow;

// The kind of a trace message; the values are the wxWidgets log levels of the same meaning.
enum ETSMsgTypes {
    TS_FATALERROR = 0,
    TS_ERROR = 1,
    TS_WARNING = 2,
    TS_MESSAGE = 3,
    TS_VERBOSE = 5, // written only in verbose mode
    TS_TRACE = 7, // written only in trace mode
};

// The process-wide trace and log facility of the libraries, built on wxWidgets' logging: it
// opens the log file and makes it the active wxWidgets log target, writes the start-up
// information lines, turns source-located messages into log lines, switches verbose and trace
// output, pauses and resumes all output and keeps a stack of function names per thread.
//
// Every operation but GetInstance, ReleaseInstance and Release runs under one recursive mutex
// and answers -14998 on an instance that is not initialised. GetInstance, Release and
// ReleaseInstance take no lock: the first GetInstance and the release must happen while no
// other thread uses the trace system.
class TraceSystem
{
public:
    enum Result {
        TS_OK = 0,
        TS_NOT_INITIALIZED = -14998,
        TS_PAUSE_REFUSED = -14999,
    };
    // MethodExit's result for a function that returns nothing.
    static const int TS_VOID_RESULT = -15000;

    static TraceSystem *GetInstance();
    static int ReleaseInstance();

    int Release();
    int Init(bool logWindow, wxWindow *parent, wxString appName, wxString logPath,
             bool skipSystemInfo, bool enableFile, bool showPath, bool modifierKeys);
    int LogInitialInfo();
    int LogMessage(unsigned long threadId, wxString file, wxString function, unsigned int line,
                   ETSMsgTypes kind, wxString text);
    int SetVerboseMode(bool verbose);
    int SetTraceMode(bool trace);
    int EnableLogOutput(bool enable);
    int SetLogWindowParent(wxWindow *parent);

    int MethodEntry(unsigned long threadId, wxString file, wxString function, unsigned int line);
    int MethodExit(unsigned long threadId, wxString file, wxString function, unsigned int line,
                   int result, wxString message);
    int GetStackString(wxString &out);
    int LogStackString();

    // The log window target made by Init, or null: a host that wants the window calls its
    // BuildLogWindow and queues lines to it.
    CTraceSystemLogTarget *GetLogWindowTarget() const { return m_logWindowTarget; }

    // The build number of a compile date in the compiler's date format ("Sep  3 2014"):
    // yyyymmdd, or 0 when the text is not a date.
    static long BuildNumberFromDate(const wxString &date);

    static TraceSystem *g_pThis;

private:
    TraceSystem();
    ~TraceSystem();
    TraceSystem(const TraceSystem &) = delete;
    TraceSystem &operator=(const TraceSystem &) = delete;

    static int ReportNotInitialized();
    bool WantsLogFile(bool enableFile, bool modifierKeys) const;
    void OpenFileTarget();
    void CloseFileTarget();
    void LogSystemInfo();

    bool m_initialised = false;
    wxLog *m_previousTarget = nullptr;
    std::unique_ptr<bool> m_pauseRecord;
    wxLog *m_pausedTarget = nullptr;
    wxString m_logFilePath;
    wxString m_appName;
    long m_buildNumber = 0;
    std::map<unsigned long, std::vector<wxString>> m_callStacks;
    wxMutex m_mutex {wxMUTEX_RECURSIVE};
    CTraceSystemLogTarget *m_logWindowTarget = nullptr;
    bool m_traceMode = false;
    bool m_skipSystemInfo = false;

    // The file target Init made and the stream under it; the target does not own the stream.
    wxLog *m_fileTarget = nullptr;
    FILE *m_logFile = nullptr;
};
