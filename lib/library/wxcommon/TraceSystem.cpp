/*
 * Routes trace messages into wxWidgets logging, to a log file, a log window or both, and keeps a
 * call stack per thread from reported method entries and exits. Init remembers the active log
 * target and puts its own in front; Release puts the remembered one back. In between, MethodEntry
 * and MethodExit report through LogMessage, whose fatal case adds the stacks. These methods call
 * each other while holding m_mutex, so it has to be a recursive mutex. Until Init has run, the
 * logging calls only log an error and return TS_NOT_INITIALIZED.
 */
#include "TraceSystem.h"

#include "TraceHostHooks.h"
#include "TraceSystemLogTarget.h"

#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/platinfo.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TraceSystem *TraceSystem::g_pThis = nullptr;

namespace {

const char *const kNotInitialized = "TraceSystem is not initialized";
const char *const kSeparator = "================";

// wxWidgets' logging functions take a format: doubling each "%" makes any text literal.
wxString literal(wxString text)
{
    text.Replace("%", "%%");
    return text;
}

const char *onOff(bool on)
{
    return on ? "enabled" : "disabled";
}

// The log file's target. wxLog hands debug and trace lines to the debug output (stderr) unless
// the target takes them itself: here every level goes to the file.
class FileLogTarget : public wxLogStderr
{
public:
    FileLogTarget(FILE *file, const wxMBConv &conv)
        : wxLogStderr(file, conv)
    { }

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString &msg) override { DoLogText(msg); }
};

// The log file is private to the user: created 0600, and narrowed to 0600 when it existed.
FILE *openPrivateLogFile(const wxString &path)
{
    const wxScopedCharBuffer name = path.utf8_str();
    // O_TRUNC drops the log of an earlier run, and O_CLOEXEC keeps the descriptor out of programs
    // this process executes.
    const int fd = ::open(name.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // The mode given to open applies only to a file it creates, so an existing one is checked
    // here. The mask 07777 strips the file type bits, which would otherwise make the comparison
    // with 0600 fail each time.
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != 0600)
        ::fchmod(fd, 0600);
    // On success the stream owns the descriptor and fclose closes both; on failure the descriptor
    // still belongs to this function and is closed by hand.
    FILE *file = ::fdopen(fd, "w");
    if (!file)
        ::close(fd);
    return file;
}

// Gives the free or the total space of the folder's disk in whole megabytes, rounded down: 1572864
// bytes become "1". When the space can't be read the result is "0", so the log line is still
// written.
wxString megabytes(const wxString &folder, bool free)
{
    wxDiskspaceSize_t total = 0;
    wxDiskspaceSize_t available = 0;
    if (!wxGetDiskSpace(folder, &total, &available)) {
        total = 0;
        available = 0;
    }
    const wxDiskspaceSize_t value = (free ? available : total) / 1048576;
    return wxString::Format("%lld", static_cast<long long>(value.GetValue()));
}

// The function name of a compiler signature: up to the first "(", after the last blank.
wxString shortFunctionName(wxString function)
{
    // The parameter list goes first because it can hold blanks itself: "int A::run(int x, int y)"
    // becomes "int A::run" and then "A::run". Cutting at the last blank first would leave "y)".
    if (function.Find('(') != wxNOT_FOUND)
        function = function.BeforeFirst('(');
    if (function.Find(' ') != wxNOT_FOUND)
        function = function.AfterLast(' ');
    return function;
}

} // namespace

TraceSystem::TraceSystem() = default;

TraceSystem::~TraceSystem()
{
    // A pause still in force ends with the instance.
    if (m_pauseRecord) {
        wxLog::EnableLogging(*m_pauseRecord);
        m_pauseRecord.reset();
    }
}

TraceSystem *TraceSystem::GetInstance()
{
    // The instance made here is not initialised yet; Init has to follow before it logs anything of
    // its own.
    if (!g_pThis)
        g_pThis = new TraceSystem();
    return g_pThis;
}

