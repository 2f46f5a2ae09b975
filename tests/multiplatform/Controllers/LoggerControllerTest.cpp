#include "LoggerController.h"

#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "PreferencesController.h"
#include "SettingsController.h"
#include "TestEnvironment.h"
#include "TraceSystem.h"

#include <QTest>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <wx/log.h>

namespace fs = std::filesystem;

namespace {

// Stands in for the preference store: answers 20102 with a canned level.
class FakePreferences : public MessageReceiver
{
public:
    FakePreferences(DispatcherManager *d, int level)
        : MessageReceiver(d)
    {
        // The level is captured by value, since the handler runs long after the constructor has
        // returned.
        AddHandler(PreferencesController::GetLogLevelSettingMessage, [level](const std::string &) {
            Json::Value answer(Json::objectValue);
            answer["level"] = level;
            return JsonHelper::WriteJsonToString(answer);
        });
        // An account message: always masked in the log, request and answer.
        AddHandler(PreferencesController::SetCloudberthServerInfoMessage,
                   [](const std::string &) { return std::string("{\"id\":3}\n"); });
    }
};

// Stands in for the file-system controller: the data folder and the log file in the
// temporary HOME; 13111 creates the folder. Records what it was asked.
class FakeFileSystem : public MessageReceiver
{
public:
    // Both handlers note the raw request before parsing it, so the calls list shows the exact text
    // and the order in which the logger asked.
    FakeFileSystem(DispatcherManager *d, const std::string &dataFolder)
        : MessageReceiver(d)
    {
        AddHandler(FileSystemController::PathToMessage,
                   [this, dataFolder](const std::string &request) {
                       calls.push_back("13102 " + request);
                       const int id =
                               JsonHelper::getInt(JsonHelper::readObject(request), "path_id");
                       // Only the log file id gets the file name added; any other id is answered
                       // with the data folder itself.
                       Json::Value answer(Json::objectValue);
                       answer["path"] = id == FileSystemController::LogFilePath
                               ? dataFolder + "/pwtlog.txt"
                               : dataFolder;
                       return JsonHelper::WriteJsonToString(answer);
                   });
        AddHandler(FileSystemController::CreateDirectoryMessage,
                   [this](const std::string &request) {
                       calls.push_back("13111 " + request);
                       // Creates the folder for real, because the logger opens an actual file in
                       // it afterwards.
                       fs::create_directories(
                               JsonHelper::getString(JsonHelper::readObject(request), "path"));
                       return std::string("{}");
                   });
    }
    std::vector<std::string> calls;
};

// Any other controller: echoes what it gets.
class Echo : public MessageReceiver
{
public:
    // Handles only the settings request. As the reply equals the request, the two trace lines of a
    // message must show the same JSON.
    explicit Echo(DispatcherManager *d)
        : MessageReceiver(d)
    {
        AddHandler(SettingsController::GetSettingsMessage,
                   [](const std::string &request) { return request; });
    }
};

// Holds the whole set-up in pointers, so that a test can take it down and build it again within
// its own body.
class LoggerControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_data = TestEnvironment::home() + "/.local/share/Brightfen Software/Postwright";
        m_log = m_data + "/pwtlog.txt";
        // Removes the folder with any earlier log, so the logger has to create it and no old lines
        // can satisfy a check.
        fs::remove_all(m_data);
    }
    // Also runs after tests that have already called stop(); resetting empty pointers does
    // nothing.
    void TearDown() override { stop(); }

    // The logger attached first, then its neighbours, as at start-up.
    void start(int storedLevel, bool withPreferences = true)
    {
        // Resetting this pointer destroys any previous dispatcher while the old logger would still
        // refer to it, so call stop() before a second start().
        m_dispatcher.reset(new DispatcherManager());
        m_logger.reset(new LoggerController(m_dispatcher.get()));
        m_dispatcher->AttachReceiver(MessageCodes::LoggerController, m_logger.get());
        // Without the preference store, nobody answers the logger's question for its level.
        if (withPreferences) {
            m_preferences.reset(new FakePreferences(m_dispatcher.get(), storedLevel));
            m_dispatcher->AttachReceiver(MessageCodes::PreferencesController, m_preferences.get());
        }
        m_files.reset(new FakeFileSystem(m_dispatcher.get(), m_data));
        m_dispatcher->AttachReceiver(MessageCodes::FileSystemController, m_files.get());
        m_echo.reset(new Echo(m_dispatcher.get()));
        m_dispatcher->AttachReceiver(MessageCodes::SettingsController, m_echo.get());
    }
    // Has to follow start(). Entries sent before it do not reach the file.
    void init()
    {
        EXPECT_EQ("",
                  route(MessageCodes::LoggerController,
                        LoggerController::InitLoggerControllerMessage, ""));
    }
    void stop()
    {
        m_echo.reset();
        m_files.reset();
        m_preferences.reset();
        m_logger.reset();
        m_dispatcher.reset();
    }
    std::string route(int code, int type, const std::string &text)
    {
        std::string message = text;
        m_dispatcher->RouteMessage(code, type, message);
        return message;
    }
    std::string logText() const
    {
        // wxWidgets may still hold back messages, so they are flushed before the file is read.
        // Without this, checks could miss lines that were just logged.
        wxLog::FlushActive();
        return TestEnvironment::readFile(m_log);
    }
    // The lines of the log without the time stamp that wxWidgets' file target adds.
    std::vector<std::string> logLines() const
    {
        // Turns "12:34:56: Trace: x" into "Trace: x". The pattern is anchored and only the first
        // match is replaced, so a time inside the message itself survives.
        static const std::regex stamp("^\\d\\d:\\d\\d:\\d\\d: ");
        std::vector<std::string> lines;
        for (const std::string &line : TestEnvironment::splitLines(logText()))
            lines.push_back(
                    std::regex_replace(line, stamp, "", std::regex_constants::format_first_only));
        return lines;
    }
    // Compares whole lines, not parts of them, so extra text before or after the expected line
    // makes it fail.
    bool logged(const std::string &line) const
    {
        const std::vector<std::string> lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::string m_data;
    std::string m_log;
    // Declared before the objects that point to it, so member destruction follows the same order
    // as stop(), with the dispatcher last.
    std::unique_ptr<DispatcherManager> m_dispatcher;
    std::unique_ptr<LoggerController> m_logger;
    std::unique_ptr<FakePreferences> m_preferences;
    std::unique_ptr<FakeFileSystem> m_files;
    std::unique_ptr<Echo> m_echo;
};

