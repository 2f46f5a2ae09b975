/*
 * Checks how the main window restores its saved geometry, what it does when it is closed, and how
 * the full-screen action is labelled. The restore rule is tried on its own, as a static function
 * of a stored rectangle and a screen. The other tests drive a TestMainWindow whose neighbouring
 * controllers are replaced by recorders on the window's own dispatcher: a test sets the answer a
 * recorder will give, triggers the window, then reads the recorded calls. Answers must be in place
 * before the trigger, because the window asks for them while it handles the call or event.
 */
#include "AppController.h"
#include "AppResources.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "TestMainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

using Rule = MainWindowDelegate::RestoredGeometry;

TEST(MainWindowGeometry, RestoreRules)
{
    // The table's numbers depend on this size. A width of 1400, 40 below the screen's, maximises,
    // while 1340, 100 below, does not, although both rows have height 850. For smaller windows the
    // far edges decide: 440 + 1000 = 1440 still fits and 441 + 1000 = 1441 does not; 200 + 700 =
    // 900 fits and 201 + 700 does not.
    const QRect screen(0, 0, 1440, 900);
    struct Case
    {
        QRect stored;
        Rule::Kind kind;
        QRect rect;
    };
    const Case cases[] = {
            // Nearly fills the screen: maximised, normal geometry 1175 x 725 at +10.
            {QRect(20, 30, 1400, 850), Rule::Maximised, QRect(30, 40, 1175, 725)},
            // Exactly 100 pixels narrower and inside: as stored.
            {QRect(0, 0, 1340, 850), Rule::AsStored, QRect(0, 0, 1340, 850)},
            {QRect(100, 50, 1000, 700), Rule::AsStored, QRect(100, 50, 1000, 700)},
            // Touching the right and bottom edges is still inside.
            {QRect(440, 200, 1000, 700), Rule::AsStored, QRect(440, 200, 1000, 700)},
            // Past the right edge or the bottom edge: the form's geometry stays.
            {QRect(441, 0, 1000, 700), Rule::FormGeometry, QRect()},
            {QRect(0, 201, 1000, 700), Rule::FormGeometry, QRect()},
    };
    for (const Case &c : cases) {
        const Rule rule = MainWindowDelegate::restoreRule(c.stored, screen);
        EXPECT_EQ(rule.kind, c.kind);
        // FormGeometry leaves the window as the form laid it out, so the rule's rectangle has no
        // meaning there and is not compared.
        if (c.kind != Rule::FormGeometry) {
            EXPECT_EQ(rule.rect, c.rect);
        }
    }
}

class MainWindowPreferences : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AppResources::init(); }

    void SetUp() override
    {
        // The recorders need the window's dispatcher, so they are built here, after the window
        // member exists. One is made per message code, which lets a test check which controller
        // was asked.
        preferences = std::make_unique<RecordingReceiver>(window.dispatcher(),
                                                          MessageCodes::PreferencesController);
        fileSystem = std::make_unique<RecordingReceiver>(window.dispatcher(),
                                                         MessageCodes::FileSystemController);
        project = std::make_unique<RecordingReceiver>(window.dispatcher(),
                                                      MessageCodes::ProjectController);
        app = std::make_unique<RecordingReceiver>(window.dispatcher(), MessageCodes::AppController);
    }

    // Makes the preferences recorder answer with this rectangle. It changes nothing in the window
    // until setWindowPreferences() asks for the stored values.
    void storeGeometry(QRect rect)
    {
        Json::Value answer(Json::objectValue);
        answer["leftPos"] = rect.left();
        answer["topPos"] = rect.top();
        answer["width"] = rect.width();
        answer["height"] = rect.height();
        preferences->answer(PreferencesController::GetWindowInfoMessage,
                            JsonHelper::WriteJsonToString(answer));
    }

    // Declared before the recorders so that it is destroyed after them; they were built on its
    // dispatcher.
    TestMainWindow window;
    std::unique_ptr<RecordingReceiver> preferences, fileSystem, project, app;
};

