/*
 * Runs the Linux web view controller against an editor page copied into a temporary work folder,
 * with recorders standing in for the other receivers. Requests to the page go through the
 * dispatcher by route14100 and come back as its answer; requests from the page enter at
 * nativeApp.messageDispatch and end at a recorder or at the file receiver. The tests look into the
 * page with js(), mostly at window.__pwt, which holds the loaded scripts, the received requests
 * and replaceable answers. Until loadEditor has returned, nothing in the page can answer, so tests
 * call it before they ask the page for anything.
 */
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "FirstLaunchController.h"
#include "GuiTestSupport.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "MultipageController.h"
#include "ProjectController.h"
#include "RecordingReceiver.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"
#include "WebBrowserLinuxController.h"
#include "WebBrowserLinuxDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QVariant>
#include <QWebFrame>
#include <QWebPage>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using GuiTestSupport::waitFor;

using Recorder = RecordingReceiver;

// The file services the bridge asks for while loading the editor page, answered from the
// real files of the test's work folder.
class WorkFolderFiles : public MessageReceiver
{
public:
    // Only the path handler captures this, because it reads m_work at the time of the call; the
    // other two work from the request alone.
    WorkFolderFiles(DispatcherManager *d, std::string work)
        : MessageReceiver(d)
        , m_work(std::move(work))
    {
        // The request is ignored: whatever path is asked for, the answer is the work folder, so
        // the controller finds the copied editor there.
        AddHandler(FileSystemController::PathToMessage,
                   [this](const std::string &) { return answer("path", m_work); });
        AddHandler(FileSystemController::GetFileContentsMessage, [](const std::string &r) {
            const std::string path = JsonHelper::getString(JsonHelper::readObject(r), "path");
            return answer("content", TestEnvironment::readFile(path));
        });
        // QFileInfo::absolutePath drops the last component: "/w/editor/email/index.html" gives
        // "/w/editor/email". A path that ends in a slash loses only that slash.
        AddHandler(FileSystemController::DeleteLastPathComponentMessage, [](const std::string &r) {
            const std::string path = JsonHelper::getString(JsonHelper::readObject(r), "path");
            return answer("path",
                          QFileInfo(QString::fromStdString(path)).absolutePath().toStdString());
        });
    }

private:
    // Goes through the JSON writer rather than joining strings, so quotes and line breaks in a
    // file's content arrive escaped. The result is an object with one key, such as {"path":"/w"}.
    static std::string answer(const char *key, const std::string &value)
    {
        Json::Value v(Json::objectValue);
        v[key] = value;
        return JsonHelper::WriteJsonToString(v);
    }
    std::string m_work;
};

// Holds two traces of script: an inline script and an onerror handler on an image that does not
// exist. Each would leave an attribute on the root element, and the first would also set a
// variable in the parent window. The paragraph with the id marker is the text the tests select,
// duplicate and read back.
const char kCanvasPage[] = "<!DOCTYPE html><html><head><title>Email</title>"
                           "<script>document.documentElement.setAttribute('data-ran','1');"
                           "try { parent.ranFromCanvas = 1; } catch (e) {}</script></head>"
                           "<body><p id=\"marker\">Hello <b>reader</b></p>"
                           "<img src=\"missing.png\" "
                           "onerror=\"document.documentElement.setAttribute('data-onerror','1')\">"
                           "</body></html>";

