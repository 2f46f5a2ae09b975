#include "AppController.h"

#include "JsonHelper.h"
#include "MessageCodes.h"
#include "PathUtils.h"
#include "WebBrowserController.h"

#include <boost/format.hpp>

namespace {

// Message types of the neighbouring controllers this one routes to.
enum NeighbourMessage {
    GetProjectData = 10100,
    SetProjectData = 10101,
    PathTo = 13102,
    SetFileContents = 13113,
    GetSettings = 18100,
    SetSettings = 18102,
    CheckSettings = 18106,
    ExitApp = 22102,
    SendToDockApp = 22103,
    ExportAsWebMessage = 24100,
    ExportAsEmailMessage = 24101,
    ExportSelectDirExportDialog = 24104,
    DoSendTestExportEmail = 24107,
    SaveDialog = 26100,
    SaveAsDialog = 26101,
    PublishExportSaveDialog = 26106,
    RevertToSavedShowDialog = 26108,
    RevertToSavedApply = 26109,
    NewProjectCheck = 27101,
    NewProjectApply = 27102,
    OpenProjectCheckState = 28100,
    OpenRecentProjectCheckState = 28101,
    OpenFinderProjectCheckState = 28102,
    OpenRecentProjectApply = 28104,
    OpenFinderProjectApply = 28105,
    OpenProjectShowDialog = 28106,
    StartSendEmail = 38101,
};

std::string settingsCheckRequest(bool cloudberth, bool smtp)
{
    Json::Value request(Json::objectValue);
    request["cloudberth"] = cloudberth;
    request["smtp"] = smtp;
    return JsonHelper::WriteJsonToString(request);
}

} // namespace

AppController::AppController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , _eCurrentAction(ActionNone)
{
    AddHandler(SaveProject, &AppController::SaveProjectAction);
    AddHandler(SaveAsProject, &AppController::SaveAsProjectAction);
    AddHandler(NewProject, &AppController::NewProjectAction);
    AddHandler(NewBlankProject, &AppController::NewBlankProjectAction);
    AddHandler(OpenProject, &AppController::OpenProjectAction);
    AddHandler(OpenRecentProject, &AppController::OpenRecentProjectAction);
    AddHandler(RevertProject, &AppController::RevertProjectAction);
    AddHandler(ExportAsWeb, &AppController::ExportAsWebAction);
    AddHandler(ExportAsEmail, &AppController::ExportAsEmailAction);
    AddHandler(SendEmail, &AppController::SendEmailAction);
    AddHandler(SendEmailFromExport, &AppController::SendEmailFromExportAction);
    AddHandler(DoFinishProject, &AppController::DoFinishProjectAction);
    AddHandler(DoContinueProject, &AppController::DoContinueProjectAction);
    AddHandler(UpdateProject, &AppController::UpdateProjectAction);
    AddHandler(ApplyProject, &AppController::ApplyProjectAction);
    AddHandler(SaveProjectAndExit, &AppController::SaveProjectAndExitAction);
    AddHandler(SaveProjectAndDock, &AppController::SaveProjectAndDockAction);
    AddHandler(OpenFinderProject, &AppController::OpenFinderProjectAction);
    AddHandler(CurrentActionRequest, &AppController::GetCurrentAction);

    _continueTable = {
            {ActionSaveProject, &AppController::SaveProjectActionContinue},
            {ActionSaveAsProject, &AppController::SaveAsProjectActionContinue},
            {ActionSaveProjectAndExit, &AppController::SaveProjectAndExitActionContinue},
            {ActionSaveProjectAndDock, &AppController::SaveProjectAndDockActionContinue},
            {ActionOpenProject, &AppController::OpenProjectActionContinue},
            {ActionOpenFinderProject, &AppController::OpenFinderProjectActionContinue},
            {ActionNewProject, &AppController::NewProjectActionContinue},
            {ActionNewBlankProject, &AppController::NewBlankProjectActionContinue},
            {ActionRevertProject, &AppController::RevertProjectActionContinue},
            {ActionOpenRecentProject, &AppController::OpenRecentProjectActionContinue},
            {ActionExportAsWeb, &AppController::ExportAsWebActionContinue},
            {ActionExportAsWebSelectDir, &AppController::ExportAsWebSelectDirActionContinue},
            {ActionExportAsEmail, &AppController::ExportAsEmailActionContinue},
            {ActionExportAsEmailSaved, &AppController::ExportAsEmailSavedActionContinue},
            {ActionExportAsEmailSelectDir, &AppController::ExportAsEmailSelectDirActionContinue},
            {ActionSendEmail, &AppController::SendEmailActionContinue},
            {ActionSendEmailSaved, &AppController::SendEmailSavedActionContinue},
            {ActionSendEmailFromExport, &AppController::SendEmailFromExportActionContinue},
    };
}

