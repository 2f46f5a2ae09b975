/*
 * Drives the flows that open a project, from the recent list, from a handed-over path and from the
 * file dialog, and checks the exact sequence of messages sent to neighbouring controllers. The
 * first two have two stages: a check-state message decides whether to go on, ask about unsaved
 * changes or give up, and a later apply message does the opening. The controller keeps what the
 * check learned, so tests send both to one instance and clear the recorded calls in between.
 * Neighbours give canned answers, while the open and save-actions controllers are real and show
 * dialogs that a driver answers.
 */
#include "OpenProjectController.h"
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
#include "SaveActionsController.h"
#include "SaveActionsDelegate.h"
#include "TestEnvironment.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace FlowTest;
using Order = std::vector<std::pair<int, int>>;

namespace {

// Canned project data used as the reply to opening, saving and reading. For opening, a non-empty
// reply means success; FailedOpenKeepsCurrentProject replaces it with an empty one.
const char *kOpened = R"({"pages":[{"name":"Email"}],"position":[0]})";

// A new fixture is built for each test, so canned answers, recorded calls and remembered paths do
// not pass from one test to the next. A test overrides a default by giving another answer for the
// same message.
struct OpenFlows : ::testing::Test
{
    // Declaration order matters here: the dispatcher inside n and the window must exist before the
    // delegate and the controllers that take their addresses, and folder must be set before file
    // is built from it.
    Neighbours n;
    QWidget window;
    SaveActionsDelegate *delegate = new SaveActionsDelegate(&n.dispatcher, &window);
    SaveActionsController saveActions {&n.dispatcher, delegate};
    OpenProjectController controller {&n.dispatcher, &window};
    std::string folder = TestEnvironment::makeTempDir("open");
    std::string file = folder + "/Spring Sale.pwt";

    static void SetUpTestSuite() { AppResources::init(); }

    OpenFlows()
    {
        n.dispatcher.AttachReceiver(MessageCodes::SaveActionsController, &saveActions);
        n.dispatcher.AttachReceiver(MessageCodes::OpenProjectController, &controller);
        // The two bytes are enough because opening gets a canned reply. What the tests need is a
        // file that exists, both for the recent-entry check and for choosing it in the dialog.
        TestEnvironment::writeFile(file, "PK");
        Recorder &project = n.at(MessageCodes::ProjectController);
        // The defaults describe a project with no changes that was never saved, so a flow goes
        // straight on without a question unless a test says otherwise.
        project.answer(ProjectController::IsThereChangesDataMessage, R"({"changes":false})");
        project.answer(ProjectController::IsAlreadySavedDataMessage,
                       R"({"path":"","saved":false})");
        project.answer(ProjectController::OpenProjectDataMessage, kOpened);
        project.answer(ProjectController::SaveProjectDataMessage, kOpened);
        project.answer(ProjectController::GetProjectDataMessage, kOpened);
        n.at(MessageCodes::PreferencesController)
                .answer(PreferencesController::GetLastProjectPathMessage, pathText(folder));
        window.show();
    }

    static std::string entryText(int id, const std::string &path)
    {
        Json::Value value(Json::objectValue);
        value["id"] = id;
        value["path"] = path;
        // Takes what follows the last slash, so a path ending in /Spring Sale.pwt gives Spring
        // Sale.pwt. Without a slash, rfind returns npos and adding 1 wraps to 0, so the whole path
        // is used; an empty path gives an empty name.
        value["filename"] = path.substr(path.rfind('/') + 1);
        return JsonHelper::WriteJsonToString(value);
    }

    std::string route(int type, const std::string &request = "")
    {
        // The dispatcher uses one string for both request and reply, so the request is copied
        // first. An empty result means that the controller cleared the text, not merely that it
        // left it alone.
        std::string text = request;
        n.dispatcher.RouteMessage(MessageCodes::OpenProjectController, type, text);
        return text;
    }

