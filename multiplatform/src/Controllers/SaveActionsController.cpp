/*
 * Takes the user through saving, saving under a new name, reverting, and saving before an export
 * or send. It shows the boxes and the file dialog itself and leaves the file, project and
 * preference work to other controllers through Route. The save paths meet in SaveProject, which
 * has the project written and then updates the recents, the window title and the page. A completed
 * save continues the pending action, while a cancelled file dialog or a failed write finishes it,
 * so the outcome travels by those messages and not by the returned text.
 */
#include "SaveActionsController.h"

#include "AlertsController.h"
#include "AppController.h"
#include "CustomMessageBox.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "PathUtils.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "SaveActionsDelegate.h"
#include "WebBrowserController.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <memory>

namespace {

// The ":/" prefix reads the picture from the resources built into the program; if the path stops
// matching, the boxes that use it get an empty pixmap.
const char *kDiskIcon = ":/App/images/icons/disk.png";

} // namespace

SaveActionsController::SaveActionsController(DispatcherManager *dispatcher,
                                             LazyDialog<SaveActionsDelegate> delegate)
    : MessageReceiver(dispatcher)
    , m_saveDelegate(delegate)
{
    AddHandler(SaveActionsController::SaveDialogMessage, &SaveActionsController::SaveDialog);
    AddHandler(SaveActionsController::SaveAsDialogMessage, &SaveActionsController::SaveAsDialog);
    AddHandler(SaveActionsController::SaveProjectMessage, &SaveActionsController::SaveProject);
    AddHandler(SaveActionsController::ShowAskForSaveMessage,
               &SaveActionsController::ShowAskForSave);
    AddHandler(SaveActionsController::ShowSaveMessage, &SaveActionsController::ShowSave);
    AddHandler(SaveActionsController::ShowSaveBeforeExportPublishMessage,
               &SaveActionsController::ShowSaveBeforeExportPublish);
    AddHandler(SaveActionsController::PublishExportSaveDialogMessage,
               &SaveActionsController::PublishExportSaveDialog);
    AddHandler(SaveActionsController::ShowAutoSaveWhenPublishMessage,
               &SaveActionsController::ShowAutoSaveWhenPublish);
    AddHandler(SaveActionsController::RevertToSavedShowDialogMessage,
               &SaveActionsController::RevertToSavedShowDialog);
    AddHandler(SaveActionsController::RevertToSavedApplyMessage,
               &SaveActionsController::RevertToSavedApply);
}

std::string SaveActionsController::saveStartFolder()
{
    const std::string last =
            JsonHelper::pathOf(Route(PreferencesController::GetLastProjectPathMessage, ""));
    Json::Value request(Json::objectValue);
    request["path_id"] = FileSystemController::AppResourcesPath;
    const std::string resources = JsonHelper::pathOf(
            Route(FileSystemController::PathToMessage, JsonHelper::WriteJsonToString(request)));
    // canonicalFilePath resolves symbolic links and returns an empty string for a path that
    // doesn't exist. The second test below therefore catches a link that leads into the resources,
    // and is skipped when either folder is missing.
    const QString canonicalLast = QFileInfo(QString::fromStdString(last)).canonicalFilePath();
    const QString canonicalResources =
            QFileInfo(QString::fromStdString(resources)).canonicalFilePath();
    // An empty resources path makes this false, so the last folder is then accepted without a
    // comparison.
    const bool inResources = !resources.empty()
            && (PathUtils::isInside(resources, last)
                || (!canonicalLast.isEmpty() && !canonicalResources.isEmpty()
                    && PathUtils::isInside(canonicalResources.toStdString(),
                                           canonicalLast.toStdString())));
    if (!last.empty() && !inResources)
        return last;
    // Never the application's own files: the person's documents folder instead.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder has to exist as a directory; otherwise the home folder is used.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents.toStdString();
    return QDir::homePath().toStdString();
}

// Null when there is no delegate, in which case Qt opens the boxes as windows without a parent.
QWidget *SaveActionsController::dialogParent() const
{
    return m_saveDelegate ? m_saveDelegate->parentWidget() : nullptr;
}

void SaveActionsController::finishAction()
{
    Route(AppController::DoFinishProjectActionMessage, "");
}

void SaveActionsController::continueAction()
{
    Route(AppController::DoContinueProjectActionMessage, "");
}

