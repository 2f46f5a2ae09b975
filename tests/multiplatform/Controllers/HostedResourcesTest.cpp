// Hosted images in use (46000) and storage address rewriting (47000).
#include "BrightfenResourcesController.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "RecordingReceiver.h"
#include "S3UrlReplacerController.h"
#include "S3UrlReplacerDelegate.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

Json::Value json(const std::string &text)
{
    return JsonHelper::ReadStringToJson(text);
}

std::string text(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

// The HEAD peer of tests/peers, on a port of its own choosing; stopped by process id.
class HeadServer
{
public:
    // Starts the peer and waits for its first output line, which carries the port. Starting and
    // waiting for the line may take up to ten seconds each. If no such line arrives, the port
    // stays 0, which is why the tests assert port() > 0 before going on.
    HeadServer()
    {
        m_log = TestEnvironment::makeTempDir("head") + "/requests.log";
        m_process.start("/usr/bin/python3",
                        {QString::fromStdString(TestEnvironment::sourceDir()
                                                + "/tests/peers/head_server.py"),
                         "--log", QString::fromStdString(m_log)});
        m_process.waitForStarted(10000);
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 10000)
            m_process.waitForReadyRead(200);
        // The prefix "PORT " is five characters long, so mid(5) leaves the digits: "PORT 40123"
        // gives 40123.
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
    }
    // Asks the process to end and gives it up to five seconds, so that it is normally gone before
    // the QProcess member is destroyed.
    ~HeadServer()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Reads the log file the server was told to write, so each call gives the requests logged up
    // to that moment.
    std::string requests() const { return TestEnvironment::readFile(m_log); }
    int port() const { return m_port; }

private:
    QProcess m_process;
    std::string m_log;
    int m_port = 0;
};

// A dispatcher with both controllers under test and recorders for the logger and the page. Member
// order matters: the dispatcher comes first because the others take its address, and network comes
// before replacer for the same reason.
struct HostedWorld
{
    HostedWorld()
    {
        dispatcher.AttachReceiver(MessageCodes::BrightfenResourcesController, &hosted);
        dispatcher.AttachReceiver(MessageCodes::S3UrlReplacerController, &replacer);
    }
    // The body runs while hosted and replacer still exist. The dispatcher outlives both, so they
    // are detached here, before their own destruction.
    ~HostedWorld()
    {
        dispatcher.DeAttachReceiver(MessageCodes::BrightfenResourcesController);
        dispatcher.DeAttachReceiver(MessageCodes::S3UrlReplacerController);
    }
    // Sends one rewriting request and returns the "content" of the reply. An empty reply has no
    // such member, so callers that need to see one ask the dispatcher directly.
    std::string replace(const std::vector<std::string> &urls, const std::string &content)
    {
        Json::Value request(Json::objectValue);
        request["content"] = content;
        // Set explicitly so that an empty list is still sent as [] and not left out.
        request["urls"] = Json::Value(Json::arrayValue);
        for (const std::string &url : urls)
            request["urls"].append(url);
        return JsonHelper::getString(
                json(dispatcher.Ask(S3UrlReplacerController::ReplaceS3UrlsMessage, text(request))),
                "content");
    }

    DispatcherManager dispatcher;
    RecordingReceiver logger {&dispatcher, MessageCodes::LoggerController};
    RecordingReceiver page {&dispatcher, MessageCodes::WebBrowserController};
    BrightfenResourcesController hosted {&dispatcher};
    S3UrlReplacerDelegate network {&dispatcher};
    S3UrlReplacerController replacer {&network, &dispatcher};
};

} // namespace

