/*
 * Publishes the project's email: it exports the images into a folder under the work folder, hands
 * that folder to the network controller, and builds the HTML once the uploaded address is known.
 * StartUpload begins a run and ends in the modal transfer dialog; progress, success, error and
 * finish then arrive as separate messages. What ties them together is m_pendingAction, which
 * decides whether the HTML goes to the send folder and whether the success dialog appears.
 * SuccessUploadUI has to come before a successful FinishedProgressUI, because it fills the dialog
 * that the latter shows.
 */
#include "PublishController.h"

#include "AlertsController.h"
#include "AppController.h"
#include "CommMessagesController.h"
#include "EncodeHelper.h"
#include "ExportController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "NetworkController.h"
#include "PathUtils.h"
#include "ProjectController.h"
#include "PublishCancelTransferDelegate.h"
#include "PublishSuccessDelegate.h"
#include "PublishTransferDelegate.h"
#include "ResourcesController.h"

namespace {

// Appended to the work folder, hence the leading slash. The last segment matches the "emails/"
// that SuccessUploadUI puts in the address, so a change to one needs the same change to the other.
const char kUploadFolder[] = "/upload/emails";
const char kSendFolder[] = "/send_email";
const char kImagesFailed[] =
        "Some images of the email could not be prepared. Nothing was uploaded or sent.";
const char kExportFailed[] = "Error while exporting the email.";
const char kHtmlNotWritten[] = "The email HTML could not be written.";

std::string text(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

std::string successText(bool success)
{
    Json::Value value(Json::objectValue);
    value["success"] = success;
    return text(value);
}

} // namespace

// Takes the dialogs over by move. The transfer and success dialogs are tested before use, so
// messages are still handled when one is absent.
PublishController::PublishController(DispatcherManager *dispatcher,
                                     LazyDialog<PublishTransferDelegate> transfer,
                                     LazyDialog<PublishSuccessDelegate> success,
                                     LazyDialog<PublishCancelTransferDelegate> cancel)
    : MessageReceiver(dispatcher)
    , m_transfer(std::move(transfer))
    , m_success(std::move(success))
    , m_cancel(std::move(cancel))
{
    using P = PublishController;
    AddHandler(StartUploadMessage, &P::StartUpload);
    AddHandler(CancelUploadMessage, &P::CancelUpload);
    AddHandler(RefreshUploadUIMessage, &P::RefreshUploadUI);
    AddHandler(SuccessUploadUIMessage, &P::SuccessUploadUI);
    AddHandler(ErrorUploadUIMessage, &P::ErrorUploadUI);
    AddHandler(FinishedProgressUIMessage, &P::FinishedProgressUI);
    AddHandler(CheckSuccessNeedToBeShownMessage, &P::CheckSuccessNeedToBeShown);
}

std::string PublishController::workFolder()
{
    Json::Value request(Json::objectValue);
    request["path_id"] = FileSystemController::WorkFolderPath;
    return JsonHelper::pathOf(Route(FileSystemController::PathToMessage, text(request)));
}

// Gives both the local image folder in StartUpload and the last address segment in
// SuccessUploadUI. It asks for the project name on each call, so the name must stay the same
// between the two for the image addresses to match.
std::string PublishController::projectFolderName()
{
    const Json::Value answer =
            JsonHelper::readObject(Route(ProjectController::GetProjectNameMessage, std::string()));
    return PathUtils::folderNameOf(JsonHelper::getString(answer, "projectName"));
}

std::string PublishController::StartUpload(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasInt(req, "action")) {
        LogMissing("\"action\"", "StartUpload");
        return std::string();
    }
    // Stored only after the check, so a request without "action" leaves the previous action in
    // place. The later messages read it from here.
    m_pendingAction = JsonHelper::getInt(req, "action");

