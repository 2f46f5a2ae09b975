/*
 * Drives the whole window with its editor page loaded and checks the start project, the dialogs
 * built on demand, the Edit menu, the Ctrl key and the context menu. The page is reached through
 * js(): a test can set an answer for a method number in __pwt.answers, empty __pwt.received, act
 * on the window, and read back which questions arrived. Questions about the project go through the
 * window's dispatcher, which writes the reply over the request text.
 */
#include "DispatcherManager.h"
#include "ExportDelegate.h"
#include "GuiTestSupport.h"
#include "JsonHelper.h"
#include "LinuxMainWindowFixture.h"
#include "MainWindowLinuxDelegate.h"
#include "MenuCloser.h"
#include "MessageCodes.h"
#include "MultipageController.h"
#include "MultipageDelegate.h"
#include "PreferencesLinuxDelegate.h"
#include "ProfileDelegate.h"
#include "ProjectController.h"
#include "PublishTransferDelegate.h"
#include "ResourcesDelegate.h"
#include "SaveActionsDelegate.h"
#include "WebBrowserController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using GuiTestSupport::waitFor;

// The whole Linux main window, started as the program starts it: the new-project flow loads
// the sample project into the real stand-in editor page.
class MainWindowMenusLinux : public LinuxMainWindowFixture
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp leaves that function alone, so the failure has to be
        // looked up before this one goes on with a page that never became ready.
        LinuxMainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The first page is on show in the canvas.
        ASSERT_TRUE(waitFor([this] { return js("pw.editor.isLoaded()").toBool(); }));
        closeSplash();
        // The splash may still be going away: wait until the window is the active one.
        ASSERT_TRUE(waitFor([this] {
            // Activation is a request to the window system and may be granted late or not at all,
            // so it is repeated at each poll until Qt reports this window as active.
            if (QApplication::activeWindow() != window.get())
                window->activateWindow();
            return QApplication::activeWindow() == window.get();
        }));
    }

    // Gives the method numbers of the questions the page has received, in order of arrival. Each
    // entry is a JSON text that the page itself parses, so an entry {"method":14219} comes out as
    // 14219.
    std::vector<int> receivedMethods()
    {
        std::vector<int> methods;
        const QVariantList list =
                js("__pwt.received.map(function (t) { return JSON.parse(t).method; })").toList();
        for (const QVariant &method : list)
            methods.push_back(method.toInt());
        return methods;
    }
};

TEST_F(MainWindowMenusLinux, StartUpLoadsTheSampleProjectIntoTheEditor)
{
    EXPECT_TRUE(window->windowTitle().startsWith("Postwright - "))
            << window->windowTitle().toStdString();
    EXPECT_EQ(js("__pwt.loaded.length").toInt(), 6);
}

TEST_F(MainWindowMenusLinux, DialogsStartUpDoesNotShowAreBuiltWhenFirstNeeded)
{
    // These checks come before anything in the test opens a dialog; a null here means that
    // start-up has not created the child.
    EXPECT_EQ(window->settingsWindow(), nullptr);
    EXPECT_EQ(window->findChild<MultipageDelegate *>(), nullptr);
    EXPECT_EQ(window->findChild<ProfileDelegate *>(), nullptr);
    EXPECT_EQ(window->findChild<PublishTransferDelegate *>(), nullptr);
    EXPECT_EQ(window->findChild<ResourcesDelegate *>(), nullptr);
    EXPECT_EQ(window->findChild<ExportDelegate *>(), nullptr);
    EXPECT_EQ(window->findChild<SaveActionsDelegate *>(), nullptr);
    EXPECT_EQ(window->findChild<PreferencesLinuxDelegate *>(), nullptr);

    // The page manager built on its first showing lists every page and variation.
    std::string project;
    window->dispatcher()->RouteMessage(ProjectController::GetProjectDataMessage, project);
    const Json::Value pages = JsonHelper::getArray(JsonHelper::readObject(project), "pages");
    // Counts one for a page and one for each entry in its own "pages" list, so a page with two
    // variations adds 3. The total must exceed 1, or the comparison below would prove little.
    int entries = 0;
    for (const Json::Value &page : pages)
        entries += 1 + static_cast<int>(JsonHelper::getArray(page, "pages").size());
    ASSERT_GT(entries, 1);

    // Stays at -1 if the callback finds no manager or no tree, which can't equal the expected
    // count.
    int listed = -1;
    // Has to be queued before the message is sent: it runs from the event loop while the manager
    // is on show, counts the rows and closes the dialog. The count is read as soon as RouteMessage
    // returns.
    QTimer::singleShot(0, [this, &listed] {
        auto *manager = window->findChild<MultipageDelegate *>();
        auto *tree = manager ? manager->findChild<QTreeWidget *>() : nullptr;
        if (!tree)
            return;
        listed = 0;
        // The iterator also walks nested items, so variations below a page are counted like the
        // pages themselves.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            ++listed;
        manager->reject();
    });
    std::string none;
    window->dispatcher()->RouteMessage(MultipageController::ShowPageManagerMessage, none);
    EXPECT_EQ(listed, entries);
}