int TraceSystem::ReleaseInstance()
{
    if (g_pThis) {
        // The result is ignored: an instance that never saw Init logs the error, is deleted all
        // the same, and the call returns TS_OK. A later GetInstance starts with a new instance.
        g_pThis->Release();
        delete g_pThis;
        g_pThis = nullptr;
    }
    return TS_OK;
}

int TraceSystem::ReportNotInitialized()
{
    wxLogError(kNotInitialized);
    return TS_NOT_INITIALIZED;
}

long TraceSystem::BuildNumberFromDate(const wxString &date)
{
    wxDateTime parsed;
    wxString::const_iterator end;
    if (!parsed.ParseDate(date, &end) || !parsed.IsValid())
        return 0;
    const wxDateTime::Tm tm = parsed.GetTm();
    // The digits read as year, month, day. wxDateTime counts months from 0, and the final 100
    // makes up for that: 5 March 2024 gives 20240000 + 200 + 5 + 100 = 20240305. A date that can't
    // be parsed gives 0 above.
    return tm.year * 10000L + tm.mon * 100L + tm.mday + 100L;
}

int TraceSystem::Release()
{
    if (!m_initialised)
        return ReportNotInitialized();
    wxLog::FlushActive();
    // The target that was active until now tells who is in front: our log window, our file, or a
    // target set by other code. Only in the first two cases are our targets deleted.
    wxLog *replaced = wxLog::SetActiveTarget(m_previousTarget);
    if (replaced && replaced == m_logWindowTarget) {
        // The chain would delete the target it passes records to and make it active again:
        // detach it, so that only this instance decides what to delete.
        m_logWindowTarget->DetachOldLog();
        // The window target is deleted before the file target it may pass records to. Its
        // destructor changes the active target once more, which is why the previous one is set
        // again below.
        delete m_logWindowTarget;
        m_logWindowTarget = nullptr;
        wxLog::SetActiveTarget(m_previousTarget);
        CloseFileTarget();
    } else if (replaced && replaced == m_fileTarget) {
        CloseFileTarget();
    }
    // Any other target was put in front of ours by someone else and may still pass records
    // to ours, so ours stay alive rather than dangle.
    m_initialised = false;
    return TS_OK;
}

void TraceSystem::CloseFileTarget()
{
    // The target writes to m_logFile, so it is deleted before the stream is closed. It does not
    // close the stream itself, hence the fclose.
    delete m_fileTarget;
    m_fileTarget = nullptr;
    if (m_logFile) {
        std::fclose(m_logFile);
        m_logFile = nullptr;
    }
}

bool TraceSystem::WantsLogFile(bool enableFile, bool modifierKeys) const
{
    // With modifierKeys set, Shift held alone asks for a file even when enableFile is false. Alt
    // or Control cancels that effect, so Shift+Control leaves the choice to enableFile. No key
    // turns off a file that enableFile asks for.
    if (!modifierKeys)
        return enableFile;
    TraceHostHooks *hooks = TraceHostHooks::Get();
    if (hooks->IsKeyDown(TraceHostHooks::KeyAlt) || hooks->IsKeyDown(TraceHostHooks::KeyControl))
        return enableFile;
    return enableFile || hooks->IsKeyDown(TraceHostHooks::KeyShift);
}

void TraceSystem::OpenFileTarget()
{
    m_logFile = openPrivateLogFile(m_logFilePath);
    // Without a file the active target stays as it was, and Init carries on and still returns
    // TS_OK.
    if (!m_logFile)
        return;
    m_fileTarget = new FileLogTarget(m_logFile, wxConvUTF8);
    wxLog::SetActiveTarget(m_fileTarget);
}