// The time line of an entry, in the layout of asctime: a day below ten is padded with a space,
// which the class [ 0-9] allows for.
const std::regex kAsctime("(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9]\\d "
                          "\\d\\d:\\d\\d:\\d\\d \\d{4}");

} // namespace

TEST_F(LoggerControllerTest, InitOpensTheLogWithItsHeaderAndWritesEntries)
{
    start(LoggerController::LevelDebug);
    const std::string before =
            route(MessageCodes::LoggerController, LoggerController::LogErrorMessagesMessage,
                  JsonHelper::messageText("too early"));
    init();
    // The order is part of the check: ask for the folder, create it, then ask for the log file.
    // The file could not be opened in a folder that does not exist yet.
    EXPECT_EQ((std::vector<std::string> {"13102 {\"path_id\":13205}\n",
                                         "13111 {\"path\":\"" + m_data + "\"}\n",
                                         "13102 {\"path_id\":13206}\n"}),
              m_files->calls);
    EXPECT_TRUE(fs::is_directory(m_data));
    const std::string request = JsonHelper::messageText("hello");
    // Logging messages leave their text as it was, so the reply is the request itself.
    EXPECT_EQ(request,
              route(MessageCodes::LoggerController, LoggerController::LogInfoMessagesMessage,
                    request));

    const std::vector<std::string> lines = logLines();
    // An ASSERT, because the checks below use fixed positions up to 12 and count back from the
    // end.
    ASSERT_GE(lines.size(), 16u) << logText();
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Postwright build\\d{8} log started")));
    const std::vector<std::string> header = {"Verbose output is enabled",
                                             "Tracing output is disabled",
                                             "Screen resolution is 0x0@0"};
    EXPECT_EQ(header, std::vector<std::string>(lines.begin() + 1, lines.begin() + 4));
    EXPECT_EQ("Trace: This is a TS_TRACE", lines[10]);
    EXPECT_EQ("Verbose output set to enabled", lines[12]);
    // The debug lines of the logger's own start-up follow, once the file is open: three
    // messages, each before and after.
    EXPECT_EQ(6, std::count_if(lines.begin(), lines.end(), [](const std::string &line) {
                  // rfind with position 0 is a starts-with test. The prefix stops at "dispatch",
                  // so it fits both "dispatching" and "dispatched": three messages with two lines
                  // each make 6.
                  return line.rfind("Postwright Log Debug: DispatcherManager dispatch", 0) == 0;
              }));
    // The entry: time line, text line, empty line.
    const size_t last = lines.size() - 3;
    // Counted from the end, because the number of start-up lines before the entry is not fixed
    // here.
    EXPECT_TRUE(std::regex_match(lines[last], kAsctime)) << lines[last];
    EXPECT_EQ("Postwright Log Info: hello", lines[last + 1]);
    EXPECT_EQ("", lines[last + 2]);
    // The message sent before init() is dropped, not kept for later, yet its sender still gets the
    // text back unchanged.
    EXPECT_EQ(std::string::npos, logText().find("too early"));
    EXPECT_EQ(JsonHelper::messageText("too early"), before);
    EXPECT_EQ("{\"level\":19205}\n",
              route(MessageCodes::LoggerController, LoggerController::GetLogLevelMessage, ""));
}

