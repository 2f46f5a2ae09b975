/*
 * Looks up the handler for an incoming message type, runs it and puts its answer in place of the
 * request. Failures and unknown types become error messages to the logger. The Route and Log
 * helpers send messages the other way, through the dispatcher, and do without one if it is null.
 */
#include "MessageReceiver.h"

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"

#include <boost/format.hpp>
#include <exception>

MessageReceiver::MessageReceiver(DispatcherManager *dispatcher)
    : m_dispatcher(dispatcher)
{ }

void MessageReceiver::TreatMessage(int type, std::string &text)
{
    auto handler = m_handlers.find(type);
    if (handler != m_handlers.end()) {
        // No exception may leave a handler: a bad message costs one log line and an empty
        // answer, never the process.
        try {
            text = handler->second(text);
        } catch (const std::exception &e) {
            // The text still holds the request here, as the assignment never took place, so it is
            // cleared to keep it from passing as an answer.
            text.clear();
            LogError((boost::format("Exception in message %1%: %2%") % type % e.what()).str());
        }
        return;
    }
    // A receiver without a debug handler would otherwise produce an error line for every trace
    // line it is sent.
    if (type == LoggerController::LogDebugMessagesMessage)
        return;
    // The text is left as it was, so the sender of an unknown type gets its request back.
    LogError((boost::format("MessageReceiver has not the the method with code %1% attached") % type)
                     .str());
}

std::string MessageReceiver::Route(int code, int type, const std::string &request)
{
    std::string text = request;
    if (m_dispatcher)
        m_dispatcher->RouteMessage(code, type, text);
    return text;
}

std::string MessageReceiver::Route(int type, const std::string &request)
{
    return m_dispatcher ? m_dispatcher->Ask(type, request) : request;
}

void MessageReceiver::Log(int level, const std::string &text)
{
    if (!m_dispatcher)
        return;
    std::string message = JsonHelper::messageText(text);
    m_dispatcher->RouteMessage(MessageCodes::LoggerController, level, message);
}

void MessageReceiver::LogError(const std::string &text)
{
    Log(LoggerController::LogErrorMessagesMessage, text);
}

// The keys go in as given, so the caller supplies any quotes around them.
void MessageReceiver::LogMissing(const std::string &keys, const std::string &handler)
{
    LogError("Missing " + keys + " param on " + handler);
}
