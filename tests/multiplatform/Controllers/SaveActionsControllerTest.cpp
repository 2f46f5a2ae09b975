/*
 * Runs the save, save-as, ask-before-closing, export and revert flows of the controller against
 * recording neighbours, and checks which messages go out, in what order and with what content. The
 * fixture prepares canned replies and sends each request through the dispatcher, so the controller
 * is exercised as other receivers would reach it. Dialog handling must be queued on a ModalDriver
 * before the request is routed, because dialogs open and close inside that call. The recorded
 * calls are then compared with the expected order, counts or request fields, and loops over
 * several cases either clear the record or compare counts before and after.
 */
#include "SaveActionsController.h"
#include "AlertsController.h"
#include "AppController.h"
#include "AppResources.h"
#include "FileSystemController.h"
#include "FlowTestSupport.h"
#include "LoggerController.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "SaveActionsDelegate.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

using namespace FlowTest;
using Order = std::vector<std::pair<int, int>>;

namespace {

// The position is a path of indexes through nested pages: 1 picks "Sale", then 0 picks its first
// child, so the current page of this project is "Sale B".
const char *kProject =
        R"({"pages":[{"name":"Spring","pages":[]},{"name":"Sale","pages":[{"name":"Sale B"}]}],)"
        R"("position":[1,0]})";

// Members are built in the order written, and that order matters: the dispatcher inside n must
// exist before the delegate and the controller take its address, and window before the delegate
// does. Destruction runs backwards, so the controller goes while the window and the dispatcher are
// still there.
struct SaveFlows : ::testing::Test
{
    Neighbours n;
    QWidget window;
    SaveActionsDelegate *delegate = new SaveActionsDelegate(&n.dispatcher, &window);
    SaveActionsController controller {&n.dispatcher, delegate};
    std::string folder = TestEnvironment::makeTempDir("save");

    // GoogleTest calls this once, before the first fixture object is built, so the resources are
    // initialised before any delegate is created or any message box asks for its icon.
    static void SetUpTestSuite() { AppResources::init(); }

    // Sets up a project that has never been given a file name and whose save succeeds. The replies
    // are defaults: a test replaces one by calling answer() again for the same message, as
    // savedProject() does.
    SaveFlows()
    {
        // The controller under test is attached under its own code, since route() addresses it by
        // that code and not through the object.
        n.dispatcher.AttachReceiver(MessageCodes::SaveActionsController, &controller);
        Recorder &project = n.at(MessageCodes::ProjectController);
        project.answer(ProjectController::GetProjectDataMessage, kProject);
        project.answer(ProjectController::SaveProjectDataMessage, kProject);
        project.answer(ProjectController::GetProjectFileNameMessage,
                       R"({"projectFileName":"New Project"})");
        n.at(MessageCodes::PreferencesController)
                .answer(PreferencesController::GetLastProjectPathMessage, pathText(folder));
        window.show();
    }

    // Sets the two replies on which the flows branch. The flags are independent, so a project can
    // have a file and still have changes. For example, (true, false) answers a path ending in
    // "/known.pwt" together with "changes":false, while an unsaved project answers an empty path.
    void savedProject(bool saved, bool changes)
    {
        Json::Value answer(Json::objectValue);
        answer["saved"] = saved;
        answer["path"] = saved ? folder + "/known.pwt" : "";
        n.at(MessageCodes::ProjectController)
                .answer(ProjectController::IsAlreadySavedDataMessage,
                        JsonHelper::WriteJsonToString(answer));
        n.at(MessageCodes::ProjectController)
                .answer(ProjectController::IsThereChangesDataMessage,
                        changes ? R"({"changes":true})" : R"({"changes":false})");
    }

