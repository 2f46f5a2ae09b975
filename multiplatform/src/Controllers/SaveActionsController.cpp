#include "SaveActionsController.h"

#include "CustomMessageBox.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "SaveActionsDelegate.h"
#include "WebBrowserController.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <memory>

namespace {

// Message types of the neighbouring controllers this one routes to.
enum NeighbourMessage {
    GetProjectData = 10100,
    SaveProjectData = 10102,
    IsThereChangesData = 10103,
    IsAlreadySavedData = 10104,
    RevertProjectData = 10105,
    GetProjectFileName = 10111,
    DoFinishProjectAction = 11111,
    DoContinueProjectAction = 11112,
    ApplyProjectAction = 11114,
    DeleteLastPathComponent = 13109,
    GetLastPathComponent = 13110,
    NormalizeFilePath = 13117,
    CheckFileNameHasNoValidChars = 13119,
    DisplayEditorAlertDialog = 17100,
    SaveRecentProject = 20103,
    GetShowSaveMessageAlert = 20114,
    SetLastProjectPath = 20120,
    GetLastProjectPath = 20121,
    RefreshRecentsMenu = 22100,
    UpdateWindowTitle = 22101,
    SetPageNameToUI = 22105,
};

const char *kDiskIcon = ":/App/images/icons/disk.png";

} // namespace

SaveActionsController::SaveActionsController(DispatcherManager *dispatcher,
                                             SaveActionsDelegate *delegate)
    : MessageReceiver(dispatcher)
    , m_saveDelegate(delegate)
{
    AddHandler(SaveActionsMessage::SaveDialog, &SaveActionsController::SaveDialog);
    AddHandler(SaveActionsMessage::SaveAsDialog, &SaveActionsController::SaveAsDialog);
    AddHandler(SaveActionsMessage::SaveProject, &SaveActionsController::SaveProject);
    AddHandler(SaveActionsMessage::ShowAskForSave, &SaveActionsController::ShowAskForSave);
    AddHandler(SaveActionsMessage::ShowSave, &SaveActionsController::ShowSave);
    AddHandler(SaveActionsMessage::ShowSaveBeforeExportPublish,
               &SaveActionsController::ShowSaveBeforeExportPublish);
    AddHandler(SaveActionsMessage::PublishExportSaveDialog,
               &SaveActionsController::PublishExportSaveDialog);
    AddHandler(SaveActionsMessage::ShowAutoSaveWhenPublish,
               &SaveActionsController::ShowAutoSaveWhenPublish);
    AddHandler(SaveActionsMessage::RevertToSavedShowDialog,
               &SaveActionsController::RevertToSavedShowDialog);
    AddHandler(SaveActionsMessage::RevertToSavedApply, &SaveActionsController::RevertToSavedApply);
}

QWidget *SaveActionsController::dialogParent() const
{
    return m_saveDelegate ? m_saveDelegate->parentWidget() : nullptr;
}

void SaveActionsController::finishAction()
{
    Route(MessageCodes::AppController, DoFinishProjectAction, "");
}

void SaveActionsController::continueAction()
{
    Route(MessageCodes::AppController, DoContinueProjectAction, "");
}

std::string SaveActionsController::SaveDialog(const std::string &)
{
    const std::string saved = Route(MessageCodes::ProjectController, IsAlreadySavedData, "");
    if (JsonHelper::getBool(JsonHelper::readObject(saved), "saved"))
        SaveProject(saved);
    else
        ShowSave("");
    return "{}";
}

std::string SaveActionsController::SaveAsDialog(const std::string &)
{
    ShowSave("");
    return "{}";
}