    // The apply steps of a good open, in order.
    static Order appliedOrder()
    {
        // The folder is worked out and remembered before the project is opened, so that step
        // happens even if opening fails. The recent entry is saved before the menu is refreshed,
        // so the menu can show it, and the finish message comes last to close the action.
        return {{MessageCodes::FileSystemController,
                 FileSystemController::DeleteLastPathComponentMessage},
                {MessageCodes::PreferencesController,
                 PreferencesController::SetLastProjectPathMessage},
                {MessageCodes::ProjectController, ProjectController::OpenProjectDataMessage},
                {MessageCodes::AppController, AppController::ApplyProjectActionMessage},
                {MessageCodes::FileSystemController,
                 FileSystemController::GetLastPathComponentMessage},
                {MessageCodes::PreferencesController,
                 PreferencesController::SaveRecentProjectMessage},
                {MessageCodes::MainWindowController,
                 MainWindowController::RefreshRecentsMenuMessage},
                {MessageCodes::MainWindowController,
                 MainWindowController::UpdateWindowTitleMessage},
                {MessageCodes::AppController, AppController::DoFinishProjectActionMessage}};
    }
};

} // namespace

TEST_F(OpenFlows, MissingRecentFileIsForgottenWithAlert)
{
    // This path lies in the test's folder but is never written, so the existence check fails for
    // it.
    const std::string gone = folder + "/gone.pwt";
    n.at(MessageCodes::PreferencesController)
            .answer(PreferencesController::GetRecentProjectInfoMessage, entryText(3, gone));

    EXPECT_EQ(route(OpenProjectController::OpenRecentProjectCheckStateMessage, R"({"id":3})"), "");

    // The entry is deleted before the menu is refreshed, so the menu is rebuilt without it. The
    // flow stops before asking about unsaved changes, since there is nothing to open, but it still
    // sends the finish message.
    const Order expected = {
            {MessageCodes::ProjectController, ProjectController::IsAlreadySavedDataMessage},
            {MessageCodes::PreferencesController,
             PreferencesController::GetRecentProjectInfoMessage},
            {MessageCodes::FileSystemController, FileSystemController::FileExistsMessage},
            {MessageCodes::PreferencesController,
             PreferencesController::DeleteRecentProjectMessage},
            {MessageCodes::MainWindowController, MainWindowController::RefreshRecentsMenuMessage},
            {MessageCodes::AlertsController, AlertsController::DisplayEditorAlertDialogMessage},
            {MessageCodes::AppController, AppController::DoFinishProjectActionMessage}};
    EXPECT_EQ(n.order(), expected);
    // Requests are looked up by message type alone, without the controller code. The id sent for
    // deletion must be the one that was asked for.
    EXPECT_EQ(
            JsonHelper::getInt(n.request(PreferencesController::DeleteRecentProjectMessage), "id"),
            3);
    EXPECT_EQ(JsonHelper::getString(n.request(AlertsController::DisplayEditorAlertDialogMessage),
                                    "message"),
              "The project does not longer exist");
    EXPECT_EQ(JsonHelper::getString(n.request(AlertsController::DisplayEditorAlertDialogMessage),
                                    "okButton"),
              "OK");
}

TEST_F(OpenFlows, RecentEntryWithoutChangesContinuesWithItsRecord)
{
    n.at(MessageCodes::PreferencesController)
            .answer(PreferencesController::GetRecentProjectInfoMessage, entryText(4, file));

    route(OpenProjectController::OpenRecentProjectCheckStateMessage, R"({"id":4})");

    // The saved state is asked for first, the file is checked next, and the question about changes
    // comes only once the file is known to exist.
    const Order expected = {
            {MessageCodes::ProjectController, ProjectController::IsAlreadySavedDataMessage},
            {MessageCodes::PreferencesController,
             PreferencesController::GetRecentProjectInfoMessage},
            {MessageCodes::FileSystemController, FileSystemController::FileExistsMessage},
            {MessageCodes::ProjectController, ProjectController::IsThereChangesDataMessage},
            {MessageCodes::AppController, AppController::DoContinueProjectActionMessage}};
    EXPECT_EQ(n.order(), expected);
    // The continue message carries the recent entry's record, unlike the one for a handed-over
    // path, whose text is empty.
    EXPECT_EQ(
            JsonHelper::getString(n.request(AppController::DoContinueProjectActionMessage), "path"),
            file);

    n.calls.clear();
    // The apply message has no request text, so the id 4 looked up below can only have been kept
    // from the check stage.
    route(OpenProjectController::OpenRecentProjectApplyMessage);
    EXPECT_EQ(
            JsonHelper::getInt(n.request(PreferencesController::GetRecentProjectInfoMessage), "id"),
            4);
    EXPECT_EQ(JsonHelper::getString(n.request(ProjectController::OpenProjectDataMessage), "path"),
              file);
    EXPECT_EQ(n.count(AppController::DoFinishProjectActionMessage), 1);
}

