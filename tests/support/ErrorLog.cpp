/*
 * Collects the "message" field of each error report in arrival order.
 */
#include "ErrorLog.h"

#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"

ErrorLog::ErrorLog(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
{
    // Both handlers return the text as it came; only this one adds to lines, so debug messages
    // leave no entry there.
    AddHandler(LoggerController::LogErrorMessagesMessage, [this](const std::string &text) {
        lines.push_back(JsonHelper::getString(JsonHelper::readObject(text), "message"));
        return text;
    });
    AddHandler(LoggerController::LogDebugMessagesMessage,
               [](const std::string &text) { return text; });
}

std::string ErrorLog::all() const
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}
