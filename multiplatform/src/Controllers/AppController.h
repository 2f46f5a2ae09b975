#pragma once

#include "MessageReceiver.h"

#include <functional>
#include <map>
#include <string>

// Runs the user actions that may need a confirmation, a file dialog or the project settings
// window before they complete. An action records itself as the current action and routes its
// first step; the controller it reaches continues the chain with 11112 or ends it with 11111.
// Also owns the update step (page and settings pulled into the project) and the apply step
// (project written into the editor's canvas folder, page reloaded).
class AppController : public MessageReceiver
{
public:
    enum MessageType {
        SaveProjectActionMessage = 11100,
        SaveAsProjectActionMessage = 11101,
        NewProjectActionMessage = 11102,
        NewBlankProjectActionMessage = 11103,
        OpenProjectActionMessage = 11104,
        OpenRecentProjectActionMessage = 11105,
        RevertProjectActionMessage = 11106,
        ExportAsWebActionMessage = 11107,
        ExportAsEmailActionMessage = 11108,
        SendEmailActionMessage = 11109,
        SendEmailFromExportActionMessage = 11110,
        DoFinishProjectActionMessage = 11111,
        DoContinueProjectActionMessage = 11112,
        UpdateProjectActionMessage = 11113,
        ApplyProjectActionMessage = 11114,
        SaveProjectAndExitActionMessage = 11115,
        SaveProjectAndDockActionMessage = 11116,
        OpenFinderProjectActionMessage = 11117,
        GetCurrentActionMessage = 11118,
    };

    // Values of the current action; they key the continue table and are never routed.
    enum CurrentAction {
        ActionNone = 11200,
        ActionSaveProject = 11201,
        ActionSaveAsProject = 11202,
        ActionSaveProjectAndExit = 11203,
        ActionSaveProjectAndDock = 11204,
        ActionOpenProject = 11205,
        ActionOpenFinderProject = 11206,
        ActionNewProject = 11207,
        ActionNewBlankProject = 11208,
        ActionRevertProject = 11209,
        ActionOpenRecentProject = 11210,
        ActionExportAsWeb = 11211,
        ActionExportAsWebSelectDir = 11212,
        ActionExportAsEmail = 11213,
        ActionExportAsEmailSaved = 11214,
        ActionExportAsEmailSelectDir = 11215,
        ActionSendEmail = 11216,
        ActionSendEmailSaved = 11217,
        ActionSendEmailFromExport = 11218,
    };

    explicit AppController(DispatcherManager *dispatcher);
    ~AppController();

    std::string SaveProjectAction(const std::string &request);
    std::string SaveAsProjectAction(const std::string &request);
    std::string NewProjectAction(const std::string &request);
    std::string NewBlankProjectAction(const std::string &request);
    std::string OpenProjectAction(const std::string &request);
    std::string OpenRecentProjectAction(const std::string &request);
    std::string RevertProjectAction(const std::string &request);
    std::string ExportAsWebAction(const std::string &request);
    std::string ExportAsEmailAction(const std::string &request);
    std::string SendEmailAction(const std::string &request);
    std::string SendEmailFromExportAction(const std::string &request);
    std::string DoFinishProjectAction(const std::string &request);
    std::string DoContinueProjectAction(const std::string &request);
    std::string UpdateProjectAction(const std::string &request);
    std::string ApplyProjectAction(const std::string &request);
    std::string SaveProjectAndExitAction(const std::string &request);
    std::string SaveProjectAndDockAction(const std::string &request);
    std::string OpenFinderProjectAction(const std::string &request);
    std::string GetCurrentAction(const std::string &request);

    std::string SaveProjectActionContinue(const std::string &request);
    std::string SaveAsProjectActionContinue(const std::string &request);
    std::string SaveProjectAndExitActionContinue(const std::string &request);
    std::string SaveProjectAndDockActionContinue(const std::string &request);
    std::string OpenProjectActionContinue(const std::string &request);
    std::string OpenFinderProjectActionContinue(const std::string &request);
    std::string NewProjectActionContinue(const std::string &request);
    std::string NewBlankProjectActionContinue(const std::string &request);
    std::string RevertProjectActionContinue(const std::string &request);
    std::string OpenRecentProjectActionContinue(const std::string &request);
    std::string ExportAsWebActionContinue(const std::string &request);
    std::string ExportAsWebSelectDirActionContinue(const std::string &request);
    std::string ExportAsEmailActionContinue(const std::string &request);
    std::string ExportAsEmailSavedActionContinue(const std::string &request);
    std::string ExportAsEmailSelectDirActionContinue(const std::string &request);
    std::string SendEmailActionContinue(const std::string &request);
    std::string SendEmailSavedActionContinue(const std::string &request);
    std::string SendEmailFromExportActionContinue(const std::string &request);

private:
    using ContinueStep = std::string (AppController::*)(const std::string &);

    // The update step's body, run first by every action.
    void runUpdateStep();
    // Runs the continue step recorded for the current action; false when there is none.
    bool runContinueStep(const std::string &request, std::string &answer);
    // Writes one page's HTML into the canvas folder, unless its name cannot be a file there.
    void writeCanvasPage(const std::string &canvas, const std::string &name,
                         const std::string &html, std::map<std::string, std::string> &written);

    int _eCurrentAction;
    std::map<int, ContinueStep> _continueTable;
};
