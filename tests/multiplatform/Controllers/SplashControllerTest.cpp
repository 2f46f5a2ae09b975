/*
 * Tests the one window that serves as start-up splash and as About box: its look in both modes,
 * the ways it closes and what closing reports. A splash that closes, by timer or by click, sends a
 * single ShowWizard message, while the About mode sends none. The fixture switches modes through
 * the dispatcher and records the wizard messages. The last test uses the real first-launch
 * controller and watches what reaches the page.
 */
#include "SplashController.h"
#include "AppResources.h"
#include "DialogTestSupport.h"
#include "FirstLaunchController.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "SplashDelegate.h"
#include "WebBrowserController.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SplashTest : public ::testing::Test
{
protected:
    // Once for the suite is enough, since the ":/App" resources belong to the whole process.
    // SplashWizardTest does not use this fixture and makes the call itself.
    static void SetUpTestSuite() { AppResources::init(); }
    void SetUp() override
    {
        window = new SplashDelegate(&dispatcher, &mainWindow);
        controller = new SplashController(window, &dispatcher);
        dispatcher.AttachReceiver(MessageCodes::SplashController, controller);
        dispatcher.AttachReceiver(MessageCodes::FirstLaunchController, &wizard);
    }
    void TearDown() override
    {
        delete controller;
        delete window;
    }
    // Both mode messages leave the text empty, which is checked here for every caller. The call
    // returns with the window still open, so a test can inspect it afterwards.
    void route(int type, const std::string &request)
    {
        std::string text = request;
        dispatcher.RouteMessage(MessageCodes::SplashController, type, text);
        EXPECT_EQ(text, "");
    }
    // Hands the event directly to the widget, so local may lie outside it, as in the release away
    // from the button. The second button argument is what remains held after the event: nothing on
    // a release, the left button otherwise.
    void sendMouse(QWidget *target, QEvent::Type type, QPoint local)
    {
        QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    DispatcherManager dispatcher;
    QWidget mainWindow;
    SplashDelegate *window = nullptr;
    SplashController *controller = nullptr;
    RecordingReceiver wizard {&dispatcher, {{FirstLaunchController::ShowWizardMessage, ""}}};
};

TEST_F(SplashTest, SplashShowsItsPictureAndClosesAfterItsInterval)
{
    route(SplashController::ShowSplashModeMessage, "{\"interval\":50}");
    // The checks down to the picture run before the test waits in the event loop, so the short
    // interval does not close the window under them.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isSplashMode());
    EXPECT_FALSE(window->ui.pushButtonOk->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->windowTitle(), "Postwright");
    EXPECT_EQ(window->size(), QSize(800, 400));
    EXPECT_EQ(window->ui.labelVersionAndBuild->text(), "Version 1.1, Build 845");
    EXPECT_EQ(window->ui.labelVersionAndBuild->geometry(), QRect(255, 275, 411, 31));
    EXPECT_EQ(window->ui.labelVersionAndBuild->styleSheet(),
              "color: rgb(122, 24, 0); font-size: 14px; font-weight: 200; ");
    ASSERT_FALSE(window->ui.labelImage->pixmap()->isNull());
    // Both sides are scaled to 800 by 400 by the same QIcon route, so the images can be compared
    // pixel by pixel.
    EXPECT_EQ(window->ui.labelImage->pixmap()->toImage(),
              QIcon(":/App/images/splash.png").pixmap(QSize(800, 400)).toImage());

    EXPECT_TRUE(waitFor([this]() { return !window->isVisible(); }));
    ASSERT_EQ(wizard.requests(FirstLaunchController::ShowWizardMessage).size(), 1u);
    // The splash signs with sender 2; the message sent for the loaded page in SplashWizardTest
    // carries sender 1.
    EXPECT_EQ(wizard.requests(FirstLaunchController::ShowWizardMessage)[0], "{\"sender\":2}");
}

TEST_F(SplashTest, AClickClosesTheSplashOnceAndTheTimerAddsNothing)
{
    // 200 ms leaves time for the click, and the later wait of 400 ms is twice that, so the moment
    // of the timer falls inside the test.
    route(SplashController::ShowSplashModeMessage, "{\"interval\":200}");
    QTest::mouseClick(window->ui.labelImage, Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(wizard.requests(FirstLaunchController::ShowWizardMessage).size(), 1u);
    EXPECT_EQ(wizard.requests(FirstLaunchController::ShowWizardMessage)[0], "{\"sender\":2}");
    // The timer of the closed splash still fires later; it must not report again.
    QTest::qWait(400);
    EXPECT_EQ(wizard.requests(FirstLaunchController::ShowWizardMessage).size(), 1u);
}

TEST_F(SplashTest, AboutOpenedBeforeTheTimerStaysAndReportsNothing)
{
    // With interval 0 the timer is due as soon as the event loop runs. The switch to About comes
    // first, and the wait of 100 ms then gives the late timer its chance to close the window
    // wrongly.
    route(SplashController::ShowSplashModeMessage, "{\"interval\":0}");
    route(SplashController::ShowAboutModeMessage, "{}");
    QTest::qWait(100);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isSplashMode());
    EXPECT_TRUE(window->ui.pushButtonOk->isVisible());
    EXPECT_EQ(window->ui.pushButtonOk->geometry(), QRect(710, 339, 67, 31));
    // The splash has this label at y 275 and in another colour, so a change of mode must set both
    // place and style again.
    EXPECT_EQ(window->ui.labelVersionAndBuild->geometry(), QRect(255, 72, 411, 31));
    EXPECT_EQ(window->ui.labelVersionAndBuild->styleSheet(),
              "color: rgb(153, 153, 153); font-size: 14px; font-weight: 200; ");
    EXPECT_EQ(window->ui.labelImage->pixmap()->toImage(),
              QIcon(":/App/images/about.png").pixmap(QSize(800, 400)).toImage());
    EXPECT_TRUE(wizard.requests(FirstLaunchController::ShowWizardMessage).empty());

    // A click on the About picture does not close it; its button does, silently.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(window->ui.pushButtonOk, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(wizard.requests(FirstLaunchController::ShowWizardMessage).empty());
}

TEST_F(SplashTest, AboutDragsExceptFromItsButton)
{
    // About mode accepts an empty request as well as the "{}" used above.
    route(SplashController::ShowAboutModeMessage, "");
    window->move(100, 100);
    const QPoint start = window->pos();

    // A drag has to begin with a press on the window itself. This press goes to the button, so the
    // move that follows must leave the window where it was.
    sendMouse(window->ui.pushButtonOk, QEvent::MouseButtonPress, QPoint(5, 5));
    sendMouse(window, QEvent::MouseMove, QPoint(300, 300));
    // Released away from the button: no click.
    sendMouse(window->ui.pushButtonOk, QEvent::MouseButtonRelease, QPoint(-200, -200));
    EXPECT_EQ(window->pos(), start);

    sendMouse(window, QEvent::MouseButtonPress, QPoint(50, 60));
    const QPoint target(400, 300);
    // The local position is (0, 0) and the screen position (400, 300), so the result shows that
    // dragging follows the screen position.
    QMouseEvent move(QEvent::MouseMove, QPointF(0, 0), QPointF(0, 0), QPointF(target), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    // The point that was pressed stays under the pointer: (400, 300) less (50, 60) puts the window
    // at (350, 240).
    EXPECT_EQ(window->pos(), target - QPoint(50, 60));
    EXPECT_TRUE(window->isVisible());
    window->close();
    EXPECT_TRUE(wizard.requests(FirstLaunchController::ShowWizardMessage).empty());
}

// The splash's closing reaches the real first-launch controller: with the page loaded
// before, the page is told to show the wizard.
TEST(SplashWizardTest, ClosingTheSplashAfterThePageLoadedShowsTheWizard)
{
    AppResources::init();
    DispatcherManager dispatcher;
    QWidget mainWindow;
    SplashDelegate window(&dispatcher, &mainWindow);
    SplashController splash(&window, &dispatcher);
    FirstLaunchController wizard(&dispatcher);
    // Plays the preferences with the start-up wizard switched on, so that this setting does not
    // hold the wizard back.
    RecordingReceiver prefs(
            &dispatcher,
            {{PreferencesController::GetShowStartupWizardMessage, "{\"show\":true}\n"}});
    RecordingReceiver page(&dispatcher, {{WebBrowserController::SendMessageMessage, ""}});
    dispatcher.AttachReceiver(MessageCodes::SplashController, &splash);
    dispatcher.AttachReceiver(MessageCodes::FirstLaunchController, &wizard);
    dispatcher.AttachReceiver(MessageCodes::PreferencesController, &prefs);
    dispatcher.AttachReceiver(MessageCodes::WebBrowserController, &page);

    // Sender 1 stands for the loaded page. This report alone sends nothing to the page, as the
    // empty check before the click confirms.
    std::string text = "{\"sender\":1}";
    dispatcher.RouteMessage(FirstLaunchController::ShowWizardMessage, text);
    // Five seconds is far longer than the test needs, so the click closes the splash and not the
    // timer.
    text = "{\"interval\":5000}";
    dispatcher.RouteMessage(SplashController::ShowSplashModeMessage, text);
    EXPECT_TRUE(page.requests(WebBrowserController::SendMessageMessage).empty());
    QTest::mouseClick(window.ui.labelImage, Qt::LeftButton);
    // Closing adds the report with sender 2, and the two reports together release one message to
    // the page.
    ASSERT_EQ(page.requests(WebBrowserController::SendMessageMessage).size(), 1u);
    EXPECT_EQ(page.requests(WebBrowserController::SendMessageMessage)[0], "{\"method\":14250}\n");
}

} // namespace
