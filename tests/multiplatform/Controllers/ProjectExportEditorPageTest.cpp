/*
 * Exports one small project first as web pages and then as e-mail, with the project controller,
 * the file system and the browser bridge on one dispatcher and the editor page loaded in a web
 * view. SetUp attaches the receivers, sets the project data, loads the page and waits until its
 * script reports that it is ready, since an export asks that page for the HTML. The test then
 * routes export messages and compares the written files, the answers and the logged messages with
 * literal texts. Controllers outside this path are replaced by receivers with fixed answers.
 */
#include "AlertsController.h"
#include "AppController.h"
#include "BrightfenResourcesController.h"
#include "FirstLaunchController.h"
#include "GuiTestSupport.h"
#include "LoggerStandIn.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "MultipageController.h"
#include "PagesTestSupport.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "ResourcesController.h"
#include "S3UrlReplacerController.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"
#include "WebBrowserLinuxController.h"
#include "WebBrowserLinuxDelegate.h"

#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QWidget>

#include <gtest/gtest.h>
#include <memory>

namespace {

using TestEnvironment::readFile;

// The storage-address rewriter with no addresses that redirect: the content comes back.
class EchoRewriter : public MessageReceiver
{
public:
    explicit EchoRewriter(DispatcherManager *dispatcher)
        : MessageReceiver(dispatcher)
    {
        // Answers a new object holding only "content", so HTML sent through this step comes back
        // unchanged whatever addresses the request lists.
        AddHandler(S3UrlReplacerController::ReplaceS3UrlsMessage, [](const std::string &request) {
            Json::Value answer(Json::objectValue);
            answer["content"] = JsonHelper::getString(JsonHelper::readObject(request), "content");
            return JsonHelper::WriteJsonToString(answer);
        });
    }
};

// Both exports end to end: the real project controller, file services and editor bridge, and
// the stand-in editor page in a real web view rendering the pages.
class ProjectExportEditorPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        work = TestEnvironment::makeTempDir("work");
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no export
        // runs without a page.
        ASSERT_TRUE(GuiTestSupport::copyEditorPage(work));
        // Stands for a canvas style sheet that the web export has to copy; the test looks for it
        // again as css/fonts.css.
        TestEnvironment::writeFile(work + "/editor/email/canvas/css/fonts.css", "@font-face{}\n");
        files = std::make_unique<TestFileSystem>(&dispatcher, TestEnvironment::shareDir(), work);
        bridge = std::make_unique<WebBrowserLinuxController>(&dispatcher, &parent);
        // Attached before the first message is routed below, so that whatever the project
        // controller sends while it takes the data already finds its receiver.
        for (auto pair : std::vector<std::pair<int, MessageReceiver *>> {
                     {MessageCodes::ProjectController, &project},
                     {MessageCodes::AppController, &app},
                     {MessageCodes::FileSystemController, files.get()},
                     {MessageCodes::WebBrowserController, bridge.get()},
                     {MessageCodes::AlertsController, &alerts},
                     {MessageCodes::LoggerController, &logger},
                     {MessageCodes::PreferencesController, &preferences},
                     {MessageCodes::MainWindowController, &mainWindow},
                     {MessageCodes::MultipageController, &pages},
                     {MessageCodes::ResourcesController, &resources},
                     {MessageCodes::FirstLaunchController, &firstLaunch},
                     {MessageCodes::BrightfenResourcesController, &hosted},
                     {MessageCodes::S3UrlReplacerController, &rewriter}})
            dispatcher.AttachReceiver(pair.first, pair.second);

        // The position {0, 0} makes the first variation of the first page, "Welcome Mobile", the
        // current entry; the e-mail answer is checked against it.
        Json::Value tree = makeTree({{"Welcome", {"Welcome Mobile"}}, {"Offer", {}}}, {0, 0});
        // Only "Welcome" gets HTML with a head, so only its file can show the style links and the
        // header content.
        tree["pages"][0]["html"] =
                "<html><head><title>W</title></head><body>\n  <p>Hi</p>\n</body></html>";
        tree["elementsCss"] = "p{background:url(./img/a.png)}";
        tree["gridCss"] = ".grid{}";
        std::string text = JsonHelper::WriteJsonToString(tree);
        dispatcher.RouteMessage(ProjectController::SetProjectDataMessage, text);