TEST_F(LoggerControllerTest, LevelsDecideWhatIsWritten)
{
    start(LoggerController::LevelDebug);
    init();
    // The order has to match the columns of the table below, because one index runs through both.
    const struct
    {
        int type;
        const char *word;
    } severities[] = {{LoggerController::LogDebugMessagesMessage, " Log Debug: "},
                      {LoggerController::LogInfoMessagesMessage, " Log Info: "},
                      {LoggerController::LogWarnMessagesMessage, " Log Warn: "},
                      {LoggerController::LogErrorMessagesMessage, " Log Error: "},
                      {LoggerController::LogFatalErrorMessagesMessage, " Log Fatal Error: "}};
    // Level → which of 19103..19107 are written.
    const struct
    {
        // The level set by message, followed by one flag for each severity, from debug to fatal
        // error. At LevelWarning the flags are false, false, true, true, true: debug and info are
        // suppressed, the rest written.
        int level;
        std::vector<bool> written;
    } cases[] = {{LoggerController::LevelDebug, {true, true, true, true, true}},
                 {LoggerController::LevelInfo, {false, true, true, true, true}},
                 {LoggerController::LevelWarning, {false, false, true, true, true}},
                 {LoggerController::LevelError, {false, false, false, true, true}},
                 {LoggerController::LevelFatal, {false, false, false, false, true}},
                 {LoggerController::LevelOff, {false, false, false, false, false}}};
    for (const auto &c : cases) {
        // The level changes while the log is open, without a new start, and must take effect for
        // the very next entry.
        route(MessageCodes::LoggerController, LoggerController::SetLogLevelMessage,
              "{\"level\":" + std::to_string(c.level) + "}");
        EXPECT_EQ("{\"level\":" + std::to_string(c.level) + "}\n",
                  route(MessageCodes::LoggerController, LoggerController::GetLogLevelMessage, ""));
        for (int i = 0; i < 5; ++i) {
            // The text names both the level and the type, so each line is unique. All rows write
            // to the same file, and a line from an earlier row could otherwise satisfy a later
            // check.
            const std::string text = "level " + std::to_string(c.level) + " type "
                    + std::to_string(severities[i].type);
            const std::string request = JsonHelper::messageText(text);
            EXPECT_EQ(request, route(MessageCodes::LoggerController, severities[i].type, request));
            // The word has spaces at both ends, so the pieces join to "Postwright Log Warn: level
            // ..." with no further separators.
            EXPECT_EQ(c.written[i], logged(std::string("Postwright") + severities[i].word + text))
                    << text;
        }
    }
    // Values outside the level codes, and a missing level, change nothing.
    route(MessageCodes::LoggerController, LoggerController::SetLogLevelMessage,
          "{\"level\":19202}");
    // 19199 and 19206 lie just outside the valid range of 19200 to 19205, and the next request has
    // a valid number but as a string. The level set before them, 19202, must survive all three.
    route(MessageCodes::LoggerController, LoggerController::SetLogLevelMessage,
          "{\"level\":19199}");
    route(MessageCodes::LoggerController, LoggerController::SetLogLevelMessage,
          "{\"level\":19206}");
    route(MessageCodes::LoggerController, LoggerController::SetLogLevelMessage,
          "{\"level\":\"19205\"}");
    EXPECT_EQ("{\"level\":19202}\n",
              route(MessageCodes::LoggerController, LoggerController::GetLogLevelMessage, ""));
    // A missing level gives an empty reply and an error entry. That entry is visible only because
    // level 19202 lets errors through; the last row of the table had switched the log off.
    EXPECT_EQ("",
              route(MessageCodes::LoggerController, LoggerController::SetLogLevelMessage, "{}"));
    EXPECT_TRUE(logged("Postwright Log Error: Missing \"level\" param on SetLogLevel"));
    // A request without a message writes an empty message; one that is not a string is kept
    // as compact JSON.
    route(MessageCodes::LoggerController, LoggerController::LogErrorMessagesMessage, "not json");
    // The keys go in as b, a and come out as a, b, because JsonCpp keeps object members sorted by
    // name.
    route(MessageCodes::LoggerController, LoggerController::LogErrorMessagesMessage,
          "{\"message\":{\"b\":[1,2],\"a\":true}}");
    EXPECT_TRUE(logged("Postwright Log Error: "));
    EXPECT_TRUE(logged("Postwright Log Error: {\"a\":true,\"b\":[1,2]}"));
}