int TraceSystem::Init(bool logWindow, wxWindow *parent, wxString appName, wxString logPath,
                      bool skipSystemInfo, bool enableFile, bool showPath, bool modifierKeys)
{
    (void)parent;
    wxMutexLocker lock(m_mutex);
    // A repeated Init first undoes the earlier one. Otherwise the active target read below could
    // be our own, and it would be remembered as the one to restore.
    if (m_initialised)
        Release();

    m_logWindowTarget = nullptr;
    m_previousTarget = nullptr;
    m_pausedTarget = nullptr;
    m_pauseRecord.reset();
    // Set before the work is done because LogInitialInfo, called at the end, refuses to run
    // without it.
    m_initialised = true;
    m_logFilePath.clear();
    m_appName.clear();
    m_skipSystemInfo = skipSystemInfo;

    // Has to come before GetActiveTarget, which would otherwise create a default target when none
    // is set; this way null is remembered as null.
    wxLog::DontCreateOnDemand();
    m_previousTarget = wxLog::GetActiveTarget();

    m_appName = appName.empty() ? wxString("Unknown") : appName;
    // __DATE__ is the day this source was compiled, so the number moves on only when this file is
    // compiled again.
    m_buildNumber = BuildNumberFromDate(__DATE__);

    m_traceMode = false;
    wxLog::SetVerbose(true);

    if (WantsLogFile(enableFile, modifierKeys)) {
        // An empty logPath means the home directory, with a file name built from m_appName, which
        // must be set by now: without an application name the file is "Unknown log.txt".
        m_logFilePath = logPath.empty() ? wxGetHomeDir() + "/" + m_appName + " log.txt" : logPath;
        if (showPath)
            TraceHostHooks::Get()->ShowMessageBox(
                    wxGetTranslation("Saving log file at: ") + m_logFilePath
                            + wxGetTranslation("\nRemember this location."),
                    wxGetTranslation("Saving log"), wxOK | wxCENTRE);
        OpenFileTarget();
    }

    // Built after the file target is active, because the window target puts itself in front and
    // passes records on to the target it finds there.
    if (logWindow)
        m_logWindowTarget = new CTraceSystemLogTarget();

    LogInitialInfo();
    return TS_OK;
}

int TraceSystem::LogInitialInfo()
{
    wxMutexLocker lock(m_mutex);
    if (!m_initialised)
        return ReportNotInitialized();

    wxLogMessage(literal(m_appName + " build" + wxString::Format("%ld", m_buildNumber)
                         + " log started"));
    wxLogMessage("Verbose output is %s", onOff(wxLog::GetVerbose()));
    wxLogMessage("Tracing output is %s", onOff(m_traceMode));
    int width = 0;
    int height = 0;
    TraceHostHooks *hooks = TraceHostHooks::Get();
    hooks->GetDisplaySize(width, height);
    wxLogMessage("Screen resolution is %dx%d@%d", width, height, hooks->GetDisplayDepth());
    if (!m_skipSystemInfo)
        LogSystemInfo();
    wxLogMessage(literal("FQDN is " + wxGetFullHostName()));
    wxLogMessage(kSeparator);
    // Samples of the levels, not real failures: they show in the log which levels get through. The
    // trace sample goes straight to wxWidgets, past m_traceMode, which Init has just switched off.
    wxLogError("This is a TS_ERROR or a TS_FATALERROR");
    wxLogWarning("This is a TS_WARNING");
    wxLogMessage("This is a TS_MESSAGE");
    wxLogVerbose("This is a TS_VERBOSE");
    wxLogGeneric(wxLOG_Trace, "This is a TS_TRACE");
    wxLogMessage(kSeparator);
    return TS_OK;
}

void TraceSystem::LogSystemInfo()
{
    const wxPlatformInfo &platform = wxPlatformInfo::Get();
    wxLogMessage(literal(m_appName + " is running on " + wxGetOsDescription() + " ("
                         + platform.GetBitnessName() + ", " + platform.GetEndiannessName() + ")"));
    const wxString cwd = wxGetCwd();
    wxLogMessage(literal("Free disk space for working directory (" + cwd + ") is "
                         + megabytes(cwd, true) + "MB (of a total of " + megabytes(cwd, false)
                         + "MB)"));
    const wxString home = wxGetHomeDir();
    wxLogMessage(literal("Free disk space for user home directory (" + home + ") is "
                         + megabytes(home, true) + "MB (of a total of " + megabytes(home, false)
                         + "MB)"));
}

