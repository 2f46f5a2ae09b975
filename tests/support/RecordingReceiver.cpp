/*
 * Records the messages that reach a receiver and answers them from replies, falling back on a
 * default. With the first two constructors the base class picks a handler by message type. The
 * third takes over a whole dispatcher code, and TreatMessage then handles every type itself. Both
 * ways go through record(), whose list the query methods read under the same mutex.
 */
#include "RecordingReceiver.h"

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"

#include <utility>

RecordingReceiver::RecordingReceiver(DispatcherManager *dispatcher,
                                     std::map<int, std::string> answers)
    : MessageReceiver(dispatcher)
{
    for (const auto &entry : answers) {
        const int type = entry.first;
        const std::string answer = entry.second;
        AddHandler(type, [this, type, answer](const std::string &request) {
            record(type, request);
            // Looked up on each message, so a reply set after construction still overrides the
            // canned answer.
            auto reply = replies.find(type);
            return reply != replies.end() ? reply->second(request) : answer;
        });
    }
}

RecordingReceiver::RecordingReceiver(DispatcherManager *dispatcher,
                                     std::initializer_list<int> types)
    : MessageReceiver(dispatcher)
{
    for (int type : types)
        AddHandler(type, [this, type](const std::string &request) {
            record(type, request);
            auto reply = replies.find(type);
            // Without a reply the request itself goes back, as this constructor is given no
            // answers.
            return reply != replies.end() ? reply->second(request) : request;
        });
}

RecordingReceiver::RecordingReceiver(DispatcherManager *dispatcher, int code,
                                     std::vector<Call> *log, Unanswered unanswered)
    : MessageReceiver(dispatcher)
    , m_code(code)
    , m_log(log)
    , m_unanswered(unanswered)
{
    // The place is freed first so that this object can take it; the destructor leaves it empty and
    // does not bring the earlier receiver back.
    dispatcher->DeAttachReceiver(code);
    dispatcher->AttachReceiver(code, this);
}

RecordingReceiver::~RecordingReceiver()
{
    // A negative code marks a receiver that never attached itself here.
    if (m_code >= 0)
        m_dispatcher->DeAttachReceiver(m_code);
}

void RecordingReceiver::TreatMessage(int type, std::string &text)
{
    if (m_code < 0) {
        MessageReceiver::TreatMessage(type, text);
        return;
    }
    if (m_code == MessageCodes::LoggerController
        && type == LoggerController::LogDebugMessagesMessage)
        return; // the dispatcher's trace lines
    // Recording comes before the reply, which overwrites text; afterwards the request would be
    // lost.
    record(type, text);
    auto reply = replies.find(type);
    // With neither a reply nor Unanswered::Empty, text stays as received.
    if (reply != replies.end())
        text = reply->second(text);
    else if (m_unanswered == Unanswered::Empty)
        text.clear();
}

void RecordingReceiver::answer(int type, const std::string &text)
{
    // Replaces an earlier reply for the type, whether fixed or computed.
    replies[type] = [text](const std::string &) { return text; };
}

void RecordingReceiver::record(int type, const std::string &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back({m_code, type, text});
    // The caller owns this log, which must outlive the receiver; several receivers given the same
    // one leave their calls in a common order, told apart by code.
    if (m_log)
        m_log->push_back({m_code, type, text});
}

std::vector<RecordingReceiver::Call> RecordingReceiver::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<std::string> RecordingReceiver::requests(int type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const Call &call : m_calls)
        if (call.type == type)
            out.push_back(call.text);
    return out;
}

int RecordingReceiver::count(int type) const
{
    // Takes no lock here, because requests() locks the mutex and a std::mutex must not be locked
    // twice by one thread.
    return static_cast<int>(requests(type).size());
}

std::vector<std::string> RecordingReceiver::messages() const
{
    std::vector<std::string> out;
    for (const std::string &request : requests(LoggerController::LogErrorMessagesMessage))
        out.push_back(JsonHelper::getString(JsonHelper::readObject(request), "message"));
    return out;
}

void RecordingReceiver::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Forgets only this receiver's own calls; replies and the caller's log stay.
    m_calls.clear();
}

std::vector<ReceivedMessage> messagesTo(const std::vector<ReceivedMessage> &log, int code)
{
    std::vector<ReceivedMessage> found;
    for (const ReceivedMessage &message : log)
        if (message.code == code)
            found.push_back(message);
    return found;
}
