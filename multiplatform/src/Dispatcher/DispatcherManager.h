#pragma once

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

    bool HasReceiver(int code) const;

private:
    void Trace(const std::string &line);

    std::map<int, Callable> m_receivers;
};