TEST_F(MainWindowPreferences, PointOnNoScreenIsJudgedAgainstThePrimaryScreen)
{
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // Only 50 pixels smaller than the primary screen, so the size alone asks for a maximised
    // window. On a 1440 x 900 screen this gives 1390 x 850 at (6439, 5899), and the far-off
    // position must not turn the result into the form's geometry.
    const QRect stored(primary.right() + 5000, primary.bottom() + 5000, primary.width() - 50,
                       primary.height() - 50);
    // Guards the premise: with another screen at that point the test would not exercise the
    // fallback to the primary screen.
    ASSERT_EQ(QGuiApplication::screenAt(stored.topLeft()), nullptr);
    storeGeometry(stored);

    window.setWindowPreferences();

    ASSERT_FALSE(preferences->calls().empty());
    EXPECT_EQ(preferences->calls().back().type, PreferencesController::GetWindowInfoMessage);
    EXPECT_EQ(preferences->calls().back().text, "{\"winId\":0}\n");
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowPreferences, AnswerWithoutAStoredSizeKeepsTheFormGeometry)
{
    const QRect before = window.geometry();
    // The answer names the window but has no position or size, as when nothing was saved yet. The
    // window must not read the missing values as zeros and shrink or move.
    preferences->answer(PreferencesController::GetWindowInfoMessage, "{\"winId\":0}\n");
    window.setWindowPreferences();
    EXPECT_EQ(window.geometry(), before);
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowPreferences, CloseWithoutChangesSavesGeometryAndRemovesTheWorkFolder)
{
    window.setGeometry(QRect(12, 34, 950, 640));
    QCloseEvent event;
    // sendEvent delivers synchronously, so the window's decision can be read from the event as
    // soon as it returns. The project recorder was given no answer about changes, which counts as
    // none here.
    QCoreApplication::sendEvent(&window, &event);

    EXPECT_TRUE(event.isAccepted());
    EXPECT_FALSE(window.isRunning());
    ASSERT_FALSE(preferences->calls().empty());
    const Json::Value saved = JsonHelper::readObject(preferences->calls().back().text);
    EXPECT_EQ(preferences->calls().back().type, PreferencesController::SetWindowInfoMessage);
    // The fallback of -1 keeps a missing winId from passing as window 0.
    EXPECT_EQ(JsonHelper::getInt(saved, "winId", -1), 0);
    // Compared with the window's actual geometry and not with 12 and 950, so the test still holds
    // if the window adjusts the requested rectangle.
    EXPECT_EQ(JsonHelper::getInt(saved, "leftPos"), window.geometry().left());
    EXPECT_EQ(JsonHelper::getInt(saved, "width"), window.geometry().width());
    ASSERT_EQ(fileSystem->calls().size(), 1u);
    EXPECT_EQ(fileSystem->calls()[0].type, FileSystemController::CleanTempFolderMessage);
    EXPECT_TRUE(app->calls().empty());
}

TEST_F(MainWindowPreferences, CloseWithChangesKeepsTheWindowAndStartsSaveThenExit)
{
    project->answer(ProjectController::IsThereChangesDataMessage, "{\"changes\":true}\n");
    QCloseEvent event;
    QCoreApplication::sendEvent(&window, &event);

    EXPECT_FALSE(event.isAccepted());
    EXPECT_TRUE(window.isRunning());
    ASSERT_EQ(app->calls().size(), 1u);
    EXPECT_EQ(app->calls()[0].type, AppController::SaveProjectAndExitActionMessage);
    // Contrast with the close without changes: the temp folder is not cleaned at this point,
    // because saving has only been requested.
    EXPECT_TRUE(fileSystem->calls().empty());
}

TEST_F(MainWindowPreferences, FullScreenSwitchesTheActionText)
{
    window.show();
    // Only the full-screen bit is set here and cleared below, so other state bits such as
    // maximised survive. The text is read with no event processing in between, so it must change
    // within setWindowState itself.
    window.setWindowState(window.windowState() | Qt::WindowFullScreen);
    EXPECT_EQ(window.form().actionEnter_Full_Screen->text(), "Exit Full Screen");
    window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
    EXPECT_EQ(window.form().actionEnter_Full_Screen->text(), "Enter Full Screen");
}

} // namespace
