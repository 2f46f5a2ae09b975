/*
 * Three ways of choosing a project meet in OpenProjectApply, which takes a {"path"} request, has
 * the file opened and then updates the recent projects and the title. The check-state methods run
 * first; those for a recent entry and for a handed-over path store what their apply step needs,
 * because that step ignores its request. The stored values must outlast a save question in between
 * and are cleared once applied. The dialog needs no such state, as it sends the chosen path along
 * itself. A cancelled dialog, a vanished recent file and a failed open each finish the pending
 * action.
 */
#include "OpenProjectController.h"

#include "AlertsController.h"
#include "AppController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "SaveActionsController.h"

#include <QFileDialog>
#include <QFileInfo>

// The recent id starts at -1, the value it also returns to after OpenRecentProjectApply, so -1
// stands for no entry chosen.
OpenProjectController::OpenProjectController(DispatcherManager *dispatcher, QWidget *parentWindow)
    : MessageReceiver(dispatcher)
    , parentWindow(parentWindow)
    , recentProjectId(-1)
{
    AddHandler(OpenProjectController::OpenProjectCheckStateMessage,
               &OpenProjectController::OpenProjectCheckState);
    AddHandler(OpenProjectController::OpenRecentProjectCheckStateMessage,
               &OpenProjectController::OpenRecentProjectCheckState);
    AddHandler(OpenProjectController::OpenFinderProjectCheckStateMessage,
               &OpenProjectController::OpenFinderProjectCheckState);
    AddHandler(OpenProjectController::OpenProjectApplyMessage,
               &OpenProjectController::OpenProjectApply);
    AddHandler(OpenProjectController::OpenRecentProjectApplyMessage,
               &OpenProjectController::OpenRecentProjectApply);
    AddHandler(OpenProjectController::OpenFinderProjectApplyMessage,
               &OpenProjectController::OpenFinderProjectApply);
    AddHandler(OpenProjectController::OpenProjectShowDialogMessage,
               &OpenProjectController::OpenProjectShowDialog);
}

// continueRequest travels on only when nothing is unsaved. With unsaved changes the question is
// shown and the request is dropped, so a caller whose apply step needs data must keep it in a
// member first.
void OpenProjectController::changesTest(const std::string &continueRequest)
{
    const bool changes = JsonHelper::getBool(
            JsonHelper::readObject(Route(ProjectController::IsThereChangesDataMessage, "")),
            "changes");
    if (changes)
        Route(SaveActionsController::ShowAskForSaveMessage, "");
    else
        Route(AppController::DoContinueProjectActionMessage, continueRequest);
}

std::string OpenProjectController::OpenProjectCheckState(const std::string &)
{
    changesTest("");
    return std::string();
}

std::string OpenProjectController::OpenRecentProjectCheckState(const std::string &request)
{
    recentProjectId = JsonHelper::getInt(JsonHelper::readObject(request), "id", -1);
    const std::string openPath =
            JsonHelper::pathOf(Route(ProjectController::IsAlreadySavedDataMessage, ""));
    // The answer carries the entry's "path", so the same text serves below as the request of the
    // file check and as the one to continue with. Example: "/p/a.pwt" is open and is also entry 4.
    // Saving it deletes entry 4 and makes a new one, so a later look-up of 4 would miss; the kept
    // path still leads to the file. For another project the kept path is empty and the id is used.
    const std::string entry = Route(PreferencesController::GetRecentProjectInfoMessage, request);
    const std::string entryPath = JsonHelper::pathOf(entry);
    // Saving the open project gives its recent entry a new id; its path still names it.
    recentProjectPath = entryPath == openPath ? entryPath : std::string();

    const bool exists = JsonHelper::getBool(
            JsonHelper::readObject(Route(FileSystemController::FileExistsMessage, entry)),
            "exists");
    if (exists) {
        changesTest(entry);
        return std::string();
    }
    // The entry is deleted before the menu is refreshed, or the menu would still list it. No apply
    // step follows a missing file, so the pending action is finished here.
    Route(PreferencesController::DeleteRecentProjectMessage, request);
    Route(MainWindowController::RefreshRecentsMenuMessage, "");
    Route(AlertsController::DisplayEditorAlertDialogMessage,
          JsonHelper::alertText("The project does not longer exist"));
    Route(AppController::DoFinishProjectActionMessage, "");
    return std::string();
}

std::string OpenProjectController::OpenFinderProjectCheckState(const std::string &request)
{
    // Kept in a member because OpenFinderProjectApply does not read its request.
    finderProjectPath = JsonHelper::pathOf(request);
    changesTest("");
    return std::string();
}

