/*
 * Tests the bridge between the editor page and the controllers: which page messages pass, what
 * they answer, and how requests travel back to the page as script. A page message must be a JSON
 * object with integer numbers and an allowed pair of controller and method; then its params are
 * routed as JSON text. A refusal gives an empty answer and one logged error. The browser part is
 * replaced by overrides and the peers by recorders, so no page or window is needed. The last two
 * tests cover the enciphered editor scripts and the messages that make the bridge call its peers.
 */
#include "WebBrowserController.h"
#include "AlertsController.h"
#include "AppConfig.h"
#include "AppController.h"
#include "CloudberthLoginController.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "FirstLaunchController.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "MultipageController.h"
#include "NetworkController.h"
#include "PreferencesController.h"
#include "PreferencesDialogController.h"
#include "ProjectController.h"
#include "RecordingReceiver.h"
#include "ResourcesController.h"
#include "SettingsController.h"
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
    // Apart from SendMessage, these overrides do nothing and answer with empty text: the tests
    // need an object they can create, not a browser.
    std::string InitWebBrowser(const std::string &) override { return ""; }
    // Keeps requests meant for the page in the order they were sent, so a test can read what the
    // page would have received.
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
    // Comes first because the recorders and the bridge take its address; it is then also destroyed
    // last.
    DispatcherManager dispatcher;
    Recorder logger {
            &dispatcher,
            {LoggerController::LogDebugMessagesMessage, LoggerController::LogInfoMessagesMessage,
             LoggerController::LogWarnMessagesMessage, LoggerController::LogErrorMessagesMessage,
             LoggerController::LogFatalErrorMessagesMessage}};
    // Listed without answers, these messages leave the text as it came. That is why the routed
    // params come back as the answer in the first test.
    Recorder app {
            &dispatcher,
            {AppController::SaveProjectActionMessage, AppController::GetCurrentActionMessage}};
    Recorder mainWindow {&dispatcher, {MainWindowController::OpenFromDragMessage}};
    Recorder files {&dispatcher, {FileSystemController::RemoveDirMessage}};
    Bridge bridge {&dispatcher};

    void SetUp() override
    {
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
        dispatcher.AttachReceiver(MessageCodes::AppController, &app);
        dispatcher.AttachReceiver(MessageCodes::MainWindowController, &mainWindow);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::WebBrowserController, &bridge);
    }

    // Errors reach the logger as JSON objects. This takes out the message texts in the order they
    // were logged, so tests can compare plain lines.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const std::string &request :
             logger.requests(LoggerController::LogErrorMessagesMessage))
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
        // The static entry point needs just a dispatcher and the page's text. Its return value is
        // what the page gets back.
        EXPECT_EQ(WebBrowserController::DispatchPageMessage(&dispatcher, c.message), c.answer)
                << c.message;
    }
    // Three of the four cases name controller 11000, which is attached, so the recorder holds
    // three calls. Index 1 is the message without params, and its text shows that the controller
    // was handed "null" and not an empty string.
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
    // The cases follow the order of the checks: JSON object, integer numbers, allowed pair.
    // Numbers are not converted, so "11000" in quotes, 11100.5 and true all fail the second check.
    // A missing controller reads as 0, which is an integer, so the last case gets as far as the
    // allow-list and is refused there.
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
        // Cleared for each case, so the count of one error belongs to this message alone.
        logger.clear();
        EXPECT_EQ(WebBrowserController::DispatchPageMessage(&dispatcher, c.message), "")
                << c.message;
        ASSERT_EQ(errors().size(), 1u) << c.message;
        EXPECT_EQ(errors()[0], c.logLine);
    }
    // A refusal has to come before routing, so neither recorder may have seen a call from the
    // cases above.
    EXPECT_TRUE(files.calls().empty());
    EXPECT_TRUE(app.calls().empty());
}