    // The dispatcher works on one string that serves as both request and reply. The request is
    // therefore copied into a local, which the controller may overwrite, and whatever is left in
    // it is returned as the answer.
    std::string route(int type, const std::string &request = "")
    {
        std::string text = request;
        n.dispatcher.RouteMessage(MessageCodes::SaveActionsController, type, text);
        return text;
    }
};

// EXPECT is used because GoogleTest's ASSERT macros cannot be used in a function that returns a
// value. A wrong widget type is recorded as a failure but null is still returned, so callers need
// their own ASSERT before they use the pointer.
QMessageBox *box(QWidget *modal)
{
    auto *messageBox = qobject_cast<QMessageBox *>(modal);
    EXPECT_NE(messageBox, nullptr);
    return messageBox;
}

// Finds a button by its exact label, which is needed for labels such as "Revert" that are not
// looked up through a StandardButton value. Returns null if no label is equal.
QAbstractButton *buttonNamed(QMessageBox *messageBox, const QString &text)
{
    for (QAbstractButton *button : messageBox->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Types a name into the non-native file dialog and accepts it.
void typeAndAccept(QWidget *modal, const QString &name)
{
    // A failed ASSERT here leaves just this helper, and the step that called it carries on.
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    ASSERT_NE(dialog, nullptr);
    // "fileNameEdit" is the object name of the name field in Qt's own widget dialog. A native
    // dialog has no such child, which is why this works just with DontUseNativeDialog.
    dialog->findChild<QLineEdit *>("fileNameEdit")->setText(name);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object. The
    // dialog lives in this thread, so the call runs at once and not from the event queue.
    QMetaObject::invokeMethod(dialog, "accept");
}

} // namespace

// Follows one successful save from the request to the last message. The path arrives as
// "summer.html" and must be saved as "summer.pwt", and the unrelated "keep" field must survive
// into the save request.
TEST_F(SaveFlows, SaveProjectRoutesEveryStepInOrder)
{
    const std::string answer = route(SaveActionsController::SaveProjectMessage,
                                     R"({"path":")" + folder + R"(/summer.html","keep":1})");

    EXPECT_EQ(answer, "");
    // The whole list is compared, so an extra, missing or swapped message fails the test. The
    // folder is remembered before the save is tried, while recents, title, page name and the
    // browser notice follow after the save has been answered.
    const Order expected = {
            {MessageCodes::FileSystemController, FileSystemController::NormalizeFilePathMessage},
            {MessageCodes::FileSystemController,
             FileSystemController::DeleteLastPathComponentMessage},
            {MessageCodes::PreferencesController, PreferencesController::SetLastProjectPathMessage},
            {MessageCodes::ProjectController, ProjectController::SaveProjectDataMessage},
            {MessageCodes::FileSystemController, FileSystemController::GetLastPathComponentMessage},
            {MessageCodes::PreferencesController, PreferencesController::SaveRecentProjectMessage},
            {MessageCodes::MainWindowController, MainWindowController::RefreshRecentsMenuMessage},
            {MessageCodes::MainWindowController, MainWindowController::UpdateWindowTitleMessage},
            {MessageCodes::ProjectController, ProjectController::GetProjectDataMessage},
            {MessageCodes::MainWindowController, MainWindowController::SetPageNameToUIMessage},
            {MessageCodes::WebBrowserController, WebBrowserController::SendMessageMessage},
            {MessageCodes::AppController, AppController::DoContinueProjectActionMessage}};
    EXPECT_EQ(n.order(), expected);
    // The expected file has the extension replaced, not added: "/summer.html" becomes
    // "/summer.pwt", and the recents entry and window title use the same last component.
    const std::string file = folder + "/summer.pwt";
    EXPECT_EQ(JsonHelper::getString(n.request(PreferencesController::SetLastProjectPathMessage),
                                    "path"),
              folder);
    EXPECT_EQ(JsonHelper::getString(n.request(ProjectController::SaveProjectDataMessage), "path"),
              file);
    // The save request is built on top of the incoming one, so fields the controller does not use
    // itself still reach the project side.
    EXPECT_EQ(JsonHelper::getInt(n.request(ProjectController::SaveProjectDataMessage), "keep"), 1);
    EXPECT_EQ(JsonHelper::getString(n.request(PreferencesController::SaveRecentProjectMessage),
                                    "filename"),
              "summer.pwt");
    EXPECT_EQ(JsonHelper::getString(n.request(PreferencesController::SaveRecentProjectMessage),
                                    "path"),
              file);
    EXPECT_EQ(JsonHelper::getString(n.request(MainWindowController::UpdateWindowTitleMessage),
                                    "title"),
              "summer.pwt");
    EXPECT_EQ(
            JsonHelper::getString(n.request(MainWindowController::SetPageNameToUIMessage), "name"),
            "Sale B");
    EXPECT_EQ(JsonHelper::getInt(n.request(WebBrowserController::SendMessageMessage), "method"),
              WebBrowserController::NotifyProjectSaved);
    // The notice to the web page carries a method number alone; even an empty "params" member
    // would fail here.
    EXPECT_FALSE(JsonHelper::has(n.request(WebBrowserController::SendMessageMessage), "params"));
}

// Checks how the position is walked. [1] stops at "Sale", [1,0] goes on to its child "Sale B", and
// both an empty path and an index past the end, such as [7] with two pages, give an empty name
// instead of an error.
TEST_F(SaveFlows, CurrentPageNameFollowsPosition)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
            {"[0]", "Spring"}, {"[1]", "Sale"}, {"[1,0]", "Sale B"}, {"[]", ""}, {"[7]", ""}};
    for (const auto &[position, name] : cases) {
        // Without this, the name sent for an earlier case would still be in the record when the
        // current one is checked.
        n.calls.clear();
        // The position is spliced in as raw JSON, so "[1,0]" ends the text with "position":[1,0]}.
        // "Spring" has no "pages" member here, so a page without a child list is covered too.
        n.at(MessageCodes::ProjectController)
                .answer(ProjectController::GetProjectDataMessage,
                        R"({"pages":[{"name":"Spring"},{"name":"Sale","pages":)"
                        R"([{"name":"Sale B"}]}],"position":)"
                                + position + "}");
        route(SaveActionsController::SaveProjectMessage, pathText(folder + "/p.pwt"));
        EXPECT_EQ(JsonHelper::getString(n.request(MainWindowController::SetPageNameToUIMessage),
                                        "name"),
                  name)
                << position;
    }
}