TEST_F(MainWindowMenusLinux, EditMenuAsksThePageAndFollowsItsAnswers)
{
    Ui_MainWindowClass &ui = window->form();
    // One question is answered yes and the other seven no, so a menu entry wired to the wrong
    // question shows up. The list of received questions is emptied last, which keeps those asked
    // during start-up out of the comparison.
    js("__pwt.answers[14219] = {response: true};"
       "[14220, 14209, 14211, 14212, 14213, 14210, 14214].forEach(function (m) {"
       "  __pwt.answers[m] = {response: false}; });"
       "__pwt.received = [];");
    window->validateMenuEditItems();
    // Order counts as well as content. Nine entries need eight different questions, because Cut
    // and Copy both depend on whether the selection can be copied.
    EXPECT_EQ(receivedMethods(),
              (std::vector<int> {WebBrowserController::CanUndoEditorChange,
                                 WebBrowserController::CanRedoEditorChange,
                                 WebBrowserController::CanCopyEditorSelection,
                                 WebBrowserController::CanCopyEditorSelection,
                                 WebBrowserController::CanPasteIntoEditor,
                                 WebBrowserController::CanDuplicateEditorElement,
                                 WebBrowserController::CanEditElementText,
                                 WebBrowserController::CanDeleteEditorSelection,
                                 WebBrowserController::CanSelectAllInEditor}));
    EXPECT_TRUE(ui.actionUndo->isEnabled());
    for (QAction *entry :
         {ui.actionRedo, ui.actionCut, ui.actionCopy, ui.actionPaste, ui.actionDuplicate,
          ui.actionEditText, ui.actionDelete, ui.actionSelectAll})
        EXPECT_FALSE(entry->isEnabled()) << entry->objectName().toStdString();

    // The page's own answers: a loaded editor can select all; nothing to undo or redo yet.
    js("__pwt.answers = {};");
    // Select All was disabled by the canned answer above, so finding it enabled now shows that a
    // new validation replaces the old state.
    window->validateMenuEditItems();
    EXPECT_TRUE(ui.actionSelectAll->isEnabled());
    EXPECT_FALSE(ui.actionRedo->isEnabled());
}

TEST_F(MainWindowMenusLinux, CtrlKeyRevalidatesOnlyWhileRunning)
{
    Ui_MainWindowClass &ui = window->form();
    js("__pwt.answers[14219] = {response: true};");
    // Undo starts out disabled although the page will answer yes, so it can become enabled only if
    // the key press triggers a validation.
    ui.actionUndo->setEnabled(false);
    ui.actionSave->setEnabled(true);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    // sendEvent returns after the window has handled the event, so the result can be checked at
    // once. It does not take the event over, which lets the same press be sent again below.
    QApplication::sendEvent(window.get(), &press);
    EXPECT_TRUE(ui.actionUndo->isEnabled());
    // Save follows the project's own answer.
    std::string changes;
    window->dispatcher()->RouteMessage(ProjectController::IsThereChangesDataMessage, changes);
    EXPECT_EQ(ui.actionSave->isEnabled(),
              JsonHelper::getBool(JsonHelper::readObject(changes), "changes"));

    // The page would still answer yes. Undo is disabled again by hand because the first press
    // enabled it, and it must stay so once quitting has begun.
    window->quitting();
    ui.actionUndo->setEnabled(false);
    QApplication::sendEvent(window.get(), &press);
    EXPECT_FALSE(ui.actionUndo->isEnabled());
}

TEST_F(MainWindowMenusLinux, EditorContextMenuRequestOpensTheWindowsMenu)
{
    QMenu *menu = window->customMenu();
    // Set up before the request goes out, so that it is already in place when the menu opens.
    MenuCloser closer(menu);
    js("__pwt.received = [];");
    emit window->editorView()->customMenuRequested();
    // Runs the event loop until the menu has been shown or the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closer.shown(); }));
    // Validated first: nine Edit queries, then the Select list, Go to and Select.
    EXPECT_EQ(receivedMethods().size(), 12u);
}

} // namespace

TEST_F(MainWindowMenusLinux, TheStartProjectHasNoUnsavedChanges)
{
    // The sample project with its starting footer, as the new-project flow leaves it.
    std::string changes;
    // The string goes in empty and comes back holding the reply, which is printed if the check
    // fails.
    window->dispatcher()->RouteMessage(ProjectController::IsThereChangesDataMessage, changes);
    EXPECT_FALSE(JsonHelper::getBool(JsonHelper::readObject(changes), "changes")) << changes;
}
