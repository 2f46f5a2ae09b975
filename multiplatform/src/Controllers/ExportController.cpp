/*
 * Turns the open project into files in an "_exported" folder below the one the user picked, and
 * sends the last exported e-mail as a test. A web export runs in one call: name the folder, clear
 * it, have the pages written, show the outcome. An e-mail export spans two messages: ExportAsEmail
 * keeps the folder in m_exportFolder and starts the upload or skips it, and
 * ExportAsEmailUploadSuccess later clears the folder and has the e-mail written. The test send is
 * split the same way, with m_exportHtml kept between its two handlers. Other controllers are
 * reached through Route, with JSON text both ways.
 */
#include "ExportController.h"

#include "AlertsController.h"
#include "AppController.h"
#include "CloudberthLoginController.h"
#include "CommMessagesController.h"
#include "ExportDelegate.h"
#include "FileSystemController.h"
#include "HelpController.h"
#include "JsonHelper.h"
#include "PathUtils.h"
#include "ProjectController.h"
#include "PublishController.h"
#include "SmtpController.h"

namespace {

// FileSystemController::mayRemoveRecursively accepts a folder outside the work folder by this same
// name ending. If the suffix changes on one side alone, RemoveDir refuses to clear an earlier
// export.
const char kExportedSuffix[] = "_exported";
const char kWebExportFailed[] =
        "The project could not be exported as web pages: some files could not be written into "
        "\"%1\". Check that the folder can be written to and has room, then export again.";
const char kHelpHeadline[] = "Export Help";
const char kHelpMessage[] =
        "Postwright has exported all the project files to the folder you just specified. Now you "
        "just need to upload those files to your server.\n\nPlease ensure that you are uploading "
        "the contents of the folder and not the folder itself.";

} // namespace

ExportController::ExportController(LazyDialog<ExportDelegate> delegate,
                                   DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_delegate(delegate)
{
    AddHandler(ExportAsWebMessage, &ExportController::ExportAsWeb);
    AddHandler(ExportAsEmailMessage, &ExportController::ExportAsEmail);
    AddHandler(ExportAsEmailUploadSuccessMessage, &ExportController::ExportAsEmailUploadSuccess);
    AddHandler(CheckExportExistsMessage, &ExportController::CheckExportExists);
    AddHandler(ExportSelectDirExportDialogMessage, &ExportController::ExportSelectDirExportDialog);
    AddHandler(ExportShowHelpDialogMessage, &ExportController::ExportShowHelpDialog);
    AddHandler(SendTestExportEmailMessage, &ExportController::SendTestExportEmail);
    AddHandler(DoSendTestExportEmailMessage, &ExportController::DoSendTestExportEmail);
}

// ---- Folder safety ----

std::string ExportController::exportFolderIn(const std::string &chosen)
{
    const std::string name = JsonHelper::getString(
            JsonHelper::readObject(Route(ProjectController::GetProjectNameMessage, std::string())),
            "projectName");
    // With "/home/u/out" chosen and "news" coming back from folderNameOf, this gives
    // "/home/u/out/news_exported". The name is built anew on each call, so the web export, the
    // e-mail export and the existence check agree on the folder as long as the project name stays
    // the same.
    const std::string folder = chosen + "/" + PathUtils::folderNameOf(name) + kExportedSuffix;
    // Only ever a folder inside the chosen one is removed and rewritten.
    if (!PathUtils::isRemovableFolder(folder, chosen)) {
        LogError("The export folder \"" + folder + "\" may not be replaced");
        return std::string();
    }
    return folder;
}

// Asks for the folder by its id on each call instead of keeping it. ExportAsEmailUploadSuccess
// uses the answer as the boundary for a path that came with the request.
std::string ExportController::workFolder()
{
    Json::Value request(Json::objectValue);
    request["path_id"] = FileSystemController::WorkFolderPath;
    return JsonHelper::pathOf(
            Route(FileSystemController::PathToMessage, JsonHelper::WriteJsonToString(request)));
}

// ---- Handlers ----

std::string ExportController::ExportAsWeb(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "ExportAsWeb");
        return std::string();
    }
    const std::string folder = exportFolderIn(JsonHelper::getString(req, "path"));
    if (folder.empty())
        return std::string();
    const std::string target = JsonHelper::pathText(folder);
    // The old export goes first, so that pages or images dropped from the project since then do
    // not linger among the new files. On a first export there is nothing to remove, which
    // RemoveDir counts as success.
    Route(FileSystemController::RemoveDirMessage, target);
    // The project controller answers {"success": false} when any file was not written.
    const Json::Value written =
            JsonHelper::readObject(Route(ProjectController::ExportAsWebProjectDataMessage, target));
    // A failure has to be stated: an answer without "success" counts as a finished export, while
    // an explicit false brings the alert instead of the notice.
    if (JsonHelper::has(written, "success") && !JsonHelper::getBool(written, "success"))
        showFailedExport(folder);
    else
        showSuccessExport(folder);
    return std::string();
}

