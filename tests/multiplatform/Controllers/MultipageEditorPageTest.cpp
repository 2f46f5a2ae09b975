#include "GuiTestSupport.h"
#include "MultipageController.h"
#include "MultipageDelegate.h"
#include "PagesTestSupport.h"
#include "PagesTreeWidget.h"
#include "TestEnvironment.h"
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
        for (auto pair : std::vector<std::pair<int, MessageReceiver *>> {{10000, &project},
                                                                         {11000, &app},
                                                                         {13000, files.get()},
                                                                         {14000, bridge.get()},
                                                                         {17000, &alerts},
                                                                         {19000, &logger},
                                                                         {20000, &preferences},
                                                                         {22000, &mainWindow},
                                                                         {32000, controller.get()},
                                                                         {40000, &firstLaunch}})
            dispatcher.AttachReceiver(pair.first, pair.second);
        std::string text =
                JsonHelper::WriteJsonToString(makeTree({{"Email", {"v"}}, {"Second", {}}}, {0}));
        dispatcher.RouteMessage(10000, 10101, text);
    }

    void TearDown() override
    {
        dispatcher.DeAttachReceiver(14000);
        bridge.reset();
    }

    QVariant js(const QString &script)
    {
        return bridge->view()->page()->mainFrame()->evaluateJavaScript(script);
    }
    std::string route(int type, const std::string &request = "")
    {
        std::string text = request;
        dispatcher.RouteMessage(32000, type, text);
        return text;
    }
    QString pagePathOf(const QString &name)
    {
        return js("String(pw.editor.pages['" + name + "'])").toString();
    }

    std::string work;
    DispatcherManager dispatcher;
    ProjectController project {&dispatcher};
    RecordingReceiver app {&dispatcher, {{11113, ""}}};
    RecordingReceiver alerts {&dispatcher, {{17100, "{}"}}};
    RecordingReceiver logger {&dispatcher,
                              {{19103, ""}, {19104, ""}, {19105, ""}, {19106, ""}, {19107, ""}}};
    RecordingReceiver preferences {&dispatcher, {{20119, ""}}};
    RecordingReceiver mainWindow {&dispatcher, {{22104, ""}, {22105, ""}}};
    RecordingReceiver firstLaunch {&dispatcher, {{40100, ""}, {40101, "{}"}}};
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
    dispatcher.RouteMessage(14000, 14102, text);
    ASSERT_TRUE(
            waitFor([this] { return js("window.__pwt && window.__pwt.ready === true").toBool(); }));
    ASSERT_TRUE(waitFor([this] { return js("pw.editor.current").toString() == "Email"; }));
    EXPECT_EQ(pagePathOf("Email"), "canvas/email.html");
    EXPECT_EQ(dialog.pagesTree()->topLevelItemCount(), 2);

    route(32101);
    EXPECT_EQ(pagePathOf("v"), "canvas/v.html");
    EXPECT_EQ(pagePathOf("Second"), "canvas/second.html");
    EXPECT_TRUE(js("window.__pwt.received.map(function (t) { return JSON.parse(t).method; })"
                   ".indexOf(14236) >= 0")
                        .toBool());

    route(32107, R"({"position":[0]})");
    route(32108);
    EXPECT_EQ(js("pw.editor.current").toString(), "v");

    route(32104);
    EXPECT_EQ(pagePathOf("Blank"), "canvas/blank.html");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(work + "/editor/email/canvas/blank.html")));

    const Json::Value renamed =
            JsonHelper::readObject(route(32111, R"({"name":"Spring","position":[2]})"));
    EXPECT_TRUE(renamed["success"].asBool());
    EXPECT_EQ(pagePathOf("Spring"), "canvas/blank.html");
    EXPECT_EQ(pagePathOf("Blank"), "undefined");
    // The editor page is told of the new entry; the native side announces it as current.
    EXPECT_EQ(mainWindow.requests(22105).back(), "{\"name\":\"Spring\"}\n");

    route(32105, R"({"position":[2]})");
    EXPECT_EQ(pagePathOf("Spring"), "undefined");
    // The current page was removed: the first page is shown and announced.
    EXPECT_EQ(js("pw.editor.current").toString(), "Email");
    EXPECT_EQ(mainWindow.requests(22105).back(), "{\"name\":\"Email\"}\n");

    std::string stored;
    dispatcher.RouteMessage(10000, 10100, stored);
    EXPECT_EQ(treeText(JsonHelper::readObject(stored)), "Email(v) Second");
}

} // namespace
