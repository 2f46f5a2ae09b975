/*
 * Drives the page manager dialog with its buttons, drags and in-place name editing, and checks the
 * requests it sends. In most tests a recorder takes the place of the page controller, so the tree
 * stays as it was filled and the exact JSON can be compared. One test attaches the real page and
 * project controllers instead and follows each edit from the dialog to the stored project and back
 * into the rebuilt tree. Positions are index paths: [0,1] is the second variation of the first
 * page.
 */
#include "MultipageDelegate.h"
#include "../Controllers/DialogTestSupport.h"
#include "../Controllers/PagesTestSupport.h"
#include "AlertsController.h"
#include "AppController.h"
#include "LoggerStandIn.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "MultipageController.h"
#include "PagesTreeWidget.h"
#include "ProjectController.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Holds the dialog, its dispatcher and the recorders. Only alerts and logger are attached for
// every test; the page recorder is attached by recordPages(), which leaves its message code free
// for the real controller in the end-to-end test. The dispatcher is declared first because the
// other members are constructed with its address, and it is therefore destroyed last.
class MultipageDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dispatcher.AttachReceiver(MessageCodes::AlertsController, &alerts);
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    }

    // The recording page controller, for the exact requests of the dialog.
    void recordPages()
    {
        // Fills the tree as A(a0, a1), B, C, D(d0), on which the expected positions in the tests
        // rest. Parents are added before their variations, since a path such as {3, 0} needs page
        // 3 to exist.
        dispatcher.AttachReceiver(MessageCodes::MultipageController, &pages);
        dialog.addPage("A", {0});
        dialog.addPage("a0", {0, 0});
        dialog.addPage("a1", {0, 1});
        dialog.addPage("B", {1});
        dialog.addPage("C", {2});
        dialog.addPage("D", {3});
        dialog.addPage("d0", {3, 0});
        dialog.show();
        // Drags and editors work with item rectangles in the viewport, so the window must really
        // be on screen first. A failed ASSERT leaves only this helper, not the test that called
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Returns page i, or its variation j when j is not negative. With the real controller the
    // pointer must not be kept across an edit, because the tree is rebuilt.
    QTreeWidgetItem *item(int i, int j = -1)
    {
        QTreeWidgetItem *page = tree()->topLevelItem(i);
        return j < 0 ? page : page->child(j);
    }
    PagesTreeWidget *tree() { return dialog.pagesTree(); }
    QPushButton *button(const char *name) { return dialog.findChild<QPushButton *>(name); }

    // A drag of item started in the tree and dropped at a point of its viewport.
    void dragAndDrop(QTreeWidgetItem *dragged, const QPoint &at)
    {
        // A variation's row counts within its parent, so its index is built from the parent's
        // index; a page sits directly under the root. For d0 that is row 0 below the index of row
        // 3.
        QModelIndex index = dragged->parent()
                ? tree()->model()->index(
                        dragged->parent()->indexOfChild(dragged), 0,
                        tree()->model()->index(tree()->indexOfTopLevelItem(dragged->parent()), 0))
                : tree()->model()->index(tree()->indexOfTopLevelItem(dragged), 0);
        // The payload comes from the tree's own model, so it has the form a drag begun in the tree
        // would carry. The drag events do not own it, and it has to outlive the three of them.
        std::unique_ptr<QMimeData> data(tree()->model()->mimeData({index}));
        ASSERT_TRUE(data);
        // Enter, move and drop are sent in the order Qt delivers them, to the viewport, which is
        // where an item view receives drag events.
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree()->viewport(), &move);
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree()->viewport(), &drop);
        // The drop stays unaccepted even when a move was requested: the view must not carry out
        // the move itself, since the controller answers with a changed tree.
        EXPECT_FALSE(drop.isAccepted());
    }
    QPoint onItem(QTreeWidgetItem *target) { return tree()->visualItemRect(target).center(); }
    QPoint above(QTreeWidgetItem *target)
    {
        const QRect r = tree()->visualItemRect(target);
        // One pixel inside the row, near enough to the edge to mean between items while still
        // hitting this item. For a row covering y = 0 to 33 this is y = 1, and below() gives y =
        // 32.
        return QPoint(r.center().x(), r.top() + 1);
    }
    QPoint below(QTreeWidgetItem *target)
    {
        const QRect r = tree()->visualItemRect(target);
        return QPoint(r.center().x(), r.bottom() - 1);
    }

    // Edits the item's name in its line editor as a user would, ending with Return.
    void typeName(QTreeWidgetItem *target, const QString &name)
    {
        // Editors of earlier edits are deleted later; none may be mistaken for this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tree()->setCurrentItem(target); // as the double click that starts editing does
        tree()->editItem(target, 0);
        // Relies on there being just one line editor in the viewport, which is why left-over
        // editors are deleted at the start.
        auto *editor = tree()->viewport()->findChild<QLineEdit *>();
        ASSERT_TRUE(editor);
        // Selecting the old name makes the typed keys replace it; otherwise they could be added to
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        // The item delegate may commit the text through a queued call after Return, so events must
        // run before the caller looks at the result. If the edit rebuilt the tree, target is no
        // longer valid here.
        QApplication::processEvents();
    }

    DispatcherManager dispatcher;
    // The recorder answers page requests with an empty text, except for a rename, which it
    // refuses, naming B as the name to put back. Tests that rename with this recorder should
    // therefore edit the page called B.
    RecordingReceiver pages {
            &dispatcher,
            {{MultipageController::DuplicatePageMessage, ""},
             {MultipageController::AddBlankPageMessage, ""},
             {MultipageController::DeletePageMessage, ""},
             {MultipageController::MovePageMessage, ""},
             {MultipageController::ChangePageNameMessage, "{\"name\":\"B\",\"success\":false}\n"}}};
    RecordingReceiver alerts {&dispatcher,
                              {{AlertsController::DisplayEditorAlertDialogMessage, "{}"}}};
    RecordingReceiver logger {&dispatcher, loggerStandInAnswers()};
    MultipageDelegate dialog {&dispatcher};
};

