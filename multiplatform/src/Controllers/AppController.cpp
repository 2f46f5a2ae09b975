/*
 * Drives project actions as chains of messages between controllers. A starting handler runs the
 * update step, stores a value in _eCurrentAction and routes the first message;
 * DoContinueProjectAction later looks that value up in _continueTable and runs the matching step.
 * Longer chains store the next value inside a step, so one continue message serves them from start
 * to end. There is a single slot, so starting another action replaces the pending one. Applying a
 * project stands apart: it runs in one call and does not set the current action itself.
 */
#include "AppController.h"

#include "ExportController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MainWindowController.h"
#include "NewProjectController.h"
#include "OpenProjectController.h"
#include "PathUtils.h"
#include "ProjectController.h"
#include "SaveActionsController.h"
#include "SettingsController.h"
#include "SmtpController.h"
#include "WebBrowserController.h"

#include <boost/format.hpp>

namespace {

// Builds the request for a settings check: (true, false) gives an object with cloudberth true and
// smtp false. SendEmailFromExportAction builds its own object because it adds a third member,
// params.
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
    AddHandler(SaveProjectActionMessage, &AppController::SaveProjectAction);
    AddHandler(SaveAsProjectActionMessage, &AppController::SaveAsProjectAction);
    AddHandler(NewProjectActionMessage, &AppController::NewProjectAction);
    AddHandler(NewBlankProjectActionMessage, &AppController::NewBlankProjectAction);
    AddHandler(OpenProjectActionMessage, &AppController::OpenProjectAction);
    AddHandler(OpenRecentProjectActionMessage, &AppController::OpenRecentProjectAction);
    AddHandler(RevertProjectActionMessage, &AppController::RevertProjectAction);
    AddHandler(ExportAsWebActionMessage, &AppController::ExportAsWebAction);
    AddHandler(ExportAsEmailActionMessage, &AppController::ExportAsEmailAction);
    AddHandler(SendEmailActionMessage, &AppController::SendEmailAction);
    AddHandler(SendEmailFromExportActionMessage, &AppController::SendEmailFromExportAction);
    AddHandler(DoFinishProjectActionMessage, &AppController::DoFinishProjectAction);
    AddHandler(DoContinueProjectActionMessage, &AppController::DoContinueProjectAction);
    AddHandler(UpdateProjectActionMessage, &AppController::UpdateProjectAction);
    AddHandler(ApplyProjectActionMessage, &AppController::ApplyProjectAction);
    AddHandler(SaveProjectAndExitActionMessage, &AppController::SaveProjectAndExitAction);
    AddHandler(SaveProjectAndDockActionMessage, &AppController::SaveProjectAndDockAction);
    AddHandler(OpenFinderProjectActionMessage, &AppController::OpenFinderProjectAction);
    AddHandler(GetCurrentActionMessage, &AppController::GetCurrentAction);

    // Each CurrentAction value except ActionNone has an entry here. A new value needs one too, or
    // DoContinueProjectAction logs an error and the chain stops there.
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
    // Both tables hold pointers to this class's methods, so they are emptied before the base class
    // destructor runs.
    _continueTable.clear();
    m_handlers.clear();
}

// ---- Starting actions: update step, record the action, route the first step ----

std::string AppController::SaveProjectAction(const std::string &)
{
    runUpdateStep();
    // The action is recorded before the Route because the controller reached may send the continue
    // message from inside that call; it would otherwise find the previous action. The other
    // starting handlers keep the same order.
    _eCurrentAction = ActionSaveProject;
    Route(SaveActionsController::SaveDialogMessage, "");
    return std::string();
}

std::string AppController::SaveAsProjectAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionSaveAsProject;
    Route(SaveActionsController::SaveAsDialogMessage, "");
    return std::string();
}

std::string AppController::NewProjectAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionNewProject;
    // The routed controller's answer goes back to the caller here, while the save actions drop it
    // and answer an empty string.
    return Route(NewProjectController::NewProjectMessage, "");
}

// Routes the same first message as NewProjectAction. Only the recorded action differs, and that
// later selects the continue step that asks for a blank project.
std::string AppController::NewBlankProjectAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionNewBlankProject;
    return Route(NewProjectController::NewProjectMessage, "");
}

std::string AppController::OpenProjectAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionOpenProject;
    return Route(OpenProjectController::OpenProjectCheckStateMessage, "");
}

