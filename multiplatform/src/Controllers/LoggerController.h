#pragma once

#include "MessageCodes.h"
#include "MessageReceiver.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QTimer;

// The application's log (code 19000): holds the log level, turns messages of five severities
// into entries of "pwtlog.txt" written through the trace system, and receives the dispatcher's
// trace of all traffic (19103). Its constructor initialises the wxWidgets base library for the
// whole process; its destructor releases the trace system and then wxWidgets.
class LoggerController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        InitLoggerControllerMessage = 19100,
        SetLogLevelMessage = 19101,
        GetLogLevelMessage = 19102,
        LogDebugMessagesMessage = 19103,
        LogInfoMessagesMessage = 19104,
        LogWarnMessagesMessage = 19105,
        LogErrorMessagesMessage = 19106,
        LogFatalErrorMessagesMessage = 19107,
    };

    // Log levels (LevelFatal..LevelDebug are also severities).
    enum LogLevel {
        LevelOff = 19200,
        LevelFatal = 19201,
        LevelError = 19202,
        LevelWarning = 19203,
        LevelInfo = 19204,
        LevelDebug = 19205,
    };

    explicit LoggerController(DispatcherManager *dispatcher);
    ~LoggerController();

    std::string InitLoggerController(const std::string &request);
    std::string SetLogLevel(const std::string &request);
    std::string GetLogLevel(const std::string &request);
    std::string LogDebugMessages(const std::string &request);
    std::string LogInfoMessages(const std::string &request);
    std::string LogWarnMessages(const std::string &request);
    std::string LogErrorMessages(const std::string &request);
    std::string LogFatalErrorMessages(const std::string &request);

    // Writes one prepared line as an entry: the time line, the line and an empty line.
    void WriteMessageToLog(const std::string &line);

private:
    std::string LogAtSeverity(const std::string &request, int threshold, const char *word);
    void StartFlushTimer();
    void followLevel();

    int m_level = LevelOff;
    // While the trace system is being opened, entries wait here: wxWidgets would write them
    // to stderr before its log file exists.
    std::atomic<bool> m_opening {false};
    std::mutex m_waitingMutex;
    std::vector<std::string> m_waiting;
    // wxWidgets writes records of other threads only when the main thread flushes, and its
    // idle handling never runs under Qt's event loop: this timer flushes them.
    std::unique_ptr<QTimer> m_flushTimer;
};