// A reply with "success":false is what marks a failed save; the project text given by the fixture
// counts as success.
TEST_F(SaveFlows, FailedSaveAlertsAndKeepsRecentsAndTitle)
{
    n.at(MessageCodes::ProjectController)
            .answer(ProjectController::SaveProjectDataMessage, R"({"success":false})");

    route(SaveActionsController::SaveProjectMessage, pathText(folder + "/summer.pwt"));

    // The folder preference is already written when the save fails, and it stays written. After
    // the failure come the alert and the finish message, in place of the recents, title, page
    // name, browser notice and continue message of a good save.
    const Order expected = {
            {MessageCodes::FileSystemController, FileSystemController::NormalizeFilePathMessage},
            {MessageCodes::FileSystemController,
             FileSystemController::DeleteLastPathComponentMessage},
            {MessageCodes::PreferencesController, PreferencesController::SetLastProjectPathMessage},
            {MessageCodes::ProjectController, ProjectController::SaveProjectDataMessage},
            {MessageCodes::AlertsController, AlertsController::DisplayEditorAlertDialogMessage},
            {MessageCodes::AppController, AppController::DoFinishProjectActionMessage}};
    EXPECT_EQ(n.order(), expected);
    EXPECT_EQ(JsonHelper::getString(n.request(AlertsController::DisplayEditorAlertDialogMessage),
                                    "message"),
              "The project could not be saved.");
    EXPECT_EQ(JsonHelper::getString(n.request(AlertsController::DisplayEditorAlertDialogMessage),
                                    "okButton"),
              "OK");
}