int TraceSystem::LogMessage(unsigned long threadId, wxString file, wxString function,
                            unsigned int line, ETSMsgTypes kind, wxString text)
{
    wxMutexLocker lock(m_mutex);
    if (!m_initialised)
        return ReportNotInitialized();

    const wxString prefix = wxString::Format("[%lu:", threadId) + file.AfterLast('/') + ":"
            + shortFunctionName(function) + wxString::Format(":%u]", line);
    // Escaped for the wxWidgets functions that take a format; the default case below builds its
    // line again from the unescaped parts.
    const wxString logLine = literal(prefix + ": " + text);

    switch (kind) {
    case TS_FATALERROR: {
        wxString stacks;
        GetStackString(stacks);
        wxLogError(literal("Aborting due to faltal error at " + prefix + "\nError message: " + text
                           + "\nThread call stacks:\n" + stacks));
        // wxLogFatalError ends the program, so the stacks must be flushed and the user told before
        // it is called. The mutex stays held while the box is open, so other threads that log wait
        // for it.
        wxLog::FlushActive();
        TraceHostHooks::Get()->ShowMessageBox(text, "Aborting", wxICON_ERROR);
        wxLogFatalError(literal(text));
        break;
    }
    case TS_ERROR:
        wxLogError(logLine);
        break;
    case TS_WARNING:
        wxLogWarning(logLine);
        break;
    case TS_MESSAGE:
        wxLogMessage(logLine);
        break;
    case TS_VERBOSE:
        wxLogVerbose(logLine);
        break;
    case TS_TRACE:
        if (m_traceMode)
            wxLogGeneric(wxLOG_Trace, logLine);
        break;
    default:
        // Kinds of their own go to the log window target; without one, the line is kept
        // at message level rather than lost.
        if (m_logWindowTarget)
            m_logWindowTarget->DoLog(static_cast<unsigned long>(kind), prefix + ": " + text,
                                     static_cast<long>(std::time(nullptr)));
        else
            wxLogMessage(logLine);
        break;
    }
    return TS_OK;
}

int TraceSystem::SetVerboseMode(bool verbose)
{
    wxMutexLocker lock(m_mutex);
    if (!m_initialised)
        return ReportNotInitialized();
    wxLog::FlushActive();
    wxLog::SetVerbose(verbose);
    wxLogMessage("Verbose output set to %s", onOff(wxLog::GetVerbose()));
    return TS_OK;
}

int TraceSystem::SetTraceMode(bool trace)
{
    wxMutexLocker lock(m_mutex);
    if (!m_initialised)
        return ReportNotInitialized();
    wxLog::FlushActive();
    m_traceMode = trace;
    wxLogMessage("Tracing output set to %s", onOff(m_traceMode));
    return TS_OK;
}

int TraceSystem::EnableLogOutput(bool enable)
{
    wxMutexLocker lock(m_mutex);
    if (!m_initialised)
        return ReportNotInitialized();
    wxLog::FlushActive();
    if (!enable) {
        // A second pause is refused because it would overwrite the record with "disabled", and
        // resuming would then leave the output off.
        if (m_pauseRecord) {
            // Output is off while paused: this one line is let through to the log.
            const bool wasEnabled = wxLog::EnableLogging(true);
            wxLogError("Unable to pause log output (already paused?)");
            wxLog::FlushActive();
            wxLog::EnableLogging(wasEnabled);
            return TS_PAUSE_REFUSED;
        }
        // Logged and flushed while output is still on; after the switch below it would be dropped.
        wxLogMessage("All log output has been paused");
        wxLog::FlushActive();
        m_pausedTarget = wxLog::GetActiveTarget();
        // EnableLogging returns the former state, and resuming restores that state instead of
        // simply turning output on.
        m_pauseRecord.reset(new bool(wxLog::EnableLogging(false)));
        return TS_OK;
    }
    // Pausing sets m_pausedTarget and resuming clears it, so enabling twice in a row is refused.
    if (!m_pausedTarget) {
        wxLogError("Unable to enable log output (already enabled?)");
        return TS_PAUSE_REFUSED;
    }
    // Puts back the target of the time of the pause, even if another one was made active
    // meanwhile.
    wxLog::SetActiveTarget(m_pausedTarget);
    m_pausedTarget = nullptr;
    if (m_pauseRecord) {
        wxLog::EnableLogging(*m_pauseRecord);
        m_pauseRecord.reset();
    }
    wxLogMessage("Log output has been reenabled");
    return TS_OK;
}