AppController::~AppController()
{
    _continueTable.clear();
    m_handlers.clear();
}

// ---- Starting actions: update step, record the action, route the first step ----

std::string AppController::SaveProjectAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionSaveProject;
    Route(MessageCodes::SaveActionsController, SaveDialog, "");
    return std::string();
}

std::string AppController::SaveAsProjectAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionSaveAsProject;
    Route(MessageCodes::SaveActionsController, SaveAsDialog, "");
    return std::string();
}

std::string AppController::NewProjectAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionNewProject;
    return Route(MessageCodes::NewProjectController, NewProjectCheck, "");
}

std::string AppController::NewBlankProjectAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionNewBlankProject;
    return Route(MessageCodes::NewProjectController, NewProjectCheck, "");
}

std::string AppController::OpenProjectAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionOpenProject;
    return Route(MessageCodes::OpenProjectController, OpenProjectCheckState, "");
}

std::string AppController::OpenRecentProjectAction(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionOpenRecentProject;
    Route(MessageCodes::OpenProjectController, OpenRecentProjectCheckState, request);
    return request;
}

std::string AppController::RevertProjectAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionRevertProject;
    return Route(MessageCodes::SaveActionsController, RevertToSavedShowDialog, "");
}

std::string AppController::ExportAsWebAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionExportAsWeb;
    return Route(MessageCodes::SaveActionsController, PublishExportSaveDialog, "");
}

std::string AppController::ExportAsEmailAction(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionExportAsEmail;
    Route(MessageCodes::SettingsController, CheckSettings, settingsCheckRequest(true, false));
    return request;
}

std::string AppController::SendEmailAction(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionSendEmail;
    Route(MessageCodes::SettingsController, CheckSettings, settingsCheckRequest(true, true));
    return request;
}

std::string AppController::SendEmailFromExportAction(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionSendEmailFromExport;
    Json::Value check(Json::objectValue);
    check["cloudberth"] = false;
    check["smtp"] = true;
    check["params"] = request;
    Route(MessageCodes::SettingsController, CheckSettings, JsonHelper::WriteJsonToString(check));
    return request;
}

std::string AppController::SaveProjectAndExitAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionSaveProjectAndExit;
    Route(MessageCodes::NewProjectController, NewProjectCheck, "");
    return std::string();
}

std::string AppController::SaveProjectAndDockAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionSaveProjectAndDock;
    Route(MessageCodes::NewProjectController, NewProjectCheck, "");
    return std::string();
}

std::string AppController::OpenFinderProjectAction(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionOpenFinderProject;
    Route(MessageCodes::OpenProjectController, OpenFinderProjectCheckState, request);
    return request;
}

// ---- Finishing, continuing, querying ----

std::string AppController::DoFinishProjectAction(const std::string &)
{
    _eCurrentAction = ActionNone;
    return std::string();
}

std::string AppController::DoContinueProjectAction(const std::string &request)
{
    const Json::Value parsed = JsonHelper::ReadStringToJson(request);
    if (_eCurrentAction == ActionNone)
        return request;
    if (!_continueTable.count(_eCurrentAction)) {
        LogError("Invalid _eCurrentAction on DoContinueProjectAction");
        return std::string();
    }
    std::string answer;
    if (JsonHelper::getBool(parsed, "continue")) {
        runContinueStep(request, answer);
        return answer;
    }
    if (_eCurrentAction == ActionExportAsEmail || _eCurrentAction == ActionSendEmail
        || _eCurrentAction == ActionSendEmailFromExport) {
        // Settings may still be missing: check again. When they are complete the check
        // continues the chain itself through a nested 11112, so the action is read anew.
        const std::string check =
                Route(MessageCodes::SettingsController, CheckSettings,
                      settingsCheckRequest(true, _eCurrentAction != ActionExportAsEmail));
        if (JsonHelper::getBool(JsonHelper::ReadStringToJson(check), "failed"))
            return std::string();
        if (runContinueStep(request, answer))
            return answer;
        return request;
    }
    runContinueStep(request, answer);
    return answer;
}