// The path is checked before anything else happens. A request without it leaves a single log
// entry: no path is normalised, no folder is remembered, and neither the continue nor the finish
// message is sent.
TEST_F(SaveFlows, SaveProjectWithoutPathOnlyLogs)
{
    EXPECT_EQ(route(SaveActionsController::SaveProjectMessage, R"({"name":"x"})"), "");
    const Order expected = {
            {MessageCodes::LoggerController, LoggerController::LogErrorMessagesMessage}};
    EXPECT_EQ(n.order(), expected);
    EXPECT_EQ(
            JsonHelper::getString(n.request(LoggerController::LogErrorMessagesMessage), "message"),
            "Missing \"path\" param on SaveProject");
}

// With a known file the path comes from the project's own reply, so there is nothing to ask. The
// driver is given no steps, and its list of unexpected dialogs must stay empty.
TEST_F(SaveFlows, SaveToKnownFileShowsNoDialog)
{
    savedProject(true, true);
    ModalDriver driver;

    EXPECT_EQ(route(SaveActionsController::SaveDialogMessage), "{}");

    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(JsonHelper::getString(n.request(ProjectController::SaveProjectDataMessage), "path"),
              folder + "/known.pwt");
    EXPECT_EQ(n.count(AppController::DoContinueProjectActionMessage), 1);
}

// Plays two rounds of the same save dialog. The first name contains "|" and is refused with an
// alert, then the dialog comes back with that name filled in and the second name is accepted.
TEST_F(SaveFlows, SaveDialogRefusesInvalidNameAndOffersItAgain)
{
    const std::string other = TestEnvironment::makeTempDir("elsewhere");
    std::vector<std::string> shownFolders, offeredNames, titles;
    ModalDriver driver;
    // Shared by both rounds, so the second dialog must be set up just like the first. Folder, name
    // and title are collected and compared after the call, which shows both rounds side by side.
    auto look = [&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        shownFolders.push_back(dialog->directory().absolutePath().toStdString());
        offeredNames.push_back(
                dialog->findChild<QLineEdit *>("fileNameEdit")->text().toStdString());
        titles.push_back(dialog->windowTitle().toStdString());
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->nameFilters(), QStringList {"Postwright (*.pwt)"});
    };
    driver.then([&](QWidget *modal) {
        look(modal);
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // The first round moves to another folder before the bad name is accepted. The second
        // round is still expected to open in the original one, so a refused attempt must not
        // change where the dialog starts.
        dialog->setDirectory(QString::fromStdString(other));
        typeAndAccept(modal, "Spring|Sale.pwt");
    });
    driver.then([&](QWidget *modal) {
        look(modal);
        typeAndAccept(modal, "summer.html");
    });

    EXPECT_EQ(route(SaveActionsController::SaveAsDialogMessage), "{}");

    EXPECT_TRUE(driver.done());
    EXPECT_EQ(shownFolders, (std::vector<std::string> {folder, folder}));
    // The second offer is the refused name without its extension: "Spring|Sale.pwt" was typed and
    // "Spring|Sale" is offered, which is also the form quoted in the alert.
    EXPECT_EQ(offeredNames, (std::vector<std::string> {"New Project", "Spring|Sale"}));
    EXPECT_EQ(titles, (std::vector<std::string> {"Save Project", "Save Project"}));
    EXPECT_EQ(JsonHelper::getString(n.request(AlertsController::DisplayEditorAlertDialogMessage),
                                    "message"),
              "Your project name \"Spring|Sale\" can not contain the following characters:\n"
              " \\ / : * ? \" < > |");
    EXPECT_EQ(JsonHelper::getString(n.request(AlertsController::DisplayEditorAlertDialogMessage),
                                    "okButton"),
              "OK");
    // One save for two accepted dialogs: the refused name never reached the project controller.
    EXPECT_EQ(n.count(ProjectController::SaveProjectDataMessage), 1);
    EXPECT_EQ(JsonHelper::getString(n.request(ProjectController::SaveProjectDataMessage), "path"),
              folder + "/summer.pwt");
    EXPECT_EQ(n.count(AppController::DoContinueProjectActionMessage), 1);
    EXPECT_EQ(n.count(AppController::DoFinishProjectActionMessage), 0);
    // The last remembered folder is the chosen file's folder.
    EXPECT_EQ(JsonHelper::getString(JsonHelper::readObject(n.calls.back().text), "path"), folder);
    // The folder is stored after the save and the continue message have gone out, so it has to be
    // the last call in the record.
    EXPECT_EQ(n.calls.back().type, PreferencesController::SetLastProjectPathMessage);
}

