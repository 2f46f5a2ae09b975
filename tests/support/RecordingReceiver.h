#pragma once

#include "MessageReceiver.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class DispatcherManager;

// One message as a stand-in received it: the controller code it was routed to, its type and
// the request text.
struct ReceivedMessage
{
    int code;
    int type;
    std::string text;
};

// The messages of a shared log that were routed to controller code, in order.
std::vector<ReceivedMessage> messagesTo(const std::vector<ReceivedMessage> &log, int code);

// A stand-in for a controller that is not under test: records the messages it receives and
// answers canned texts. Three forms:
// - built with a table of canned answers, it handles exactly those types (any other type is
//   reported as unknown, as by every receiver) and the test attaches it itself;
// - built with a list of types, likewise, answering from `replies`, else the request
//   unchanged;
// - built with a controller code, it takes that code over for its lifetime, records every
//   message (also into a log shared with other stand-ins, so the order across controllers can
//   be checked) and answers from `replies`, else the request unchanged or the empty text.
// Safe to route from worker threads.
class RecordingReceiver : public MessageReceiver
{
public:
    using Call = ReceivedMessage;
    using Reply = std::function<std::string(const std::string &)>;
    enum class Unanswered { Unchanged, Empty };

    RecordingReceiver(DispatcherManager *dispatcher, std::map<int, std::string> answers);
    // An initializer list, so that {10100} names a type, not a controller code.
    RecordingReceiver(DispatcherManager *dispatcher, std::initializer_list<int> types);
    RecordingReceiver(DispatcherManager *dispatcher, int code, std::vector<Call> *log = nullptr,
                      Unanswered unanswered = Unanswered::Unchanged);
    ~RecordingReceiver();

    void TreatMessage(int type, std::string &text) override;

    // Answers type with text from now on (list and code forms).
    void answer(int type, const std::string &text);

    std::vector<Call> calls() const;
    std::vector<std::string> requests(int type) const;
    int count(int type) const;
    // The "message" of each 19106 request, for a logger stand-in.
    std::vector<std::string> messages() const;
    void clear();

    std::map<int, Reply> replies;

private:
    void record(int type, const std::string &text);

    const int m_code = -1;
    std::vector<Call> *const m_log = nullptr;
    const Unanswered m_unanswered = Unanswered::Unchanged;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};
