#pragma once

#include "MessageReceiver.h"

#include <string>

class QWidget;

// Opens a project file from the open dialog, a recent-projects entry or a path handed over by
// the desktop or the command line. Each way is a pending action of the application-flow
// controller: a check-state step (asking to save unsaved changes first), then an apply step
// that has the project controller open the file and updates recents and the window title.
class OpenProjectController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        OpenProjectCheckStateMessage = 28100,
        OpenRecentProjectCheckStateMessage = 28101,
        OpenFinderProjectCheckStateMessage = 28102,
        OpenProjectApplyMessage = 28103,
        OpenRecentProjectApplyMessage = 28104,
        OpenFinderProjectApplyMessage = 28105,
        OpenProjectShowDialogMessage = 28106,
    };

    // parentWindow (the main window, not owned) is the parent of the open dialog.
    OpenProjectController(DispatcherManager *dispatcher, QWidget *parentWindow);

    virtual std::string OpenProjectCheckState(const std::string &request);
    virtual std::string OpenRecentProjectCheckState(const std::string &request);
    virtual std::string OpenFinderProjectCheckState(const std::string &request);
    virtual std::string OpenProjectApply(const std::string &request);
    virtual std::string OpenRecentProjectApply(const std::string &request);
    virtual std::string OpenFinderProjectApply(const std::string &request);
    virtual std::string OpenProjectShowDialog(const std::string &request);
    virtual void showOpenProjectDialog();

private:
    // Asks to save unsaved changes first; otherwise continues the action with request.
    void changesTest(const std::string &continueRequest);

    QWidget *parentWindow;
    int recentProjectId;
    std::string recentProjectPath;
    std::string finderProjectPath;
};