std::string AppController::OpenRecentProjectAction(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionOpenRecentProject;
    // The request goes to the state check now, but it is not stored: the apply step later receives
    // the continue message's request instead.
    Route(OpenProjectController::OpenRecentProjectCheckStateMessage, request);
    return request;
}

std::string AppController::RevertProjectAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionRevertProject;
    return Route(SaveActionsController::RevertToSavedShowDialogMessage, "");
}

// First of three stages: the save dialog here, then the folder dialog under
// ActionExportAsWebSelectDir, then the export itself. Each later stage waits for its own continue
// message.
std::string AppController::ExportAsWebAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionExportAsWeb;
    return Route(SaveActionsController::PublishExportSaveDialogMessage, "");
}

std::string AppController::ExportAsEmailAction(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionExportAsEmail;
    // The chain starts with a settings check, so the save dialog comes only once
    // ExportAsEmailActionContinue runs. SMTP is not requested, as this chain ends in an export and
    // sends no mail.
    Route(SettingsController::CheckSettingsMessage, settingsCheckRequest(true, false));
    return request;
}

std::string AppController::SendEmailAction(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionSendEmail;
    Route(SettingsController::CheckSettingsMessage, settingsCheckRequest(true, true));
    return request;
}

std::string AppController::SendEmailFromExportAction(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionSendEmailFromExport;
    Json::Value check(Json::objectValue);
    check["cloudberth"] = false;
    check["smtp"] = true;
    // The caller's request is nested as a string, not as parsed JSON, so whoever reads params must
    // parse it a second time.
    check["params"] = request;
    Route(SettingsController::CheckSettingsMessage, JsonHelper::WriteJsonToString(check));
    return request;
}

std::string AppController::SaveProjectAndExitAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionSaveProjectAndExit;
    // The first step is the one a new project uses. The exit message is routed only by the
    // continue step, so a chain that is finished early leaves the program running.
    Route(NewProjectController::NewProjectMessage, "");
    return std::string();
}

std::string AppController::SaveProjectAndDockAction(const std::string &)
{
    runUpdateStep();
    _eCurrentAction = ActionSaveProjectAndDock;
    Route(NewProjectController::NewProjectMessage, "");
    return std::string();
}

std::string AppController::OpenFinderProjectAction(const std::string &request)
{
    runUpdateStep();
    _eCurrentAction = ActionOpenFinderProject;
    Route(OpenProjectController::OpenFinderProjectCheckStateMessage, request);
    return request;
}

// ---- Finishing, continuing, querying ----

std::string AppController::DoFinishProjectAction(const std::string &)
{
    // Abandons whatever chain is pending. A continue message that arrives afterwards gets its own
    // request back and runs no step.
    _eCurrentAction = ActionNone;
    return std::string();
}

// Moves the pending chain on by one step. With "continue" true the recorded step runs at once.
// Without it, the three actions that depend on settings check them again first, and the other
// actions run their step anyway, so the flag matters only to those three. The answer is the step's
// own, the unchanged request when nothing was pending, or an empty string on an unknown action or
// a failed check.
std::string AppController::DoContinueProjectAction(const std::string &request)
{
    const Json::Value parsed = JsonHelper::ReadStringToJson(request);
    if (_eCurrentAction == ActionNone)
        return request;
    // ActionNone has no table entry either, but it was answered above, so only a value without a
    // registered step gets here.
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
                Route(SettingsController::CheckSettingsMessage,
                      settingsCheckRequest(true, _eCurrentAction != ActionExportAsEmail));
        // A failed check leaves _eCurrentAction as it stands, so a later continue message can try
        // the same chain again.
        if (JsonHelper::getBool(JsonHelper::ReadStringToJson(check), "failed"))
            return std::string();
        // If the nested continue already ended the chain, the action is now ActionNone, no step is
        // found and the request itself is the answer.
        if (runContinueStep(request, answer))
            return answer;
        return request;
    }
    runContinueStep(request, answer);
    return answer;
}

// Answers the enum's number, not a name: 11201 while a save is pending, 11200 when nothing is.
std::string AppController::GetCurrentAction(const std::string &)
{
    Json::Value answer(Json::objectValue);
    answer["currentaction"] = _eCurrentAction;
    return JsonHelper::WriteJsonToString(answer);
}

// Looks the step up by the action's value at this moment, so a caller that routed something first
// gets the newest action. When it returns false, answer is left untouched. The step may change
// _eCurrentAction while it runs; the iterator stays valid because the table is filled once in the
// constructor.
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