std::string SaveActionsController::SaveProject(const std::string &request)
{
    Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "SaveProject");
        return std::string();
    }
    const std::string normalized =
            Route(MessageCodes::FileSystemController, NormalizeFilePath, request);
    const std::string folder =
            Route(MessageCodes::FileSystemController, DeleteLastPathComponent, normalized);
    Route(MessageCodes::PreferencesController, SetLastProjectPath, folder);

    req["path"] = JsonHelper::pathOf(normalized);
    const std::string saveRequest = JsonHelper::WriteJsonToString(req);
    const Json::Value saved = JsonHelper::readObject(
            Route(MessageCodes::ProjectController, SaveProjectData, saveRequest));
    if (JsonHelper::hasBool(saved, "success") && !JsonHelper::getBool(saved, "success")) {
        // The last good file is still on disk: tell the user and keep recents and title.
        Route(MessageCodes::AlertsController, DisplayEditorAlertDialog,
              JsonHelper::alertText("The project could not be saved."));
        finishAction();
        return std::string();
    }

    const std::string fileName = JsonHelper::pathOf(
            Route(MessageCodes::FileSystemController, GetLastPathComponent, saveRequest));
    Json::Value recent = req;
    recent["filename"] = fileName;
    Route(MessageCodes::PreferencesController, SaveRecentProject,
          JsonHelper::WriteJsonToString(recent));
    Route(MessageCodes::MainWindowController, RefreshRecentsMenu, "");
    Json::Value title = recent;
    title["title"] = fileName;
    Route(MessageCodes::MainWindowController, UpdateWindowTitle,
          JsonHelper::WriteJsonToString(title));

    Json::Value page(Json::objectValue);
    page["name"] = currentPageName(Route(MessageCodes::ProjectController, GetProjectData, ""));
    Route(MessageCodes::MainWindowController, SetPageNameToUI, JsonHelper::WriteJsonToString(page));

    Json::Value notify(Json::objectValue);
    notify["method"] = PageMethod::NotifyProjectSaved;
    Route(MessageCodes::WebBrowserController, WebBrowserMessage::SendMessage,
          JsonHelper::WriteJsonToString(notify));
    continueAction();
    return std::string();
}

std::string SaveActionsController::currentPageName(const std::string &projectText)
{
    const Json::Value project = JsonHelper::readObject(projectText);
    const Json::Value position = JsonHelper::getArray(project, "position");
    const Json::Value pages = JsonHelper::getArray(project, "pages");
    const int i = JsonHelper::intAt(position, 0, -1);
    if (i < 0)
        return std::string();
    const Json::Value entry = JsonHelper::at(pages, static_cast<Json::ArrayIndex>(i));
    if (position.size() == 1)
        return JsonHelper::getString(entry, "name");
    const int j = JsonHelper::intAt(position, 1, -1);
    if (j < 0)
        return std::string();
    const Json::Value variations = JsonHelper::getArray(entry, "pages");
    return JsonHelper::getString(JsonHelper::at(variations, static_cast<Json::ArrayIndex>(j)),
                                 "name");
}

std::string SaveActionsController::ShowAskForSave(const std::string &)
{
    CustomMessageBox box(dialogParent());
    box.setWindowTitle(QStringLiteral("Save"));
    box.setIconPixmap(QPixmap(QString::fromUtf8(kDiskIcon)));
    box.setText(QStringLiteral("Do you want to save the current project?"));
    box.setInformativeText(
            QStringLiteral("Changes to the project will be lost if you don't save."));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    box.setCustomWidth(400);
    const int answer = box.exec();
    if (answer == QMessageBox::Save)
        Route(MessageCodes::SaveActionsController, SaveActionsMessage::SaveDialog, "");
    else if (answer == QMessageBox::Discard)
        continueAction();
    else
        finishAction();
    return "{}";
}