TEST_F(MultipageDelegateTest, FormShowsTheTreeAndTheButtons)
{
    EXPECT_EQ(dialog.objectName(), "PageManagerDialog");
    EXPECT_EQ(dialog.windowTitle(), "Pages");
    // The larger of the design size and the layout's minimum is taken for width and height
    // separately, so wide fonts may enlarge the dialog.
    EXPECT_EQ(dialog.size(), QSize(434, 446).expandedTo(dialog.minimumSizeHint()));
    // Equal minimum and maximum sizes make the dialog fixed in size.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog.findChild<QLabel *>("label")->text(),
              "Drag and drop to reorder the position of your variations.");
    EXPECT_TRUE(tree()->isHeaderHidden());
    EXPECT_EQ(tree()->headerItem()->text(0), "1");
    EXPECT_EQ(tree()->iconSize(), QSize(9, 12));
    EXPECT_EQ(tree()->dragDropMode(), QAbstractItemView::InternalMove);
    EXPECT_TRUE(tree()->acceptDrops());
    EXPECT_TRUE(tree()->alternatingRowColors());
    EXPECT_FALSE(button("addPushButton")->isEnabled());
    EXPECT_EQ(button("addPushButton")->text(), "+");
    EXPECT_EQ(button("removePushButton")->text(), "-");
    // This is Qt's QWIDGETSIZE_MAX, meaning that no maximum width has been set on the button.
    EXPECT_EQ(button("removePushButton")->maximumWidth(), 16777215);
    EXPECT_EQ(button("addBlankPushButton")->text(), "Add Blank Variation");
    EXPECT_EQ(button("duplicatePushButton")->text(), "Duplicate Variation");
    EXPECT_EQ(button("okButton")->text(), "OK");
    EXPECT_EQ(button("okButton")->minimumWidth(), 85);

    dialog.addPage("Email", {0});
    QTreeWidgetItem *email = tree()->topLevelItem(0);
    // The item carries its own position as ready JSON, in the same form as the requests the
    // buttons send.
    EXPECT_EQ(email->data(0, Qt::UserRole).toString(), "{\"position\":[0]}\n");
    EXPECT_EQ(email->sizeHint(0).height(), 34);
    EXPECT_TRUE(email->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(email->icon(0).isNull());

    dialog.show();
    button("okButton")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(MultipageDelegateTest, ButtonsSendTheSelectedPosition)
{
    recordPages();
    button("addBlankPushButton")->click();
    button("duplicatePushButton")->click();
    button("removePushButton")->click();
    button("addPushButton")->click(); // disabled: nothing
    // With nothing selected a blank page goes to the end: pages 0 to 3 exist, so its position is
    // [4]. Duplicate and remove have no target then and raise an alert instead, in the order of
    // the clicks.
    EXPECT_EQ(pages.requests(MultipageController::AddBlankPageMessage),
              std::vector<std::string> {"{\"position\":[4]}\n"});
    EXPECT_TRUE(pages.requests(MultipageController::DuplicatePageMessage).empty());
    EXPECT_TRUE(pages.requests(MultipageController::DeletePageMessage).empty());
    EXPECT_EQ(alerts.requests(AlertsController::DisplayEditorAlertDialogMessage),
              (std::vector<std::string> {"{\"message\":\"Please select a layout to "
                                         "duplicate...\",\"okButton\":\"OK\"}\n",
                                         "{\"message\":\"Please select a layout to "
                                         "delete...\",\"okButton\":\"OK\"}\n"}));

    // With a1 selected, the three buttons use its path [0,1]. The blank request is read with
    // back() because the earlier [4] is still recorded; the other two lists were empty before, so
    // they are compared whole.
    tree()->setCurrentItem(item(0, 1));
    button("addBlankPushButton")->click();
    button("duplicatePushButton")->click();
    button("removePushButton")->click();
    EXPECT_EQ(pages.requests(MultipageController::AddBlankPageMessage).back(),
              "{\"position\":[0,1]}\n");
    EXPECT_EQ(pages.requests(MultipageController::DuplicatePageMessage),
              std::vector<std::string> {"{\"position\":[0,1]}\n"});
    EXPECT_EQ(pages.requests(MultipageController::DeletePageMessage),
              std::vector<std::string> {"{\"position\":[0,1]}\n"});

    // Each showing starts without a selection.
    dialog.hide();
    dialog.show();
    EXPECT_TRUE(tree()->selectedItems().isEmpty());
}

// Page A has two variations, so removing it opens a question with three outcomes. Yes keeps the
// children and sends the bare position, No adds deleteChildren, and Cancel sends nothing. The
// recorder leaves the tree alone, so A is there again for the next round.
TEST_F(MultipageDelegateTest, RemovingAPageWithVariationsAsksFirst)
{
    recordPages();
    struct Case
    {
        QMessageBox::StandardButton answer;
        const char *request; // nullptr: nothing sent
    };
    const Case cases[] = {
            {QMessageBox::Yes, "{\"position\":[0]}\n"},
            {QMessageBox::No, "{\"deleteChildren\":true,\"position\":[0]}\n"},
            {QMessageBox::Cancel, nullptr},
    };
    for (const Case &c : cases) {
        pages.clear();
        tree()->setCurrentItem(item(0));
        QString title, text;
        // Must be registered before the click below, which does not return until the message box
        // is closed. Title and text are copied out and checked afterwards; if no box appeared they
        // stay empty and the checks fail.
        whenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_TRUE(box);
            title = box->windowTitle();
            text = box->text();
            box->button(c.answer)->click();
        });
        button("removePushButton")->click();
        EXPECT_EQ(title, "Warning");
        EXPECT_EQ(text,
                  "This layout children will we removed. Do you want to delete the layout "
                  "and keep its children?");
        if (c.request) {
            EXPECT_EQ(pages.requests(MultipageController::DeletePageMessage),
                      std::vector<std::string> {c.request});
        } else {
            EXPECT_TRUE(pages.requests(MultipageController::DeletePageMessage).empty());
        }
    }
}