TEST_F(OpenFlows, OpenRecentOfOpenProjectUsesRememberedPathAfterSave)
{
    // The open project is this recent entry and has changes; Save in the question rewrites
    // it, which gives its recent entry a new id.
    Recorder &project = n.at(MessageCodes::ProjectController);
    project.answer(ProjectController::IsThereChangesDataMessage, R"({"changes":true})");
    // The open project has the same path as the recent entry, which is what makes the controller
    // remember the path and not just the id. The path goes into the JSON text as it is, so it must
    // not hold characters that JSON has to escape.
    project.answer(ProjectController::IsAlreadySavedDataMessage,
                   R"({"path":")" + file + R"(","saved":true})");
    n.at(MessageCodes::PreferencesController)
            .answer(PreferencesController::GetRecentProjectInfoMessage, entryText(5, file));
    ModalDriver driver;
    // The answer is set up before routing, because the question box opens while the routed message
    // is still being handled.
    driver.then([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // Inside the lambda a failed assertion leaves only the lambda. That keeps the null pointer
        // from being used, and the test then goes on to its later checks.
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Save)->click();
    });

    route(OpenProjectController::OpenRecentProjectCheckStateMessage, R"({"id":5})");

    EXPECT_TRUE(driver.done());
    // Since the project already has a path, Save writes it once and the pending open continues
    // without any further choice.
    EXPECT_EQ(n.count(ProjectController::SaveProjectDataMessage), 1);
    EXPECT_EQ(n.count(AppController::DoContinueProjectActionMessage), 1);

    n.calls.clear();
    // From here on entry 5 has no path, as happens when saving has moved the project to a new id.
    // Looking it up again would lose the file, so the apply stage must not ask for it at all.
    n.at(MessageCodes::PreferencesController)
            .answer(PreferencesController::GetRecentProjectInfoMessage, entryText(5, ""));
    route(OpenProjectController::OpenRecentProjectApplyMessage);
    EXPECT_EQ(n.count(PreferencesController::GetRecentProjectInfoMessage), 0);
    EXPECT_EQ(JsonHelper::getString(n.request(ProjectController::OpenProjectDataMessage), "path"),
              file);
    EXPECT_EQ(n.order(), appliedOrder());
}

// The path is given at the check stage and the apply message is sent empty, so the file opened
// afterwards shows that the controller held on to it.
TEST_F(OpenFlows, OpenFromCommandLineAppliesHandedOverPath)
{
    route(OpenProjectController::OpenFinderProjectCheckStateMessage,
          R"({"external":true,"path":")" + file + R"("})");
    // With no recent entry involved, neither the saved state nor the recent record is asked for;
    // the question about changes is the first step.
    const Order checked = {
            {MessageCodes::ProjectController, ProjectController::IsThereChangesDataMessage},
            {MessageCodes::AppController, AppController::DoContinueProjectActionMessage}};
    EXPECT_EQ(n.order(), checked);
    EXPECT_EQ(n.calls.back().text, "");

    n.calls.clear();
    EXPECT_EQ(route(OpenProjectController::OpenFinderProjectApplyMessage), "");

    EXPECT_EQ(n.order(), appliedOrder());
    // One path gives three values: its folder is remembered as the last location, the full path is
    // opened and stored with the recent entry, and the last component serves as both file name and
    // title.
    EXPECT_EQ(JsonHelper::getString(n.request(PreferencesController::SetLastProjectPathMessage),
                                    "path"),
              folder);
    EXPECT_EQ(JsonHelper::getString(n.request(ProjectController::OpenProjectDataMessage), "path"),
              file);
    EXPECT_EQ(JsonHelper::getString(n.request(PreferencesController::SaveRecentProjectMessage),
                                    "path"),
              file);
    EXPECT_EQ(JsonHelper::getString(n.request(PreferencesController::SaveRecentProjectMessage),
                                    "filename"),
              "Spring Sale.pwt");
    EXPECT_EQ(JsonHelper::getString(n.request(MainWindowController::UpdateWindowTitleMessage),
                                    "title"),
              "Spring Sale.pwt");
}

TEST_F(OpenFlows, OpenFromCommandLineWithChangesAsksFirstAndCancelKeepsAll)
{
    n.at(MessageCodes::ProjectController)
            .answer(ProjectController::IsThereChangesDataMessage, R"({"changes":true})");
    ModalDriver driver;
    driver.then([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Cancel)->click();
    });

    route(OpenProjectController::OpenFinderProjectCheckStateMessage, pathText(file));

    EXPECT_TRUE(driver.done());
    // Cancel leads to finish in place of continue, so the pending open is dropped. No save and no
    // open may appear in this list.
    const Order expected = {
            {MessageCodes::ProjectController, ProjectController::IsThereChangesDataMessage},
            {MessageCodes::AppController, AppController::DoFinishProjectActionMessage}};
    EXPECT_EQ(n.order(), expected);
}

