#include "../GUI/TestMainWindow.h"
#include "AppResources.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "MySettingsHelper.h"
#include "TestEnvironment.h"

#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The main window with its real preference store (a settings database in the test's HOME)
// and the real file-system controller.
class MainWindowControllerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AppResources::init(); }

    void SetUp() override
    {
        MySettingsHelper::SetDefaultGlobalSettingsKey(
                "TestGlobalSettingsKey0123456789abcdefghijklmnopqrstuvwxyz");
        window = std::make_unique<TestMainWindow>();
        files = std::make_unique<FileSystemLinuxController>(window->dispatcher());
        window->dispatcher()->AttachReceiver(13000, files.get());
        ASSERT_EQ(route(20000, 20100), "{}");
    }

    void TearDown() override
    {
        window->dispatcher()->DeAttachReceiver(13000);
        window.reset();
        files.reset();
    }

    std::string route(int code, int type, const std::string &request = "")
    {
        std::string text = request;
        window->dispatcher()->RouteMessage(code, type, text);
        return text;
    }

    QStringList recentsMenu() const
    {
        QStringList texts;
        for (QAction *entry : window->form().menuOpen_Recents->actions())
            texts << entry->text();
        return texts;
    }

    std::unique_ptr<TestMainWindow> window;
    std::unique_ptr<FileSystemLinuxController> files;
};

TEST_F(MainWindowControllerTest, RecentsMenuKeepsExistingFilesAndForgetsTheOthers)
{
    const std::string folder = TestEnvironment::makeTempDir("recents");
    for (const char *name : {"First.pwt", "Gone.pwt", "Third.pwt"}) {
        TestEnvironment::writeFile(folder + "/" + name, "PK");
        Json::Value request(Json::objectValue);
        request["path"] = folder + "/" + name;
        request["filename"] = name;
        route(20000, 20103, JsonHelper::WriteJsonToString(request));
    }
    std::remove((folder + "/Gone.pwt").c_str());
    window->addRecentProject(99, "stale entry");

    EXPECT_EQ(route(22000, 22100), "{}");
    // Newest first; the missing file is neither shown nor stored any more.
    EXPECT_EQ(recentsMenu(), (QStringList {"Third.pwt", "First.pwt"}));
    const Json::Value stored =
            JsonHelper::getArray(JsonHelper::readObject(route(20000, 20104)), "recent_projects");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(JsonHelper::getString(stored[0], "filename"), "Third.pwt");
    EXPECT_EQ(JsonHelper::getString(stored[1], "filename"), "First.pwt");
    // Each entry carries its stored id.
    EXPECT_EQ(window->form().menuOpen_Recents->actions()[0]->data().toInt(),
              JsonHelper::getInt(stored[0], "id"));

    // Refreshing again changes nothing.
    EXPECT_EQ(route(22000, 22100), "{}");
    EXPECT_EQ(recentsMenu(), (QStringList {"Third.pwt", "First.pwt"}));
}

TEST_F(MainWindowControllerTest, TitleAndTheMessagesThatDoNothing)
{
    EXPECT_EQ(route(22000, 22101, R"({"title":"New Project"})"), "{}");
    EXPECT_EQ(window->windowTitle(), "Postwright - New Project");
    EXPECT_EQ(route(22000, 22101, R"({"title":"Café"})"), "{}");
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Postwright - Café"));
    EXPECT_EQ(route(22000, 22101, "{}"), "{}");
    EXPECT_EQ(window->windowTitle(), "Postwright - ");

    EXPECT_EQ(route(22000, 22103), "{}");
    EXPECT_EQ(route(22000, 22104), "{}");
    EXPECT_EQ(route(22000, 22105), "");
    EXPECT_EQ(window->windowTitle(), "Postwright - ");
}

TEST_F(MainWindowControllerTest, ExitAppEndsTheEventLoopWithZero)
{
    QTimer::singleShot(0, [this] { EXPECT_EQ(route(22000, 22102), "{}"); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(7); }); // a bound, not a timing
    QEventLoop loop;
    EXPECT_EQ(loop.exec(), 0);
}

} // namespace
