/*
 * Drives the main window controller by routing messages through the window's own dispatcher, then
 * checks the window's title, its recent-files menu and the stored preferences. SetUp builds the
 * window, attaches the file-system controller to its dispatcher and initialises the settings, and
 * TearDown undoes this in an order that matters. The tests go through route(), which sends one
 * message and returns the answer text. The recents test leaves real files and stored entries
 * behind it, while the exit test needs a running event loop.
 */
#include "MainWindowController.h"
#include "../GUI/TestMainWindow.h"
#include "AppResources.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MySettingsHelper.h"
#include "PreferencesController.h"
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

    // The default key goes in before the window is built and before InitSettingsMessage is routed.
    // The file-system controller comes after the window, because it is built with the window's
    // dispatcher.
    void SetUp() override
    {
        MySettingsHelper::SetDefaultGlobalSettingsKey(
                "TestGlobalSettingsKey0123456789abcdefghijklmnopqrstuvwxyz");
        window = std::make_unique<TestMainWindow>();
        files = std::make_unique<FileSystemLinuxController>(window->dispatcher());
        window->dispatcher()->AttachReceiver(MessageCodes::FileSystemController, files.get());
        // If the settings do not answer "{}", gtest skips the test body but still runs TearDown.
        ASSERT_EQ(route(MessageCodes::PreferencesController,
                        PreferencesController::InitSettingsMessage),
                  "{}");
    }

    void TearDown() override
    {
        // Detaching needs the window's dispatcher, so it comes before the window is reset. The
        // explicit resets then destroy the window first and the controller second, the reverse of
        // what the member order would give.
        window->dispatcher()->DeAttachReceiver(MessageCodes::FileSystemController);
        window.reset();
        files.reset();
    }

    // The dispatcher writes the answer into the string that carried the request, so a copy is
    // routed and returned, and the caller's request stays as it was.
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
        // Gone.pwt exists while it is saved, so it is stored like the other two. The saves run in
        // the order First, Gone, Third, which makes Third the newest.
        TestEnvironment::writeFile(folder + "/" + name, "PK");
        Json::Value request(Json::objectValue);
        request["path"] = folder + "/" + name;
        request["filename"] = name;
        route(MessageCodes::PreferencesController, PreferencesController::SaveRecentProjectMessage,
              JsonHelper::WriteJsonToString(request));
    }
    std::remove((folder + "/Gone.pwt").c_str());
    // This entry goes straight into the menu and not through the preferences. It must vanish on
    // the refresh, which shows that the menu is rebuilt and not just added to.
    window->addRecentProject(99, "stale entry");

    EXPECT_EQ(route(MessageCodes::MainWindowController,
                    MainWindowController::RefreshRecentsMenuMessage),
              "{}");
    // Newest first; the missing file is neither shown nor stored any more.
    EXPECT_EQ(recentsMenu(), (QStringList {"Third.pwt", "First.pwt"}));
    const Json::Value stored = JsonHelper::getArray(
            JsonHelper::readObject(route(MessageCodes::PreferencesController,
                                         PreferencesController::GetRecentProjectsMessage)),
            "recent_projects");
    // The count is asserted first, so the test stops here when the pruned list has another size
    // than the menu.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(JsonHelper::getString(stored[0], "filename"), "Third.pwt");
    EXPECT_EQ(JsonHelper::getString(stored[1], "filename"), "First.pwt");
    // Each entry carries its stored id.
    EXPECT_EQ(window->form().menuOpen_Recents->actions()[0]->data().toInt(),
              JsonHelper::getInt(stored[0], "id"));

    // Refreshing again changes nothing.
    EXPECT_EQ(route(MessageCodes::MainWindowController,
                    MainWindowController::RefreshRecentsMenuMessage),
              "{}");
    EXPECT_EQ(recentsMenu(), (QStringList {"Third.pwt", "First.pwt"}));
}

TEST_F(MainWindowControllerTest, TitleAndTheMessagesThatDoNothing)
{
    EXPECT_EQ(route(MessageCodes::MainWindowController,
                    MainWindowController::UpdateWindowTitleMessage, R"({"title":"New Project"})"),
              "{}");
    EXPECT_EQ(window->windowTitle(), "Postwright - New Project");
    EXPECT_EQ(route(MessageCodes::MainWindowController,
                    MainWindowController::UpdateWindowTitleMessage, R"({"title":"Café"})"),
              "{}");
    // The request carries the title as UTF-8 bytes, so the expected text is built with fromUtf8 as
    // well.
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Postwright - Café"));
    EXPECT_EQ(route(MessageCodes::MainWindowController,
                    MainWindowController::UpdateWindowTitleMessage, "{}"),
              "{}");
    // A request without "title" sets an empty one: the prefix stays and the earlier title does
    // not.
    EXPECT_EQ(window->windowTitle(), "Postwright - ");

    EXPECT_EQ(route(MessageCodes::MainWindowController, MainWindowController::SendToDockAppMessage),
              "{}");
    EXPECT_EQ(route(MessageCodes::MainWindowController, MainWindowController::OpenFromDragMessage),
              "{}");
    EXPECT_EQ(
            route(MessageCodes::MainWindowController, MainWindowController::SetPageNameToUIMessage),
            "");
    EXPECT_EQ(window->windowTitle(), "Postwright - ");
}

TEST_F(MainWindowControllerTest, ExitAppEndsTheEventLoopWithZero)
{
    // The zero timer fires once exec() is running, so the message reaches a loop that it can end.
    QTimer::singleShot(0, [this] {
        EXPECT_EQ(route(MessageCodes::MainWindowController, MainWindowController::ExitAppMessage),
                  "{}");
    });
    // If the message does not end the loop, this exit does, with 7 in place of 0, so the test
    // fails and does not hang.
    QTimer::singleShot(MessageCodes::ProjectController,
                       [] { QCoreApplication::exit(7); }); // a bound, not a timing
    QEventLoop loop;
    EXPECT_EQ(loop.exec(), 0);
}

} // namespace
