/*
 * Checks the page tree's drag and drop data and the menu that lists a page's variations. The tree
 * tests build items with addItem(), then read the MIME data from the model or send a drop event to
 * the viewport. The menu test opens a real popup with a sub-menu and sends it a press and a
 * release, once with PagesMenu and once with a plain QMenu for comparison.
 */
#include "PagesMenu.h"
#include "PagesTreeWidget.h"

#include <QAction>
#include <QDataStream>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The item belongs to its parent or to the tree once it is added, so callers must not delete the
// returned pointer. A null parent makes a top-level page, any other parent a variation below it.
QTreeWidgetItem *addItem(PagesTreeWidget &tree, QTreeWidgetItem *parent, const QString &name,
                         const QString &position)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, name);
    // The position text kept under UserRole is what the drag data is expected to carry, with its
    // closing newline.
    item->setData(0, Qt::UserRole, position);
    if (parent)
        parent->addChild(item);
    else
        tree.addTopLevelItem(item);
    return item;
}

TEST(PagesTreeWidgetTest, DragDataCarriesThePositionTextAndTheName)
{
    PagesTreeWidget tree;
    QTreeWidgetItem *page = addItem(tree, nullptr, "Summer", "{\"position\":[0]}\n");
    addItem(tree, page, "Summer b", "{\"position\":[0,0]}\n");
    EXPECT_EQ(tree.mimeTypes(), QStringList {"application/x-pagedragtype"});

    // The inner index is the page, the outer one its first child, so the variation is the item
    // being dragged.
    const QModelIndex variation = tree.model()->index(0, 0, tree.model()->index(0, 0));
    std::unique_ptr<QMimeData> data(tree.model()->mimeData({variation}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), "Summer b");
    const QByteArray bytes = data->data("application/x-pagedragtype");
    // Qt's stream form of a string: 32-bit big-endian byte count, then UTF-16 big-endian.
    QString decoded;
    QDataStream stream(bytes);
    stream >> decoded;
    EXPECT_EQ(decoded, "{\"position\":[0,0]}\n");
    EXPECT_EQ(bytes.size(), 4 + 2 * decoded.size());
    // The position text has 19 characters, which makes 38 bytes of UTF-16, or 0x26; with the 4
    // bytes of the count the data is 42 bytes long.
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("00000026"));
}

TEST(PagesTreeWidgetTest, DropsFromElsewhereMoveNothingAndReportNothing)
{
    PagesTreeWidget tree;
    tree.setDragDropMode(QAbstractItemView::InternalMove);
    addItem(tree, nullptr, "A", "{\"position\":[0]}\n");
    addItem(tree, nullptr, "B", "{\"position\":[1]}\n");
    tree.resize(300, 300);
    tree.show();
    // The item rectangles used for the drop point need a tree that has been laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy dropped(&tree, &PagesTreeWidget::itemDropped);

    // Same MIME type and a known name, but data this tree did not make.
    QMimeData foreign;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << QString("{\"position\":[0]}\n");
    foreign.setData("application/x-pagedragtype", bytes);
    foreign.setText("A");
    // The drop lands on the middle of "B", a place where a move of "A" would be possible.
    const QPoint at = tree.visualItemRect(tree.topLevelItem(1)).center();
    QDropEvent drop(at, Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_EQ(dropped.count(), 0);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "A");
}

// A release over the page's own entry while its variations sub-menu is open opens the page.
TEST(PagesMenuTest, ReleaseOnThePageEntryTriggersItAndKeepsTheSubMenu)
{
    // The plain QMenu is the control: it leaves the entry untriggered, which shows that the
    // trigger comes from PagesMenu.
    for (bool pagesMenu : {true, false}) {
        QMenu menu;
        QAction *entry = menu.addAction("Summer");
        entry->setData("{\"position\":[0]}\n");
        QMenu *sub = pagesMenu ? new PagesMenu : new QMenu;
        sub->addAction("Summer b");
        entry->setMenu(sub);
        int triggered = 0;
        QObject::connect(entry, &QAction::triggered, [&] { ++triggered; });

        menu.popup(QPoint(50, 50));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        const QPoint onEntry = menu.actionGeometry(entry).center();
        QTest::mousePress(&menu, Qt::LeftButton, Qt::NoModifier, onEntry);
        // The sub-menu may open after a delay, so it is polled for up to 100 times 10 ms, about
        // one second.
        for (int i = 0; i < 100 && !sub->isVisible(); ++i)
            QTest::qWait(10);
        ASSERT_TRUE(sub->isVisible());

        const QPoint global = menu.mapToGlobal(onEntry);
        // The event goes to the sub-menu, so the global point over the parent's entry is converted
        // to the sub-menu's own coordinates.
        QMouseEvent release(QEvent::MouseButtonRelease, sub->mapFromGlobal(global), global,
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // The press on the entry while the sub-menu is open reaches the sub-menu first, which
        // hands it to the parent menu; the release follows the same road.
        QMouseEvent press(QEvent::MouseButtonPress, sub->mapFromGlobal(global), global,
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sub, &press);
        ASSERT_TRUE(sub->isVisible());
        QApplication::sendEvent(sub, &release);
        EXPECT_EQ(triggered, pagesMenu ? 1 : 0) << pagesMenu;
        EXPECT_EQ(entry->menu(), sub);
        EXPECT_EQ(sub->menuAction(), entry);
        menu.hide();
        // QAction::setMenu() does not take ownership and the sub-menu has no parent, so it is
        // deleted here.
        delete sub;
    }
}

} // namespace