TEST_F(WebBrowserControllerTest, AllowListIsTheUnionOfThePageSentPairs)
{
    // The loop checks just the pairs written here, so a message newly allowed to the page belongs
    // in this list as well.
    const std::vector<std::pair<int, int>> allowed = {
            {MessageCodes::AppController, AppController::SaveProjectActionMessage},
            {MessageCodes::AppController, AppController::SendEmailActionMessage},
            {MessageCodes::AppController, AppController::SaveProjectAndExitActionMessage},
            {MessageCodes::AppController, AppController::GetCurrentActionMessage},
            {MessageCodes::WebBrowserController,
             WebBrowserController::SetElementsStyleSheetMessage},
            {MessageCodes::WebBrowserController, WebBrowserController::UpdateLoadingMessage},
            {MessageCodes::WebBrowserController, WebBrowserController::StopLoadingMessage},
            {MessageCodes::WebBrowserController, WebBrowserController::ShowInspectorMessage},
            {MessageCodes::AlertsController, AlertsController::DisplayEditorAlertDialogMessage},
            {MessageCodes::LoggerController, LoggerController::SetLogLevelMessage},
            {MessageCodes::LoggerController, LoggerController::GetLogLevelMessage},
            {MessageCodes::LoggerController, LoggerController::LogWarnMessagesMessage},
            {MessageCodes::LoggerController, LoggerController::LogFatalErrorMessagesMessage},
            {MessageCodes::PreferencesController, PreferencesController::GetFirstStartDateMessage},
            {MessageCodes::PreferencesDialogController,
             PreferencesDialogController::ChangeLogLevelPreferencesMessage},
            {MessageCodes::MainWindowController, MainWindowController::OpenFromDragMessage},
            {MessageCodes::MultipageController, MultipageController::LoadPagesMessage},
            {MessageCodes::MultipageController, MultipageController::AddPageMessage},
            {MessageCodes::MultipageController, MultipageController::ActivateNextPageMessage},
            {MessageCodes::MultipageController, MultipageController::ActivatePrevPageMessage},
            {MessageCodes::MultipageController, MultipageController::RefreshPagesUIMessage},
            {MessageCodes::MultipageController, MultipageController::SavePageHeaderContentMessage},
            {MessageCodes::MultipageController, MultipageController::GetPageFooterContentMessage},
            {MessageCodes::ResourcesController,
             ResourcesController::SelectFromResourceWindowMessage},
            {MessageCodes::ResourcesController, ResourcesController::GetResourcesFileListMessage},
            {MessageCodes::FirstLaunchController,
             FirstLaunchController::CheckLoginWizardDialogMessage},
            {MessageCodes::NetworkController,
             NetworkController::CloudberthStartGetAccountInfoMessage},
            {MessageCodes::CloudberthLoginController,
             CloudberthLoginController::CheckCreateSlugMessage}};
    for (const auto &pair : allowed)
        EXPECT_TRUE(WebBrowserController::IsPageMessageAllowed(pair.first, pair.second))
                << pair.first << " " << pair.second;
    // Permission goes with the pair and not with the controller: LoggerController takes
    // LogWarnMessages from the page but not LogErrorMessages. FileSystemController and
    // SettingsController appear in this list alone, with no pair among the allowed ones.
    const std::vector<std::pair<int, int>> refused = {
            {MessageCodes::AppController, AppController::SendEmailFromExportActionMessage},
            {MessageCodes::AppController, AppController::DoFinishProjectActionMessage},
            {MessageCodes::AppController, AppController::ApplyProjectActionMessage},
            {MessageCodes::FileSystemController, FileSystemController::OpenFileMessage},
            {MessageCodes::FileSystemController, FileSystemController::RemoveDirMessage},
            {MessageCodes::WebBrowserController, WebBrowserController::SendMessageMessage},
            {MessageCodes::WebBrowserController, WebBrowserController::RefreshWebBrowserMessage},
            {MessageCodes::LoggerController, LoggerController::LogErrorMessagesMessage},
            {MessageCodes::PreferencesController,
             PreferencesController::SetCloudberthServerInfoMessage},
            {MessageCodes::MultipageController, MultipageController::DuplicatePageMessage},
            {MessageCodes::MultipageController, MultipageController::ChangePageNameMessage},
            {MessageCodes::ResourcesController, ResourcesController::CreateResourcesFolderMessage},
            {MessageCodes::ResourcesController, ResourcesController::BatchFolderFilesMessage},
            {MessageCodes::ResourcesController, ResourcesController::ChangeResourcesNameMessage},
            {MessageCodes::FirstLaunchController, FirstLaunchController::ShowWizardMessage},
            {MessageCodes::NetworkController, NetworkController::ApplyCloudberthAccountInfoMessage},
            {MessageCodes::NetworkController, NetworkController::UploadToCloudberthMessage},
            {MessageCodes::SettingsController, SettingsController::GetSettingsMessage}};
    for (const auto &pair : refused)
        EXPECT_FALSE(WebBrowserController::IsPageMessageAllowed(pair.first, pair.second))
                << pair.first << " " << pair.second;
}

