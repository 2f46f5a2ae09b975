/*
 * Turns main-window messages into calls on the window delegate. The constructor binds each message
 * type to a handler, and the handlers reach the window through small protected virtual methods or
 * directly, testing the pointer for null first. The recents menu is built from the preference
 * store, with each file checked through the file system controller, so refreshing the menu can
 * also change the store.
 */
#include "MainWindowController.h"

#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MainWindowDelegate.h"
#include "MessageCodes.h"
#include "PreferencesController.h"

#include <QString>

namespace {

namespace Codes = MessageCodes;

const char kApplicationName[] = "Postwright";

} // namespace

MainWindowController::MainWindowController(DispatcherManager *dispatcher,
                                           MainWindowDelegate *window)
    : MessageReceiver(dispatcher)
    , m_window(window)
{
    AddHandler(RefreshRecentsMenuMessage, &MainWindowController::RefreshRecentsMenu);
    AddHandler(UpdateWindowTitleMessage, &MainWindowController::UpdateWindowTitle);
    AddHandler(ExitAppMessage, &MainWindowController::ExitApp);
    AddHandler(SendToDockAppMessage, &MainWindowController::SendToDockApp);
    AddHandler(OpenFromDragMessage, &MainWindowController::OpenFromDrag);
    AddHandler(SetPageNameToUIMessage, &MainWindowController::SetPageNameToUI);
}

MainWindowController::~MainWindowController() = default;

std::string MainWindowController::RefreshRecentsMenu(const std::string &)
{
    // The menu is emptied first because the loop only adds entries; without this a second refresh
    // would list the projects twice.
    CleanRecentProjects();
    const Json::Value stored = JsonHelper::readObject(
            Route(PreferencesController::GetRecentProjectsMessage, std::string()));
    // The list is read once before the loop, so deleting a stored project below does not shift the
    // entries still to be visited.
    const Json::Value recents = JsonHelper::getArray(stored, "recent_projects");
    for (Json::ArrayIndex i = 0; i < recents.size(); ++i) {
        const Json::Value entry = JsonHelper::at(recents, i);
        const std::string filename = JsonHelper::getString(entry, "filename");
        const std::string path = JsonHelper::getString(entry, "path");
        const int id = JsonHelper::getInt(entry, "id");

        Json::Value query(Json::objectValue);
        query["path"] = path;
        Json::Value answer = JsonHelper::readObject(Route(FileSystemController::FileExistsMessage,
                                                          JsonHelper::WriteJsonToString(query)));
        // The store is tidied even when there is no window: only AddRecentProject depends on the
        // pointer.
        if (JsonHelper::getBool(answer, "exists")) {
            AddRecentProject(id, filename);
            continue;
        }
        // The file has gone: forget it, so the menu and the store agree.
        answer["id"] = id;
        Route(PreferencesController::DeleteRecentProjectMessage,
              JsonHelper::WriteJsonToString(answer));
    }
    return "{}";
}

std::string MainWindowController::UpdateWindowTitle(const std::string &request)
{
    const Json::Value parsed = JsonHelper::readObject(request);
    // A request {"title": "Spring"} gives the window title "Postwright - Spring".
    UpdateWindowTitleUI(std::string(kApplicationName) + " - "
                        + JsonHelper::getString(parsed, "title"));
    return "{}";
}

std::string MainWindowController::ExitApp(const std::string &)
{
    if (m_window)
        m_window->exitApp();
    return "{}";
}

std::string MainWindowController::SendToDockApp(const std::string &)
{
    return "{}";
}

std::string MainWindowController::OpenFromDrag(const std::string &)
{
    return "{}";
}

std::string MainWindowController::SetPageNameToUI(const std::string &)
{
    return std::string();
}

// The id goes along with the file name, so the menu entry can be tied to its stored project and
// not just to the text shown.
void MainWindowController::AddRecentProject(int id, const std::string &filename)
{
    if (m_window)
        m_window->addRecentProject(id, filename);
}

void MainWindowController::CleanRecentProjects()
{
    if (m_window)
        m_window->clearRecentProjects();
}

void MainWindowController::UpdateWindowTitleUI(const std::string &title)
{
    // The text is converted from UTF-8 explicitly and read up to the first null byte, since only a
    // C string is passed.
    if (m_window)
        m_window->setWindowTitle(QString::fromUtf8(title.c_str()));
}