TEST_F(OpenFlows, FailedOpenKeepsCurrentProject)
{
    // An empty reply is how the project controller reports that opening failed.
    n.at(MessageCodes::ProjectController).answer(ProjectController::OpenProjectDataMessage, "");

    route(OpenProjectController::OpenProjectApplyMessage, pathText(file));

    // The last-used folder has already been stored when the failure shows. The steps that would
    // replace the current project are absent: nothing is applied, no recent entry is saved and the
    // title stays. The alert is followed by finish, so the action still ends.
    const Order expected = {
            {MessageCodes::FileSystemController,
             FileSystemController::DeleteLastPathComponentMessage},
            {MessageCodes::PreferencesController, PreferencesController::SetLastProjectPathMessage},
            {MessageCodes::ProjectController, ProjectController::OpenProjectDataMessage},
            {MessageCodes::AlertsController, AlertsController::DisplayEditorAlertDialogMessage},
            {MessageCodes::AppController, AppController::DoFinishProjectActionMessage}};
    EXPECT_EQ(n.order(), expected);
    EXPECT_EQ(JsonHelper::getString(n.request(AlertsController::DisplayEditorAlertDialogMessage),
                                    "message"),
              "The project could not be opened.");
    EXPECT_EQ(JsonHelper::getString(n.request(AlertsController::DisplayEditorAlertDialogMessage),
                                    "okButton"),
              "OK");
}

// A request without a path is stopped before the first step of opening. It is logged and neither
// an alert nor a finish message follows.
TEST_F(OpenFlows, OpenApplyWithoutPathOnlyLogs)
{
    EXPECT_EQ(route(OpenProjectController::OpenProjectApplyMessage, "{}"), "");
    const Order expected = {
            {MessageCodes::LoggerController, LoggerController::LogErrorMessagesMessage}};
    EXPECT_EQ(n.order(), expected);
    EXPECT_EQ(
            JsonHelper::getString(n.request(LoggerController::LogErrorMessagesMessage), "message"),
            "Missing \"path\" param on OpenProjectApply");
}

TEST_F(OpenFlows, OpenDialogOpensChosenFileOrFinishes)
{
    for (bool choose : {true, false}) {
        // Both rounds share the fixture, so calls from the first would otherwise be counted in the
        // second.
        n.calls.clear();
        // The dialog can be examined only while it is open, so its values are copied out here and
        // compared after routing has returned.
        QString title, shown;
        QStringList filters;
        ModalDriver driver;
        driver.then([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            shown = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
            // The driver works on a Qt widget, so the dialog must not be the platform's own, which
            // it could not inspect or click through.
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
            if (choose) {
                dialog->selectFile(QString::fromStdString(file));
                // QFileDialog makes accept protected, so it is called by name through the
                // meta-object system.
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });

        EXPECT_EQ(route(OpenProjectController::OpenProjectShowDialogMessage), "");

        EXPECT_TRUE(driver.done());
        EXPECT_EQ(title, "Open Project");
        // The dialog starts in the folder that the preferences gave as the last project path.
        EXPECT_EQ(shown.toStdString(), folder);
        EXPECT_EQ(filters, QStringList {"Postwright (*.pwt)"});
        // Both rounds begin by asking for the last path. Choosing a file adds the nine apply
        // steps, ten calls in total; rejecting adds just the finish message, two in total.
        Order expected = {{MessageCodes::PreferencesController,
                           PreferencesController::GetLastProjectPathMessage}};
        if (choose) {
            // The steps are held in a local because begin and end must come from the same vector,
            // and two calls to appliedOrder would return two.
            const Order applied = appliedOrder();
            expected.insert(expected.end(), applied.begin(), applied.end());
        } else {
            expected.push_back(
                    {MessageCodes::AppController, AppController::DoFinishProjectActionMessage});
        }
        EXPECT_EQ(n.order(), expected) << choose;
        if (choose) {
            EXPECT_EQ(JsonHelper::getString(n.request(ProjectController::OpenProjectDataMessage),
                                            "path"),
                      file);
        }
    }
}