// The dispatcher is declared before the receivers that are built with its address, and parent
// before controller, so members are destroyed in an order that keeps those addresses valid.
class WebBrowserLinuxTest : public ::testing::Test
{
protected:
    // Puts the files and the other receivers in place before the controller is built and attached.
    // A failed copy of the editor ends SetUp with a fatal assertion, and GoogleTest then skips the
    // test body.
    void SetUp() override
    {
        work = TestEnvironment::makeTempDir("work");
        ASSERT_TRUE(GuiTestSupport::copyEditorPage(work));
        // Written after the copy, into the copied folder. Its place below editor/email is what
        // makes the relative page path "canvas/email.html" in the 14229 requests work.
        TestEnvironment::writeFile(work + "/editor/email/canvas/email.html", kCanvasPage);
        files = std::make_unique<WorkFolderFiles>(&dispatcher, work);
        // The dispatcher is handed plain pointers; the fixture members keep ownership.
        for (auto pair : std::vector<std::pair<int, MessageReceiver *>> {
                     {MessageCodes::LoggerController, &logger},
                     {MessageCodes::FileSystemController, files.get()},
                     {MessageCodes::ProjectController, &project},
                     {MessageCodes::MainWindowController, &mainWindow},
                     {MessageCodes::MultipageController, &pages},
                     {MessageCodes::FirstLaunchController, &firstLaunch}})
            dispatcher.AttachReceiver(pair.first, pair.second);
        controller = std::make_unique<WebBrowserLinuxController>(&dispatcher, &parent);
        dispatcher.AttachReceiver(MessageCodes::WebBrowserController, controller.get());
        // Nothing here shows the widgets, so both get a fixed size by hand and the page has room
        // for its layout.
        parent.resize(900, 600);
        controller->view()->resize(900, 600);
    }

    void TearDown() override
    {
        // Detached before it is destroyed, so that the dispatcher is not left with a pointer to a
        // controller that no longer exists.
        dispatcher.DeAttachReceiver(MessageCodes::WebBrowserController);
        controller.reset();
    }

    QWebFrame *mainFrame() { return controller->view()->page()->mainFrame(); }
    // Evaluates in the main frame, not in the canvas frame. A script result without a value
    // converts to false or to an empty string, which the polling and the checks for missing
    // attributes below rely on.
    QVariant js(const QString &script) { return mainFrame()->evaluateJavaScript(script); }

    // Routes 14102 and waits until the page has reported that it is ready.
    void loadEditor()
    {
        // RouteMessage needs a string variable, since it uses the same string for the request and
        // for the answer.
        std::string text;
        dispatcher.RouteMessage(WebBrowserController::RefreshWebBrowserMessage, text);
        // The test of window.__pwt before the dot keeps the script from failing while the page has
        // not created that object yet; such a round just counts as not ready.
        ASSERT_TRUE(waitFor(
                [this] { return js("window.__pwt && window.__pwt.ready === true").toBool(); }));
    }

    // Sends one request to the page and returns its answer. The dispatcher overwrites the text it
    // is given, so a copy is passed and the caller can use its request again, as the loop over the
    // answer cases does.
    std::string route14100(const std::string &request)
    {
        std::string text = request;
        dispatcher.RouteMessage(WebBrowserController::SendMessageMessage, text);
        return text;
    }

    // Returns more than errors: the logger recorder listens to all five log levels, so an empty
    // result means that nothing was logged at any of them.
    std::vector<std::string> errors() const { return logger.messages(); }

    std::string work;
    DispatcherManager dispatcher;
    Recorder logger {
            &dispatcher,
            {LoggerController::LogDebugMessagesMessage, LoggerController::LogInfoMessagesMessage,
             LoggerController::LogWarnMessagesMessage, LoggerController::LogErrorMessagesMessage,
             LoggerController::LogFatalErrorMessagesMessage}};
    Recorder project {&dispatcher, {ProjectController::GetProjectDataMessage}};
    Recorder mainWindow {&dispatcher, {MainWindowController::OpenFromDragMessage}};
    Recorder pages {&dispatcher, {MultipageController::InitMultipageMessage}};
    Recorder firstLaunch {&dispatcher,
                          {FirstLaunchController::ShowWizardMessage,
                           FirstLaunchController::CheckLoginWizardDialogMessage}};
    // Held by pointer because it needs the work folder, which is known only once SetUp runs.
    std::unique_ptr<WorkFolderFiles> files;
    QWidget parent;
    std::unique_ptr<WebBrowserLinuxController> controller;
};