// A receiver that fails outside its handler table.
class Throwing : public MessageReceiver
{
public:
    using MessageReceiver::MessageReceiver;
    // Throws from the entry point that is called on a receiver, so the exception has to be caught
    // further up the call chain.
    void TreatMessage(int, std::string &) override { throw std::runtime_error("boom"); }
};

TEST_F(WebBrowserControllerTest, AFailingReceiverCostsALogLineNotTheProcess)
{
    Throwing thrower(&dispatcher);
    // Takes away the recorder that SetUp attached under this number, so that the thrower answers
    // in its place.
    dispatcher.DeAttachReceiver(MessageCodes::MainWindowController);
    dispatcher.AttachReceiver(MessageCodes::MainWindowController, &thrower);
    // The pair must be on the allow-list, or the message would be refused before it reached the
    // thrower.
    EXPECT_EQ(WebBrowserController::DispatchPageMessage(
                      &dispatcher, R"({"controller":22000,"method":22104,"params":{}})"),
              "");
    ASSERT_EQ(errors().size(), 1u);
    // The log line carries the method number and the exception's own text. The page gets an empty
    // answer, the same as for a refusal.
    EXPECT_EQ(errors()[0], "Exception in message 22104: boom");
}

TEST(WebBrowserControllerLiteral, RequestBecomesAnEscapedStringLiteral)
{
    // A hex escape in C++ runs on for as long as hex digits follow. The letters g, i and j are not
    // hex digits, so they end the escapes before them; a letter from a to f in those places would
    // change the bytes.
    const std::string text = "a\"b\\c\nd\re\tf\x01g</script>h\xE2\x80\xA8i\xE2\x80\xA9j\xC3\xA9";
    // Quote, backslash, line ends, tab and control characters are escaped so that they cannot end
    // or break the literal. The angle brackets are escaped too, so "</script>" in the text cannot
    // close a script element. E2 80 A8 and E2 80 A9 are the UTF-8 bytes of U+2028 and U+2029,
    // which older JavaScript engines take as line ends. The last two bytes, an accented letter,
    // pass unchanged.
    EXPECT_EQ(WebBrowserController::ScriptStringLiteral(text),
              "\"a\\\"b\\\\c\\nd\\re\\tf\\u0001g\\u003c/script\\u003eh\\u2028i\\u2029j\xC3\xA9\"");
    const std::string script = WebBrowserController::PageCallScript("{\"method\":14201}\n");
    // The request goes to the page function as one string argument. Its quotes and its final
    // newline are escaped once, so the function receives exactly the text that was passed in.
    EXPECT_NE(script.find("f(\"{\\\"method\\\":14201}\\n\")"), std::string::npos) << script;
}