// Cancelling ends the action with the finish message and saves nothing. The folder the user had
// browsed to is still remembered, although no file was chosen in it.
TEST_F(SaveFlows, CancelledSaveDialogFinishesAndRemembersShownFolder)
{
    const std::string other = TestEnvironment::makeTempDir("shown");
    ModalDriver driver;
    driver.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(QString::fromStdString(other));
        dialog->reject();
    });

    route(SaveActionsController::ShowSaveMessage);

    EXPECT_TRUE(driver.done());
    EXPECT_EQ(n.count(AppController::DoFinishProjectActionMessage), 1);
    EXPECT_EQ(n.count(ProjectController::SaveProjectDataMessage), 0);
    EXPECT_EQ(n.calls.back().type, PreferencesController::SetLastProjectPathMessage);
    EXPECT_EQ(JsonHelper::getString(JsonHelper::readObject(n.calls.back().text), "path"), other);
}

TEST_F(SaveFlows, AskForSaveRoutesByButton)
{
    // Each row names what is pressed and how many save, continue and finish messages must follow.
    // {"Discard", 0, 1, 0} means the action goes on without a save, while Escape has to behave
    // exactly like Cancel.
    struct Case
    {
        const char *press;
        int saves;
        int continues;
        int finishes;
    };
    const std::vector<Case> cases = {
            {"Save", 1, 1, 0}, {"Discard", 0, 1, 0}, {"Cancel", 0, 0, 1}, {"Escape", 0, 0, 1}};
    for (const Case &c : cases) {
        n.calls.clear();
        // The project has a known file, so pressing Save writes straight to it and no file dialog
        // follows. One driver step is therefore enough in each row.
        savedProject(true, true);
        ModalDriver driver;
        driver.then([&](QWidget *modal) {
            QMessageBox *messageBox = box(modal);
            ASSERT_NE(messageBox, nullptr);
            EXPECT_EQ(messageBox->windowTitle(), "Save");
            EXPECT_EQ(messageBox->text(), "Do you want to save the current project?");
            EXPECT_EQ(messageBox->informativeText(),
                      "Changes to the project will be lost if you don't save.");
            EXPECT_FALSE(messageBox->iconPixmap().isNull());
            EXPECT_EQ(messageBox->defaultButton(), messageBox->button(QMessageBox::Save));
            EXPECT_GE(messageBox->width(), 400);
            // Converted to QString so that the comparisons below look at the text; comparing two
            // char pointers would compare addresses.
            const QString press = c.press;
            if (press == "Escape")
                QTest::keyClick(messageBox, Qt::Key_Escape);
            else if (press == "Save")
                messageBox->button(QMessageBox::Save)->click();
            else if (press == "Discard")
                messageBox->button(QMessageBox::Discard)->click();
            else
                messageBox->button(QMessageBox::Cancel)->click();
        });

        EXPECT_EQ(route(SaveActionsController::ShowAskForSaveMessage), "{}");

        EXPECT_TRUE(driver.done()) << c.press;
        EXPECT_EQ(n.count(ProjectController::SaveProjectDataMessage), c.saves) << c.press;
        EXPECT_EQ(n.count(AppController::DoContinueProjectActionMessage), c.continues) << c.press;
        EXPECT_EQ(n.count(AppController::DoFinishProjectActionMessage), c.finishes) << c.press;
    }
}