// Loads the page twice in one fixture to tell apart what happens on every load (the scripts, 14245
// only when a footer is pending, the multipage start) from what happens once (the wizard).
TEST_F(WebBrowserLinuxTest, EveryLoadRunsTheSixScriptsInOrderThenStartsThePageManager)
{
    const QStringList order = {"sJqueryUI",
                               "sTarnwellBuilderSliderJs",
                               "sTarnwellBuilderJs",
                               "sJqueryTarnwellTidyJs",
                               "sCommJs",
                               "sAppBasicJs"};
    // Sent before any page exists, so the controller has to keep the footer until the page is
    // ready.
    std::string footer = R"({"type":"default"})";
    dispatcher.RouteMessage(WebBrowserController::SetBrandedFooterOnLoadMessage, footer);

    loadEditor();
    EXPECT_EQ(js("window.__pwt.loaded").toStringList(), order);
    EXPECT_EQ(pages.count(MultipageController::InitMultipageMessage), 1);
    ASSERT_EQ(firstLaunch.count(FirstLaunchController::ShowWizardMessage), 1);
    // The count asserted just above guarantees that calls()[0] exists.
    EXPECT_EQ(JsonHelper::getInt(JsonHelper::readObject(firstLaunch.calls()[0].text), "sender"), 1);
    // The page had no footer: the pending one was applied with 14245.
    EXPECT_EQ(js("pw.editor.footerType").toString(), "default");
    // The params of a received request are JSON text inside JSON, hence the second JSON.parse.
    EXPECT_TRUE(js("window.__pwt.received.some(function (t) {"
                   " var r = JSON.parse(t); return r.method === 14245 &&"
                   " JSON.parse(r.params).type === 'default'; })")
                        .toBool());

    loadEditor();
    // The list belongs to the new page, so it holds the six names once more and not twelve.
    EXPECT_EQ(js("window.__pwt.loaded").toStringList(), order);
    EXPECT_EQ(pages.count(MultipageController::InitMultipageMessage), 2);
    EXPECT_EQ(firstLaunch.count(FirstLaunchController::ShowWizardMessage),
              1); // only after the first report of the process
    // The pending footer was used up: the new page got no 14245.
    EXPECT_FALSE(js("window.__pwt.received.some(function (t) {"
                    " return JSON.parse(t).method === 14245; })")
                         .toBool());
}

// Guards re-entrance: a page call must be able to wait for a native handler that itself calls the
// page, which calls native code again, without losing an answer at any level.
TEST_F(WebBrowserLinuxTest, PageAndNativeCallsNest)
{
    loadEditor();
    // page -> 22104 -> page (14238) -> 40101 -> back out through every level.
    firstLaunch.replies[FirstLaunchController::CheckLoginWizardDialogMessage] =
            [](const std::string &) { return std::string("{\"show\":true}"); };
    // Stands in for the main window: it passes its params on to the page as a 14238 request and
    // wraps the page's answer in native(...), so the final text shows each level passed.
    mainWindow.replies[MainWindowController::OpenFromDragMessage] =
            [this](const std::string &params) {
                Json::Value request(Json::objectValue);
                request["method"] = WebBrowserController::GetSelectionParents;
                request["params"] = params;
                return "native(" + route14100(JsonHelper::WriteJsonToString(request)) + ")";
            };
    // The request carries params as JSON text, yet this function reads params.depth, so the page
    // side parses params before it calls an answer function.
    js("window.__pwt.answers[14238] = function (params) {"
       "  return 'page(' + params.depth + ',' +"
       "    nativeApp.messageDispatch('{\"controller\":40000,\"method\":40101}') + ')'; }");
    const QString answer = js("nativeApp.messageDispatch("
                              "'{\"controller\":22000,\"method\":22104,\"params\":{\"depth\":2}}')")
                                   .toString();
    // Read from the inside out: 40101 gives {"show":true}, the page makes page(2,{"show":true}) of
    // it, and the native reply puts native(...) around that.
    EXPECT_EQ(answer, "native(page(2,{\"show\":true}))");
    EXPECT_EQ(firstLaunch.count(FirstLaunchController::CheckLoginWizardDialogMessage), 1);
}

