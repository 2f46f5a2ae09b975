#pragma once

#include "LoggerController.h"

#include <map>
#include <string>

// Canned empty answers for every logging message, for a RecordingReceiver standing in for the
// logger.
inline std::map<int, std::string> loggerStandInAnswers()
{
    return {{LoggerController::LogDebugMessagesMessage, ""},
            {LoggerController::LogInfoMessagesMessage, ""},
            {LoggerController::LogWarnMessagesMessage, ""},
            {LoggerController::LogErrorMessagesMessage, ""},
            {LoggerController::LogFatalErrorMessagesMessage, ""}};
}