// Covers both ways out of the warning. Cancel gives one finish and no continue message; Save leads
// on to the file dialog, where "campaign" becomes "campaign.pwt" in the remembered folder, and
// then gives one continue and no finish message.
TEST_F(SaveFlows, ExportOfUnsavedProjectRequiresSave)
{
    for (bool save : {false, true}) {
        n.calls.clear();
        // The reply carries no path, so Save cannot write silently and has to ask for a file name.
        savedProject(false, true);
        ModalDriver driver;
        driver.then([&](QWidget *modal) {
            QMessageBox *messageBox = box(modal);
            ASSERT_NE(messageBox, nullptr);
            EXPECT_EQ(messageBox->windowTitle(), "Save");
            EXPECT_EQ(messageBox->icon(), QMessageBox::Warning);
            EXPECT_EQ(messageBox->text(), "Your project needs to be saved!");
            EXPECT_EQ(messageBox->informativeText(),
                      "Please save your campaign before sending or exporting.");
            EXPECT_GE(messageBox->width(), 380);
            messageBox->button(save ? QMessageBox::Save : QMessageBox::Cancel)->click();
        });
        // The second step is queued just for the Save round. After Cancel no file dialog opens,
        // and a step left over would make done() false.
        if (save)
            driver.then([&](QWidget *modal) { typeAndAccept(modal, "campaign"); });

        route(SaveActionsController::PublishExportSaveDialogMessage);

        EXPECT_TRUE(driver.done());
        EXPECT_EQ(n.count(AppController::DoFinishProjectActionMessage), save ? 0 : 1);
        EXPECT_EQ(n.count(AppController::DoContinueProjectActionMessage), save ? 1 : 0);
        if (save) {
            EXPECT_EQ(JsonHelper::getString(n.request(ProjectController::SaveProjectDataMessage),
                                            "path"),
                      folder + "/campaign.pwt");
        }
    }
}

// Two questions decide this case, first whether there are changes and then whether the project has
// a file. With no changes and a file, the export continues without a dialog, a preference lookup
// or a save.
TEST_F(SaveFlows, ExportOfSavedProjectWithoutChangesGoesOn)
{
    savedProject(true, false);
    ModalDriver driver;
    route(SaveActionsController::PublishExportSaveDialogMessage);
    EXPECT_TRUE(driver.unexpected().empty());
    const Order expected = {
            {MessageCodes::ProjectController, ProjectController::IsThereChangesDataMessage},
            {MessageCodes::ProjectController, ProjectController::IsAlreadySavedDataMessage},
            {MessageCodes::AppController, AppController::DoContinueProjectActionMessage}};
    EXPECT_EQ(n.order(), expected);
}