TEST_F(MultipageDelegateTest, DragsSendTheMoveAndMoveNothing)
{
    recordPages();
    // A j or tj of -1 stands for the page itself. In the first row a1 is dropped on D, which
    // already has d0, so it becomes variation 1, [3,1]; dropped on C, which has none, it becomes
    // [2,0].
    struct Case
    {
        int i, j; // the dragged item
        int ti, tj; // the target item (ti < 0: empty area)
        int where; // 0 on, 1 above, 2 below
        const char *request;
    };
    const Case cases[] = {
            {0, 1, 3, -1, 0, "{\"initial_pos\":[0,1],\"new_pos\":[3,1]}\n"},
            {0, 1, 2, -1, 0, "{\"initial_pos\":[0,1],\"new_pos\":[2,0]}\n"},
            {1, -1, 3, -1, 2, "{\"initial_pos\":[1],\"new_pos\":[3]}\n"},
            {1, -1, 3, -1, 1, "{\"initial_pos\":[1],\"new_pos\":[3]}\n"},
            {3, 0, 0, 1, 1, "{\"initial_pos\":[3,0],\"new_pos\":[0,1]}\n"},
            // Onto a variation: above or below it, never into it.
            {2, -1, 0, 0, 0, "{\"initial_pos\":[2],\"new_pos\":[0,0]}\n"},
            {1, -1, -1, -1, 0, "{\"initial_pos\":[1],\"new_pos\":[4]}\n"},
            // A page with variations onto a page, and a page onto itself: nothing.
            {0, -1, 2, -1, 0, nullptr},
            {1, -1, 1, -1, 0, nullptr},
    };
    for (const Case &c : cases) {
        pages.clear();
        QPoint at;
        if (c.ti < 0) {
            // The row of d0 is the lowest in the tree, so 40 pixels below it lies in the empty
            // area. A drop there appends: with four pages the new position is [4].
            const QRect last = tree()->visualItemRect(item(3, 0));
            at = QPoint(last.center().x(), last.bottom() + 40);
        } else {
            QTreeWidgetItem *target = item(c.ti, c.tj);
            at = c.where == 0 ? onItem(target) : c.where == 1 ? above(target) : below(target);
        }
        dragAndDrop(item(c.i, c.j), at);
        if (c.request) {
            EXPECT_EQ(pages.requests(MultipageController::MovePageMessage),
                      std::vector<std::string> {c.request})
                    << c.i << "," << c.j << " -> " << c.ti << "," << c.tj;
        } else {
            EXPECT_TRUE(pages.requests(MultipageController::MovePageMessage).empty())
                    << c.i << " -> " << c.ti;
        }
        // The tree itself is only changed by the controller.
        EXPECT_EQ(tree()->topLevelItemCount(), 4);
        // The counts prove that a drop, whether it sent a request or not, left pages and
        // variations in place.
        EXPECT_EQ(item(0)->childCount(), 2);
    }
}