TEST_F(LoggerControllerTest, DispatcherTrafficIsTracedWithSecretsMasked)
{
    start(LoggerController::LevelDebug);
    init();
    EXPECT_EQ("{\"name\":\"plain\"}",
              route(MessageCodes::SettingsController, SettingsController::GetSettingsMessage,
                    "{\"name\":\"plain\"}"));
    // The name of a key is enough to mask the whole message: "user_pass" here and "ApiToken" below
    // hide even the harmless "server" value beside them.
    route(MessageCodes::SettingsController, SettingsController::GetSettingsMessage,
          "{\"server\":\"smtp\",\"user_pass\":\"hunter2\"}");
    route(MessageCodes::SettingsController, SettingsController::GetSettingsMessage,
          "{\"ApiToken\":\"tok-999\"}");
    route(MessageCodes::PreferencesController,
          PreferencesController::SetCloudberthServerInfoMessage,
          "{\"user_name\":\"me@example.org\"}");
    const std::string text = logText();
    // The search text ends with a line break, so nothing may follow the JSON on that line.
    EXPECT_NE(std::string::npos,
              text.find("Postwright Log Debug: DispatcherManager dispatching message eTypeMessage "
                        "18100 to Controller 18000 with message {\"name\":\"plain\"}\n"));
    EXPECT_NE(std::string::npos,
              text.find("Postwright Log Debug: DispatcherManager dispatched message eTypeMessage "
                        "18100 to Controller 18000 with response {\"name\":\"plain\"}\n"));
    // This message is masked because of its type; "user_name" in it is not a password or token.
    EXPECT_TRUE(logged("Postwright Log Debug: DispatcherManager dispatching message eTypeMessage "
                       "20107 to Controller 20000 with valid message"));
    EXPECT_TRUE(logged("Postwright Log Debug: DispatcherManager dispatched message eTypeMessage "
                       "20107 to Controller 20000 with valid response"));
    for (const char *secret : {"hunter2", "tok-999", "me@example.org", "\"id\":3"})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
    // Every routed message shows up twice: request and answer.
    const std::vector<std::string> lines = logLines();
    // Two settings messages were masked, each with a request line and an answer line, which makes
    // 4. The plain one reads "with message" and "with response" without "valid", so it is not
    // counted.
    EXPECT_EQ(4, std::count_if(lines.begin(), lines.end(), [](const std::string &l) {
                  return l.find("eTypeMessage 18100 to Controller 18000 with valid")
                          != std::string::npos;
              }));
}

