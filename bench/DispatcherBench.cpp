// Routed messages per second through DispatcherManager: a trivial receiver alone, then with a
// logger receiver attached, which is handed the two trace lines of every message.
#include "DispatcherManager.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"

#include <chrono>
#include <cstdio>
#include <string>

using Clock = std::chrono::steady_clock;

namespace {

const int kMessages = 300000;

class Echo : public MessageReceiver
{
public:
    explicit Echo(DispatcherManager *d)
        : MessageReceiver(d)
    {
        AddHandler(1100, &Echo::Answer);
    }
    std::string Answer(const std::string &request) { return request; }
};

// Takes the traces like the logger does below its threshold: looks at them, writes nothing.
class CountingLogger : public MessageReceiver
{
public:
    explicit CountingLogger(DispatcherManager *d)
        : MessageReceiver(d)
    {
        AddHandler(MessageCodes::LogDebug, [this](const std::string &text) {
            bytes += text.size();
            return text;
        });
    }
    size_t bytes = 0;
};

double rate(DispatcherManager &dispatcher)
{
    const std::string request = R"({"method":14201,"params":"{\"layout_name\":\"Spring\"}\n"})";
    const auto start = Clock::now();
    for (int i = 0; i < kMessages; ++i) {
        std::string text = request;
        dispatcher.RouteMessage(1000, 1100, text);
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return kMessages / s;
}

} // namespace

int main()
{
    DispatcherManager dispatcher;
    Echo echo(&dispatcher);
    CountingLogger logger(&dispatcher);
    dispatcher.AttachReceiver(1000, &echo);
    const double plain = rate(dispatcher);
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    const double traced = rate(dispatcher);
    std::printf("bench_dispatcher: %d messages\n", kMessages);
    std::printf("  trivial receiver          %12.0f messages/s\n", plain);
    std::printf("  with logger receiver      %12.0f messages/s (traces %zu bytes)\n", traced,
                logger.bytes);
    std::printf("  ratio traced/plain time   %.2f\n", plain / traced);
    return 0;
}