TEST(BrightfenResourcesController, CountsEveryHostedImageTheEditorReports)
{
    struct Case
    {
        const char *page;
        int count;
        const char *list;
        const char *selector; // JSON text of "resourceSelector"
    };
    // An address is listed even when its count is 0, as in the second row. The "selector" key sits
    // among the addresses but goes to "resourceSelector" and never into the list; without it the
    // selector is null. Text that is not JSON, an empty reply and an array in place of the object
    // all give count 0, an empty list and a null selector.
    const Case cases[] = {
            {R"({"resourcesInUse":{"selector":"img.hosted"}})", 0, "[]", "\"img.hosted\""},
            {R"({"resourcesInUse":{"https://h/a.png":{"elements":{"counter":0}},"selector":"s"}})",
             0, R"(["https://h/a.png"])", "\"s\""},
            {R"({"resourcesInUse":{"https://h/a.png":{"elements":{"counter":2},
                "breakpoints":[{"a":1,"b":2,"c":3},{"d":1}]}}})",
             5, R"(["https://h/a.png"])", "null"},
            {R"({"resourcesInUse":{"https://h/a.png":{"elements":{"counter":-4},
                "breakpoints":{"1":[1,2]}}}})",
             2, R"(["https://h/a.png"])", "null"},
            {"not json", 0, "[]", "null"},
            {"", 0, "[]", "null"},
            {R"({"resourcesInUse":[1]})", 0, "[]", "null"},
    };
    for (const Case &c : cases) {
        HostedWorld world;
        world.page.answer(WebBrowserController::SendMessageMessage, c.page);
        const Json::Value answer = json(world.dispatcher.Ask(
                BrightfenResourcesController::GetBrightfenResourcesInUseMessage));
        EXPECT_EQ(c.count, JsonHelper::getInt(answer, "numberOfResourcesInUse")) << c.page;
        // WriteJsonToString ends its text with a line break, so one is added to the expected list.
        EXPECT_EQ(std::string(c.list) + "\n", text(JsonHelper::getArray(answer, "resourcesInUse")))
                << c.page;
        EXPECT_EQ(std::string(c.selector) + "\n",
                  text(JsonHelper::getMember(answer, "resourceSelector")))
                << c.page;
        const Json::Value check = json(world.dispatcher.Ask(
                BrightfenResourcesController::CheckBrightfenResourcesInUseMessage));
        // The check message reduces the same count to a yes or no: the second row has an address
        // in its list but a count of 0, so it must answer false.
        EXPECT_EQ(c.count > 0, JsonHelper::getBool(check, "hasResourcesInUse")) << c.page;
        // Unlike the first reply, where a missing selector is null, this one has to carry a string
        // in every row.
        EXPECT_TRUE(JsonHelper::hasString(check, "resourceSelector")) << c.page;
        // The page was asked for 14249 with no params.
        const std::vector<std::string> asked =
                world.page.requests(WebBrowserController::SendMessageMessage);
        // One request for each of the two messages asked above, so the second answer is fetched
        // from the page again and not taken from the first.
        ASSERT_EQ(2u, asked.size());
        EXPECT_EQ("{\"method\":14249}\n", asked[0]);
    }
}

