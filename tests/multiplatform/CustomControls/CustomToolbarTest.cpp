/*
 * Checks a toolbar by which its window can be dragged: the icon, the style sheet, the signals on a
 * press and the place the window moves to. The fixture shows a main window holding the toolbar,
 * and press() and move() send mouse events straight to the toolbar, so no real pointer is needed.
 * A press sets the grab point that a later move is measured from, so the drag tests call press()
 * first. The last test does without the fixture and calls the event filter of a toolbar that has
 * no parent.
 */
#include "CustomToolbar.h"
#include "AppResources.h"

#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class CustomToolbarTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of this suite; a test outside the fixture has to call
    // init() itself.
    static void SetUpTestSuite() { AppResources::init(); }

    void SetUp() override
    {
        window.setGeometry(100, 100, 900, 600);
        toolbar = new CustomToolbar(&window);
        window.addToolBar(toolbar);
        window.show();
    }

    void press(Qt::MouseButton button, QPointF windowPos)
    {
        QMouseEvent event(QEvent::MouseButtonPress, windowPos, windowPos,
                          window.mapToGlobal(windowPos.toPoint()), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(toolbar, &event);
    }

    // The local position is a fixed (5, 5), so a test steers the window by the global position
    // alone.
    void move(QPoint global, Qt::MouseButtons buttons)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), QPointF(global),
                          Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(toolbar, &event);
    }

    QMainWindow window;
    CustomToolbar *toolbar = nullptr;
};

TEST_F(CustomToolbarTest, ShowsTheAppIconFirstAndTheStyleSheet)
{
    ASSERT_FALSE(toolbar->actions().isEmpty());
    auto *label = qobject_cast<QLabel *>(toolbar->widgetForAction(toolbar->actions().first()));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->minimumWidth(), 71);
    EXPECT_EQ(label->maximumWidth(), 71);
    ASSERT_FALSE(label->pixmap()->isNull());
    EXPECT_EQ(toolbar->property("platform").toString(), "osx");
    const QString sheet = toolbar->styleSheet();
    EXPECT_TRUE(sheet.startsWith("QToolBar { border: 0px; min-height: 60px; spacing: 0px; }"));
    EXPECT_TRUE(sheet.contains("QToolButton[status=activated] { border-bottom: 2px solid "
                               "rgb(218, 35, 0); }"));
}

TEST_F(CustomToolbarTest, DragMovesTheWindowByThePressOffsetRoundedAwayFromZero)
{
    QSignalSpy activated(toolbar, &CustomToolbar::activateToolbar);
    QSignalSpy deactivated(toolbar, &CustomToolbar::deactivateToolbar);
    press(Qt::LeftButton, QPointF(10.5, 4.4));
    EXPECT_EQ(activated.count(), 1);
    // Asserted rather than expected, because first() below needs a recorded signal.
    ASSERT_EQ(deactivated.count(), 1);
    EXPECT_FALSE(deactivated.first().first().toBool());

    move(QPoint(300, 400), Qt::LeftButton);
    // The grab point (10.5, 4.4) rounds to (11, 4), and the window goes a further 20 pixels up:
    // (300 - 11, 400 - 4 - 20) = (289, 376).
    EXPECT_EQ(window.pos(), QPoint(300 - 11, 400 - 4 - 20));
}

TEST_F(CustomToolbarTest, BothButtonsOrTheRightButtonDoNotMoveTheWindow)
{
    press(Qt::LeftButton, QPointF(2, 2));
    // Read after the press, so that a difference found below can come from the moves alone.
    const QPoint before = window.pos();
    move(QPoint(500, 500), Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(window.pos(), before);
    move(QPoint(500, 500), Qt::RightButton);
    EXPECT_EQ(window.pos(), before);

    // A right press is swallowed: no signal.
    QSignalSpy activated(toolbar, &CustomToolbar::activateToolbar);
    press(Qt::RightButton, QPointF(3, 3));
    EXPECT_EQ(activated.count(), 0);
}

TEST(CustomToolbarWithoutParent, PassesEveryEventAndEmitsNothing)
{
    AppResources::init();
    CustomToolbar toolbar;
    QSignalSpy activated(&toolbar, &CustomToolbar::activateToolbar);
    QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), QPointF(1, 1),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(toolbar.eventFilter(&toolbar, &pressEvent));
    QEvent enter(QEvent::Enter);
    EXPECT_FALSE(toolbar.eventFilter(&toolbar, &enter));
    EXPECT_EQ(activated.count(), 0);
}

} // namespace