    const std::string work = workFolder();
    // With an empty work folder this would become the absolute path "/upload/emails", which is why
    // the check below tests the work folder as well as the path.
    const std::string uploadRoot = work + kUploadFolder;
    const Json::Value project =
            JsonHelper::readObject(Route(ProjectController::GetProjectDataMessage, std::string()));
    const std::string name = projectFolderName();
    // The upload root is removed with everything below it: only ever inside the work folder.
    if (work.empty() || !PathUtils::isRemovableFolder(uploadRoot, work)) {
        LogError("StartUpload refused to clear the upload folder \"" + uploadRoot + "\"");
        return std::string();
    }
    // Clears what an earlier run left, so that the folder handed to the upload holds this
    // project's images alone.
    Route(FileSystemController::RemoveDirMessage, JsonHelper::pathText(uploadRoot));

    // The folder exists even when the e-mail uses no image of the project: the upload then
    // has an empty folder to place, instead of a missing one that fails the road.
    const std::string imageFolder = uploadRoot + "/" + name;
    Route(FileSystemController::CreateDirectoryMessage, JsonHelper::pathText(imageFolder));
    Json::Value images(Json::objectValue);
    images["path"] = imageFolder;
    images["need_fixes"] = true;
    const Json::Value copied = JsonHelper::readObject(
            Route(ResourcesController::ExportResourcesMessage, text(images)));
    // Only an explicit false stops the run; an answer without "success" counts as success. At this
    // point neither the communication nor the upload has started, so there is nothing to undo.
    if (!JsonHelper::getBool(copied, "success", true)) {
        Route(AlertsController::DisplayEditorAlertDialogMessage,
              JsonHelper::alertText(kImagesFailed));
        return std::string();
    }

    // Reports of this road start the dialog afresh, whatever an earlier road left in it.
    if (m_transfer) {
        m_transfer->hide();
        m_transfer->startTransfer(m_pendingAction);
    }
    Json::Value start(Json::objectValue);
    start["need_success"] = true;
    // Comes before the upload because a failure found at once reaches ErrorUploadUI while the
    // upload is still being started, and that handler stops the communication.
    Route(CommMessagesController::StartCommunicationMessage, text(start));

    Json::Value upload(Json::objectValue);
    upload["userEmail"] = JsonHelper::getString(project, "user_email");
    upload["slug_id"] = JsonHelper::getString(project, "slug_id");
    upload["path"] = uploadRoot;
    Route(NetworkController::UploadToCloudberthMessage, text(upload));

    // Last step, since the modal dialog holds this method until it closes.
    startUpload();
    return std::string();
}

void PublishController::startUpload()
{
    if (!m_transfer)
        return;
    // A report that arrived while the upload was being started (a failure found at once)
    // has shown the dialog already: it keeps what it says and becomes modal.
    if (m_transfer->isVisible())
        m_transfer->hide();
    else
        m_transfer->startTransfer(m_pendingAction);
    m_transfer->exec();
}

std::string PublishController::CancelUpload(const std::string &)
{
    // The network controller's answer is passed on unchanged as the stop request. The transfer
    // dialog is not touched here.
    const std::string answer = Route(NetworkController::CancelTransferMessage, std::string());
    Route(CommMessagesController::StopCommunicationMessage, answer);
    return std::string();
}

std::string PublishController::RefreshUploadUI(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!m_transfer)
        return "{}";
    // A hidden dialog is started afresh before the texts below are set; the other order would let
    // the restart wipe them.
    if (!m_transfer->isVisible()) {
        m_transfer->startTransfer(m_pendingAction);
        m_transfer->show();
    }
    // Each key is optional, and one that is absent leaves that part of the dialog as it was.
    if (JsonHelper::hasString(req, "progress"))
        m_transfer->setMessageProgress(JsonHelper::getString(req, "progress"));
    if (JsonHelper::hasString(req, "notification"))
        m_transfer->setNotification(JsonHelper::getString(req, "notification"));
    if (JsonHelper::has(req, "can_cancel"))
        m_transfer->setCancelAllowed(JsonHelper::getBool(req, "can_cancel"));
    return "{}";
}

