#pragma once

#include "MessageReceiver.h"

#include <string>

class MainWindowDelegate;

// The message side of the main window (22000): the recent-projects menu, the window title
// and the request to exit.
class MainWindowController : public MessageReceiver
{
public:
    enum MessageType {
        RefreshRecentsMenuMessage = 22100,
        UpdateWindowTitleMessage = 22101,
        ExitAppMessage = 22102,
        SendToDockAppMessage = 22103,
        OpenFromDragMessage = 22104,
        SetPageNameToUIMessage = 22105,
    };

    // The window is not owned; it may be null (nothing to show).
    MainWindowController(DispatcherManager *dispatcher, MainWindowDelegate *window);
    virtual ~MainWindowController();

    // Rebuilds the recents menu from the stored recent projects, dropping those whose file
    // has gone (from the menu and from the settings database).
    virtual std::string RefreshRecentsMenu(const std::string &request);
    // {"title"}: the window title becomes "Postwright - " + title.
    virtual std::string UpdateWindowTitle(const std::string &request);
    virtual std::string ExitApp(const std::string &request);
    virtual std::string SendToDockApp(const std::string &request);
    virtual std::string OpenFromDrag(const std::string &request);
    virtual std::string SetPageNameToUI(const std::string &request);

protected:
    virtual void AddRecentProject(int id, const std::string &filename);
    virtual void CleanRecentProjects();
    virtual void UpdateWindowTitleUI(const std::string &title);

private:
    MainWindowDelegate *m_window;
};