std::string AppController::GetCurrentAction(const std::string &)
{
    Json::Value answer(Json::objectValue);
    answer["currentaction"] = _eCurrentAction;
    return JsonHelper::WriteJsonToString(answer);
}

bool AppController::runContinueStep(const std::string &request, std::string &answer)
{
    auto step = _continueTable.find(_eCurrentAction);
    if (step == _continueTable.end())
        return false;
    answer = (this->*(step->second))(request);
    return true;
}

// ---- The update and apply steps ----

std::string AppController::UpdateProjectAction(const std::string &)
{
    runUpdateStep();
    return std::string();
}

void AppController::runUpdateStep()
{
    const std::string project = Route(MessageCodes::ProjectController, GetProjectData, "");
    Json::Value pageRequest(Json::objectValue);
    pageRequest["method"] = PageMethod::GetEditorProjectData;
    pageRequest["params"] = project;
    const std::string pageState =
            Route(MessageCodes::WebBrowserController, WebBrowserMessage::SendMessage,
                  JsonHelper::WriteJsonToString(pageRequest));
    Route(MessageCodes::ProjectController, SetProjectData, pageState);
    const std::string settings = Route(MessageCodes::SettingsController, GetSettings, "");
    Route(MessageCodes::ProjectController, SetProjectData, settings);
}

std::string AppController::ApplyProjectAction(const std::string &)
{
    const Json::Value project = JsonHelper::ReadStringToJson(
            Route(MessageCodes::ProjectController, GetProjectData, ""));

    Json::Value settings(Json::objectValue);
    settings["layout_name"] = JsonHelper::getMember(project, "layout_name");
    settings["user_email"] = JsonHelper::getMember(project, "user_email");
    Route(MessageCodes::SettingsController, SetSettings, JsonHelper::WriteJsonToString(settings));

    Json::Value pathRequest(Json::objectValue);
    pathRequest["path_id"] = MessageCodes::WorkFolderPath;
    const std::string workFolder = JsonHelper::getString(
            JsonHelper::ReadStringToJson(Route(MessageCodes::FileSystemController, PathTo,
                                               JsonHelper::WriteJsonToString(pathRequest))),
            "path");

    if (workFolder.empty() || workFolder[0] != '/') {
        LogError("Work folder unknown, project pages not written");
    } else {
        const std::string canvas = workFolder + "/editor/email/canvas";
        std::map<std::string, std::string> written;
        const Json::Value pages = JsonHelper::getArray(project, "pages");
        for (const Json::Value &page : pages) {
            for (const Json::Value &subPage : JsonHelper::getArray(page, "pages"))
                writeCanvasPage(canvas, JsonHelper::getString(subPage, "name"),
                                JsonHelper::getString(subPage, "html"), written);
            writeCanvasPage(canvas, JsonHelper::getString(page, "name"),
                            JsonHelper::getString(page, "html"), written);
        }
    }

    Route(MessageCodes::WebBrowserController, WebBrowserMessage::RefreshWebBrowser,
          JsonHelper::WriteJsonToString(Json::Value(Json::nullValue)));
    return std::string();
}

void AppController::writeCanvasPage(const std::string &canvas, const std::string &name,
                                    const std::string &html,
                                    std::map<std::string, std::string> &written)
{
    // A page name becomes a file name: one that could leave the canvas folder is skipped.
    const std::string fileName = PathUtils::pageFileName(name);
    const std::string path =
            fileName.empty() ? std::string() : PathUtils::joinInside(canvas, fileName);
    if (path.empty()) {
        LogError((boost::format("Page \"%1%\" skipped: its name cannot be a file name in %2%")
                  % name % canvas)
                         .str());
        return;
    }
    // Names that differ only in case share one file; keep the first page's file rather than
    // silently replacing it with another page.
    auto earlier = written.find(fileName);
    if (earlier != written.end()) {
        LogError((boost::format("Page \"%1%\" skipped: its file %2% is already used by page "
                                "\"%3%\"")
                  % name % fileName % earlier->second)
                         .str());
        return;
    }
    written[fileName] = name;
    Json::Value request(Json::objectValue);
    request["path"] = path;
    request["content"] = html;
    Route(MessageCodes::FileSystemController, SetFileContents,
          JsonHelper::WriteJsonToString(request));
}

