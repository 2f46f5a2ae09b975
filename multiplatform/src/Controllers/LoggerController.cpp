/*
 * Filters log messages by level and writes them through wxWidgets logging to the file that the
 * trace system opens. A severity handler passes its request to LogAtSeverity, which compares the
 * level and hands a finished line to WriteMessageToLog, which stamps it. InitLoggerController has
 * to run before entries reach the file: it reads the stored level, finds the log path, opens the
 * trace system and then writes the entries that queued up meanwhile. The queue is shared between
 * threads under a mutex, and a Qt timer flushes wxWidgets on the GUI thread.
 */
#include "LoggerController.h"

#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "TraceSystem.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <ctime>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {

const char *const kProgram = "Postwright";
const int kFlushIntervalMs = 1000;

// The message of a severity request; a member that is not a string is kept as compact JSON.
std::string messageOf(const std::string &request)
{
    // A request {"message": 5} gives "5": the value is written as JSON and the line feed the
    // writer may leave at the end is taken off, so that it does not add a line to the entry.
    const Json::Value object = JsonHelper::readObject(request);
    if (!JsonHelper::has(object, "message"))
        return std::string();
    const Json::Value message = JsonHelper::getMember(object, "message");
    if (message.isString())
        return message.asString();
    std::string text = JsonHelper::WriteJsonToString(message);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// UTF-8 as it should be; bytes that are not UTF-8 are kept as ISO-8859-1 rather than lost.
wxString fromUtf8(const std::string &text)
{
    // An empty result for text that is not empty means the conversion failed. ISO-8859-1 gives
    // every byte a character, so the second attempt has no invalid input.
    wxString converted = wxString::FromUTF8(text.data(), text.size());
    if (converted.empty() && !text.empty())
        converted = wxString(text.data(), wxConvISO8859_1, text.size());
    return converted;
}

// Relies on the LogLevel values being consecutive, from 19200 for off to 19205 for debug.
bool isLevel(int level)
{
    return level >= LoggerController::LevelOff && level <= LoggerController::LevelDebug;
}

} // namespace

LoggerController::LoggerController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
{
    // Comes before the handlers are added, so no message can reach this object before wxWidgets is
    // initialised.
    wxInitialize();
    AddHandler(LoggerController::InitLoggerControllerMessage,
               &LoggerController::InitLoggerController);
    AddHandler(LoggerController::SetLogLevelMessage, &LoggerController::SetLogLevel);
    AddHandler(LoggerController::GetLogLevelMessage, &LoggerController::GetLogLevel);
    AddHandler(LoggerController::LogDebugMessagesMessage, &LoggerController::LogDebugMessages);
    AddHandler(LoggerController::LogInfoMessagesMessage, &LoggerController::LogInfoMessages);
    AddHandler(LoggerController::LogWarnMessagesMessage, &LoggerController::LogWarnMessages);
    AddHandler(LoggerController::LogErrorMessagesMessage, &LoggerController::LogErrorMessages);
    AddHandler(LoggerController::LogFatalErrorMessagesMessage,
               &LoggerController::LogFatalErrorMessages);
}

LoggerController::~LoggerController()
{
    // The timer's callback uses wxLog and wxTheApp, so it has to stop before either is torn down.
    m_flushTimer.reset();
    // The trace system first: wxUninitialize deletes whatever target is active, so the trace
    // system must have put its own targets away before.
    TraceSystem::ReleaseInstance();
    wxUninitialize();
}

std::string LoggerController::InitLoggerController(const std::string &)
{
    // Without a preference store the request comes back unchanged: anything but a level
    // code leaves logging off.
    const int stored = JsonHelper::getInt(
            JsonHelper::readObject(Route(PreferencesController::GetLogLevelSettingMessage, "")),
            "level", LevelOff);
    // A stored number outside 19200 to 19205 turns logging off instead of being kept.
    m_level = isLevel(stored) ? stored : LevelOff;
    followLevel();
    // From here until the trace system is open, WriteMessageToLog queues entries. The Route calls
    // below can themselves cause trace messages, which would otherwise arrive too early.
    m_opening = true;

    Json::Value dataRequest(Json::objectValue);
    dataRequest["path_id"] = FileSystemController::DataPath;
    const std::string dataFolder =
            Route(FileSystemController::PathToMessage, JsonHelper::WriteJsonToString(dataRequest));
    // The answer of PathTo is passed on unchanged as the request of CreateDirectory. This comes
    // before Init, so the folder has been asked for when the log is opened.
    Route(FileSystemController::CreateDirectoryMessage, dataFolder);

    Json::Value logRequest(Json::objectValue);
    logRequest["path_id"] = FileSystemController::LogFilePath;
    const std::string logPath = JsonHelper::getString(
            JsonHelper::readObject(Route(FileSystemController::PathToMessage,
                                         JsonHelper::WriteJsonToString(logRequest))),
            "path");

    TraceSystem *trace = TraceSystem::GetInstance();
    const bool enabled = m_level != LevelOff;
    trace->Init(false, nullptr, kProgram, wxString::FromUTF8(logPath), true, enabled, false, false);
    trace->SetVerboseMode(enabled);
    std::vector<std::string> waiting;
    {
        // The flag is cleared and the queue emptied under one lock, so a thread in
        // WriteMessageToLog either gets its entry into this batch or sees the flag down and writes
        // directly. The batch is written after the lock is released, so logging does not run with
        // the mutex held.
        std::lock_guard<std::mutex> lock(m_waitingMutex);
        m_opening = false;
        waiting.swap(m_waiting);
    }
    for (const std::string &entry : waiting)
        wxLogMessage("%s", fromUtf8(entry));
    StartFlushTimer();
    return std::string();
}