TEST_F(LoggerControllerTest, LevelOffWritesNothingAndCreatesNoFile)
{
    // The second round has no preference store, and the logger must then behave as if the stored
    // level were off.
    for (bool withPreferences : {true, false}) {
        start(LoggerController::LevelOff, withPreferences);
        init();
        EXPECT_EQ("{\"level\":19200}\n",
                  route(MessageCodes::LoggerController, LoggerController::GetLogLevelMessage, ""));
        // Walks from debug to fatal error by adding one, which relies on the five message codes
        // being consecutive.
        for (int type = LoggerController::LogDebugMessagesMessage;
             type <= LoggerController::LogFatalErrorMessagesMessage; ++type) {
            const std::string request = JsonHelper::messageText("quiet");
            EXPECT_EQ(request, route(MessageCodes::LoggerController, type, request));
        }
        route(MessageCodes::SettingsController, SettingsController::GetSettingsMessage, "{}");
        // Checked after routed traffic too, so neither log entries nor dispatcher traces may
        // create the file.
        EXPECT_FALSE(fs::exists(m_log));
        // Ends this round before start() builds the next set.
        stop();
    }
}

// The log file is truncated on start and readable by the user alone.
TEST_F(LoggerControllerTest, InitTruncatesAndKeepsTheFilePrivate)
{
    fs::create_directories(m_data);
    TestEnvironment::writeFile(m_log, "stale entry from last time\n");
    // Gives the old file wider rights than the logger should leave, so the check below proves that
    // the rights of an existing file are narrowed, not just set on creation.
    chmod(m_log.c_str(), 0644);
    start(LoggerController::LevelError);
    init();
    struct stat st;
    ASSERT_EQ(0, stat(m_log.c_str(), &st));
    // The mask 07777 removes the file type bits from st_mode; 0600 leaves reading and writing to
    // the owner.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(std::string::npos, logText().find("stale entry"));
    // The header is written even at LevelError; the level filters the entries, not these opening
    // lines.
    EXPECT_TRUE(logged("Verbose output set to enabled"));
}

// Text is written as UTF-8; bytes that are not UTF-8 are kept as ISO-8859-1, never dropped.
TEST_F(LoggerControllerTest, TextIsWrittenAsUtf8)
{
    start(LoggerController::LevelDebug);
    init();
    route(MessageCodes::LoggerController, LoggerController::LogInfoMessagesMessage,
          JsonHelper::messageText("Grüße – 東京 ✓"));
    // The byte 0xE9 followed by a space is not valid UTF-8, but it is é in ISO-8859-1. The space
    // also ends the hex escape in this literal.
    route(MessageCodes::LoggerController, LoggerController::LogInfoMessagesMessage,
          "{\"message\":\"caf\xe9 au lait\"}");
    EXPECT_TRUE(logged("Postwright Log Info: Grüße – 東京 ✓"));
    EXPECT_TRUE(logged("Postwright Log Info: café au lait"));
}