// An empty answer can mean several things, and only the log tells them apart, so each case checks
// the answer and the log together.
TEST_F(WebBrowserLinuxTest, UndefinedNullAndTextAnswersAreToldApart)
{
    // Before the scripts have run nothing in the page can answer: it is not called, the
    // answer is empty and nothing is logged (the start-up menu checks come this early).
    std::string request = "{\"method\":14215}\n";
    // Must come before loadEditor, as it covers the time when the page has no scripts yet.
    EXPECT_EQ(route14100(request), "");
    EXPECT_TRUE(errors().empty());

    loadEditor();
    struct Case
    {
        const char *pageAnswer; // script expression returned by the page
        const char *answer;
        const char *logLine; // "" when nothing is logged
    };
    // Undefined counts as no answer and is logged, while null is a valid empty answer and is not.
    // An empty text is silent too. A number or an object is dropped with its own log line instead
    // of being turned into text.
    const Case cases[] = {
            {"undefined", "", "SendMessage on WebView not responding to message: "},
            {"null", "", ""},
            {"'text'", "text", ""},
            {"''", "", ""},
            {"5", "", "SendMessage on WebView got an answer that is not text for message: "},
            {"{a: 1}", "", "SendMessage on WebView got an answer that is not text for message: "},
    };
    for (const Case &c : cases) {
        js(QString("window.__pwt.answers[14215] = function () { return %1; }").arg(c.pageAnswer));
        // Clears the lines of the case before, so that the expected count of one belongs to this
        // case alone.
        logger.clear();
        EXPECT_EQ(route14100(request), c.answer) << c.pageAnswer;
        if (*c.logLine) {
            ASSERT_EQ(errors().size(), 1u) << c.pageAnswer;
            // The log line ends with the request exactly as sent, including its line break.
            EXPECT_EQ(errors()[0], c.logLine + request);
        } else {
            EXPECT_TRUE(errors().empty()) << c.pageAnswer;
        }
    }

    // Without "method" the page is not called.
    const int received = js("window.__pwt.received.length").toInt();
    logger.clear();
    EXPECT_EQ(route14100("{\"params\":\"{}\"}"), "");
    // An unchanged number of received requests shows that the page was not called at all, which
    // the empty answer alone would not prove.
    EXPECT_EQ(js("window.__pwt.received.length").toInt(), received);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "Missing \"method\" param on SendMessage");
}

// The request has to pass through script source on its way to the page, so this uses the
// characters that can end or break a script string.
TEST_F(WebBrowserLinuxTest, RequestTextReachesThePageUnchanged)
{
    loadEditor();
    Json::Value params(Json::objectValue);
    // The bytes E2 80 A8 and E2 80 A9 are U+2028 and U+2029. JSON allows them raw in a string, but
    // older JavaScript treats them as line ends, which would cut a string literal in two.
    params["text"] =
            "quote \" backslash \\ line\nsep \xE2\x80\xA8 para \xE2\x80\xA9 </script> \xC3\xA9";
    Json::Value request(Json::objectValue);
    request["method"] = WebBrowserController::CancelImageLinkUpdate;
    request["params"] = params;
    // jsoncpp writes non-ASCII as \u escapes; the raw UTF-8 form must pass as well.
    const std::string raw = "{\"method\":14244,\"params\":{\"text\":\"a \xE2\x80\xA8 b \\\" c \\\\ "
                            "d \xE2\x80\xA9 e\"}}\n";
    for (const std::string &text : {JsonHelper::WriteJsonToString(request), raw}) {
        route14100(text);
        // Compares with the last entry, because loading the page and the earlier round have
        // already added requests.
        EXPECT_EQ(js("window.__pwt.received[window.__pwt.received.length - 1]").toString(),
                  QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    }
}

// Both the controller and the method decide: 14000 is accepted as a controller elsewhere, yet
// 14000 with 14102 is refused.
TEST_F(WebBrowserLinuxTest, ThePageCanReachOnlyAllowedPairs)
{
    loadEditor();
    struct Case
    {
        const char *message;
        const char *answer;
    };
    // Refused or malformed messages answer with an empty text; a controller number given as a
    // string counts as malformed. In the last case params is absent, so what comes back is JSON
    // null with the writer's line break.
    const Case cases[] = {
            {"not json", ""},
            {"[14000, 14104]", ""},
            {R"({"controller":"14000","method":14104})", ""},
            {R"({"controller":13000,"method":13106,"params":{"path":"/"}})", ""},
            {R"({"controller":14000,"method":14102})", ""},
            // Allowed, but nobody under 37000: the page gets its own params text back.
            {R"({"controller":37000,"method":37108,"params":{"a":"b"}})", "{\"a\":\"b\"}\n"},
            {R"({"controller":37000,"method":37101})", "null\n"},
    };
    for (const Case &c : cases) {
        // Turns the message into a quoted script literal, so that its own quotes do not end the
        // argument of the call built below.
        const QString literal =
                QString::fromStdString(WebBrowserController::ScriptStringLiteral(c.message));
        EXPECT_EQ(js("nativeApp.messageDispatch(" + literal + ")").toString().toStdString(),
                  c.answer)
                << c.message;
    }
    // Searches the log instead of comparing all of it, since the recorder is not cleared after
    // loading and the other cases may log as well.
    const auto lines = errors();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Page message refused: controller 13000 method 13106"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Page message refused: controller 14000 method 14102"),
              lines.end());
}