// Saves straight to the known file when there is one and asks for a name otherwise. The query's
// answer is reused whole as the SaveProject request, so it has to carry "path" whenever "saved" is
// true.
std::string SaveActionsController::SaveDialog(const std::string &)
{
    const std::string saved = Route(ProjectController::IsAlreadySavedDataMessage, "");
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

// Writes the project to "path" and brings the rest of the interface in line. The order matters:
// nothing after the write runs unless it succeeded, and the pending action is continued last. A
// request without a "path" string is only logged, and the pending action is neither continued nor
// finished, so callers must supply one.
std::string SaveActionsController::SaveProject(const std::string &request)
{
    Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "SaveProject");
        return std::string();
    }
    // Each answer serves as the next request: the normalized path goes in to have its last
    // component cut off, and the resulting folder is stored as it comes. This happens before the
    // write, so a failed save changes the remembered folder too.
    const std::string normalized = Route(FileSystemController::NormalizeFilePathMessage, request);
    const std::string folder =
            Route(FileSystemController::DeleteLastPathComponentMessage, normalized);
    Route(PreferencesController::SetLastProjectPathMessage, folder);

    // Only "path" is replaced. Other members of the request, such as "saved" when SaveDialog is
    // the caller, travel on to the write, the recents entry and the title.
    req["path"] = JsonHelper::pathOf(normalized);
    const std::string saveRequest = JsonHelper::WriteJsonToString(req);
    const Json::Value saved =
            JsonHelper::readObject(Route(ProjectController::SaveProjectDataMessage, saveRequest));
    // Only an explicit false counts as a failure; an answer without a boolean "success" is taken
    // as saved.
    if (JsonHelper::hasBool(saved, "success") && !JsonHelper::getBool(saved, "success")) {
        // The last good file is still on disk: tell the user and keep recents and title.
        Route(AlertsController::DisplayEditorAlertDialogMessage,
              JsonHelper::alertText("The project could not be saved."));
        finishAction();
        return std::string();
    }

    const std::string fileName = JsonHelper::pathOf(
            Route(FileSystemController::GetLastPathComponentMessage, saveRequest));
    Json::Value recent = req;
    recent["filename"] = fileName;
    Route(PreferencesController::SaveRecentProjectMessage, JsonHelper::WriteJsonToString(recent));
    Route(MainWindowController::RefreshRecentsMenuMessage, "");
    Json::Value title = recent;
    title["title"] = fileName;
    Route(MainWindowController::UpdateWindowTitleMessage, JsonHelper::WriteJsonToString(title));

    Json::Value page(Json::objectValue);
    page["name"] = currentPageName(Route(ProjectController::GetProjectDataMessage, ""));
    Route(MainWindowController::SetPageNameToUIMessage, JsonHelper::WriteJsonToString(page));

    // Sent after the write, so the editor page hears only of saves that went through.
    Json::Value notify(Json::objectValue);
    notify["method"] = WebBrowserController::NotifyProjectSaved;
    Route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(notify));
    // Recents, title and page name are already up to date when the pending action goes on.
    continueAction();
    return std::string();
}

// Follows "position" into the page list: [2] gives the name of pages[2], and [2, 1] gives the name
// of pages[2].pages[1], a variation of that page. Entries after the second are ignored.
std::string SaveActionsController::currentPageName(const std::string &projectText)
{
    const Json::Value project = JsonHelper::readObject(projectText);
    const Json::Value position = JsonHelper::getArray(project, "position");
    const Json::Value pages = JsonHelper::getArray(project, "pages");
    // The default of -1 stands for a missing index and gives an empty name. The check must come
    // before the cast, since ArrayIndex is unsigned and a negative value would turn into a huge
    // index.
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
    // Save hands the decision on to SaveDialog, whose outcome continues or finishes the action.
    // Discard continues without writing anything, and any other result counts as a cancel.
    if (answer == QMessageBox::Save)
        Route(SaveActionsController::SaveDialogMessage, "");
    else if (answer == QMessageBox::Discard)
        continueAction();
    else
        finishAction();
    return "{}";
}