        std::string load;
        // Loading continues in the event loop after this call returns. The wait keeps the export
        // from asking a page whose scripts have not run; the first half of the expression gives a
        // false value, not a script error, while the object is still undefined.
        dispatcher.RouteMessage(WebBrowserController::RefreshWebBrowserMessage, load);
        ASSERT_TRUE(waitFor([this] {
            return bridge->view()
                    ->page()
                    ->mainFrame()
                    ->evaluateJavaScript("window.__pwt && window.__pwt.ready === true")
                    .toBool();
        }));
        // Only the parent folder exists at this point; the export has to create Welcome_exported
        // itself.
        exportFolder = TestEnvironment::makeTempDir("export") + "/Welcome_exported";
    }

    void TearDown() override
    {
        // Detached before it is destroyed, so that the dispatcher can not route a message to a
        // bridge that is gone.
        dispatcher.DeAttachReceiver(MessageCodes::WebBrowserController);
        bridge.reset();
    }

    std::string route(int type, const Json::Value &request)
    {
        // RouteMessage takes the text by reference and leaves the answer in it, so one string is
        // first the request and then the result.
        std::string text = JsonHelper::WriteJsonToString(request);
        dispatcher.RouteMessage(MessageCodes::ProjectController, type, text);
        return text;
    }

    std::string work;
    std::string exportFolder;
    // Declared before the receivers that are given its address: members are destroyed in reverse
    // order, so the dispatcher outlives them.
    DispatcherManager dispatcher;
    ProjectController project {&dispatcher};
    RecordingReceiver app {&dispatcher, {{AppController::UpdateProjectActionMessage, ""}}};
    RecordingReceiver alerts {&dispatcher,
                              {{AlertsController::DisplayEditorAlertDialogMessage, "{}"}}};
    RecordingReceiver logger {&dispatcher, loggerStandInAnswers()};
    RecordingReceiver preferences {&dispatcher,
                                   {{PreferencesController::GetFirstStartDateMessage, ""}}};
    RecordingReceiver mainWindow {&dispatcher,
                                  {{MainWindowController::OpenFromDragMessage, ""},
                                   {MainWindowController::SetPageNameToUIMessage, ""}}};
    RecordingReceiver pages {&dispatcher, {{MultipageController::InitMultipageMessage, ""}}};
    // The export answer must report success, or the web export would count the resources as not
    // exported. The empty list means that the e-mail export has no reference to rewrite.
    RecordingReceiver resources {
            &dispatcher,
            {{ResourcesController::ExportResourcesMessage, "{\"success\":true}"},
             {ResourcesController::GetResourcesInUseMessage, "{\"resourcesInUse\":[]}"}}};
    RecordingReceiver firstLaunch {&dispatcher,
                                   {{FirstLaunchController::ShowWizardMessage, ""},
                                    {FirstLaunchController::CheckLoginWizardDialogMessage, "{}"}}};
    RecordingReceiver hosted {&dispatcher,
                              {{BrightfenResourcesController::GetBrightfenResourcesInUseMessage,
                                "{\"resourcesInUse\":[]}"}}};
    EchoRewriter rewriter {&dispatcher};
    std::unique_ptr<TestFileSystem> files;
    // Declared before the bridge that is given its address, so it is destroyed after it.
    QWidget parent;
    std::unique_ptr<WebBrowserLinuxController> bridge;
};

TEST_F(ProjectExportEditorPageTest, ExportsWhatTheEditorPageRenders)
{
    Json::Value request(Json::objectValue);
    request["path"] = exportFolder;
    // An empty answer means that the web export succeeded; a failure is answered with an object.
    EXPECT_EQ(route(ProjectController::ExportAsWebProjectDataMessage, request), "");
    EXPECT_EQ(logger.messages(), std::vector<std::string>());
    // Expected between the title and the header content of "Welcome", with the grid style sheet
    // ahead of main.css.
    const std::string links =
            " <link rel=\"stylesheet\" href=\"css/divirididoviva/divirididoviva.css\"/>\n  "
            " <link rel=\"stylesheet\" href=\"css/main.css\"/>\n";
    EXPECT_EQ(readFile(exportFolder + "/welcome.html"),
              "<html><head><title>W</title>" + links
                      + "head of Welcome\n</head><body>\n  <p>Hi</p>\n"
                        "foot of Welcome\n</body></html>");
    // File names are the page names in lower case. This page has no head, so neither links nor
    // header content appear, while the footer still goes in before the end of the body.
    EXPECT_EQ(readFile(exportFolder + "/welcome mobile.html"),
              "<html><body>Welcome Mobilefoot of Welcome Mobile\n</body></html>");
    EXPECT_EQ(readFile(exportFolder + "/offer.html"),
              "<html><body>Offerfoot of Offer\n</body></html>");
    // main.css lies one folder below the pages, so ./img/a.png has to become ../img/a.png to reach
    // the same file.
    EXPECT_EQ(readFile(exportFolder + "/css/main.css"), "p{background:url(../img/a.png)}");
    EXPECT_EQ(readFile(exportFolder + "/css/divirididoviva/divirididoviva.css"), ".grid{}");
    EXPECT_EQ(readFile(exportFolder + "/css/fonts.css"), "@font-face{}\n");

    // The current entry is the variation: its finished e-mail HTML is answered.
    request["path"] = exportFolder + "/email";
    request["url"] = "https://storage.example.com/u";
    const Json::Value answer = JsonHelper::readObject(
            route(ProjectController::ExportAsEmailProjectDataMessage, request));
    // The e-mail version has no style links, and each run of white space becomes one blank: the
    // line break after "head of Welcome" turns into the blank before the closing head tag.
    EXPECT_EQ(readFile(exportFolder + "/email/welcome.html"),
              "<html><head><title>W</title>head of Welcome </head><body> <p>Hi</p> foot of Welcome "
              "</body></html>");
    EXPECT_EQ(answer["html"].asString(), readFile(exportFolder + "/email/welcome mobile.html"));
    EXPECT_EQ(answer["html"].asString(),
              "<html><body>Welcome Mobilefoot of Welcome Mobile </body></html>");
    EXPECT_EQ(logger.messages(), std::vector<std::string>());
}

} // namespace