TEST_F(WebBrowserControllerTest, StoredScriptsDecipherToTheShippedFilesInOrder)
{
    const AppConfig config(TestEnvironment::shareDir() + "/postwright.conf");
    ASSERT_TRUE(config.isLoaded());
    // The keys come from the shipped configuration and have to be set before the scripts are
    // deciphered.
    bridge.SetScriptKeys(config.editorScriptKeys());
    const auto scripts = bridge.DecipheredScripts();
    ASSERT_EQ(scripts.size(), 6u);
    // Scripts in a page share one global scope, and one that uses another's names at load time
    // must come after it. The order is therefore checked along with the text.
    const std::vector<std::string> order = {"sJqueryUI",
                                            "sTarnwellBuilderSliderJs",
                                            "sTarnwellBuilderJs",
                                            "sJqueryTarnwellTidyJs",
                                            "sCommJs",
                                            "sAppBasicJs"};
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(scripts[i].first, order[i]);
        // Compares with the plain file in the source tree, so a change to an editor script also
        // needs its stored, enciphered copy renewed, or this fails.
        EXPECT_EQ(scripts[i].second,
                  TestEnvironment::readFile(TestEnvironment::sourceDir()
                                            + "/resources/editor-scripts/" + order[i] + ".js"));
    }
    // A wrong key gives no script text, and a missing key is logged.
    auto keys = config.editorScriptKeys();
    // The two faults act differently. A wrong key keeps its entry but yields other text, while a
    // missing key drops the entry. Six scripts become five, and sCommJs is still at index 4
    // because the dropped one came after it.
    keys["sCommJs"] = std::string(96, '0');
    keys.erase("sAppBasicJs");
    bridge.SetScriptKeys(keys);
    const auto broken = bridge.DecipheredScripts();
    ASSERT_EQ(broken.size(), 5u);
    EXPECT_NE(broken[4].second, scripts[4].second);
    // One line for two faults: the missing key is logged, and the wrong key adds no line of its
    // own.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "No key for the editor script sAppBasicJs");
}

TEST_F(WebBrowserControllerTest, StyleSheetAndStartLoadReachTheirPeers)
{
    Recorder project {&dispatcher, {ProjectController::GetProjectDataMessage}};
    Recorder pages {&dispatcher, {MultipageController::InitMultipageMessage}};
    // The extra layout_name is there to be left out: the check on params below expects elementsCss
    // alone.
    project.answer(ProjectController::GetProjectDataMessage,
                   "{\"elementsCss\":\"p { color: red; }\",\"layout_name\":\"x\"}\n");
    dispatcher.AttachReceiver(MessageCodes::ProjectController, &project);
    dispatcher.AttachReceiver(MessageCodes::MultipageController, &pages);

    std::string text;
    // Sent with empty text, so the style sheet has to come from the bridge's own request to the
    // project controller. The result goes out through SendMessage and lands in sent.
    dispatcher.RouteMessage(WebBrowserController::SetElementsStyleSheetMessage, text);
    ASSERT_EQ(bridge.sent.size(), 1u);
    const Json::Value request = JsonHelper::ReadStringToJson(bridge.sent[0]);
    EXPECT_EQ(request["method"].asInt(), WebBrowserController::SetEditorElementsCss);
    // The params value is a string that itself holds JSON text, with its own final newline. It is
    // therefore read with asString() and compared as text, not as a nested object.
    EXPECT_EQ(request["params"].asString(), "{\"elementsCss\":\"p { color: red; }\"}\n");

    // The "x" shows that incoming text is not passed on: the multipage controller must get an
    // empty request, and the answer must be empty too.
    text = "x";
    dispatcher.RouteMessage(WebBrowserController::StartLoadMessage, text);
    EXPECT_EQ(text, "");
    ASSERT_EQ(pages.calls().size(), 1u);
    EXPECT_EQ(pages.calls()[0].text, "");
}

} // namespace
