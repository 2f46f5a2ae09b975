#pragma once

#include "MessageReceiver.h"
#include "ServerInfo.h"

#include <list>
#include <string>

class ExtraSettings;
class MySettingsHelper;
class RecentProjects;
class ServersInfo;
class WindowsInfo;

// Message types of the preference store (20000).
namespace PreferencesMessage {
enum : int {
    InitSettings = 20100,
    SetLogLevelSetting = 20101,
    GetLogLevelSetting = 20102,
    SaveRecentProject = 20103,
    GetRecentProjects = 20104,
    DeleteRecentProject = 20105,
    GetRecentProjectInfo = 20106,
    SetCloudberthServerInfo = 20107,
    GetCloudberthServerInfo = 20108,
    SetCloudberthLastUserInfo = 20109,
    GetCloudberthLastUserInfo = 20110,
    SetRememberCloudberthLastUserInfo = 20111,
    GetRememberCloudberthLastUserInfo = 20112,
    SetShowSaveMessageAlert = 20113,
    GetShowSaveMessageAlert = 20114,
    GetDontShowAlert = 20115,
    SetDontShowAlert = 20116,
    GetWindowInfo = 20117,
    SetWindowInfo = 20118,
    GetFirstStartDate = 20119,
    SetLastProjectPath = 20120,
    GetLastProjectPath = 20121,
    SetLastExportPath = 20122,
    GetLastExportPath = 20123,
    SetLastResourcesPath = 20124,
    GetLastResourcesPath = 20125,
    SetEmailServersInfo = 20126,
    GetEmailServersInfo = 20127,
    SetDefaultEmailServer = 20128,
    GetDefaultEmailServer = 20129,
    SetDefaultEmailList = 20130,
    GetDefaultEmailList = 20131,
    SetShowStartupWizard = 20136,
    GetShowStartupWizard = 20137,
};
} // namespace PreferencesMessage

// The preference store: the only reader and writer of the settings database. It opens the
// database on 20100 (first in the start-up chain) and serves one preference per message:
// per-application settings, the shared e-mail settings, recent projects, window geometry and
// the hosted-service account. When the database cannot be opened, getters answer their
// defaults and setters store nothing.
class PreferencesController : public MessageReceiver
{
public:
    explicit PreferencesController(DispatcherManager *dispatcher);
    ~PreferencesController();

    // Whether 20100 opened the database.
    bool IsOpen() const { return m_servers != nullptr; }

    std::string InitSettings(const std::string &request);
    std::string SetLogLevelSetting(const std::string &request);
    std::string GetLogLevelSetting(const std::string &request);
    std::string SaveRecentProject(const std::string &request);
    std::string GetRecentProjects(const std::string &request);
    std::string DeleteRecentProject(const std::string &request);
    std::string GetRecentProjectInfo(const std::string &request);
    std::string SetCloudberthServerInfo(const std::string &request);
    std::string GetCloudberthServerInfo(const std::string &request);
    std::string SetCloudberthLastUserInfo(const std::string &request);
    std::string GetCloudberthLastUserInfo(const std::string &request);
    std::string SetRememberCloudberthLastUserInfo(const std::string &request);
    std::string GetRememberCloudberthLastUserInfo(const std::string &request);
    std::string SetShowSaveMessageAlert(const std::string &request);
    std::string GetShowSaveMessageAlert(const std::string &request);
    std::string SetDontShowAlert(const std::string &request);
    std::string GetDontShowAlert(const std::string &request);
    std::string SetWindowInfo(const std::string &request);
    std::string GetWindowInfo(const std::string &request);
    std::string GetFirstStartDate(const std::string &request);
    std::string SetLastProjectPath(const std::string &request);
    std::string GetLastProjectPath(const std::string &request);
    std::string SetLastExportPath(const std::string &request);
    std::string GetLastExportPath(const std::string &request);
    std::string SetLastResourcesPath(const std::string &request);
    std::string GetLastResourcesPath(const std::string &request);
    std::string SetEmailServersInfo(const std::string &request);
    std::string GetEmailServersInfo(const std::string &request);
    std::string SetDefaultEmailServer(const std::string &request);
    std::string GetDefaultEmailServer(const std::string &request);
    std::string GetDefaultEmailList(const std::string &request);
    std::string SetDefaultEmailList(const std::string &request);
    std::string GetShowStartupWizard(const std::string &request);
    std::string SetShowStartupWizard(const std::string &request);

private:
    void RegisterHandlers();
    void CloseSettings();
    // Null while the database is not open.
    ExtraSettings *Extra();
    std::string PathAnswer(int pathId);
    std::string PathOf(const std::string &answer);
    // Flag settings: stored as 1 or 0, answered as booleans, 1 when absent.
    void SetFlag(const std::string &name, bool value);
    bool GetFlag(const std::string &name);
    void SetText(const std::string &name, const std::string &value);
    std::string GetText(const std::string &name);
    std::string GetLastFolder(const std::string &name);
    void SetGlobal(const std::string &name, const std::string &value, bool encrypt);
    std::string GetGlobal(const std::string &name, const std::string &def);

    MySettingsHelper *m_settings;
    std::list<ServerInfo> m_serverList;
    ServersInfo *m_servers;
    WindowsInfo *m_windows;
    RecentProjects *m_recentProjects;
};
