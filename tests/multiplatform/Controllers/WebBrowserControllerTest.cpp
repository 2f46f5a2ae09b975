#include "WebBrowserController.h"
#include "AppConfig.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MessageReceiver.h"
#include "RecordingReceiver.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

using Recorder = RecordingReceiver;

// The bridge with its platform part replaced: page calls are recorded, not made.
class Bridge : public WebBrowserController
{
public:
    using WebBrowserController::WebBrowserController;
    std::string InitWebBrowser(const std::string &) override { return ""; }
    std::string SendMessage(const std::string &r) override
    {
        sent.push_back(r);
        return "";
    }
    std::string RefreshWebBrowser(const std::string &) override { return ""; }
    std::string UpdateLoading(const std::string &) override { return ""; }
    std::string StopLoading(const std::string &) override { return ""; }
    std::string CopyBrowser(const std::string &) override { return ""; }
    std::string CutBrowser(const std::string &) override { return ""; }
    std::string PasteBrowser(const std::string &) override { return ""; }
    std::string SelectAllBrowser(const std::string &) override { return ""; }
    std::string DeleteBrowser(const std::string &) override { return ""; }
    std::string ShowInspector(const std::string &) override { return ""; }
    std::string SetBrandedFooterOnLoad(const std::string &) override { return ""; }
    std::vector<std::string> sent;
};

struct WebBrowserControllerTest : ::testing::Test
{
    DispatcherManager dispatcher;
    Recorder logger {&dispatcher, {19103, 19104, 19105, 19106, 19107}};
    Recorder app {&dispatcher, {11100, 11118}};
    Recorder mainWindow {&dispatcher, {22104}};
    Recorder files {&dispatcher, {13106}};
    Bridge bridge {&dispatcher};

    void SetUp() override
    {
        dispatcher.AttachReceiver(19000, &logger);
        dispatcher.AttachReceiver(11000, &app);
        dispatcher.AttachReceiver(22000, &mainWindow);
        dispatcher.AttachReceiver(13000, &files);
        dispatcher.AttachReceiver(14000, &bridge);
    }

    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const std::string &request : logger.requests(19106))
            out.push_back(JsonHelper::readObject(request)["message"].asString());
        return out;
    }
};

TEST_F(WebBrowserControllerTest, PageMessagesAreRoutedWithParamsAsJsonText)
{
    struct Case
    {
        const char *message;
        const char *answer;
    };
    const Case cases[] = {
            // "params" written as compact sorted JSON text; missing "params" is null.
            {R"({"controller":11000,"method":11100,"params":{"b":1,"a":"x"}})",
             "{\"a\":\"x\",\"b\":1}\n"},
            {R"({"controller":11000,"method":11100})", "null\n"},
            {R"({"controller":11000,"method":11100,"params":"text"})", "\"text\"\n"},
            // An allowed pair whose controller is not attached: the page gets its own text.
            {R"({"controller":40000,"method":40101,"params":[1,2]})", "[1,2]\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WebBrowserController::DispatchPageMessage(&dispatcher, c.message), c.answer)
                << c.message;
    }
    ASSERT_EQ(app.calls().size(), 3u);
    EXPECT_EQ(app.calls()[1].text, "null\n");
}

TEST_F(WebBrowserControllerTest, BadOrForbiddenPageMessagesAreRefusedAndLogged)
{
    struct Case
    {
        const char *message;
        const char *logLine;
    };
    const Case cases[] = {
            {"not json", "Page message refused: not a JSON object"},
            {"[11000,11100]", "Page message refused: not a JSON object"},
            {"\"text\"", "Page message refused: not a JSON object"},
            {R"({"controller":"11000","method":11100})",
             "Page message refused: controller and method must be integers"},
            {R"({"controller":11000,"method":11100.5})",
             "Page message refused: controller and method must be integers"},
            {R"({"controller":11000,"method":true})",
             "Page message refused: controller and method must be integers"},
            {R"({"controller":13000,"method":13106,"params":{"path":"/"}})",
             "Page message refused: controller 13000 method 13106"},
            {R"({"controller":11000,"method":11111})",
             "Page message refused: controller 11000 method 11111"},
            {R"({"method":11100})", "Page message refused: controller 0 method 11100"},
    };
    for (const Case &c : cases) {
        logger.clear();
        EXPECT_EQ(WebBrowserController::DispatchPageMessage(&dispatcher, c.message), "")
                << c.message;
        ASSERT_EQ(errors().size(), 1u) << c.message;
        EXPECT_EQ(errors()[0], c.logLine);
    }
    EXPECT_TRUE(files.calls().empty());
    EXPECT_TRUE(app.calls().empty());
}

TEST_F(WebBrowserControllerTest, AllowListIsTheUnionOfThePageSentPairs)
{
    const std::vector<std::pair<int, int>> allowed = {
            {11000, 11100}, {11000, 11109}, {11000, 11115}, {11000, 11118}, {14000, 14103},
            {14000, 14104}, {14000, 14105}, {14000, 14112}, {17000, 17100}, {19000, 19101},
            {19000, 19102}, {19000, 19105}, {19000, 19107}, {20000, 20119}, {21000, 21104},
            {22000, 22104}, {32000, 32101}, {32000, 32103}, {32000, 32108}, {32000, 32109},
            {32000, 32110}, {32000, 32114}, {32000, 32117}, {37000, 37101}, {37000, 37108},
            {40000, 40101}};
    for (const auto &pair : allowed)
        EXPECT_TRUE(WebBrowserController::IsPageMessageAllowed(pair.first, pair.second))
                << pair.first << " " << pair.second;
    const std::vector<std::pair<int, int>> refused = {
            {11000, 11110}, {11000, 11111}, {11000, 11114}, {13000, 13100},
            {13000, 13106}, {14000, 14100}, {14000, 14102}, {19000, 19106},
            {20000, 20107}, {32000, 32102}, {32000, 32111}, {37000, 37109},
            {37000, 37112}, {37000, 37113}, {40000, 40100}, {18000, 18100}};
    for (const auto &pair : refused)
        EXPECT_FALSE(WebBrowserController::IsPageMessageAllowed(pair.first, pair.second))
                << pair.first << " " << pair.second;
}

// A receiver that fails outside its handler table.
class Throwing : public MessageReceiver
{
public:
    using MessageReceiver::MessageReceiver;
    void TreatMessage(int, std::string &) override { throw std::runtime_error("boom"); }
};

TEST_F(WebBrowserControllerTest, AFailingReceiverCostsALogLineNotTheProcess)
{
    Throwing thrower(&dispatcher);
    dispatcher.DeAttachReceiver(22000);
    dispatcher.AttachReceiver(22000, &thrower);
    EXPECT_EQ(WebBrowserController::DispatchPageMessage(
                      &dispatcher, R"({"controller":22000,"method":22104,"params":{}})"),
              "");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "Exception in message 22104: boom");
}