void LoggerController::StartFlushTimer()
{
    // A QTimer needs the event loop of its own thread, so it is made only on the application's
    // thread. The last test keeps a repeated InitLoggerController from making a second timer.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || m_flushTimer)
        return;
    m_flushTimer.reset(new QTimer());
    m_flushTimer->setInterval(kFlushIntervalMs);
    // Worker-thread log records and the engine's wx events wait for the GUI thread.
    QObject::connect(m_flushTimer.get(), &QTimer::timeout, [] {
        wxLog::FlushActive();
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
    });
    m_flushTimer->start();
}

std::string LoggerController::SetLogLevel(const std::string &request)
{
    const Json::Value object = JsonHelper::readObject(request);
    if (!JsonHelper::has(object, "level")) {
        LogMissing("\"level\"", "SetLogLevel");
        return std::string();
    }
    // The default 0 lies outside the level range, so falling back to it leaves the present level
    // as it was.
    const int level = JsonHelper::getInt(object, "level", 0);
    if (isLevel(level)) {
        m_level = level;
        followLevel();
    }
    return std::string();
}

void LoggerController::followLevel()
{
    // Below debug the dispatcher's trace lines would only be dropped here: spare building them.
    if (m_dispatcher)
        m_dispatcher->SetDebugTraced(m_level >= LevelDebug);
}

std::string LoggerController::GetLogLevel(const std::string &)
{
    Json::Value answer(Json::objectValue);
    answer["level"] = m_level;
    return JsonHelper::WriteJsonToString(answer);
}

std::string LoggerController::LogAtSeverity(const std::string &request, int threshold,
                                            const char *word)
{
    // Levels grow with detail. At LevelWarning (19203) an info message with threshold 19204 is
    // dropped, while an error with 19202 is written. The request is returned unchanged in both
    // cases.
    if (m_level < threshold)
        return request;
    WriteMessageToLog(std::string(kProgram) + word + messageOf(request));
    return request;
}

std::string LoggerController::LogDebugMessages(const std::string &request)
{
    return LogAtSeverity(request, LevelDebug, " Log Debug: ");
}

std::string LoggerController::LogInfoMessages(const std::string &request)
{
    return LogAtSeverity(request, LevelInfo, " Log Info: ");
}

std::string LoggerController::LogWarnMessages(const std::string &request)
{
    return LogAtSeverity(request, LevelWarning, " Log Warn: ");
}

std::string LoggerController::LogErrorMessages(const std::string &request)
{
    return LogAtSeverity(request, LevelError, " Log Error: ");
}

std::string LoggerController::LogFatalErrorMessages(const std::string &request)
{
    return LogAtSeverity(request, LevelFatal, " Log Fatal Error: ");
}

void LoggerController::WriteMessageToLog(const std::string &line)
{
    if (m_level == LevelOff)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    char stamp[64] = {};
    asctime_r(&local, stamp); // 24 characters and a line feed
    // The stamp already ends in a line feed, so the text starts on its own line, and the two line
    // feeds after it leave an empty line between entries.
    const std::string entry = std::string(stamp) + line + "\n\n";
    if (m_opening) {
        std::lock_guard<std::mutex> lock(m_waitingMutex);
        // Tested again under the lock, because InitLoggerController may have emptied the queue
        // since the first test. An entry pushed after that would stay unwritten. The first test
        // spares the lock in normal running.
        if (m_opening) {
            m_waiting.push_back(entry);
            return;
        }
    }
    // The text is an argument and not the format, so percent signs in a message are written as
    // they are.
    wxLogMessage("%s", fromUtf8(entry));
}
