#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>

class MessageReceiver;

// Routes (controller code, message type, text) to the receiver attached under the code.
// Routing is a plain synchronous call on the calling thread; the handler's answer replaces
// the text in place. Every message to a code other than the logger's is traced to the logger
// (19103) before and after it runs.
class DispatcherManager
{
public:
    using Callable = std::function<void(int, std::string &)>;

    DispatcherManager();
    ~DispatcherManager();

    // False when the code is taken: the first receiver keeps it.
    bool AttachReceiver(int code, MessageReceiver *receiver);
    // False when the code has no receiver.
    bool DeAttachReceiver(int code);
    void RouteMessage(int code, int type, std::string &text);
    // The same for a message type alone: the type names its controller (see ControllerOf).
    void RouteMessage(int type, std::string &text) { RouteMessage(ControllerOf(type), type, text); }
    // Routes a copy of request and returns the answer.
    std::string Ask(int type, const std::string &request = std::string());

    // Message types of controller N000 are numbered N100 up, its constants N200 up, so a type
    // alone names the controller that owns it.
    static constexpr int ControllerOf(int type) { return type / 1000 * 1000; }

    bool HasReceiver(int code) const;

    // Whether routed messages are traced to the logger (19103). The logger turns this off while
    // its level is below debug, so that no trace line is built only to be dropped. On at first.
    void SetDebugTraced(bool traced) { m_debugTraced = traced; }
    bool IsDebugTraced() const { return m_debugTraced; }

private:
    void Trace(const std::string &line);
    // One trace line: verb "dispatching"/"dispatched", what "message"/"response".
    void TraceRoute(const char *verb, int type, int code, const std::string &text,
                    const char *what);

    std::map<int, Callable> m_receivers;
    std::atomic<bool> m_debugTraced {true};
};
