#pragma once

#include "MessageCodes.h"
#include "MessageReceiver.h"

#include <memory>
#include <string>

class QTimer;

// The application's log (code 19000): holds the log level, turns messages of five severities
// into entries of "pwtlog.txt" written through the trace system, and receives the dispatcher's
// trace of all traffic (19103). Its constructor initialises the wxWidgets base library for the
// whole process; its destructor releases the trace system and then wxWidgets.
class LoggerController : public MessageReceiver
{
public:
    // The log levels (MessageCodes::LogLevel) under the names callers use on this class.
    static constexpr int LevelOff = MessageCodes::LevelOff;
    static constexpr int LevelFatal = MessageCodes::LevelFatal;
    static constexpr int LevelError = MessageCodes::LevelError;
    static constexpr int LevelWarning = MessageCodes::LevelWarning;
    static constexpr int LevelInfo = MessageCodes::LevelInfo;
    static constexpr int LevelDebug = MessageCodes::LevelDebug;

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

    int m_level = LevelOff;
    // wxWidgets writes records of other threads only when the main thread flushes, and its
    // idle handling never runs under Qt's event loop: this timer flushes them.
    std::unique_ptr<QTimer> m_flushTimer;
};