std::string ExportController::ExportAsEmail(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "ExportAsEmail");
        return std::string();
    }
    // An unsafe folder is forgotten too, so that no later write reaches an earlier export.
    m_exportFolder = exportFolderIn(JsonHelper::getString(req, "path"));
    if (m_exportFolder.empty())
        return std::string();

    const Json::Value account = JsonHelper::readObject(
            Route(CloudberthLoginController::GetCloudberthTypeAccountMessage, std::string()));
    // An upload needs both an account and a project "slug_id". The project data is requested just
    // for a logged-in user, and if either of the two is lacking the export goes on without an
    // upload.
    const bool loggedIn = JsonHelper::getString(account, "type") != "none";
    std::string slug;
    if (loggedIn) {
        slug = JsonHelper::getString(
                JsonHelper::readObject(Route(ProjectController::GetProjectDataMessage, "")),
                "slug_id");
    }
    if (loggedIn && !slug.empty()) {
        Json::Value upload(Json::objectValue);
        upload["action"] = AppController::ExportAsEmailActionMessage;
        Route(PublishController::StartUploadMessage, JsonHelper::WriteJsonToString(upload));
        return std::string();
    }
    // Without an upload, the success step is called directly with an empty url. It carries the
    // same action as the upload request above, so both branches name the same follow-up; this one
    // also hands the answer back to the caller.
    Json::Value start(Json::objectValue);
    start["need_success"] = false;
    Route(CommMessagesController::StartCommunicationMessage, JsonHelper::WriteJsonToString(start));
    Json::Value success(Json::objectValue);
    success["url"] = "";
    success["action"] = AppController::ExportAsEmailActionMessage;
    return Route(PublishController::SuccessUploadUIMessage, JsonHelper::WriteJsonToString(success));
}

std::string ExportController::ExportAsEmailUploadSuccess(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::has(req, "url") || !JsonHelper::has(req, "action")) {
        LogError("Missing \"url\" or \"action\"param on ExportAsEmailUploadSuccess");
        return std::string();
    }
    // The send road names a folder of the work folder; an export writes into its own folder.
    std::string target = m_exportFolder;
    // A "path" in the request takes the place of the folder kept by ExportAsEmail. The target is
    // removed with everything in it, so this path must first pass the check against the work
    // folder; the kept folder passed its own check in exportFolderIn.
    if (JsonHelper::has(req, "path")) {
        target = JsonHelper::getString(req, "path");
        if (!PathUtils::isRemovableFolder(target, workFolder())) {
            LogError("The e-mail folder \"" + target + "\" may not be replaced");
            return std::string();
        }
    } else if (target.empty()) {
        LogError("No export folder was chosen for ExportAsEmailUploadSuccess");
        return std::string();
    }
    Route(FileSystemController::RemoveDirMessage, JsonHelper::pathText(target));
    Json::Value write(Json::objectValue);
    write["path"] = target;
    write["url"] = JsonHelper::getMember(req, "url");
    return Route(ProjectController::ExportAsEmailProjectDataMessage,
                 JsonHelper::WriteJsonToString(write));
}

// Asks about the very folder that an export to "path" would clear and rewrite, and passes the
// file-system answer on unchanged, so a caller can find out beforehand whether an earlier export
// would be replaced.
std::string ExportController::CheckExportExists(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "CheckExportExists");
        return std::string();
    }
    const std::string folder = exportFolderIn(JsonHelper::getString(req, "path"));
    if (folder.empty())
        return std::string();
    return Route(FileSystemController::FileExistsMessage, JsonHelper::pathText(folder));
}

std::string ExportController::ExportSelectDirExportDialog(const std::string &)
{
    showExportDirDialog();
    return "{}";
}

std::string ExportController::ExportShowHelpDialog(const std::string &)
{
    Json::Value help(Json::objectValue);
    help["bold_message"] = kHelpHeadline;
    help["message"] = kHelpMessage;
    help["okButton"] = "OK";
    Route(HelpController::DisplayHelpDialogMessage, JsonHelper::WriteJsonToString(help));
    return std::string();
}

std::string ExportController::SendTestExportEmail(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "html")) {
        LogMissing("\"html\"", "SendTestExportEmail");
        return std::string();
    }
    // Stored before the emptiness check, so that an empty request also drops the HTML of an
    // earlier export and DoSendTestExportEmail cannot send that one instead.
    m_exportHtml = JsonHelper::getString(req, "html");
    // An empty e-mail is never sent: the test send does not start.
    if (m_exportHtml.empty()) {
        LogError("The exported email is empty: nothing to send on SendTestExportEmail");
        return std::string();
    }
    Route(AppController::SendEmailFromExportActionMessage, std::string());
    return std::string();
}

// Second half of the test send. The request is ignored: the HTML comes from m_exportHtml, so
// SendTestExportEmail has to run first. The "email_server" and "email" values are read from the
// project at this point, so changes made between the two messages count.
std::string ExportController::DoSendTestExportEmail(const std::string &)
{
    if (m_exportHtml.empty()) {
        LogError("The exported email is empty: nothing to send on DoSendTestExportEmail");
        return std::string();
    }
    const Json::Value project =
            JsonHelper::readObject(Route(ProjectController::GetProjectDataMessage, std::string()));
    Json::Value send(Json::objectValue);
    send["html"] = m_exportHtml;
    send["email_server"] = JsonHelper::getMember(project, "email_server");
    send["email"] = JsonHelper::getMember(project, "email");
    send["force"] = true;
    Route(SmtpController::DoSendEmailMessage, JsonHelper::WriteJsonToString(send));
    return std::string();
}

// ---- Dialog hooks ----

void ExportController::showExportDirDialog()
{
    if (m_delegate)
        m_delegate->showExportDialog();
}

void ExportController::showFailedExport(const std::string &folder)
{
    std::string message = kWebExportFailed;
    // The text must keep its "%1": without it find returns npos and replace throws out_of_range.
    // The 2 is the length of that marker.
    message.replace(message.find("%1"), 2, folder);
    Json::Value alert(Json::objectValue);
    alert["message"] = message;
    alert["okButton"] = "OK";
    Route(AlertsController::DisplayEditorAlertDialogMessage, JsonHelper::WriteJsonToString(alert));
}

void ExportController::showSuccessExport(const std::string &folder)
{
    if (m_delegate)
        m_delegate->showSuccessExport(folder);
}