TEST(S3UrlReplacerController, FollowsOneRedirectPerAddress)
{
    HeadServer server;
    ASSERT_GT(server.port(), 0);
    HostedWorld world;
    const std::string redirect = server.url("/redirect/one");
    // The redirecting address appears twice, once with scheme and path in capitals, although only
    // the first spelling is in the list of addresses. Both have to be rewritten, so matching in
    // the content ignores case.
    const std::string html = "<img src=\"" + redirect
            + "\"><img src=\"HTTP://127.0.0.1:" + std::to_string(server.port())
            + "/REDIRECT/ONE\"><a href=\"" + server.url("/plain") + "\">";
    const std::string result = world.replace(
            {redirect, server.url("/plain"), server.url("/missing"), server.url("/lower"),
             server.url("/scheme"), server.url("/relative"), server.url("/found")},
            html + server.url("/missing") + server.url("/lower") + server.url("/scheme")
                    + server.url("/relative") + " " + server.url("/found"));
    // Both spellings replaced, blanks and non-ASCII encoded, the query dropped.
    const std::string target = "http://store.example.org/bucket/one%20%C3%A4.png";
    // Counts the places where the target occurs, moving one character past each hit. Two hits
    // stand for the two spellings; a third would mean that another address had been rewritten to
    // the same target.
    EXPECT_EQ(2u, [&] {
        size_t n = 0;
        for (size_t at = result.find(target); at != std::string::npos;
             at = result.find(target, at + 1))
            ++n;
        return n;
    }());
    EXPECT_EQ(std::string::npos, result.find("X-Amz-Signature"));
    // Left alone: no Location, an error status, a lower-case header, another scheme.
    EXPECT_NE(std::string::npos, result.find(server.url("/plain")));
    // The addresses left alone are searched for in full, host and port included, so a partly
    // rewritten one would fail here.
    EXPECT_NE(std::string::npos, result.find(server.url("/missing")));
    EXPECT_NE(std::string::npos, result.find(server.url("/lower")));
    EXPECT_NE(std::string::npos, result.find(server.url("/scheme")));
    // A relative target is resolved against the address asked.
    EXPECT_NE(std::string::npos, result.find(server.url("/moved/file.png")));
    // One hop: the target itself was not asked.
    EXPECT_NE(std::string::npos, result.find(server.url("/target/found")));
    const std::string requests = server.requests();
    // The server's own log shows what was asked over the network. The content alone could not tell
    // a target that was never requested from one that was requested and ignored.
    EXPECT_EQ(std::string::npos, requests.find("/target/found"));
    EXPECT_NE(std::string::npos, requests.find("HEAD /redirect/one"));
}

TEST(S3UrlReplacerController, SlowAnswersAndBadRequestsLeaveTheContent)
{
    HeadServer server;
    ASSERT_GT(server.port(), 0);
    HostedWorld world;
    QElapsedTimer clock;
    clock.start();
    const std::string content = server.url("/slow") + " " + server.url("/redirect/two");
    const std::string result =
            world.replace({server.url("/slow"), server.url("/redirect/two")}, content);
    // The clock covers the whole call, so waiting for /slow has to be given up in under 2.9
    // seconds.
    EXPECT_LT(clock.elapsed(), 2900);
    // Position 0 means the content starts with the slow address unchanged, followed by the
    // rewritten second one. An address that does not answer in time must not cost the others their
    // rewriting.
    EXPECT_EQ(0u, result.find(server.url("/slow") + " http://store.example.org/bucket/two"));

    // Missing keys, a nested rewriting while one waits.
    EXPECT_EQ("",
              world.dispatcher.Ask(S3UrlReplacerController::ReplaceS3UrlsMessage,
                                   "{\"content\":\"x\"}"));
    // A null "content" is treated like a missing one and gives an empty reply, even though "urls"
    // is a valid empty array.
    EXPECT_EQ("",
              world.dispatcher.Ask(S3UrlReplacerController::ReplaceS3UrlsMessage,
                                   "{\"urls\":[],\"content\":null}"));
    // The recorder has been counting since the start of the test, the rewriting with the slow
    // address included.
    EXPECT_EQ(2u, world.logger.messages().size());
    std::string nested;
    // The timer can fire only while an event loop runs. The outer call below waits for /slow in
    // such a loop, so after 50 ms this request arrives in the middle of it.
    QTimer::singleShot(50, [&world, &nested] { nested = world.replace({"http://x/"}, "inner"); });
    world.replace({server.url("/slow")}, "outer");
    // The nested request is turned away, but its reply still carries its own content unchanged, so
    // the caller loses no text.
    EXPECT_EQ("inner", nested);
    EXPECT_EQ("ReplaceS3Urls already running", world.logger.messages().back());
    // An empty address and schemes other than http must not upset the request: the reply still
    // carries the content.
    EXPECT_EQ("abc", world.replace({"", "file:///etc/passwd", "javascript:x"}, "abc"));
}