// Repeats the file dialog until a valid name is chosen or the user gives up. Each way out of the
// loop sets folderToRemember first, because it is stored once after the loop.
std::string SaveActionsController::ShowSave(const std::string &)
{
    const std::string offered = JsonHelper::getString(
            JsonHelper::readObject(Route(ProjectController::GetProjectFileNameMessage, "")),
            "projectFileName");
    const std::string startFolder = saveStartFolder();

    QFileDialog dialog(dialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowTitle(QStringLiteral("Save Project"));
    dialog.setNameFilter(QStringLiteral("Postwright (*.pwt)"));
    // The dialog adds the extension itself, so a name typed without it is checked against the
    // existing file and the replace question comes as for the whole name.
    dialog.setDefaultSuffix(QStringLiteral("pwt"));

    QString offeredName = QString::fromStdString(offered);
    std::string folderToRemember;
    for (;;) {
        // Set again on each round, so after a rejected name the dialog opens in the start folder
        // with that name filled in.
        dialog.setDirectory(QString::fromStdString(startFolder));
        dialog.selectFile(offeredName);
        if (dialog.exec() != QDialog::Accepted) {
            // The folder the user had browsed to is kept even though nothing was saved.
            folderToRemember = dialog.directory().absolutePath().toStdString();
            finishAction();
            break;
        }
        const QStringList selected = dialog.selectedFiles();
        const QString file = selected.isEmpty() ? QString() : selected.first();
        // No file, or a folder in place of one, is treated as a cancel. For a folder, absolutePath
        // gives its parent: choosing /a/b remembers /a.
        if (file.isEmpty() || QFileInfo(file).isDir()) {
            folderToRemember = file.isEmpty() ? dialog.directory().absolutePath().toStdString()
                                              : QFileInfo(file).absolutePath().toStdString();
            finishAction();
            break;
        }
        const std::string filePath = file.toStdString();
        Json::Value nameRequest(Json::objectValue);
        nameRequest["path"] = filePath;
        // The check and the alert deal with the bare name: for /a/x:y.pwt the request asks for
        // x:y. The default suffix supplies the extension again on the next round.
        nameRequest["withoutFileExtension"] = true;
        const std::string chosen =
                JsonHelper::pathOf(Route(FileSystemController::GetLastPathComponentMessage,
                                         JsonHelper::WriteJsonToString(nameRequest)));
        Json::Value checkRequest(Json::objectValue);
        checkRequest["fileName"] = chosen;
        // A true "result" means that the name does contain forbidden characters.
        const bool invalid = JsonHelper::getBool(
                JsonHelper::readObject(
                        Route(FileSystemController::CheckFileNameHasNoValidCharsMessage,
                              JsonHelper::WriteJsonToString(checkRequest))),
                "result");
        folderToRemember = QFileInfo(file).absolutePath().toStdString();
        if (invalid) {
            offeredName = QString::fromStdString(chosen);
            Route(AlertsController::DisplayEditorAlertDialogMessage,
                  JsonHelper::alertText("Your project name \"" + chosen
                                        + "\" can not contain the following characters:\n"
                                          " \\ / : * ? \" < > |"));
            continue;
        }
        // The name is used as chosen: Linux file names need no normalisation form.
        Route(SaveActionsController::SaveProjectMessage, JsonHelper::pathText(filePath));
        break;
    }
    // Runs after SaveProject has stored its own folder, so this value is the one that stays.
    Route(PreferencesController::SetLastProjectPathMessage, JsonHelper::pathText(folderToRemember));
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
    // Goes directly to the file dialog, whose outcome settles the pending action; any other answer
    // finishes it here.
    if (box.exec() == QMessageBox::Save)
        ShowSave("");
    else
        finishAction();
    return "{}";
}

// Decides what must happen before an export or send. A project never saved needs a name first,
// whether or not it has changes. A saved one with changes is written, after a question if the
// preference asks for it, and a saved one without changes continues at once.
std::string SaveActionsController::PublishExportSaveDialog(const std::string &)
{
    const bool changes = JsonHelper::getBool(
            JsonHelper::readObject(Route(ProjectController::IsThereChangesDataMessage, "")),
            "changes");
    const std::string savedAnswer = Route(ProjectController::IsAlreadySavedDataMessage, "");
    const bool saved = JsonHelper::getBool(JsonHelper::readObject(savedAnswer), "saved");
    if (!saved) {
        Route(SaveActionsController::ShowSaveBeforeExportPublishMessage, "");
    } else if (changes) {
        // The question is shown by default, so a missing preference never leads to a silent save.
        const bool ask = JsonHelper::getBool(
                JsonHelper::readObject(
                        Route(PreferencesController::GetShowSaveMessageAlertMessage, "")),
                "show_save_alert", true);
        if (ask)
            Route(SaveActionsController::ShowAutoSaveWhenPublishMessage, "");
        else
            Route(SaveActionsController::SaveProjectMessage, savedAnswer);
    } else {
        continueAction();
    }
    return "{}";
}

std::string SaveActionsController::ShowAutoSaveWhenPublish(const std::string &)
{
    if (!m_saveDelegate)
        return "{}";
    // Cleared before each showing, so a tick left from an earlier one doesn't carry over. The
    // result of exec isn't read here.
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
    // Both buttons are custom ones, so the choice is read by comparing the clicked button with the
    // pointer, not from exec's return value. Any other way out of the box leaves the project as it
    // is.
    if (box.clickedButton() == revert)
        Route(SaveActionsController::RevertToSavedApplyMessage, "");
    return "{}";
}

// The order is fixed: the project data goes back first, the result is then applied, and only after
// that is the action finished.
std::string SaveActionsController::RevertToSavedApply(const std::string &request)
{
    // One string carried through the three steps, each answer becoming the next request.
    std::string text = request;
    text = Route(ProjectController::RevertProjectDataMessage, text);
    text = Route(AppController::ApplyProjectActionMessage, text);
    Route(AppController::DoFinishProjectActionMessage, text);
    return std::string();
}