TEST(WebBrowserControllerLiteral, RequestBecomesAnEscapedStringLiteral)
{
    const std::string text = "a\"b\\c\nd\re\tf\x01g</script>h\xE2\x80\xA8i\xE2\x80\xA9j\xC3\xA9";
    EXPECT_EQ(WebBrowserController::ScriptStringLiteral(text),
              "\"a\\\"b\\\\c\\nd\\re\\tf\\u0001g\\u003c/script\\u003eh\\u2028i\\u2029j\xC3\xA9\"");
    const std::string script = WebBrowserController::PageCallScript("{\"method\":14201}\n");
    EXPECT_NE(script.find("f(\"{\\\"method\\\":14201}\\n\")"), std::string::npos) << script;
}

TEST_F(WebBrowserControllerTest, StoredScriptsDecipherToTheShippedFilesInOrder)
{
    const AppConfig config(TestEnvironment::shareDir() + "/postwright.conf");
    ASSERT_TRUE(config.isLoaded());
    bridge.SetScriptKeys(config.editorScriptKeys());
    const auto scripts = bridge.DecipheredScripts();
    ASSERT_EQ(scripts.size(), 6u);
    const std::vector<std::string> order = {"sJqueryUI",
                                            "sTarnwellBuilderSliderJs",
                                            "sTarnwellBuilderJs",
                                            "sJqueryTarnwellTidyJs",
                                            "sCommJs",
                                            "sAppBasicJs"};
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(scripts[i].first, order[i]);
        EXPECT_EQ(scripts[i].second,
                  TestEnvironment::readFile(TestEnvironment::sourceDir()
                                            + "/resources/editor-scripts/" + order[i] + ".js"));
    }
    // A wrong key gives no script text, and a missing key is logged.
    auto keys = config.editorScriptKeys();
    keys["sCommJs"] = std::string(96, '0');
    keys.erase("sAppBasicJs");
    bridge.SetScriptKeys(keys);
    const auto broken = bridge.DecipheredScripts();
    ASSERT_EQ(broken.size(), 5u);
    EXPECT_NE(broken[4].second, scripts[4].second);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "No key for the editor script sAppBasicJs");
}

TEST_F(WebBrowserControllerTest, StyleSheetAndStartLoadReachTheirPeers)
{
    Recorder project {&dispatcher, {10100}};
    Recorder pages {&dispatcher, {32100}};
    project.answer(10100, "{\"elementsCss\":\"p { color: red; }\",\"layout_name\":\"x\"}\n");
    dispatcher.AttachReceiver(10000, &project);
    dispatcher.AttachReceiver(32000, &pages);

    std::string text;
    dispatcher.RouteMessage(14000, 14103, text);
    ASSERT_EQ(bridge.sent.size(), 1u);
    const Json::Value request = JsonHelper::ReadStringToJson(bridge.sent[0]);
    EXPECT_EQ(request["method"].asInt(), 14203);
    EXPECT_EQ(request["params"].asString(), "{\"elementsCss\":\"p { color: red; }\"}\n");

    text = "x";
    dispatcher.RouteMessage(14000, 14106, text);
    EXPECT_EQ(text, "");
    ASSERT_EQ(pages.calls().size(), 1u);
    EXPECT_EQ(pages.calls()[0].text, "");
}

} // namespace
