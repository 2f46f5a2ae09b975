#pragma once

#include "MessageReceiver.h"
#include "ServerInfo.h"

#include <json/json.h>

#include <future>
#include <list>
#include <memory>
#include <string>
#include <vector>

class ExtraSettings;
class MySettingsHelper;
class RecentProjects;
class ServersInfo;
class SharedSettsDB;
class WindowsInfo;

// The preference store: the only reader and writer of the settings database. It opens the
// database on 20100 (first in the start-up chain) and serves one preference per message:
// per-application settings, the shared e-mail settings, recent projects, window geometry and
// the hosted-service account. When the database cannot be opened, getters answer their
// defaults and setters store nothing.
class PreferencesController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        InitSettingsMessage = 20100,
        SetLogLevelSettingMessage = 20101,
        GetLogLevelSettingMessage = 20102,
        SaveRecentProjectMessage = 20103,
        GetRecentProjectsMessage = 20104,
        DeleteRecentProjectMessage = 20105,
        GetRecentProjectInfoMessage = 20106,
        SetCloudberthServerInfoMessage = 20107,
        GetCloudberthServerInfoMessage = 20108,
        SetCloudberthLastUserInfoMessage = 20109,
        GetCloudberthLastUserInfoMessage = 20110,
        SetRememberCloudberthLastUserInfoMessage = 20111,
        GetRememberCloudberthLastUserInfoMessage = 20112,
        SetShowSaveMessageAlertMessage = 20113,
        GetShowSaveMessageAlertMessage = 20114,
        GetDontShowAlertMessage = 20115,
        SetDontShowAlertMessage = 20116,
        GetWindowInfoMessage = 20117,
        SetWindowInfoMessage = 20118,
        GetFirstStartDateMessage = 20119,
        SetLastProjectPathMessage = 20120,
        GetLastProjectPathMessage = 20121,
        SetLastExportPathMessage = 20122,
        GetLastExportPathMessage = 20123,
        SetLastResourcesPathMessage = 20124,
        GetLastResourcesPathMessage = 20125,
        SetEmailServersInfoMessage = 20126,
        GetEmailServersInfoMessage = 20127,
        SetDefaultEmailServerMessage = 20128,
        GetDefaultEmailServerMessage = 20129,
        SetDefaultEmailListMessage = 20130,
        GetDefaultEmailListMessage = 20131,
        SetShowStartupWizardMessage = 20136,
        GetShowStartupWizardMessage = 20137,
        // Start-up: opens the settings database on a thread of its own while the window is
        // built; the InitSettingsMessage that follows takes it (or opens the database itself
        // when it was prepared for another path).
        PrepareSettingsMessage = 20138,
        // Keeps the stored server collection that could not be read, before a new collection
        // replaces it: its row is copied as it is stored (request ignored) under
        // EMAIL_SERVERS_UNREADABLE, or under EMAIL_SERVERS_UNREADABLE_<UTC time>[_<n>] when
        // that name is taken; an earlier copy is never replaced. Answers {"key"} naming the
        // copy (an earlier identical copy is named, not made again), {} when nothing is stored
        // to keep. A new copy is noted for the person until 20140 takes the note.
        KeepUnreadableEmailServersMessage = 20139,
        // Answers {"keys"}: the copies kept by 20139 that the person has not been told of yet,
        // and forgets them, so that each is told once.
        TakeKeptEmailServersNoticeMessage = 20140,
    };

    explicit PreferencesController(DispatcherManager *dispatcher);
    ~PreferencesController();

    // Waits for a preparation still running.
    void Settle() override;

    // Whether 20100 opened the database.
    bool IsOpen() const { return m_servers != nullptr; }

    std::string InitSettings(const std::string &request);
    std::string PrepareSettings(const std::string &request);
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
    std::string KeepUnreadableEmailServers(const std::string &request);
    std::string TakeKeptEmailServersNotice(const std::string &request);
    std::string SetDefaultEmailServer(const std::string &request);
    std::string GetDefaultEmailServer(const std::string &request);
    std::string GetDefaultEmailList(const std::string &request);
    std::string SetDefaultEmailList(const std::string &request);
    std::string GetShowStartupWizard(const std::string &request);
    std::string SetShowStartupWizard(const std::string &request);

private:
    // The database file and the seed it is first copied from.
    struct Paths
    {
        std::string database;
        std::string seed;
    };
    // A settings helper after its Init, and why that failed if it did.
    struct Opened
    {
        std::unique_ptr<MySettingsHelper> settings;
        bool ok = false;
        std::string reason;
    };

    void RegisterHandlers();
    void CloseSettings();
    // Asks the file-system controller for the paths and makes the database's folder.
    Paths SettingsPaths();
    // Copies the seed if need be and opens the database; touches no member, so it may run on
    // any thread.
    static Opened OpenDatabase(const Paths &paths);
    // The prepared database when it was prepared for paths, else one opened now.
    Opened TakePreparedOrOpen(const Paths &paths);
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
    // The names a kept copy of the server collection may take, in the order they are tried.
    static std::vector<std::string> UnreadableServersKeys();
    // The names of the kept copies not told of yet, in the order they were kept.
    Json::Value KeptServersNotice();
    // A settings database that cannot be used: logged, written to stderr (the log is not
    // open yet at start-up) and told to the person once per session.
    void ReportSettingsUnavailable(const std::string &text);

    MySettingsHelper *m_settings;
    bool m_unavailableTold = false;
    // The stored server collection could be neither read nor kept aside: it is not replaced.
    bool m_emailServersHeld = false;
    std::future<Opened> m_preparing;
    std::string m_preparedPath;
    std::list<ServerInfo> m_serverList;
    ServersInfo *m_servers;
    WindowsInfo *m_windows;
    RecentProjects *m_recentProjects;
};