std::string PublishController::SuccessUploadUI(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    // No separator: the storage address that the upload reports ends in "/".
    const std::string base = JsonHelper::getString(req, "url") + "emails/"
            + EncodeHelper::encodeUrlChars(projectFolderName());
    // An action in the report replaces the stored one, and FinishedProgressUI later sees the
    // replacement too.
    if (JsonHelper::hasInt(req, "action"))
        m_pendingAction = JsonHelper::getInt(req, "action");

    // For a project folder "News", a reported address ending in "store/" gives
    // "store/emails/News". Only the send action adds a "path", which places its output in the
    // separate send folder.
    Json::Value build(Json::objectValue);
    build["url"] = base;
    build["action"] = m_pendingAction;
    if (m_pendingAction == AppController::SendEmailActionMessage)
        build["path"] = workFolder() + kSendFolder;
    const Json::Value written = JsonHelper::readObject(
            Route(ExportController::ExportAsEmailUploadSuccessMessage, text(build)));
    const std::string path = JsonHelper::getString(written, "path");
    const std::string html = JsonHelper::getString(written, "html");
    // Without HTML there is nothing to show or send: the road fails here.
    if (html.empty()) {
        failExport();
        return "{}";
    }
    if (m_success)
        m_success->setSuccessData(path, html);

    Json::Value result(Json::objectValue);
    result["path"] = path;
    result["html"] = html;
    result["force"] = JsonHelper::getBool(req, "force");
    result["sequence"] = m_pendingAction;
    Route(CommMessagesController::SuccessCommunicationMessage, text(result));
    return "{}";
}

// The texts go first, because RefreshUploadUI also brings up a hidden dialog; the error then stops
// the bar and enables Retry. The empty error request carries no retry question.
void PublishController::failExport()
{
    Json::Value progress(Json::objectValue);
    progress["progress"] = kExportFailed;
    progress["notification"] = kHtmlNotWritten;
    Route(RefreshUploadUIMessage, text(progress));
    Route(ErrorUploadUIMessage, std::string());
}

std::string PublishController::ErrorUploadUI(const std::string &request)
{
    // A road whose end is not known (a message the server may hold) asks before Retry.
    const Json::Value req = JsonHelper::readObject(request);
    if (m_transfer && JsonHelper::hasString(req, "retry_question"))
        m_transfer->setRetryQuestion(
                QString::fromStdString(JsonHelper::getString(req, "retry_question")));
    // The same {"success": false} text drives the dialog's failure branch and stops the
    // communication.
    const std::string failed = successText(false);
    FinishedProgressUI(failed);
    Route(CommMessagesController::StopCommunicationMessage, failed);
    return "{}";
}

std::string PublishController::FinishedProgressUI(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (m_transfer)
        m_transfer->stopProgressBar();
    // On failure the dialog stays open with its message and the Retry button; closing is left to
    // the success path below.
    if (!JsonHelper::getBool(req, "success")) {
        if (m_transfer)
            m_transfer->enableRetryButton();
        return "{}";
    }
    // A confirmation still asking has nothing left to cancel.
    PublishCancelTransferDelegate *cancel = m_cancel.built();
    if (cancel && cancel->isVisible())
        cancel->close();
    if (m_transfer)
        m_transfer->close();
    // The success dialog belongs to the export action only. Its path and HTML were set by
    // SuccessUploadUI, and it is shown after the transfer dialog closes so that it can take the
    // focus.
    if (m_pendingAction == AppController::ExportAsEmailActionMessage && m_success) {
        m_success->show();
        m_success->raise();
        m_success->activateWindow();
        m_success->setFocus(Qt::OtherFocusReason);
    }
    return "{}";
}

std::string PublishController::CheckSuccessNeedToBeShown(const std::string &)
{
    // Only a shown dialog has anything to do.
    if (PublishSuccessDelegate *success = m_success.built())
        success->CheckIfNeedToBeShown();
    return std::string();
}