// ---- Continue steps: each answers the continue request it was given ----

std::string AppController::SaveProjectActionContinue(const std::string &request)
{
    _eCurrentAction = ActionNone;
    return request;
}

std::string AppController::SaveAsProjectActionContinue(const std::string &request)
{
    _eCurrentAction = ActionNone;
    return request;
}

std::string AppController::SaveProjectAndExitActionContinue(const std::string &request)
{
    Route(MessageCodes::MainWindowController, ExitApp, "");
    _eCurrentAction = ActionNone;
    return request;
}

std::string AppController::SaveProjectAndDockActionContinue(const std::string &request)
{
    Route(MessageCodes::MainWindowController, SendToDockApp, "");
    _eCurrentAction = ActionNone;
    return request;
}

std::string AppController::OpenProjectActionContinue(const std::string &request)
{
    Route(MessageCodes::OpenProjectController, OpenProjectShowDialog, request);
    return request;
}

std::string AppController::OpenFinderProjectActionContinue(const std::string &request)
{
    Route(MessageCodes::OpenProjectController, OpenFinderProjectApply, request);
    return request;
}

std::string AppController::NewProjectActionContinue(const std::string &request)
{
    Route(MessageCodes::NewProjectController, NewProjectApply, request);
    return request;
}

std::string AppController::NewBlankProjectActionContinue(const std::string &request)
{
    Json::Value blank(Json::objectValue);
    blank["blank"] = true;
    Route(MessageCodes::NewProjectController, NewProjectApply,
          JsonHelper::WriteJsonToString(blank));
    return request;
}

std::string AppController::RevertProjectActionContinue(const std::string &request)
{
    Route(MessageCodes::SaveActionsController, RevertToSavedApply, request);
    return request;
}

std::string AppController::OpenRecentProjectActionContinue(const std::string &request)
{
    Route(MessageCodes::OpenProjectController, OpenRecentProjectApply, request);
    return request;
}

std::string AppController::ExportAsWebActionContinue(const std::string &request)
{
    _eCurrentAction = ActionExportAsWebSelectDir;
    Route(MessageCodes::ExportController, ExportSelectDirExportDialog, "");
    return request;
}

std::string AppController::ExportAsWebSelectDirActionContinue(const std::string &request)
{
    _eCurrentAction = ActionNone;
    Route(MessageCodes::ExportController, ExportAsWebMessage, request);
    return request;
}

std::string AppController::ExportAsEmailActionContinue(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionExportAsEmailSaved;
    Route(MessageCodes::SaveActionsController, PublishExportSaveDialog, "");
    return request;
}

std::string AppController::ExportAsEmailSavedActionContinue(const std::string &request)
{
    _eCurrentAction = ActionExportAsEmailSelectDir;
    Route(MessageCodes::ExportController, ExportSelectDirExportDialog, "");
    return request;
}

std::string AppController::ExportAsEmailSelectDirActionContinue(const std::string &request)
{
    _eCurrentAction = ActionNone;
    Route(MessageCodes::ExportController, ExportAsEmailMessage, request);
    return request;
}

std::string AppController::SendEmailActionContinue(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionSendEmailSaved;
    Route(MessageCodes::SaveActionsController, PublishExportSaveDialog, "");
    return request;
}

std::string AppController::SendEmailSavedActionContinue(const std::string &request)
{
    _eCurrentAction = ActionNone;
    Route(MessageCodes::SmtpController, StartSendEmail, "");
    return request;
}

std::string AppController::SendEmailFromExportActionContinue(const std::string &request)
{
    Route(MessageCodes::ExportController, DoSendTestExportEmail, request);
    _eCurrentAction = ActionNone;
    return request;
}
