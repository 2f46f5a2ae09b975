#include "OpenProjectController.h"

#include "JsonHelper.h"
#include "MessageCodes.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// Message types of the neighbouring controllers this one routes to.
enum NeighbourMessage {
    IsThereChangesData = 10103,
    IsAlreadySavedData = 10104,
    OpenProjectData = 10107,
    DoFinishProjectAction = 11111,
    DoContinueProjectAction = 11112,
    ApplyProjectAction = 11114,
    FileExists = 13103,
    DeleteLastPathComponent = 13109,
    GetLastPathComponent = 13110,
    DisplayEditorAlertDialog = 17100,
    SaveRecentProject = 20103,
    DeleteRecentProject = 20105,
    GetRecentProjectInfo = 20106,
    SetLastProjectPath = 20120,
    GetLastProjectPath = 20121,
    RefreshRecentsMenu = 22100,
    UpdateWindowTitle = 22101,
    ShowAskForSave = 26103,
};

} // namespace

OpenProjectController::OpenProjectController(DispatcherManager *dispatcher, QWidget *parentWindow)
    : MessageReceiver(dispatcher)
    , parentWindow(parentWindow)
    , recentProjectId(-1)
{
    AddHandler(OpenProjectMessage::OpenProjectCheckState,
               &OpenProjectController::OpenProjectCheckState);
    AddHandler(OpenProjectMessage::OpenRecentProjectCheckState,
               &OpenProjectController::OpenRecentProjectCheckState);
    AddHandler(OpenProjectMessage::OpenFinderProjectCheckState,
               &OpenProjectController::OpenFinderProjectCheckState);
    AddHandler(OpenProjectMessage::OpenProjectApply, &OpenProjectController::OpenProjectApply);
    AddHandler(OpenProjectMessage::OpenRecentProjectApply,
               &OpenProjectController::OpenRecentProjectApply);
    AddHandler(OpenProjectMessage::OpenFinderProjectApply,
               &OpenProjectController::OpenFinderProjectApply);
    AddHandler(OpenProjectMessage::OpenProjectShowDialog,
               &OpenProjectController::OpenProjectShowDialog);
}

void OpenProjectController::changesTest(const std::string &continueRequest)
{
    const bool changes = JsonHelper::getBool(
            JsonHelper::readObject(Route(MessageCodes::ProjectController, IsThereChangesData, "")),
            "changes");
    if (changes)
        Route(MessageCodes::SaveActionsController, ShowAskForSave, "");
    else
        Route(MessageCodes::AppController, DoContinueProjectAction, continueRequest);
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
            JsonHelper::pathOf(Route(MessageCodes::ProjectController, IsAlreadySavedData, ""));
    const std::string entry =
            Route(MessageCodes::PreferencesController, GetRecentProjectInfo, request);
    const std::string entryPath = JsonHelper::pathOf(entry);
    // Saving the open project gives its recent entry a new id; its path still names it.
    recentProjectPath = entryPath == openPath ? entryPath : std::string();

    const bool exists = JsonHelper::getBool(
            JsonHelper::readObject(Route(MessageCodes::FileSystemController, FileExists, entry)),
            "exists");
    if (exists) {
        changesTest(entry);
        return std::string();
    }
    Route(MessageCodes::PreferencesController, DeleteRecentProject, request);
    Route(MessageCodes::MainWindowController, RefreshRecentsMenu, "");
    Route(MessageCodes::AlertsController, DisplayEditorAlertDialog,
          JsonHelper::alertText("The project does not longer exist"));
    Route(MessageCodes::AppController, DoFinishProjectAction, "");
    return std::string();
}

std::string OpenProjectController::OpenFinderProjectCheckState(const std::string &request)
{
    finderProjectPath = JsonHelper::pathOf(request);
    changesTest("");
    return std::string();
}

std::string OpenProjectController::OpenProjectApply(const std::string &request)
{
    if (!JsonHelper::hasString(JsonHelper::readObject(request), "path")) {
        LogMissing("\"path\"", "OpenProjectApply");
        return std::string();
    }
    const std::string folder =
            Route(MessageCodes::FileSystemController, DeleteLastPathComponent, request);
    Route(MessageCodes::PreferencesController, SetLastProjectPath, folder);

    const std::string opened = Route(MessageCodes::ProjectController, OpenProjectData, request);
    if (!JsonHelper::ReadStringToJson(opened).isObject()) {
        // The open project stays as it was: no apply, no recent entry, no new title.
        Route(MessageCodes::AlertsController, DisplayEditorAlertDialog,
              JsonHelper::alertText("The project could not be opened."));
        Route(MessageCodes::AppController, DoFinishProjectAction, "");
        return std::string();
    }
    Route(MessageCodes::AppController, ApplyProjectAction, request);

    const std::string path = JsonHelper::pathOf(request);
    const std::string fileName = JsonHelper::pathOf(
            Route(MessageCodes::FileSystemController, GetLastPathComponent, request));
    Json::Value recent(Json::objectValue);
    recent["path"] = path;
    recent["filename"] = fileName;
    Route(MessageCodes::PreferencesController, SaveRecentProject,
          JsonHelper::WriteJsonToString(recent));
    Route(MessageCodes::MainWindowController, RefreshRecentsMenu, "");
    Json::Value title(Json::objectValue);
    title["title"] = fileName;
    Route(MessageCodes::MainWindowController, UpdateWindowTitle,
          JsonHelper::WriteJsonToString(title));
    Route(MessageCodes::AppController, DoFinishProjectAction, "");
    return std::string();
}

std::string OpenProjectController::OpenRecentProjectApply(const std::string &)
{
    if (!recentProjectPath.empty()) {
        OpenProjectApply(JsonHelper::pathText(recentProjectPath));
    } else {
        Json::Value request(Json::objectValue);
        request["id"] = recentProjectId;
        OpenProjectApply(Route(MessageCodes::PreferencesController, GetRecentProjectInfo,
                               JsonHelper::WriteJsonToString(request)));
    }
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
            JsonHelper::pathOf(Route(MessageCodes::PreferencesController, GetLastProjectPath, ""));

    QFileDialog dialog(parentWindow, QString(), QString(), QString());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QStringLiteral("Open Project"));
    dialog.setNameFilter(QStringLiteral("Postwright (*.pwt)"));
    dialog.setDirectory(QString::fromStdString(startFolder));
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        Route(MessageCodes::AppController, DoFinishProjectAction, "");
        return;
    }
    const QStringList selected = dialog.selectedFiles();
    const QString file = selected.isEmpty() ? QString() : selected.first();
    if (file.isEmpty() || QFileInfo(file).isDir()) {
        Route(MessageCodes::AppController, DoFinishProjectAction, "");
        return;
    }
    Route(MessageCodes::OpenProjectController, OpenProjectMessage::OpenProjectApply,
          JsonHelper::pathText(file.toStdString()));
}