// Brings the project up to date in two rounds: the editor page receives the current project data
// and its reply is stored, then the settings are read and stored. The settings therefore go in
// last. The current action is not touched, so continue steps can call this in the middle of a
// chain.
void AppController::runUpdateStep()
{
    const std::string project = Route(ProjectController::GetProjectDataMessage, "");
    Json::Value pageRequest(Json::objectValue);
    pageRequest["method"] = WebBrowserController::GetEditorProjectData;
    // The project goes in as JSON text inside a string member, not as a nested object.
    pageRequest["params"] = project;
    const std::string pageState = Route(WebBrowserController::SendMessageMessage,
                                        JsonHelper::WriteJsonToString(pageRequest));
    Route(ProjectController::SetProjectDataMessage, pageState);
    const std::string settings = Route(SettingsController::GetSettingsMessage, "");
    Route(ProjectController::SetProjectDataMessage, settings);
}

// Works in the opposite direction to the update step: values from the project go to the settings,
// its pages go to files, and the browser is refreshed at the end.
std::string AppController::ApplyProjectAction(const std::string &)
{
    const Json::Value project =
            JsonHelper::ReadStringToJson(Route(ProjectController::GetProjectDataMessage, ""));

    Json::Value settings(Json::objectValue);
    settings["layout_name"] = JsonHelper::getMember(project, "layout_name");
    settings["user_email"] = JsonHelper::getMember(project, "user_email");
    Route(SettingsController::SetSettingsMessage, JsonHelper::WriteJsonToString(settings));

    Json::Value pathRequest(Json::objectValue);
    pathRequest["path_id"] = FileSystemController::WorkFolderPath;
    const std::string workFolder = JsonHelper::getString(
            JsonHelper::ReadStringToJson(Route(FileSystemController::PathToMessage,
                                               JsonHelper::WriteJsonToString(pathRequest))),
            "path");

    // Only an absolute path is accepted, because a relative one would be resolved against the
    // process's working directory. The empty test must come first, before the first character is
    // read. On failure the settings are already set and the browser is still refreshed; only the
    // page files are left out.
    if (workFolder.empty() || workFolder[0] != '/') {
        LogError("Work folder unknown, project pages not written");
    } else {
        const std::string canvas = workFolder + "/editor/email/canvas";
        // Maps each file name used in this run to the page that took it. It starts empty on each
        // apply, so files left on disk by an earlier run do not count as clashes.
        std::map<std::string, std::string> written;
        const Json::Value pages = JsonHelper::getArray(project, "pages");
        for (const Json::Value &page : pages) {
            // Subpages are written before their parent, so if a page "Home" has a subpage "Home",
            // the subpage keeps the file and the parent is skipped with a log entry. Only one
            // level is followed: pages inside a subpage are not read.
            for (const Json::Value &subPage : JsonHelper::getArray(page, "pages"))
                writeCanvasPage(canvas, JsonHelper::getString(subPage, "name"),
                                JsonHelper::getString(subPage, "html"), written);
            writeCanvasPage(canvas, JsonHelper::getString(page, "name"),
                            JsonHelper::getString(page, "html"), written);
        }
    }

    // The refresh comes after the writes so that the page loads the new files.
    Route(WebBrowserController::RefreshWebBrowserMessage,
          JsonHelper::WriteJsonToString(Json::Value(Json::nullValue)));
    return std::string();
}

void AppController::writeCanvasPage(const std::string &canvas, const std::string &name,
                                    const std::string &html,
                                    std::map<std::string, std::string> &written)
{
    // A page name becomes a file name: one that could leave the canvas folder is skipped.
    const std::string fileName = PathUtils::pageFileName(name);
    // An empty file name never reaches joinInside. Both kinds of refusal end up as an empty path,
    // so the single test below covers them.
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
    // When "Home" and then "HOME" yield the same file name, the second is logged together with the
    // first one's name and its HTML is not written.
    if (earlier != written.end()) {
        LogError((boost::format("Page \"%1%\" skipped: its file %2% is already used by page "
                                "\"%3%\"")
                  % name % fileName % earlier->second)
                         .str());
        return;
    }
    // Stores the page's original name, not the file name, because the clash message above shows it
    // to the reader of the log.
    written[fileName] = name;
    Json::Value request(Json::objectValue);
    request["path"] = path;
    request["content"] = html;
    Route(FileSystemController::SetFileContentsMessage, JsonHelper::WriteJsonToString(request));
}

// ---- Continue steps: each answers the continue request it was given ----