// Records logged on other threads are written by the main thread's periodic flush.
TEST_F(LoggerControllerTest, WorkerThreadLinesReachTheFile)
{
    start(LoggerController::LevelDebug);
    init();
    // Calls the trace system directly from a second thread, bypassing the dispatcher.
    std::thread worker([] {
        TraceSystem::GetInstance()->LogMessage(99, "/engine/jobs.cpp", "void Job::Run()", 12,
                                               TS_MESSAGE, "from a worker");
    });
    // After the join the record has been handed over, so only the main thread's flush remains to
    // be awaited.
    worker.join();
    // The path is cut to its file name, and the signature "void Job::Run()" to "Job::Run".
    const std::string expected = "[99:jobs.cpp:Job::Run:12]: from a worker";
    // qWaitFor runs the event loop, which lets the periodic flush happen, and returns as soon as
    // the line appears. The file is read directly, because logText() would flush and hide a
    // missing periodic one.
    EXPECT_TRUE(QTest::qWaitFor(
            [&] { return TestEnvironment::readFile(m_log).find(expected) != std::string::npos; },
            30000));
}

// The trace system is released before wxWidgets, so nothing touches a deleted target and the
// file is closed; a later logger starts cleanly.
TEST_F(LoggerControllerTest, DestructionReleasesTracingBeforeWxWidgets)
{
    start(LoggerController::LevelDebug);
    init();
    route(MessageCodes::LoggerController, LoggerController::LogInfoMessagesMessage,
          JsonHelper::messageText("first life"));
    stop();
    // The global pointer must be cleared, or later trace calls would reach a deleted object.
    EXPECT_EQ(nullptr, TraceSystem::g_pThis);
    // On Linux this folder holds one link for each open descriptor of the process; none may point
    // to the log any more.
    for (const auto &fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // The overload with an error code does not throw when a descriptor has vanished in the
        // meantime; it returns an empty path, which differs from the log path.
        EXPECT_NE(fs::path(m_log), fs::read_symlink(fd.path(), ec));
    }
    // Read without logText(), since no logger is alive: the text must already have been written
    // when the logger went away.
    EXPECT_NE(std::string::npos, TestEnvironment::readFile(m_log).find("first life"));
    start(LoggerController::LevelDebug);
    init();
    route(MessageCodes::LoggerController, LoggerController::LogInfoMessagesMessage,
          JsonHelper::messageText("second life"));
    EXPECT_TRUE(logged("Postwright Log Info: second life"));
    // The second start truncates the file, so the earlier entry, seen a moment ago, must be gone.
    EXPECT_EQ(std::string::npos, logText().find("first life"));
}

// With the log on, nothing of the start-up goes to stderr: the trace system's header (its
// trace line included) and the dispatcher's debug lines of the logger's own start-up are in
// the log file.
TEST_F(LoggerControllerTest, StartUpLinesReachTheLogFileNotStderr)
{
    start(LoggerController::LevelDebug);
    // Capturing starts after start(), so only what init() and the flush below print is examined.
    testing::internal::CaptureStderr();
    init();
    // Flushes while stderr is still captured, so that held-back messages going to the wrong place
    // are caught as well.
    const std::string log = logText();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(logged("Trace: This is a TS_TRACE")) << log;
    const std::string firstRoute = "DispatcherManager dispatching message eTypeMessage "
            + std::to_string(FileSystemController::PathToMessage);
    // Searches for part of a line, because the controller number and the request follow the
    // message code.
    EXPECT_NE(log.find(firstRoute), std::string::npos) << log;
    EXPECT_EQ(errors.find("TS_TRACE"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("DispatcherManager"), std::string::npos) << errors;
}