// Runs the export flow three times on a project with a file and changes: Cancel in the dialog,
// Save in the dialog, and then with the preference off. Here the modal widget is the fixture's own
// delegate, reused for every showing, so state left from an earlier showing matters.
TEST_F(SaveFlows, AlwaysSaveDialogStoresChoiceAndRoutesButton)
{
    savedProject(true, true);
    n.at(MessageCodes::PreferencesController)
            .answer(PreferencesController::GetShowSaveMessageAlertMessage,
                    R"({"show_save_alert":true})");
    delegate->alwaysSaveCheckBox()->setChecked(true); // left ticked by an earlier showing
    // Drops whatever ticking the box above may have sent, so that the values collected later come
    // from the showing itself.
    n.calls.clear();
    bool wasCleared = false;
    QString title;
    ModalDriver driver;
    driver.then([&](QWidget *modal) {
        ASSERT_EQ(modal, delegate);
        title = modal->windowTitle();
        // Read before the click below, so it records the state in which the dialog was shown.
        wasCleared = !delegate->alwaysSaveCheckBox()->isChecked();
        EXPECT_EQ(modal->minimumSize(), modal->maximumSize()); // fixed when shown
        EXPECT_EQ(delegate->findChild<QLabel *>("label_2")->text(),
                  "The project has been changed!");
        delegate->alwaysSaveCheckBox()->click();
        delegate->findChild<QPushButton *>("pushButtonCancel")->click();
    });

    route(SaveActionsController::PublishExportSaveDialogMessage);

    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(wasCleared);
    EXPECT_EQ(title, "Save");
    EXPECT_FALSE(delegate->isVisible());
    // The stored value is the opposite of the check box: clearing it stores 1 (keep showing the
    // alert) and ticking it stores 0. The default of -1 makes a message without the field stand
    // out in the comparison.
    std::vector<int> stored;
    for (const Call &call : n.calls)
        if (call.type == PreferencesController::SetShowSaveMessageAlertMessage)
            stored.push_back(
                    JsonHelper::getInt(JsonHelper::readObject(call.text), "show_save_alert", -1));
    EXPECT_EQ(stored, (std::vector<int> {1, 0})); // cleared before show, then ticked
    EXPECT_EQ(n.count(AppController::DoFinishProjectActionMessage), 1);
    // Cancel stops the save but does not take back the check box choice, which was stored as soon
    // as the box was clicked.
    EXPECT_EQ(n.count(ProjectController::SaveProjectDataMessage), 0);

    // Save in the dialog saves to the known file and goes on.
    n.calls.clear();
    // The same driver takes a further step once the first has run. The canned preference reply is
    // still true, so the dialog appears again although the box was ticked before.
    driver.then([&](QWidget *) { delegate->findChild<QPushButton *>("pushButtonSave")->click(); });
    route(SaveActionsController::PublishExportSaveDialogMessage);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(JsonHelper::getString(n.request(ProjectController::SaveProjectDataMessage), "path"),
              folder + "/known.pwt");
    EXPECT_EQ(n.count(AppController::DoContinueProjectActionMessage), 1);
    EXPECT_EQ(n.count(AppController::DoFinishProjectActionMessage), 0);

    // With the preference off the save is silent.
    n.calls.clear();
    n.at(MessageCodes::PreferencesController)
            .answer(PreferencesController::GetShowSaveMessageAlertMessage,
                    R"({"show_save_alert":false})");
    route(SaveActionsController::PublishExportSaveDialogMessage);
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(n.count(ProjectController::SaveProjectDataMessage), 1);
    EXPECT_EQ(n.count(AppController::DoContinueProjectActionMessage), 1);
}

// Presses each button in turn, and Escape must count as Cancel. The project's revert reply is set
// once and stays valid for all rounds, since clearing the calls leaves the replies alone.
TEST_F(SaveFlows, RevertAsksAndRevertsOnlyOnRevert)
{
    n.at(MessageCodes::ProjectController)
            .answer(ProjectController::RevertProjectDataMessage, kProject);
    for (const char *press : {"Revert", "Cancel", "Escape"}) {
        n.calls.clear();
        ModalDriver driver;
        driver.then([&](QWidget *modal) {
            QMessageBox *messageBox = box(modal);
            ASSERT_NE(messageBox, nullptr);
            EXPECT_EQ(messageBox->windowTitle(), "Revert to Saved Project");
            EXPECT_EQ(messageBox->text(),
                      "This will revert the project back to its last saved state.");
            EXPECT_EQ(messageBox->informativeText(), "Are you sure you want to do this?");
            EXPECT_FALSE(messageBox->iconPixmap().isNull());
            EXPECT_GE(messageBox->width(), 350);
            if (QString(press) == "Escape")
                QTest::keyClick(messageBox, Qt::Key_Escape);
            else
                buttonNamed(messageBox, press)->click();
        });

        EXPECT_EQ(route(SaveActionsController::RevertToSavedShowDialogMessage), "{}");

        EXPECT_TRUE(driver.done()) << press;
        // Reverting fetches the saved project, applies it and then finishes. Declining sends
        // nothing at all, not even the finish message that cancelling a save dialog sends.
        const Order reverted = {
                {MessageCodes::ProjectController, ProjectController::RevertProjectDataMessage},
                {MessageCodes::AppController, AppController::ApplyProjectActionMessage},
                {MessageCodes::AppController, AppController::DoFinishProjectActionMessage}};
        EXPECT_EQ(n.order(), QString(press) == "Revert" ? reverted : Order {}) << press;
    }
    // The one string is carried through: the reverted project reaches 11114.
    n.calls.clear();
    route(SaveActionsController::RevertToSavedApplyMessage, "{}");
    // Index 1 is the message sent right after the revert request. Its text must equal the reply to
    // that request, unchanged, and not the "{}" that was passed in.
    EXPECT_EQ(n.calls.at(1).text, kProject);
}

