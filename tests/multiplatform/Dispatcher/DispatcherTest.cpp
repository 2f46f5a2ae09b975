/*
 * Checks how the dispatcher passes a message to the receiver attached under a controller code, and
 * what it logs on the way. A message is a type and a text, and the handler's answer replaces the
 * text in place. Echo and Override act as receivers, while RecordingLogger keeps the log lines in
 * the order they arrive. The fixture attaches none of them, so a test first attaches what it
 * needs, and without the logger nothing is recorded.
 */
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "PreferencesController.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

// A logger stand-in under 19000 that records what it is handed.
class RecordingLogger : public MessageReceiver
{
public:
    explicit RecordingLogger(DispatcherManager *d)
        : MessageReceiver(d)
    {
        // One handler is added for each log level from debug to fatal. The type is captured by
        // value, so that a recorded line tells which level it came in on.
        for (int type = LoggerController::LogDebugMessagesMessage;
             type <= LoggerController::LogFatalErrorMessagesMessage; ++type)
            AddHandler(type, [this, type](const std::string &text) {
                lines.push_back({type, JsonHelper::readObject(text)["message"].asString()});
                return text;
            });
    }
    std::vector<std::pair<int, std::string>> lines;
};

// Its handlers cover the three ways a message can go: a plain answer, a second message sent from
// inside a handler, and an exception.
class Echo : public MessageReceiver
{
public:
    explicit Echo(DispatcherManager *d)
        : MessageReceiver(d)
    {
        AddHandler(100, &Echo::Upper);
        AddHandler(101, &Echo::Nested);
        AddHandler(102, &Echo::Throws);
    }
    std::string Upper(const std::string &text) { return "[" + text + "]"; }
    // Ignores its own text and returns the answer of the receiver under 2000, which a test has to
    // attach first.
    std::string Nested(const std::string &text) { return Route(2000, 100, "inner"); }
    std::string Throws(const std::string &) { throw std::runtime_error("bad type"); }
};

class Override : public Echo
{
public:
    using Echo::Echo;
    void TreatMessage(int type, std::string &text) override { text = "overridden"; }
};

struct DispatcherTest : ::testing::Test
{
    // Declared first because the receivers below take its address; it is therefore also destroyed
    // after them.
    DispatcherManager dispatcher;
    RecordingLogger logger {&dispatcher};
    Echo echo {&dispatcher};
};

TEST_F(DispatcherTest, AttachKeepsFirstReceiverAndDetachReportsAbsence)
{
    Echo second(&dispatcher);
    Override third(&dispatcher);
    EXPECT_TRUE(dispatcher.AttachReceiver(1000, &echo));
    // A code that is taken is refused, and the message below still reaches echo: "x" becomes
    // "[x]".
    EXPECT_FALSE(dispatcher.AttachReceiver(1000, &third));
    std::string text = "x";
    dispatcher.RouteMessage(1000, 100, text);
    EXPECT_EQ(text, "[x]");
    EXPECT_TRUE(dispatcher.DeAttachReceiver(1000));
    EXPECT_FALSE(dispatcher.DeAttachReceiver(1000));
    // A subclass's override of TreatMessage is what runs.
    EXPECT_TRUE(dispatcher.AttachReceiver(1000, &third));
    dispatcher.RouteMessage(1000, 100, text);
    EXPECT_EQ(text, "overridden");
}

TEST_F(DispatcherTest, TracesAroundEveryMessageAndNestsTraces)
{
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    dispatcher.AttachReceiver(1000, &echo);
    Echo inner(&dispatcher);
    dispatcher.AttachReceiver(2000, &inner);
    std::string text = "outer";
    dispatcher.RouteMessage(1000, 101, text);
    EXPECT_EQ(text, "[inner]");
    // Two messages with two lines each. The inner pair lies between the outer pair, since the
    // nested call ends before the handler of 101 returns. The log messages add no lines of their
    // own.
    ASSERT_EQ(logger.lines.size(), 4u);
    EXPECT_EQ(logger.lines[0].second,
              "DispatcherManager dispatching message eTypeMessage 101 to "
              "Controller 1000 with message outer");
    EXPECT_EQ(logger.lines[1].second,
              "DispatcherManager dispatching message eTypeMessage 100 to "
              "Controller 2000 with message inner");
    EXPECT_EQ(logger.lines[2].second,
              "DispatcherManager dispatched message eTypeMessage 100 to "
              "Controller 2000 with response [inner]");
    EXPECT_EQ(logger.lines[3].second,
              "DispatcherManager dispatched message eTypeMessage 101 to "
              "Controller 1000 with response [inner]");
    for (auto &line : logger.lines)
        EXPECT_EQ(line.first, LoggerController::LogDebugMessagesMessage);
}