TEST_F(MultipageDelegateTest, ARefusedNameIsWrittenBackWithoutASecondRequest)
{
    recordPages();
    typeName(item(1), "a0");
    // Stops the test here if no request was recorded, since the next check reads element 0.
    ASSERT_EQ(pages.requests(MultipageController::ChangePageNameMessage).size(), 1u);
    EXPECT_EQ(pages.requests(MultipageController::ChangePageNameMessage)[0],
              "{\"name\":\"a0\",\"position\":[1]}\n");
    // Putting B back changes the item's text again, just as the user's edit did. The count below
    // must still be 1, or a refusal would trigger another rename request and possibly another
    // refusal.
    EXPECT_EQ(item(1)->text(0), "B");
    EXPECT_EQ(pages.requests(MultipageController::ChangePageNameMessage).size(), 1u);

    // The editor takes at most 35 characters.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tree()->setCurrentItem(item(2));
    tree()->editItem(item(2), 0);
    auto *editor = tree()->viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->maxLength(), 35);
    tree()->closePersistentEditor(item(2), 0);
}

// The dialog with the real page controller and project controller: every edit reaches the
// project and comes back as the rebuilt tree.
TEST_F(MultipageDelegateTest, EditsThroughTheRealControllerRebuildTheTree)
{
    ProjectController project(&dispatcher);
    RecordingReceiver app(&dispatcher, {{AppController::UpdateProjectActionMessage, ""}});
    RecordingReceiver editor(&dispatcher, {{WebBrowserController::SendMessageMessage, ""}});
    RecordingReceiver mainWindow(&dispatcher, {{MainWindowController::SetPageNameToUIMessage, ""}});
    const std::string work = TestEnvironment::makeTempDir("work");
    TestFileSystem files(&dispatcher, TestEnvironment::shareDir(), work);
    // The controller works on the fixture's dialog, so an edit runs from the dialog through the
    // dispatcher to this controller and the project, then back into the same tree.
    MultipageController controller(&dialog, nullptr, &dispatcher);
    // The whole set is attached before the first message is routed, because the controllers reach
    // one another only through the dispatcher.
    for (auto pair : std::vector<std::pair<int, MessageReceiver *>> {
                 {MessageCodes::ProjectController, &project},
                 {MessageCodes::AppController, &app},
                 {MessageCodes::FileSystemController, &files},
                 {MessageCodes::WebBrowserController, &editor},
                 {MessageCodes::MainWindowController, &mainWindow},
                 {MessageCodes::MultipageController, &controller}})
        dispatcher.AttachReceiver(pair.first, pair.second);
    std::string text =
            JsonHelper::WriteJsonToString(makeTree({{"A", {"a0"}}, {"B", {}}, {"C", {}}}, {1}));
    dispatcher.RouteMessage(ProjectController::SetProjectDataMessage, text);
    // Asks the project, not the dialog, for the tree, so the checks below compare what was stored
    // with what is shown. The text lists variations in brackets, as in A(a0) B C.
    auto storedTree = [&] {
        std::string answer;
        dispatcher.RouteMessage(ProjectController::GetProjectDataMessage, answer);
        return treeText(JsonHelper::readObject(answer));
    };

    // The handler runs while the page manager is open and performs the whole editing session.
    // Items are looked up afresh by index at each step, because every accepted edit replaces the
    // tree's items.
    whenModal([&](QWidget *w) {
        dialog.pagesTree()->setCurrentItem(dialog.pagesTree()->topLevelItem(2));
        dialog.findChild<QPushButton *>("duplicatePushButton")->click();
        // The copy of C lands directly after it under the free name C_1, which makes it page 3 for
        // the drag below.
        EXPECT_EQ(storedTree(), "A(a0) B C C_1");
        EXPECT_EQ(dialog.pagesTree()->topLevelItemCount(), 4);

        // Rename B to b (own name, other case) is accepted; to "a0" refused.
        typeName(dialog.pagesTree()->topLevelItem(1), "b");
        EXPECT_EQ(storedTree(), "A(a0) b C C_1");
        EXPECT_EQ(dialog.pagesTree()->topLevelItem(1)->text(0), "b");
        // The comparison ignores case and covers variations too, so A0 clashes with a0 under page
        // A. The stored name and the shown name both stay b.
        typeName(dialog.pagesTree()->topLevelItem(1), "A0");
        EXPECT_EQ(storedTree(), "A(a0) b C C_1");
        EXPECT_EQ(dialog.pagesTree()->topLevelItem(1)->text(0), "b");

        // Drag C_1 onto A: it becomes A's last variation.
        dragAndDrop(dialog.pagesTree()->topLevelItem(3),
                    onItem(dialog.pagesTree()->topLevelItem(0)));
        EXPECT_EQ(storedTree(), "A(a0,C_1) b C");

        // Ends the modal showing; without it the ShowPageManagerMessage call below would not
        // return.
        static_cast<QDialog *>(w)->accept();
    });
    std::string show;
    // Fills the tree before the dialog opens, since the handler starts by selecting page 2.
    dispatcher.RouteMessage(MultipageController::RefreshPagesUIMessage, show);
    dispatcher.RouteMessage(MultipageController::ShowPageManagerMessage, show);
    EXPECT_EQ(storedTree(), "A(a0,C_1) b C");
    ASSERT_EQ(dialog.pagesTree()->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(dialog.pagesTree()->topLevelItem(0)->child(1)->text(0), "C_1");
    // Exactly one alert is expected, for the refused A0; the duplicate, the change to b and the
    // drag must raise none.
    ASSERT_EQ(alerts.requests(AlertsController::DisplayEditorAlertDialogMessage).size(), 1u);
    EXPECT_EQ(
            alerts.requests(AlertsController::DisplayEditorAlertDialogMessage)[0],
            "{\"message\":\"The selected name \\\"A0\\\" already exists.\",\"okButton\":\"OK\"}\n");
}

} // namespace

// At the default size every button shows its whole text; "+" stays disabled.
TEST_F(MultipageDelegateTest, ButtonsShowTheirWholeTextAtTheDefaultSize)
{
    dialog.show();
    // Lets the layout settle, because the widths and positions are read from the laid-out buttons.
    QApplication::processEvents();
    for (const char *name :
         {"addPushButton", "removePushButton", "addBlankPushButton", "duplicatePushButton"}) {
        SCOPED_TRACE(name);
        QPushButton *b = button(name);
        EXPECT_GE(b->width(), b->sizeHint().width());
        // Strictly wider than the text, so there is some room left for the button's frame.
        EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
        // A button's geometry is relative to its parent, which may be a nested widget, so it is
        // shifted into the dialog's coordinates before the containment check.
        EXPECT_TRUE(dialog.rect().contains(
                b->geometry().translated(b->parentWidget()->mapTo(&dialog, QPoint(0, 0)))));
    }
    EXPECT_FALSE(button("addPushButton")->isEnabled());
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
}