// A name typed without the extension names the same file as with it: both ask before an
// existing project is replaced, and only "Yes" saves over it.
TEST_F(SaveFlows, NameWithoutExtensionAsksBeforeReplacing)
{
    // The file has to be on disk, because the replace question appears for a name that already
    // exists in the folder.
    TestEnvironment::writeFile(folder + "/X.pwt", "existing project");
    struct Case
    {
        QString typed;
        QMessageBox::StandardButton answer;
        int saves;
    } cases[] = {
            {"X", QMessageBox::No, 0}, {"X.pwt", QMessageBox::No, 0}, {"X", QMessageBox::Yes, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + (c.answer == QMessageBox::Yes ? " yes" : " no"));
        // The record is not cleared between the cases, so saves are counted as the difference from
        // this value.
        const int savesBefore = n.count(ProjectController::SaveProjectDataMessage);
        QString question;
        ModalDriver driver;
        driver.then([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText(c.typed);
            // Queued: the replace question runs its own loop inside accept().
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        driver.then([&](QWidget *modal) {
            QMessageBox *messageBox = box(modal);
            ASSERT_NE(messageBox, nullptr);
            question = messageBox->text();
            messageBox->button(c.answer)->click();
        });
        // Answering No returns to the file dialog, which is still open and would keep route() from
        // returning, so a third step closes it. After Yes it closes by itself and no step may be
        // left over.
        if (c.answer == QMessageBox::No)
            driver.then([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });

        route(SaveActionsController::ShowSaveMessage);

        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(driver.unexpected().empty());
        // The question names "X.pwt" even where "X" was typed, so the extension is added before
        // the check for an existing file.
        EXPECT_TRUE(question.startsWith("X.pwt already exists.")) << question.toStdString();
        EXPECT_EQ(n.count(ProjectController::SaveProjectDataMessage) - savesBefore, c.saves);
        if (c.saves) {
            EXPECT_EQ(JsonHelper::getString(n.request(ProjectController::SaveProjectDataMessage),
                                            "path"),
                      folder + "/X.pwt");
        }
    }
}

// The save dialog never opens in the application's resources (nor through a link to them):
// it opens in the documents folder; any other remembered folder is kept.
TEST_F(SaveFlows, SaveDialogOpensInDocumentsInsteadOfResources)
{
    const std::string resources = TestEnvironment::makeTempDir("resources");
    TestEnvironment::run("mkdir -p '" + resources + "/samples'");
    // The link lies in a different temporary folder, so its path does not begin with the resources
    // path. Comparing the two as text would miss it; the link has to be resolved.
    const std::string link = TestEnvironment::makeTempDir("links") + "/app";
    TestEnvironment::run("ln -s '" + resources + "' '" + link + "'");
    n.fileSystem.nativePaths[FileSystemController::AppResourcesPath] = resources;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty location would make the expected values meaningless, so the test stops here.
    // mkpath() creates the folder where it is missing and succeeds if it is already there.
    ASSERT_FALSE(documents.isEmpty());
    QDir().mkpath(documents);
    // Pairs a remembered folder with the one the dialog must show. The first three lead into the
    // resources, directly, through a subfolder and through the link; the last one is an ordinary
    // folder and must be shown unchanged.
    struct Case
    {
        std::string remembered;
        std::string shown;
    } cases[] = {{resources, documents.toStdString()},
                 {resources + "/samples", documents.toStdString()},
                 {link + "/samples", documents.toStdString()},
                 {folder, folder}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remembered);
        n.at(MessageCodes::PreferencesController)
                .answer(PreferencesController::GetLastProjectPathMessage, pathText(c.remembered));
        std::string shown;
        ModalDriver driver;
        driver.then([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->directory().absolutePath().toStdString();
            // Each dialog is cancelled, since the folder it opened in is all that is needed.
            dialog->reject();
        });
        route(SaveActionsController::ShowSaveMessage);
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(shown, c.shown);
    }
}
