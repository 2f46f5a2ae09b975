#include "AlertsController.h"
#include "AppController.h"
#include "FirstLaunchController.h"
#include "GuiTestSupport.h"
#include "LoggerStandIn.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "MultipageController.h"
#include "MultipageDelegate.h"
#include "PagesTestSupport.h"
#include "PagesTreeWidget.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"
#include "WebBrowserLinuxController.h"
#include "WebBrowserLinuxDelegate.h"

#include <QFile>
#include <QVariant>
#include <QWebFrame>
#include <QWebPage>
#include <QWidget>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Page edits end to end: the real project controller, file services, editor bridge and the
// stand-in editor page in a real web view.
class MultipageEditorPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        work = TestEnvironment::makeTempDir("work");
        ASSERT_TRUE(GuiTestSupport::copyEditorPage(work));
        for (const char *name : {"email", "v", "second"})
            TestEnvironment::writeFile(work + "/editor/email/canvas/" + name + ".html",
                                       std::string("<html><body><p>") + name
                                               + "</p></body></html>");
        files = std::make_unique<TestFileSystem>(&dispatcher, TestEnvironment::shareDir(), work);
        bridge = std::make_unique<WebBrowserLinuxController>(&dispatcher, &parent);
        controller = std::make_unique<MultipageController>(&dialog, nullptr, &dispatcher);
        for (auto pair : std::vector<std::pair<int, MessageReceiver *>> {
                     {MessageCodes::ProjectController, &project},
                     {MessageCodes::AppController, &app},
                     {MessageCodes::FileSystemController, files.get()},
                     {MessageCodes::WebBrowserController, bridge.get()},
                     {MessageCodes::AlertsController, &alerts},
                     {MessageCodes::LoggerController, &logger},
                     {MessageCodes::PreferencesController, &preferences},
                     {MessageCodes::MainWindowController, &mainWindow},
                     {MessageCodes::MultipageController, controller.get()},
                     {MessageCodes::FirstLaunchController, &firstLaunch}})
            dispatcher.AttachReceiver(pair.first, pair.second);
        std::string text =
                JsonHelper::WriteJsonToString(makeTree({{"Email", {"v"}}, {"Second", {}}}, {0}));
        dispatcher.RouteMessage(ProjectController::SetProjectDataMessage, text);
    }

    void TearDown() override
    {
        dispatcher.DeAttachReceiver(MessageCodes::WebBrowserController);
        bridge.reset();
    }

    QVariant js(const QString &script)
    {
        return bridge->view()->page()->mainFrame()->evaluateJavaScript(script);
    }
    std::string route(int type, const std::string &request = "")
    {
        std::string text = request;
        dispatcher.RouteMessage(MessageCodes::MultipageController, type, text);
        return text;
    }
    QString pagePathOf(const QString &name)
    {
        return js("String(pw.editor.pages['" + name + "'])").toString();
    }

    std::string work;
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
    RecordingReceiver firstLaunch {&dispatcher,
                                   {{FirstLaunchController::ShowWizardMessage, ""},
                                    {FirstLaunchController::CheckLoginWizardDialogMessage, "{}"}}};
    std::unique_ptr<TestFileSystem> files;
    QWidget parent;
    std::unique_ptr<WebBrowserLinuxController> bridge;
    MultipageDelegate dialog {&dispatcher};
    std::unique_ptr<MultipageController> controller;
};

TEST_F(MultipageEditorPageTest, EditsReachTheEditorPage)
{
    // Loading the editor starts the page manager (14106 -> 32100): the current page shows.
    std::string text;
    dispatcher.RouteMessage(WebBrowserController::RefreshWebBrowserMessage, text);
    ASSERT_TRUE(
            waitFor([this] { return js("window.__pwt && window.__pwt.ready === true").toBool(); }));
    ASSERT_TRUE(waitFor([this] { return js("pw.editor.current").toString() == "Email"; }));
    EXPECT_EQ(pagePathOf("Email"), "canvas/email.html");
    EXPECT_EQ(dialog.pagesTree()->topLevelItemCount(), 2);

    route(MultipageController::LoadPagesMessage);
    EXPECT_EQ(pagePathOf("v"), "canvas/v.html");
    EXPECT_EQ(pagePathOf("Second"), "canvas/second.html");
    EXPECT_TRUE(js("window.__pwt.received.map(function (t) { return JSON.parse(t).method; })"
                   ".indexOf(14236) >= 0")
                        .toBool());

    route(MultipageController::ActivatePageInPositionMessage, R"({"position":[0]})");
    route(MultipageController::ActivateNextPageMessage);
    EXPECT_EQ(js("pw.editor.current").toString(), "v");

    route(MultipageController::AddBlankPageMessage);
    EXPECT_EQ(pagePathOf("Blank"), "canvas/blank.html");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(work + "/editor/email/canvas/blank.html")));

    const Json::Value renamed = JsonHelper::readObject(route(
            MultipageController::ChangePageNameMessage, R"({"name":"Spring","position":[2]})"));
    EXPECT_TRUE(renamed["success"].asBool());
    EXPECT_EQ(pagePathOf("Spring"), "canvas/blank.html");
    EXPECT_EQ(pagePathOf("Blank"), "undefined");
    // The editor page is told of the new entry; the native side announces it as current.
    EXPECT_EQ(mainWindow.requests(MainWindowController::SetPageNameToUIMessage).back(),
              "{\"name\":\"Spring\"}\n");

    route(MultipageController::DeletePageMessage, R"({"position":[2]})");
    EXPECT_EQ(pagePathOf("Spring"), "undefined");
    // The current page was removed: the first page is shown and announced.
    EXPECT_EQ(js("pw.editor.current").toString(), "Email");
    EXPECT_EQ(mainWindow.requests(MainWindowController::SetPageNameToUIMessage).back(),
              "{\"name\":\"Email\"}\n");

    std::string stored;
    dispatcher.RouteMessage(ProjectController::GetProjectDataMessage, stored);
    EXPECT_EQ(treeText(JsonHelper::readObject(stored)), "Email(v) Second");
}

} // namespace