TEST_F(WebBrowserLinuxTest, NativeAppOffersOnlyMessageDispatch)
{
    loadEditor();
    // getOwnPropertyNames also lists properties that are not enumerable, so a hidden extra member
    // would show up here.
    EXPECT_EQ(js("Object.getOwnPropertyNames(nativeApp).join(',')").toString(), "messageDispatch");
    // The first four are members every QObject has, which QtWebKit would show to scripts if the
    // object itself were put into the page.
    for (const char *name :
         {"deleteLater", "destroyed", "objectName", "objectNameChanged", "isReady", "setIsReady"})
        EXPECT_EQ(js(QString("typeof nativeApp.%1").arg(name)).toString(), "undefined") << name;
    EXPECT_EQ(js("typeof window.__pwNativeBridge").toString(), "undefined");
    // The page cannot swap it for something else.
    js("try { window.nativeApp = {}; nativeApp.messageDispatch = null; } catch (e) {}");
    // Only the state afterwards counts: whether the assignments throw or are silently ignored, the
    // function must still be there.
    EXPECT_EQ(js("typeof nativeApp.messageDispatch").toString(), "function");
}

TEST_F(WebBrowserLinuxTest, CanvasPagesRunNoScriptAndHaveNoBridge)
{
    loadEditor();
    // The params value is JSON text within JSON, hence the doubled escaping. The page path is
    // relative to the editor page.
    route14100(
            R"({"method":14229,"params":"{\"pageName\":\"Email\",\"pagePath\":\"canvas/email.html\"}\n"})"
            "\n");
    // Wait until the page has loaded the canvas and prepared it for editing.
    ASSERT_TRUE(waitFor([this] {
        // A frame has an empty document before its page arrives, so the wait looks for the marker
        // element and for the contenteditable attribute set afterwards.
        return js("(function () { var d = document.getElementById('canvas').contentDocument;"
                  " return !!(d && d.getElementById('marker') && d.body"
                  " && d.body.getAttribute('contenteditable') === 'true'); })()")
                .toBool();
    }));
    // Without allow-scripts nothing in the frame may run, while allow-same-origin still lets the
    // editor reach its document.
    EXPECT_EQ(js("document.getElementById('canvas').getAttribute('sandbox')").toString(),
              "allow-same-origin");
    const QString doc = "document.getElementById('canvas').contentDocument";
    // A missing attribute reads as null and so as an empty string; if the script had run, this
    // would be "1".
    EXPECT_EQ(js(doc + ".documentElement.getAttribute('data-ran')").toString(), "");
    EXPECT_EQ(js(doc + ".documentElement.getAttribute('data-onerror')").toString(), "");
    EXPECT_EQ(js("typeof window.ranFromCanvas").toString(), "undefined");
    EXPECT_EQ(js("typeof document.getElementById('canvas').contentWindow.nativeApp").toString(),
              "undefined");
    // The editor still reaches the canvas document: it is editable and its text is read back.
    EXPECT_EQ(js(doc + ".body.getAttribute('contenteditable')").toString(), "true");
    const std::string project = route14100(
            R"({"method":14201,"params":"{\"pages\":[{\"name\":\"Email\",\"html\":\"\",\"pages\":[]}]}"})");
    const Json::Value pagesOut = JsonHelper::getArray(JsonHelper::readObject(project), "pages");
    // The html sent in the request is empty, so this text can only come from the canvas document.
    EXPECT_NE(JsonHelper::getString(pagesOut[0], "html").find("Hello <b>reader</b>"),
              std::string::npos)
            << project;
}

