/*
 * Keeps a map from controller code to callable and passes each message to the callable of its
 * code, which rewrites the text in place. Around that call it sends trace lines to the logger's
 * callable, provided a logger is attached and debug tracing is on. Trace calls that callable
 * directly, so tracing cannot trigger itself.
 */
#include "DispatcherManager.h"

#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "MessageMasking.h"
#include "MessageReceiver.h"

#include <boost/format.hpp>

DispatcherManager::DispatcherManager() = default;

DispatcherManager::~DispatcherManager()
{
    m_receivers.clear();
}

// The callable keeps the bare receiver pointer, so a receiver must be detached before it is
// destroyed.
bool DispatcherManager::AttachReceiver(int code, MessageReceiver *receiver)
{
    if (!receiver || m_receivers.count(code))
        return false;
    // TreatMessage is virtual, so a subclass's override is what runs.
    m_receivers[code] = [receiver](int type, std::string &text) {
        receiver->TreatMessage(type, text);
    };
    return true;
}

bool DispatcherManager::DeAttachReceiver(int code)
{
    return m_receivers.erase(code) > 0;
}

bool DispatcherManager::HasReceiver(int code) const
{
    return m_receivers.count(code) > 0;
}

void DispatcherManager::Trace(const std::string &line)
{
    auto logger = m_receivers.find(MessageCodes::LoggerController);
    if (logger == m_receivers.end())
        return;
    std::string text = JsonHelper::messageText(line);
    // Straight to the logger's callable: the trace itself is not routed nor traced.
    Callable call = logger->second;
    call(LoggerController::LogDebugMessagesMessage, text);
}

// If no receiver has the code, RouteMessage leaves the text alone and the caller gets its own
// request back.
std::string DispatcherManager::Ask(int type, const std::string &request)
{
    std::string text = request;
    RouteMessage(type, text);
    return text;
}

void DispatcherManager::RouteMessage(int code, int type, std::string &text)
{
    // Messages to the logger are excluded, which also ends the recursion when the error below is
    // routed to it.
    const bool traced = code != MessageCodes::LoggerController
            && m_receivers.count(MessageCodes::LoggerController);
    auto target = m_receivers.find(code);
    if (traced) {
        // A missing receiver is reported even with debug tracing off; with no logger attached the
        // message is dropped silently.
        if (target == m_receivers.end()) {
            std::string error = JsonHelper::messageText(
                    (boost::format("DispatcherManager has not the controller/interface with "
                                   "code %1% attached")
                     % code)
                            .str());
            RouteMessage(LoggerController::LogErrorMessagesMessage, error);
            return;
        }
        if (m_debugTraced)
            TraceRoute("dispatching", type, code, text, "message");
    }
    if (target == m_receivers.end())
        return;
    // A copy: a handler may attach or detach receivers while it runs.
    Callable call = target->second;
    call(type, text);
    // The conditions are tested again because the handler may have detached the logger or switched
    // tracing. The text now holds the answer.
    if (code != MessageCodes::LoggerController && m_debugTraced
        && m_receivers.count(MessageCodes::LoggerController))
        TraceRoute("dispatched", type, code, text, "response");
}

void DispatcherManager::TraceRoute(const char *verb, int type, int code, const std::string &text,
                                   const char *what)
{
    // Either the type or the text can mark a message as secret; the line then says "with valid
    // message" and leaves the text out.
    const bool secret = MessageMasking::isSecretMessage(type) || MessageMasking::holdsSecret(text);
    std::string line;
    // The fixed words with two five-digit numbers take at most 96 characters, so the string need
    // not grow while it is built.
    line.reserve(96 + (secret ? 0 : text.size()));
    line += "DispatcherManager ";
    line += verb;
    line += " message eTypeMessage ";
    line += std::to_string(type);
    line += " to Controller ";
    line += std::to_string(code);
    line += secret ? " with valid " : " with ";
    line += what;
    if (!secret) {
        line += ' ';
        line += text;
    }
    Trace(line);
}