TEST_F(DispatcherTest, MissingControllerLogsOnceAndLeavesTextUnchanged)
{
    std::string text = "request";
    dispatcher.RouteMessage(5000, 5100, text); // no logger: nothing at all
    EXPECT_EQ(text, "request");
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    dispatcher.RouteMessage(5000, 5100, text);
    EXPECT_EQ(text, "request");
    // One error line and no trace lines around it, as there was no receiver to dispatch to.
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0],
              std::make_pair(int(LoggerController::LogErrorMessagesMessage),
                             std::string("DispatcherManager has not the controller/"
                                         "interface with code 5000 attached")));
}

TEST_F(DispatcherTest, MissingHandlerLogsAndEchoesRequest)
{
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    dispatcher.AttachReceiver(1000, &echo);
    std::string text = "mine";
    dispatcher.RouteMessage(1000, 999, text);
    EXPECT_EQ(text, "mine");
    // The trace lines before and after the call still appear, so the error is the middle one, at
    // index 1.
    ASSERT_EQ(logger.lines.size(), 3u);
    EXPECT_EQ(logger.lines[1].second,
              "MessageReceiver has not the the method with code 999 attached");
    // 19103 without a handler is dropped silently.
    logger.lines.clear();
    std::string trace = "{}";
    // Goes to the receiver directly, past the dispatcher, so there are no trace lines that could
    // hide an added error line.
    echo.TreatMessage(LoggerController::LogDebugMessagesMessage, trace);
    EXPECT_TRUE(logger.lines.empty());
}

TEST_F(DispatcherTest, ExceptionInHandlerGivesEmptyAnswerAndLogLine)
{
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    dispatcher.AttachReceiver(1000, &echo);
    std::string text = "{}";
    dispatcher.RouteMessage(1000, 102, text);
    // The request "{}" must not remain in the text, where the caller would take it for an answer.
    EXPECT_EQ(text, "");
    ASSERT_EQ(logger.lines.size(), 3u);
    EXPECT_EQ(logger.lines[1].second, "Exception in message 102: bad type");
}

TEST_F(DispatcherTest, SecretsAreNeverTraced)
{
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    dispatcher.AttachReceiver(1000, &echo);
    struct Case
    {
        int type;
        std::string request;
        // True if the trace is to say "with valid message" in place of the request itself.
        bool maskedRequest;
    } cases[] = {
            {100, R"({"password":"x"})", true},
            {100, R"({"userPassword":"x"})", true},
            {100, R"({"user_pass":"x"})", true},
            {100, R"({"apiToken":"x"})", true},
            {100, R"({"Client_Secret":"x"})", true},
            {100, R"({"note":"password"})", false},
            // A page call carries its parameters as JSON text inside a string value.
            {100, R"({"method":14299,"params":"{\"password\":\"x\"}"})", true},
            {100, R"({"params":"{\"a\":\"{\\\"token\\\":\\\"x\\\"}\"}\n"})", true},
            {PreferencesController::SetCloudberthServerInfoMessage, R"({"name":"n"})", true},
            {PreferencesController::GetEmailServersInfoMessage, R"({})", true},
    };
    for (const Case &c : cases) {
        logger.lines.clear();
        if (c.type != 100)
            dispatcher.AttachReceiver(MessageCodes::PreferencesController, &echo);
        std::string text = c.request;
        dispatcher.RouteMessage(c.type == 100 ? 1000 : MessageCodes::PreferencesController, c.type,
                                text);
        ASSERT_GE(logger.lines.size(), 1u);
        const std::string &first = logger.lines.front().second;
        EXPECT_EQ(first.find("with valid message") != std::string::npos, c.maskedRequest)
                << c.request;
        if (!c.maskedRequest)
            continue;
        // The later lines are searched as well, because Echo repeats the request in its answer and
        // the response line could show what the first line hid.
        for (auto &line : logger.lines)
            EXPECT_EQ(line.second.find("\"x\""), std::string::npos) << line.second;
    }
}

// Below the debug level no trace line is built or handed over; errors still reach the logger.
TEST_F(DispatcherTest, WithoutDebugTracingOnlyErrorsReachTheLogger)
{
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    dispatcher.AttachReceiver(1000, &echo);
    EXPECT_TRUE(dispatcher.IsDebugTraced());
    dispatcher.SetDebugTraced(false);
    std::string text = "x";
    dispatcher.RouteMessage(1000, 100, text);
    EXPECT_EQ(text, "[x]");
    EXPECT_TRUE(logger.lines.empty());
    dispatcher.RouteMessage(5000, 5100, text);
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0].first, LoggerController::LogErrorMessagesMessage);
    dispatcher.SetDebugTraced(true);
    dispatcher.RouteMessage(1000, 100, text);
    // The one error from before plus the two trace lines of this message make three.
    EXPECT_EQ(logger.lines.size(), 3u);
}

TEST_F(DispatcherTest, LoggerMessagesAreNotTraced)
{
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    std::string text = JsonHelper::messageText("hello");
    // No controller code is given here, so the dispatcher has to find the receiver from the
    // message type.
    dispatcher.RouteMessage(LoggerController::LogErrorMessagesMessage, text);
    // Tracing is on, yet there is one line: tracing a log message would itself produce log
    // messages, and so on without end.
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0].second, "hello");
}

} // namespace