std::string SaveActionsController::ShowSave(const std::string &)
{
    const std::string offered = JsonHelper::getString(
            JsonHelper::readObject(Route(MessageCodes::ProjectController, GetProjectFileName, "")),
            "projectFileName");
    const std::string startFolder =
            JsonHelper::pathOf(Route(MessageCodes::PreferencesController, GetLastProjectPath, ""));

    QFileDialog dialog(dialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowTitle(QStringLiteral("Save Project"));
    dialog.setNameFilter(QStringLiteral("Postwright (*.pwt)"));

    QString offeredName = QString::fromStdString(offered);
    std::string folderToRemember;
    for (;;) {
        dialog.setDirectory(QString::fromStdString(startFolder));
        dialog.selectFile(offeredName);
        if (dialog.exec() != QDialog::Accepted) {
            folderToRemember = dialog.directory().absolutePath().toStdString();
            finishAction();
            break;
        }
        const QStringList selected = dialog.selectedFiles();
        const QString file = selected.isEmpty() ? QString() : selected.first();
        if (file.isEmpty() || QFileInfo(file).isDir()) {
            folderToRemember = file.isEmpty() ? dialog.directory().absolutePath().toStdString()
                                              : QFileInfo(file).absolutePath().toStdString();
            finishAction();
            break;
        }
        const std::string filePath = file.toStdString();
        Json::Value nameRequest(Json::objectValue);
        nameRequest["path"] = filePath;
        nameRequest["withoutFileExtension"] = true;
        const std::string chosen =
                JsonHelper::pathOf(Route(MessageCodes::FileSystemController, GetLastPathComponent,
                                         JsonHelper::WriteJsonToString(nameRequest)));
        Json::Value checkRequest(Json::objectValue);
        checkRequest["fileName"] = chosen;
        const bool invalid = JsonHelper::getBool(
                JsonHelper::readObject(Route(MessageCodes::FileSystemController,
                                             CheckFileNameHasNoValidChars,
                                             JsonHelper::WriteJsonToString(checkRequest))),
                "result");
        folderToRemember = QFileInfo(file).absolutePath().toStdString();
        if (invalid) {
            offeredName = QString::fromStdString(chosen);
            Route(MessageCodes::AlertsController, DisplayEditorAlertDialog,
                  JsonHelper::alertText("Your project name \"" + chosen
                                        + "\" can not contain the following characters:\n"
                                          " \\ / : * ? \" < > |"));
            continue;
        }
        // The name is used as chosen: Linux file names need no normalisation form.
        Route(MessageCodes::SaveActionsController, SaveActionsMessage::SaveProject,
              JsonHelper::pathText(filePath));
        break;
    }
    Route(MessageCodes::PreferencesController, SetLastProjectPath,
          JsonHelper::pathText(folderToRemember));
    return "{}";
}

std::string SaveActionsController::ShowSaveBeforeExportPublish(const std::string &)
{
    CustomMessageBox box(dialogParent());
    box.setWindowTitle(QStringLiteral("Save"));
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("Your project needs to be saved!"));
    box.setInformativeText(
            QStringLiteral("Please save your campaign before sending or exporting."));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    box.setCustomWidth(380);
    if (box.exec() == QMessageBox::Save)
        ShowSave("");
    else
        finishAction();
    return "{}";
}

std::string SaveActionsController::PublishExportSaveDialog(const std::string &)
{
    const bool changes = JsonHelper::getBool(
            JsonHelper::readObject(Route(MessageCodes::ProjectController, IsThereChangesData, "")),
            "changes");
    const std::string savedAnswer = Route(MessageCodes::ProjectController, IsAlreadySavedData, "");
    const bool saved = JsonHelper::getBool(JsonHelper::readObject(savedAnswer), "saved");
    if (!saved) {
        Route(MessageCodes::SaveActionsController, SaveActionsMessage::ShowSaveBeforeExportPublish,
              "");
    } else if (changes) {
        const bool ask = JsonHelper::getBool(
                JsonHelper::readObject(
                        Route(MessageCodes::PreferencesController, GetShowSaveMessageAlert, "")),
                "show_save_alert", true);
        if (ask)
            Route(MessageCodes::SaveActionsController, SaveActionsMessage::ShowAutoSaveWhenPublish,
                  "");
        else
            Route(MessageCodes::SaveActionsController, SaveActionsMessage::SaveProject,
                  savedAnswer);
    } else {
        continueAction();
    }
    return "{}";
}

std::string SaveActionsController::ShowAutoSaveWhenPublish(const std::string &)
{
    if (!m_saveDelegate)
        return "{}";
    m_saveDelegate->alwaysSaveCheckBox()->setChecked(false);
    m_saveDelegate->exec();
    return "{}";
}

std::string SaveActionsController::RevertToSavedShowDialog(const std::string &)
{
    CustomMessageBox box(dialogParent());
    box.setWindowTitle(QStringLiteral("Revert to Saved Project"));
    box.setText(QStringLiteral("This will revert the project back to its last saved state."));
    box.setInformativeText(QStringLiteral("Are you sure you want to do this?"));
    box.addButton(QStringLiteral("Cancel"), QMessageBox::NoRole);
    QPushButton *revert = box.addButton(QStringLiteral("Revert"), QMessageBox::YesRole);
    box.setIconPixmap(QPixmap(QString::fromUtf8(kDiskIcon)));
    box.setCustomWidth(350);
    box.exec();
    if (box.clickedButton() == revert)
        Route(MessageCodes::SaveActionsController, SaveActionsMessage::RevertToSavedApply, "");
    return "{}";
}

std::string SaveActionsController::RevertToSavedApply(const std::string &request)
{
    // One string carried through the three steps, each answer becoming the next request.
    std::string text = request;
    text = Route(MessageCodes::ProjectController, RevertProjectData, text);
    text = Route(MessageCodes::AppController, ApplyProjectAction, text);
    Route(MessageCodes::AppController, DoFinishProjectAction, text);
    return std::string();
}