TEST_F(WebBrowserLinuxTest, MainFrameStaysOnTheEditorPage)
{
    loadEditor();
    const QUrl editor = mainFrame()->url();
    EXPECT_EQ(editor, QUrl::fromLocalFile(QString::fromStdString(work) + "/editor/email/"));
    // A reload would keep the address but start with a new window object, so the marker shows that
    // the page was never replaced.
    js("window.__pwt.marker = 'kept';");
    js("window.location.href = 'file:///etc/hostname';");
    // A refused navigation gives no signal to wait for, so the test allows a fixed time in which a
    // wrong one would begin.
    QTest::qWait(300);
    js("var a = document.createElement('a'); a.href = 'https://example.com/'; "
       "document.body.appendChild(a); a.click();");
    QTest::qWait(300);
    EXPECT_EQ(js("window.open('https://example.com/')").isNull(), true);
    EXPECT_EQ(mainFrame()->url(), editor);
    EXPECT_EQ(js("window.__pwt.marker").toString(), "kept");
    EXPECT_EQ(js("typeof nativeApp.messageDispatch").toString(), "function");
}

// Follows the changes flag through an edit: false after loading, true after the duplicate, false
// again after 14221. The steps depend on each other and must keep this order.
TEST_F(WebBrowserLinuxTest, EditCommandsWorkOnTheCanvas)
{
    loadEditor();
    route14100(
            R"({"method":14229,"params":"{\"pageName\":\"Email\",\"pagePath\":\"canvas/email.html\"}\n"})");
    ASSERT_TRUE(waitFor([this] {
        return js("!!(pw.editor.isLoaded() && pw.editor.doc().getElementById('marker')"
                  " && pw.editor.doc().body.getAttribute('contenteditable') === 'true')")
                .toBool();
    }));
    EXPECT_EQ(route14100("{\"method\":14234}\n"), "{\"changes\":false}");
    // Put the caret into the paragraph and duplicate it.
    js("var d = pw.editor.doc(); var r = d.createRange();"
       "r.selectNodeContents(d.getElementById('marker')); d.getSelection().removeAllRanges();"
       "d.getSelection().addRange(r);");
    EXPECT_EQ(route14100("{\"method\":14212}\n"), "{\"response\":true}");
    // An element is named by its tag and id, so the paragraph with the id marker becomes p#marker.
    EXPECT_EQ(route14100("{\"method\":14238}\n"), "{\"selectionParents\":[\"p#marker\"]}");
    route14100("{\"method\":14207}\n");
    // The copy keeps the id of its source. querySelectorAll finds both, where getElementById would
    // return just one.
    EXPECT_EQ(js("pw.editor.doc().querySelectorAll('#marker').length").toInt(), 2);
    EXPECT_EQ(route14100("{\"method\":14234}\n"), "{\"changes\":true}");
    route14100("{\"method\":14221}\n");
    EXPECT_EQ(route14100("{\"method\":14234}\n"), "{\"changes\":false}");
    // Copy and delete leave the work to the native commands.
    EXPECT_EQ(route14100("{\"method\":14204}\n"), "{\"response\":\"\"}");
    EXPECT_EQ(route14100("{\"method\":14222}\n"), "{\"response\":\"\"}");
}

} // namespace