int TraceSystem::SetLogWindowParent(wxWindow *parent)
{
    wxMutexLocker lock(m_mutex);
    if (!m_initialised)
        return ReportNotInitialized();
    // Without a log window there is nothing to do, and the call still succeeds.
    if (m_logWindowTarget)
        m_logWindowTarget->SetLogWindowParent(parent);
    return TS_OK;
}

int TraceSystem::MethodEntry(unsigned long threadId, wxString file, wxString function,
                             unsigned int line)
{
    wxMutexLocker lock(m_mutex);
    if (!m_initialised)
        return ReportNotInitialized();
    if (m_traceMode)
        LogMessage(threadId, file, function, line, TS_TRACE, "Entry point");
    // Recorded even with tracing off, so that a fatal error can show the stacks. The full
    // signature is stored, since MethodExit looks for exactly the same string.
    m_callStacks[threadId].push_back(function);
    return TS_OK;
}

int TraceSystem::MethodExit(unsigned long threadId, wxString file, wxString function,
                            unsigned int line, int result, wxString message)
{
    wxMutexLocker lock(m_mutex);
    if (!m_initialised)
        return ReportNotInitialized();

    ETSMsgTypes kind;
    wxString text;
    // Tested before the sign, so that the marker for void is not reported as a number. A success
    // without a message is only a trace line, shown in trace mode; a message raises it to
    // TS_MESSAGE, and a negative result is an error either way.
    if (result == TS_VOID_RESULT) {
        kind = message.empty() ? TS_TRACE : TS_MESSAGE;
        text = message.empty() ? wxString("Returning void")
                               : "Returning void with message: " + message;
    } else if (result < 0) {
        kind = TS_ERROR;
        text = wxString::Format("Returning with error %d", result);
        if (!message.empty())
            text += " and message: " + message;
    } else {
        kind = message.empty() ? TS_TRACE : TS_MESSAGE;
        text = wxString::Format("Returning successfully with value %d", result);
        if (!message.empty())
            text += " and message: " + message;
    }
    LogMessage(threadId, file, function, line, kind, text);

    // Names above the matching one were entered and never reported their exit.
    auto entry = m_callStacks.find(threadId);
    if (entry != m_callStacks.end()) {
        std::vector<wxString> &stack = entry->second;
        // With A, B and C entered in that order, the exit of B removes C and B and leaves A. In a
        // recursion only the innermost call goes. A name that was never entered empties the stack.
        while (!stack.empty()) {
            const wxString popped = stack.back();
            stack.pop_back();
            if (popped == function)
                break;
        }
        // Threads with nothing left on their stack leave the map, so they don't show up in the
        // stack listing.
        if (stack.empty())
            m_callStacks.erase(entry);
    }
    return TS_OK;
}

int TraceSystem::GetStackString(wxString &out)
{
    wxMutexLocker lock(m_mutex);
    if (!m_initialised)
        return ReportNotInitialized();
    out.clear();
    for (const auto &entry : m_callStacks) {
        out += wxString::Format("\tThread id %lu stack:", entry.first);
        // Walks backwards so that the innermost call comes first: main, then run on thread 7 are
        // listed as run above main.
        for (auto name = entry.second.rbegin(); name != entry.second.rend(); ++name)
            out += "\n\t\t" + *name;
        out += "\n";
    }
    return TS_OK;
}

int TraceSystem::LogStackString()
{
    wxMutexLocker lock(m_mutex);
    if (!m_initialised)
        return ReportNotInitialized();
    wxString stacks;
    GetStackString(stacks);
    // Signatures can contain a percent sign, as operator% does, so the listing is escaped too.
    wxLogMessage(literal("Current stack status:\n" + stacks));
    return TS_OK;
}
