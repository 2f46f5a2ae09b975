#pragma once

#include "MessageReceiver.h"

#include <string>

class QWidget;

// Message types of the open-project controller (28000).
namespace OpenProjectMessage {
enum : int {
    OpenProjectCheckState = 28100,
    OpenRecentProjectCheckState = 28101,
    OpenFinderProjectCheckState = 28102,
    OpenProjectApply = 28103,
    OpenRecentProjectApply = 28104,
    OpenFinderProjectApply = 28105,
    OpenProjectShowDialog = 28106,
};
} // namespace OpenProjectMessage

// Opens a project file from the open dialog, a recent-projects entry or a path handed over by
// the desktop or the command line. Each way is a pending action of the application-flow
// controller: a check-state step (asking to save unsaved changes first), then an apply step
// that has the project controller open the file and updates recents and the window title.
class OpenProjectController : public MessageReceiver
{
public:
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
