#pragma once

#include "MessageReceiver.h"

#include <string>

// Starts new projects: from the copy of the sample project "Fast Start.pwt" that start-up
// places in the work folder, or blank (one page holding the editor's canvas page) when the
// user asks for a blank project or the sample copy is missing.
class NewProjectController : public MessageReceiver
{
public:
    enum MessageType {
        InitNewProjectMessage = 27100,
        NewProjectMessage = 27101,
        NewProjectApplyMessage = 27102,
        // Start-up, when it opens the sample next (no project file was given): has the
        // sample's files made ready while the window is shown.
        PrepareSampleProjectMessage = 27103,
    };

    explicit NewProjectController(DispatcherManager *dispatcher);
    ~NewProjectController();

    // Copies the sample project into the work folder once, at start-up.
    virtual std::string InitNewProject(const std::string &request);
    // Asks about unsaved changes first, then continues the pending action.
    virtual std::string NewProject(const std::string &request);
    // Makes the new project and shows it; request {"blank": true} for a blank one.
    std::string NewProjectApply(const std::string &request);
    std::string PrepareSampleProject(const std::string &request);

private:
    std::string pathTo(int pathId);

    std::string _samplePath;
};