std::string OpenProjectController::OpenProjectApply(const std::string &request)
{
    // Tested before any message goes out, so a request without a path changes neither the last
    // folder nor the open project.
    if (!JsonHelper::hasString(JsonHelper::readObject(request), "path")) {
        LogMissing("\"path\"", "OpenProjectApply");
        return std::string();
    }
    // The answer is itself a {"path"} text and is stored as it stands. This happens before the
    // open, so the next dialog starts in this folder even if the file turns out to be unreadable.
    const std::string folder = Route(FileSystemController::DeleteLastPathComponentMessage, request);
    Route(PreferencesController::SetLastProjectPathMessage, folder);

    const std::string opened = Route(ProjectController::OpenProjectDataMessage, request);
    // Success is judged by the form of the answer: a JSON object means the project was opened,
    // anything else, an empty text included, counts as a failure.
    if (!JsonHelper::ReadStringToJson(opened).isObject()) {
        // The open project stays as it was: no apply, no recent entry, no new title.
        Route(AlertsController::DisplayEditorAlertDialogMessage,
              JsonHelper::alertText("The project could not be opened."));
        Route(AppController::DoFinishProjectActionMessage, "");
        return std::string();
    }
    Route(AppController::ApplyProjectActionMessage, request);

    const std::string path = JsonHelper::pathOf(request);
    const std::string fileName =
            JsonHelper::pathOf(Route(FileSystemController::GetLastPathComponentMessage, request));
    Json::Value recent(Json::objectValue);
    recent["path"] = path;
    recent["filename"] = fileName;
    // Saved before the refresh so that the rebuilt menu holds the new entry. For "/p/a.pwt" both
    // the entry's name and the window title are "a.pwt".
    Route(PreferencesController::SaveRecentProjectMessage, JsonHelper::WriteJsonToString(recent));
    Route(MainWindowController::RefreshRecentsMenuMessage, "");
    Json::Value title(Json::objectValue);
    title["title"] = fileName;
    Route(MainWindowController::UpdateWindowTitleMessage, JsonHelper::WriteJsonToString(title));
    Route(AppController::DoFinishProjectActionMessage, "");
    return std::string();
}

std::string OpenProjectController::OpenRecentProjectApply(const std::string &)
{
    // A kept path takes precedence over the id, which may have gone stale through a save.
    if (!recentProjectPath.empty()) {
        OpenProjectApply(JsonHelper::pathText(recentProjectPath));
    } else {
        Json::Value request(Json::objectValue);
        request["id"] = recentProjectId;
        OpenProjectApply(Route(PreferencesController::GetRecentProjectInfoMessage,
                               JsonHelper::WriteJsonToString(request)));
    }
    // Both values are reset together; a path left behind would be preferred over the id chosen
    // next time.
    recentProjectId = -1;
    recentProjectPath.clear();
    return std::string();
}

std::string OpenProjectController::OpenFinderProjectApply(const std::string &)
{
    OpenProjectApply(JsonHelper::pathText(finderProjectPath));
    finderProjectPath.clear();
    return std::string();
}

std::string OpenProjectController::OpenProjectShowDialog(const std::string &)
{
    showOpenProjectDialog();
    return std::string();
}

void OpenProjectController::showOpenProjectDialog()
{
    const std::string startFolder =
            JsonHelper::pathOf(Route(PreferencesController::GetLastProjectPathMessage, ""));

    // Window-modal with the main window as parent, so that window takes no input meanwhile. exec()
    // runs its own event loop and returns when the dialog is closed.
    QFileDialog dialog(parentWindow, QString(), QString(), QString());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QStringLiteral("Open Project"));
    dialog.setNameFilter(QStringLiteral("Postwright (*.pwt)"));
    dialog.setDirectory(QString::fromStdString(startFolder));
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        Route(AppController::DoFinishProjectActionMessage, "");
        return;
    }
    const QStringList selected = dialog.selectedFiles();
    const QString file = selected.isEmpty() ? QString() : selected.first();
    // An accepted dialog can still yield no usable file; an empty choice or a folder is treated
    // like a cancel, so the pending action is finished.
    if (file.isEmpty() || QFileInfo(file).isDir()) {
        Route(AppController::DoFinishProjectActionMessage, "");
        return;
    }
    Route(OpenProjectController::OpenProjectApplyMessage, JsonHelper::pathText(file.toStdString()));
}