std::string AppController::SaveProjectActionContinue(const std::string &request)
{
    // There is nothing left to route, so the step just closes the chain.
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
    // The action is cleared only after this call, so a query made while the exit message is
    // handled still answers ActionSaveProjectAndExit.
    Route(MainWindowController::ExitAppMessage, "");
    _eCurrentAction = ActionNone;
    return request;
}

std::string AppController::SaveProjectAndDockActionContinue(const std::string &request)
{
    Route(MainWindowController::SendToDockAppMessage, "");
    _eCurrentAction = ActionNone;
    return request;
}

std::string AppController::OpenProjectActionContinue(const std::string &request)
{
    // The action stays ActionOpenProject after this step. The chain is closed by
    // DoFinishProjectAction or replaced by the next action; until then another continue message
    // would show the dialog again.
    Route(OpenProjectController::OpenProjectShowDialogMessage, request);
    return request;
}

std::string AppController::OpenFinderProjectActionContinue(const std::string &request)
{
    Route(OpenProjectController::OpenFinderProjectApplyMessage, request);
    return request;
}

std::string AppController::NewProjectActionContinue(const std::string &request)
{
    // Like the open steps, this does not clear the current action itself.
    Route(NewProjectController::NewProjectApplyMessage, request);
    return request;
}

std::string AppController::NewBlankProjectActionContinue(const std::string &request)
{
    // The incoming request is replaced rather than extended: the apply message receives only blank
    // set to true, while the caller still gets its original request back.
    Json::Value blank(Json::objectValue);
    blank["blank"] = true;
    Route(NewProjectController::NewProjectApplyMessage, JsonHelper::WriteJsonToString(blank));
    return request;
}

std::string AppController::RevertProjectActionContinue(const std::string &request)
{
    Route(SaveActionsController::RevertToSavedApplyMessage, request);
    return request;
}

std::string AppController::OpenRecentProjectActionContinue(const std::string &request)
{
    Route(OpenProjectController::OpenRecentProjectApplyMessage, request);
    return request;
}

std::string AppController::ExportAsWebActionContinue(const std::string &request)
{
    // The next stage is recorded before the dialog is routed, since a continue sent from inside
    // that call must find the folder stage and not run this one again.
    _eCurrentAction = ActionExportAsWebSelectDir;
    Route(ExportController::ExportSelectDirExportDialogMessage, "");
    return request;
}

std::string AppController::ExportAsWebSelectDirActionContinue(const std::string &request)
{
    // Cleared before the export starts, so a continue message arriving during it finds no pending
    // action. The request of this last continue is what the export receives.
    _eCurrentAction = ActionNone;
    Route(ExportController::ExportAsWebMessage, request);
    return request;
}

std::string AppController::ExportAsEmailActionContinue(const std::string &request)
{
    // The project is updated a second time because settings may have been completed since the
    // action started, and the save dialog that follows should see them.
    runUpdateStep();
    _eCurrentAction = ActionExportAsEmailSaved;
    Route(SaveActionsController::PublishExportSaveDialogMessage, "");
    return request;
}

std::string AppController::ExportAsEmailSavedActionContinue(const std::string &request)
{
    // Third of four stages: settings check, save dialog, folder dialog, export.
    _eCurrentAction = ActionExportAsEmailSelectDir;
    Route(ExportController::ExportSelectDirExportDialogMessage, "");
    return request;
}

std::string AppController::ExportAsEmailSelectDirActionContinue(const std::string &request)
{
    _eCurrentAction = ActionNone;
    Route(ExportController::ExportAsEmailMessage, request);
    return request;
}

std::string AppController::SendEmailActionContinue(const std::string &request)
{
    // Same reason as in ExportAsEmailActionContinue: the settings check may have led to changed
    // values. This chain needs no folder stage, so after the save dialog comes the sending.
    runUpdateStep();
    _eCurrentAction = ActionSendEmailSaved;
    Route(SaveActionsController::PublishExportSaveDialogMessage, "");
    return request;
}

std::string AppController::SendEmailSavedActionContinue(const std::string &request)
{
    _eCurrentAction = ActionNone;
    // The sender gets an empty request; the continue request is only echoed to the caller.
    Route(SmtpController::StartSendEmailMessage, "");
    return request;
}

std::string AppController::SendEmailFromExportActionContinue(const std::string &request)
{
    // A single-step chain: neither a save dialog nor another update comes between the settings
    // check and the sending.
    Route(ExportController::DoSendTestExportEmailMessage, request);
    _eCurrentAction = ActionNone;
    return request;
}
