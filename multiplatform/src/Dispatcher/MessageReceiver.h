#pragma once

#include <functional>
#include <map>
#include <string>

class DispatcherManager;

// Base of every controller and of the dialogs that receive messages: a table from message
// type to handler, filled in the constructor. A handler takes the request text and returns
// the answer text; "" means failure or nothing to say, "{}" that it only acted.
class MessageReceiver
{
public:
    using Handler = std::function<std::string(const std::string &)>;

    explicit MessageReceiver(DispatcherManager *dispatcher);
    virtual ~MessageReceiver() = default;

    virtual void TreatMessage(int type, std::string &text);
    // Finishes what this receiver runs beside the GUI thread. Called at teardown before any
    // receiver is detached, as that work may still route messages.
    virtual void Settle() { }

    DispatcherManager *dispatcher() const { return m_dispatcher; }

protected:
    // Registers a member function of the concrete controller as the handler of type.
    template<class T> void AddHandler(int type, std::string (T::*method)(const std::string &))
    {
        T *self = static_cast<T *>(this);
        m_handlers[type] = [self, method](const std::string &request) {
            return (self->*method)(request);
        };
    }
    void AddHandler(int type, Handler handler) { m_handlers[type] = std::move(handler); }

    // Routes through this receiver's dispatcher; returns the answer.
    std::string Route(int code, int type, const std::string &request);
    // Routes to the controller that owns the type (types of N000 are N100 up).
    std::string Route(int type, const std::string &request);
    // Reports a failure to the logger as {"message": text} (19106).
    void LogError(const std::string &text);
    // Reports {"message": text} at the given logger level message (19103..19107).
    void Log(int level, const std::string &text);
    // The standard missing-key report: Missing "key" param on Handler.
    void LogMissing(const std::string &keys, const std::string &handler);

    DispatcherManager *m_dispatcher;
    std::map<int, Handler> m_handlers;
};
