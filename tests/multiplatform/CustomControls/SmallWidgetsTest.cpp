/*
 * Checks three small helpers: a page stack that fits its size to the current page, an item
 * delegate that limits the length of a text, and a proxy that turns a click into a window action.
 * The tests call the slots or emit the signals directly and then read the widget's state, so no
 * user input or native button is involved beyond simulated typing.
 */
#include "CustomLengthDelegate.h"
#include "NSWindowButtonProxy.h"
#include "ResizableStackedWidget.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(ResizableStackedWidget, TakesTheSizeOfTheCurrentPagePlusTwentyPixels)
{
    ResizableStackedWidget stack;
    const QSize sizes[] = {QSize(100, 50), QSize(240, 130), QSize(80, 300)};
    for (const QSize &size : sizes) {
        auto *page = new QWidget;
        page->setMinimumSize(size);
        // Equal minimum and maximum sizes pin the page, so the expected stack size does not depend
        // on the platform's layout.
        page->setMaximumSize(size);
        stack.addWidget(page);
    }
    stack.show();
    stack.setCurrentIndex(1);
    // Called directly, so that the checks below do not depend on the slot being connected to
    // currentChanged.
    stack.onCurrentChanged(1);

    EXPECT_TRUE(stack.widget(0)->isHidden());
    EXPECT_TRUE(stack.widget(2)->isHidden());
    EXPECT_FALSE(stack.widget(1)->isHidden());
    // The page is 240 by 130; the 20 pixels are added to the height alone.
    EXPECT_EQ(stack.minimumSize(), QSize(240, 150));
    EXPECT_EQ(stack.maximumSize(), QSize(240, 150));
    EXPECT_EQ(stack.widget(0)->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(stack.widget(1)->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

TEST(CustomLengthDelegate, EditorRefusesTheThirtySixthCharacterAndCommitsWhenDone)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "page");
    CustomLengthDelegate delegate;
    QWidget parent;
    QStyleOptionViewItem option;
    auto *editor =
            qobject_cast<QLineEdit *>(delegate.createEditor(&parent, option, model.index(0, 0)));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QString(36, QChar('x')));
    EXPECT_EQ(editor->text().size(), 35);

    int commits = 0;
    int closes = 0;
    QObject::connect(&delegate, &QAbstractItemDelegate::commitData,
                     [&](QWidget *w) { commits += (w == editor); });
    QObject::connect(&delegate, &QAbstractItemDelegate::closeEditor,
                     [&](QWidget *w, QAbstractItemDelegate::EndEditHint hint) {
                         closes += (w == editor && hint == QAbstractItemDelegate::NoHint);
                     });
    // Stands in for Return or a loss of focus, either of which makes a QLineEdit emit this signal.
    emit editor->editingFinished();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(closes, 1);
}

TEST(NSWindowButtonProxy, ClosesMinimisesOrMaximisesItsTarget)
{
    struct Case
    {
        int type;
        bool visibleAfter;
        Qt::WindowStates state;
    };
    const Case cases[] = {
            {NSWindowButtonProxy::Close, false, Qt::WindowNoState},
            {NSWindowButtonProxy::Minimise, true, Qt::WindowMinimized},
            {NSWindowButtonProxy::Maximise, true, Qt::WindowMaximized},
            {3, true, Qt::WindowNoState},
    };
    for (const Case &c : cases) {
        QWidget window;
        window.show();
        NSWindowButtonProxy proxy;
        proxy.setTarget(&window);
        proxy.setType(c.type);
        proxy.handleClick();
        EXPECT_EQ(window.isVisible(), c.visibleAfter) << "type " << c.type;
        EXPECT_EQ(window.windowState(), c.state) << "type " << c.type;
    }

    NSWindowButtonProxy noTarget; // nothing happens without a target
    noTarget.handleClick();
}

} // namespace
