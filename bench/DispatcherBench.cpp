// Cost of a routed message through DispatcherManager, next to a plain call of the same handler
// in the same run: without a logger, with a logger whose level is below debug (no trace lines
// built), and with debug tracing on (two trace lines a message handed to the logger).
#include "DispatcherManager.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using Clock = std::chrono::steady_clock;

namespace {

const int kMessages = 300000;
const int kRounds = 5;
const int kEchoType = 1100;
const std::string kRequest = R"({"method":14201,"params":"{\"layout_name\":\"Spring\"}\n"})";

class Echo : public MessageReceiver
{
public:
    explicit Echo(DispatcherManager *d)
        : MessageReceiver(d)
    {
        AddHandler(kEchoType, &Echo::Answer);
    }
    std::string Answer(const std::string &request) { return request; }
};

// Takes the traces like the logger does: looks at them, writes nothing.
class CountingLogger : public MessageReceiver
{
public:
    explicit CountingLogger(DispatcherManager *d)
        : MessageReceiver(d)
    {
        AddHandler(LoggerController::LogDebugMessagesMessage, [this](const std::string &text) {
            bytes += text.size();
            return text;
        });
    }
    size_t bytes = 0;
};

// Microseconds a message, the fastest of the rounds.
template<class F> double microsPerMessage(F send)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < kMessages; ++i)
            send();
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::min(best, s * 1e6 / kMessages);
    }
    return best;
}

} // namespace

int main()
{
    DispatcherManager dispatcher;
    Echo echo(&dispatcher);
    CountingLogger logger(&dispatcher);
    dispatcher.AttachReceiver(1000, &echo);

    // The anchor: the same handler called directly, through a pointer the compiler cannot see
    // through.
    std::string (Echo::*volatile handler)(const std::string &) = &Echo::Answer;
    auto routed = [&dispatcher] {
        std::string text = kRequest;
        dispatcher.RouteMessage(1000, kEchoType, text);
    };
    microsPerMessage(routed); // warm-up
    const double plain = microsPerMessage([&] {
        std::string text = kRequest;
        text = (echo.*handler)(text);
    });
    const double alone = microsPerMessage(routed);
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    dispatcher.SetDebugTraced(false);
    const double quiet = microsPerMessage(routed);
    dispatcher.SetDebugTraced(true);
    const double traced = microsPerMessage(routed);

    std::printf("bench_dispatcher: %d messages, best of %d rounds, microseconds a message\n",
                kMessages, kRounds);
    std::printf("  plain call (anchor)              %7.3f\n", plain);
    std::printf("  routed, no logger                %7.3f  ratio to plain %6.2f\n", alone,
                alone / plain);
    std::printf("  routed, logger below debug       %7.3f  ratio to plain %6.2f  (+%.3f over no "
                "logger)\n",
                quiet, quiet / plain, quiet - alone);
    std::printf("  routed, logger at debug          %7.3f  ratio to plain %6.2f  (+%.3f over no "
                "logger; traces %zu bytes)\n",
                traced, traced / plain, traced - alone, logger.bytes);
    return 0;
}
