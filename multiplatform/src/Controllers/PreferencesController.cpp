/*
 * Preferences are served here as JSON messages over one settings database, which also holds
 * accounts, window positions and recent projects. PrepareSettings can open it ahead of time on
 * another thread; InitSettings takes that result or opens it itself, then sets the pointers the
 * other methods test before use. Flags and short texts go through Extra() to this program's own
 * settings, while the e-mail server data goes to global ones. Without a database the getters
 * answer defaults and the setters store nothing in it. m_serverList is a working copy of the
 * accounts, written back after a change and once more on destruction.
 */
#include "PreferencesController.h"

#include "AlertsController.h"
#include "ExtraSettings.h"
#include "FileSystemController.h"
#include "IntToStr.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "MySettingsHelper.h"
#include "RecentProjects.h"
#include "ServersInfo.h"
#include "SharedSettsDB.h"
#include "WindowsInfo.h"

#include <QDateTime>
#include <QDir>
#include <QString>

#include <cstdio>

namespace {

const char *const kAppName = "Postwright";
const char *const kAppVersion = "1.1";

const char *const kLogLevel = "LOG_LEVEL";
const char *const kLastCloudberthUser = "LAST_CLOUDBERTH_VALID_USER";
const char *const kRememberCloudberth = "REMEMBER_LAST_CLOUDBERTH_CREDENTIALS";
const char *const kShowSaveAlert = "SHOW_PUBLISH_SAVE_ALERT";
const char *const kStartupWizard = "STARTUP_WIZARD";
const char *const kFirstLaunchDate = "FIRST_LAUNCH_DATE_";
const char *const kLastProjectPath = "LAST_PROJECT_PATH";
const char *const kLastExportPath = "LAST_EXPORT_PATH";
const char *const kLastResourcesPath = "LAST_RESOURCES_PATH";

const char *const kEmailServers = "EMAIL_SERVERS";
// Both the first name tried for a kept copy and the prefix of the later ones;
// KeepUnreadableEmailServers recognises earlier copies by it, so the names it builds must go on
// starting with this text.
const char *const kEmailServersUnreadable = "EMAIL_SERVERS_UNREADABLE";
// The kept copies of the server collection the person has not been told of: a JSON array of
// their names, a setting of this application.
const char *const kKeptEmailServersNotice = "EMAIL_SERVERS_KEPT_NOTICE";
// The numbered names tried for copies kept within one second.
const int kMaxCopiesPerSecond = 1000;
const char *const kDefaultEmailServer = "DEFAULT_EMAIL_SERVER";
const char *const kDefaultEmailList = "DEFAULT_EMAIL_LIST";

// Part of an account's stored name: "demo" is kept as "demo (PWT)". Setter and getter both add it,
// and an account is found only if they add the same text.
const char *const kAccountSuffix = " (PWT)";
const int kHostedServiceProtocol = 7;
// The limit after a save has finished; SaveRecentProject adds the entry first and trims
// afterwards, so there may briefly be 11.
const int kMaxRecentProjects = 10;

// Answered both when no level was ever stored and when there is no database to ask.
const int kDefaultLogLevel = LoggerController::LevelOff;

std::string write(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

// Returned when no collection is stored, so the reader gets a parseable object with no servers in
// it instead of an empty text.
std::string emailServersDefault()
{
    Json::Value value(Json::objectValue);
    value["counter"] = 0;
    value["email_servers"] = Json::Value(Json::objectValue);
    return write(value);
}

// An id of -1 with empty names says that no default server has been chosen.
std::string defaultEmailServerDefault()
{
    Json::Value value(Json::objectValue);
    value["id"] = -1;
    value["server"] = "";
    value["username"] = "";
    return write(value);
}

std::string defaultEmailListDefault()
{
    Json::Value value(Json::objectValue);
    value["id"] = -1;
    return write(value);
}

// A flag as the callers send it: a boolean, or a number where non-zero means true.
bool flagValue(const Json::Value &object, const char *key)
{
    // Examples: true and 1 give true, false and 0 give false, and a text such as "1" or a missing
    // member gives false. Callers that must tell missing from false test for the member first.
    const Json::Value value = JsonHelper::getMember(object, key);
    if (value.isBool())
        return value.asBool();
    // Compared as a double, so 0.5 counts as true; a conversion to int would cut it to 0.
    if (value.isNumeric())
        return value.asDouble() != 0.0;
    return false;
}

// The answer of an operation with nothing to report. A handler that rejects a request for a
// missing member returns an empty text instead.
std::string done()
{
    return "{}";
}

} // namespace

// Only the handlers are set up here. The pointers stay null until InitSettings succeeds, so a
// message that arrives earlier finds no database and gets the defaults.
PreferencesController::PreferencesController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_settings(nullptr)
    , m_servers(nullptr)
    , m_windows(nullptr)
    , m_recentProjects(nullptr)
{
    RegisterHandlers();
}

PreferencesController::~PreferencesController()
{
    // A background open must have ended before the members go. The account list is written back
    // next, while m_servers is still set, because CloseSettings clears that pointer. A prepared
    // database that was never taken goes away with the future.
    Settle();
    if (m_servers)
        m_servers->SetServerList(m_serverList);
    m_dispatcher = nullptr;
    CloseSettings();
    m_serverList.clear();
}

void PreferencesController::RegisterHandlers()
{
    using P = PreferencesController;
    AddHandler(PreferencesController::InitSettingsMessage, &P::InitSettings);
    AddHandler(PreferencesController::PrepareSettingsMessage, &P::PrepareSettings);
    AddHandler(PreferencesController::SetLogLevelSettingMessage, &P::SetLogLevelSetting);
    AddHandler(PreferencesController::GetLogLevelSettingMessage, &P::GetLogLevelSetting);
    AddHandler(PreferencesController::SaveRecentProjectMessage, &P::SaveRecentProject);
    AddHandler(PreferencesController::GetRecentProjectsMessage, &P::GetRecentProjects);
    AddHandler(PreferencesController::DeleteRecentProjectMessage, &P::DeleteRecentProject);
    AddHandler(PreferencesController::GetRecentProjectInfoMessage, &P::GetRecentProjectInfo);
    AddHandler(PreferencesController::SetCloudberthServerInfoMessage, &P::SetCloudberthServerInfo);
    AddHandler(PreferencesController::GetCloudberthServerInfoMessage, &P::GetCloudberthServerInfo);
    AddHandler(PreferencesController::SetCloudberthLastUserInfoMessage,
               &P::SetCloudberthLastUserInfo);
    AddHandler(PreferencesController::GetCloudberthLastUserInfoMessage,
               &P::GetCloudberthLastUserInfo);
    AddHandler(PreferencesController::SetRememberCloudberthLastUserInfoMessage,
               &P::SetRememberCloudberthLastUserInfo);
    AddHandler(PreferencesController::GetRememberCloudberthLastUserInfoMessage,
               &P::GetRememberCloudberthLastUserInfo);
    AddHandler(PreferencesController::SetShowSaveMessageAlertMessage, &P::SetShowSaveMessageAlert);
    AddHandler(PreferencesController::GetShowSaveMessageAlertMessage, &P::GetShowSaveMessageAlert);
    AddHandler(PreferencesController::SetDontShowAlertMessage, &P::SetDontShowAlert);
    AddHandler(PreferencesController::GetDontShowAlertMessage, &P::GetDontShowAlert);
    AddHandler(PreferencesController::SetWindowInfoMessage, &P::SetWindowInfo);
    AddHandler(PreferencesController::GetWindowInfoMessage, &P::GetWindowInfo);
    AddHandler(PreferencesController::GetFirstStartDateMessage, &P::GetFirstStartDate);
    AddHandler(PreferencesController::SetLastProjectPathMessage, &P::SetLastProjectPath);
    AddHandler(PreferencesController::GetLastProjectPathMessage, &P::GetLastProjectPath);
    AddHandler(PreferencesController::SetLastExportPathMessage, &P::SetLastExportPath);
    AddHandler(PreferencesController::GetLastExportPathMessage, &P::GetLastExportPath);
    AddHandler(PreferencesController::SetLastResourcesPathMessage, &P::SetLastResourcesPath);
    AddHandler(PreferencesController::GetLastResourcesPathMessage, &P::GetLastResourcesPath);
    AddHandler(PreferencesController::SetEmailServersInfoMessage, &P::SetEmailServersInfo);
    AddHandler(PreferencesController::GetEmailServersInfoMessage, &P::GetEmailServersInfo);
    AddHandler(PreferencesController::KeepUnreadableEmailServersMessage,
               &P::KeepUnreadableEmailServers);
    AddHandler(PreferencesController::TakeKeptEmailServersNoticeMessage,
               &P::TakeKeptEmailServersNotice);
    AddHandler(PreferencesController::SetDefaultEmailServerMessage, &P::SetDefaultEmailServer);
    AddHandler(PreferencesController::GetDefaultEmailServerMessage, &P::GetDefaultEmailServer);
    AddHandler(PreferencesController::GetDefaultEmailListMessage, &P::GetDefaultEmailList);
    AddHandler(PreferencesController::SetDefaultEmailListMessage, &P::SetDefaultEmailList);
    AddHandler(PreferencesController::GetShowStartupWizardMessage, &P::GetShowStartupWizard);
    AddHandler(PreferencesController::SetShowStartupWizardMessage, &P::SetShowStartupWizard);
}

// m_settings is the one object deleted here; the other pointers were obtained from it and are
// merely cleared, first, so that none outlives it. With nothing open the call has no effect, since
// deleting a null pointer does nothing.
void PreferencesController::CloseSettings()
{
    m_servers = nullptr;
    m_windows = nullptr;
    m_recentProjects = nullptr;
    delete m_settings;
    m_settings = nullptr;
}

// Asked for anew on each use instead of being kept like the other records. Null means that there
// is no open database or that the record could not be had, and callers must test for it.
ExtraSettings *PreferencesController::Extra()
{
    ExtraSettings *extra = nullptr;
    if (!IsOpen() || !m_settings->GetInfo(&extra))
        return nullptr;
    return extra;
}

// Left as JSON text because GetLastFolder returns it unchanged as its own answer; PathOf takes the
// plain path out where that is needed.
std::string PreferencesController::PathAnswer(int pathId)
{
    Json::Value request(Json::objectValue);
    request["path_id"] = pathId;
    return Route(FileSystemController::PathToMessage, write(request));
}

std::string PreferencesController::PathOf(const std::string &answer)
{
    return JsonHelper::getString(JsonHelper::readObject(answer), "path");
}

// ---- Opening the database --------------------------------------------------------------

void PreferencesController::Settle()
{
    // The future is invalid before the first PrepareSettings and again after its result was taken;
    // waiting on an invalid future is undefined behaviour, hence the test.
    if (m_preparing.valid())
        m_preparing.wait();
}

PreferencesController::Paths PreferencesController::SettingsPaths()
{
    // The "/../" of the settings path is resolved lexically: the data folder it passes
    // through may not exist yet on a first start.
    Paths paths;
    // Example: "/home/u/data/../shared/s.db" becomes "/home/u/shared/s.db" by text alone, without
    // looking at the disk.
    paths.database = QDir::cleanPath(QString::fromStdString(PathOf(
                                             PathAnswer(FileSystemController::SharedSettingsPath))))
                             .toStdString();
    paths.seed = PathOf(PathAnswer(FileSystemController::DefaultSharedSettingsPath));

    Json::Value request(Json::objectValue);
    request["path"] = paths.database;
    // The folder has to exist before a database file can be created in it. The answer to the first
    // message is the request of the second.
    const std::string folder =
            Route(FileSystemController::DeleteLastPathComponentMessage, write(request));
    Route(FileSystemController::CreateDirectoryMessage, folder);
    return paths;
}

// Uses nothing but its argument, no member and no routed message, which lets PrepareSettings run
// it on another thread; SettingsPaths has done the routing beforehand. The settings object is
// returned even after a failure, together with the reason read from it.
PreferencesController::Opened PreferencesController::OpenDatabase(const Paths &paths)
{
    Opened opened;
    opened.settings = std::make_unique<MySettingsHelper>();
    opened.ok = opened.settings->Init(kAppName, kAppVersion, paths.database, paths.seed);
    if (!opened.ok)
        opened.reason = opened.settings->GetLastError();
    return opened;
}

PreferencesController::Opened PreferencesController::TakePreparedOrOpen(const Paths &paths)
{
    if (m_preparing.valid()) {
        // get() leaves the future invalid, so a prepared database is handed out once and a later
        // InitSettings opens a new one. If the path has changed since the preparation, the
        // prepared database is closed at the end of this block and the right one is opened below.
        Opened prepared = m_preparing.get();
        if (m_preparedPath == paths.database)
            return prepared;
    }
    return OpenDatabase(paths);
}

std::string PreferencesController::PrepareSettings(const std::string &)
{
    // Waits for an earlier preparation. Without this the new task would start before the
    // assignment below released the old future, and two threads could be opening the same file at
    // once.
    Settle();
    const Paths paths = SettingsPaths();
    // Remembered so that TakePreparedOrOpen can tell whether the result still belongs to the path
    // wanted then.
    m_preparedPath = paths.database;
    // The lambda copies the paths and does not capture this, so the worker shares no state with
    // the controller; the result comes back through the future alone.
    m_preparing = std::async(std::launch::async, [paths] { return OpenDatabase(paths); });
    return done();
}

std::string PreferencesController::InitSettings(const std::string &)
{
    // Any database still open is closed first, so this message may come again during a run. The
    // pointers to its records are cleared with it and are not used while the new one opens.
    CloseSettings();
    m_serverList.clear();

    const Paths paths = SettingsPaths();
    Opened opened = TakePreparedOrOpen(paths);
    // From here the controller owns the object through a plain pointer and CloseSettings deletes
    // it. That holds after a failed open too, which is why release() comes before the test of the
    // result.
    m_settings = opened.settings.release();
    if (!opened.ok) {
        const std::string &reason = opened.reason;
        ReportSettingsUnavailable("The settings database could not be opened: " + paths.database
                                  + (reason.empty() ? std::string() : " (" + reason + ")")
                                  + ". Preferences keep their defaults and are not stored.");
        return done();
    }
    ServersInfo *servers = nullptr;
    WindowsInfo *windows = nullptr;
    RecentProjects *recent = nullptr;
    // The members are set only after all three records were obtained, so m_servers, m_windows and
    // m_recentProjects are either all set or all null.
    if (!m_settings->GetInfo(&servers) || !m_settings->GetInfo(&windows)
        || !m_settings->GetInfo(&recent)) {
        ReportSettingsUnavailable("The settings database records could not be read: "
                                  + paths.database
                                  + ". Preferences keep their defaults and are not stored.");
        return done();
    }
    m_windows = windows;
    m_recentProjects = recent;
    // The working list is filled here and written back as a whole later; were it left empty with
    // m_servers set, the destructor would write an empty list over the stored accounts.
    m_serverList = servers->GetServerList(false);
    m_servers = servers;
    return done();
}

// Each failure goes to the log and to stderr, but the alert is shown once for this controller,
// however often InitSettings fails.
void PreferencesController::ReportSettingsUnavailable(const std::string &text)
{
    LogError(text);
    std::fprintf(stderr, "Postwright: %s\n", text.c_str());
    std::fflush(stderr);
    if (m_unavailableTold)
        return;
    // Set before the alert goes out, so a failure reported while that message is being handled
    // does not raise a second one.
    m_unavailableTold = true;
    Route(AlertsController::DisplayEditorAlertDialogMessage,
          JsonHelper::alertText("Your settings could not be opened, so changes to them will not "
                                "be kept this session."));
}

// ---- Per-application settings ----------------------------------------------------------

void PreferencesController::SetFlag(const std::string &name, bool value)
{
    // Stored as the number 1 or 0, the form GetFlag reads back; without a database the value is
    // dropped.
    if (ExtraSettings *extra = Extra())
        extra->SetProgramSetting(name, value ? 1 : 0);
}

// A flag that was never stored, or cannot be read, counts as true: alerts are shown, the start-up
// wizard appears and credentials are remembered until someone turns them off. A new flag kept
// through this pair starts out on as well.
bool PreferencesController::GetFlag(const std::string &name)
{
    ExtraSettings *extra = Extra();
    return extra ? extra->GetProgramSettingAsInt(name, 1) != 0 : true;
}

void PreferencesController::SetText(const std::string &name, const std::string &value)
{
    if (ExtraSettings *extra = Extra())
        extra->SetProgramSetting(name, value, eDataText);
}

// A setting that does not exist and one stored as an empty text read the same;
// TakeKeptEmailServersNotice relies on this to clear its list by storing "".
std::string PreferencesController::GetText(const std::string &name)
{
    ExtraSettings *extra = Extra();
    const std::string empty;
    return extra ? extra->GetProgramSettingAsString(name, empty) : empty;
}

// Stores the number and nothing more; whoever changes the level must set the running logger
// separately.
std::string PreferencesController::SetLogLevelSetting(const std::string &request)
{
    const int level = JsonHelper::getInt(JsonHelper::readObject(request), "level");
    if (ExtraSettings *extra = Extra())
        extra->SetProgramSetting(kLogLevel, level);
    return done();
}

std::string PreferencesController::GetLogLevelSetting(const std::string &)
{
    ExtraSettings *extra = Extra();
    Json::Value answer(Json::objectValue);
    answer["level"] =
            extra ? extra->GetProgramSettingAsInt(kLogLevel, kDefaultLogLevel) : kDefaultLogLevel;
    return write(answer);
}

std::string PreferencesController::SetCloudberthLastUserInfo(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "server_name")) {
        LogMissing("\"server_name\"", "SetCloudberthLastUserInfo");
        return std::string();
    }
    // Stored as given. The account suffix is added by the account setter and getter, not here.
    SetText(kLastCloudberthUser, JsonHelper::getString(req, "server_name"));
    return done();
}

std::string PreferencesController::GetCloudberthLastUserInfo(const std::string &)
{
    Json::Value answer(Json::objectValue);
    answer["server_name"] = GetText(kLastCloudberthUser);
    return write(answer);
}

std::string PreferencesController::SetRememberCloudberthLastUserInfo(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    // The test is for presence rather than type, as the value may be a boolean or a number;
    // flagValue decides what it means.
    if (!JsonHelper::has(req, "remember_cloudberth")) {
        LogMissing("\"remember_cloudberth\"", "SetRememberCloudberthLastUserInfo");
        return std::string();
    }
    SetFlag(kRememberCloudberth, flagValue(req, "remember_cloudberth"));
    return done();
}

std::string PreferencesController::GetRememberCloudberthLastUserInfo(const std::string &)
{
    Json::Value answer(Json::objectValue);
    answer["remember_cloudberth"] = GetFlag(kRememberCloudberth);
    return write(answer);
}

std::string PreferencesController::SetShowSaveMessageAlert(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::has(req, "show_save_alert")) {
        LogMissing("\"show_save_alert\"", "SetShowSaveMessageAlert");
        return std::string();
    }
    SetFlag(kShowSaveAlert, flagValue(req, "show_save_alert"));
    return done();
}

std::string PreferencesController::GetShowSaveMessageAlert(const std::string &)
{
    Json::Value answer(Json::objectValue);
    answer["show_save_alert"] = GetFlag(kShowSaveAlert);
    return write(answer);
}

// The caller's code becomes the setting's name as it stands, so a code must not equal one of the
// names defined above or the two would share a value. The flag tells whether the alert is still
// shown: "show": false is what silences it.
std::string PreferencesController::SetDontShowAlert(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::has(req, "show") || !JsonHelper::hasString(req, "dontShowCode")) {
        LogMissing("\"show\" or \"dontShowCode\"", "SetDontShowAlert");
        return std::string();
    }
    SetFlag(JsonHelper::getString(req, "dontShowCode"), flagValue(req, "show"));
    return done();
}

std::string PreferencesController::GetDontShowAlert(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "dontShowCode")) {
        LogMissing("\"dontShowCode\"", "GetDontShowAlert");
        return std::string();
    }
    Json::Value answer(Json::objectValue);
    // A code that was never stored answers true, so a new alert appears without any set-up.
    answer["show"] = GetFlag(JsonHelper::getString(req, "dontShowCode"));
    return write(answer);
}

std::string PreferencesController::SetShowStartupWizard(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::has(req, "show")) {
        LogMissing("\"show\"", "SetShowStartupWizard");
        return std::string();
    }
    SetFlag(kStartupWizard, flagValue(req, "show"));
    return done();
}

std::string PreferencesController::GetShowStartupWizard(const std::string &)
{
    Json::Value answer(Json::objectValue);
    answer["show"] = GetFlag(kStartupWizard);
    return write(answer);
}

// Keeps the first date reported for a build. Example: build 120 with current 500 finds nothing
// stored, answers 500 and stores it; a later call with current 900 reads 500, answers that and
// writes nothing. Each build number has a setting of its own.
std::string PreferencesController::GetFirstStartDate(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasInt(req, "build_number") || !JsonHelper::hasInt(req, "current")) {
        LogMissing("\"build_number\" or \"current\"", "GetFirstStartDate");
        return std::string();
    }
    const std::string name = kFirstLaunchDate + IntToStr(JsonHelper::getInt(req, "build_number"));
    const int current = JsonHelper::getInt(req, "current");
    ExtraSettings *extra = Extra();
    const int date = extra ? extra->GetProgramSettingAsInt(name, current) : current;
    // current was also the default of the read, so equality means that nothing was stored or that
    // the same number was; writing it cannot replace an earlier date.
    if (extra && date == current)
        extra->SetProgramSetting(name, current);
    Json::Value answer(Json::objectValue);
    answer["date"] = date;
    return write(answer);
}

// ---- Last folders ----------------------------------------------------------------------

// The stored {"path"} text while that folder exists, else {"path": the user data folder}.
std::string PreferencesController::GetLastFolder(const std::string &name)
{
    const std::string stored = GetText(name);
    // Nothing stored yet (a first start): no path to ask about.
    if (JsonHelper::hasString(JsonHelper::readObject(stored), "path")) {
        // The stored text is already a {"path"} object and serves as the request without change.
        const std::string exists = Route(FileSystemController::FileExistsMessage, stored);
        if (JsonHelper::getBool(JsonHelper::readObject(exists), "exists"))
            return stored;
    }
    // The stored text is not erased when its folder is gone, so a folder that returns, such as one
    // on a removable drive, is used again.
    return PathAnswer(FileSystemController::DataPath);
}

std::string PreferencesController::SetLastProjectPath(const std::string &request)
{
    // Keeps the whole JSON request, not just the path inside it, because GetLastFolder parses the
    // text and may return it unchanged. The export and resources folders are stored the same way.
    SetText(kLastProjectPath, request);
    return std::string();
}

std::string PreferencesController::GetLastProjectPath(const std::string &)
{
    return GetLastFolder(kLastProjectPath);
}

std::string PreferencesController::SetLastExportPath(const std::string &request)
{
    SetText(kLastExportPath, request);
    return std::string();
}

std::string PreferencesController::GetLastExportPath(const std::string &)
{
    return GetLastFolder(kLastExportPath);
}

std::string PreferencesController::SetLastResourcesPath(const std::string &request)
{
    SetText(kLastResourcesPath, request);
    return std::string();
}

std::string PreferencesController::GetLastResourcesPath(const std::string &)
{
    return GetLastFolder(kLastResourcesPath);
}

// ---- Global settings -------------------------------------------------------------------

void PreferencesController::SetGlobal(const std::string &name, const std::string &value,
                                      bool encrypt)
{
    // encrypt is true for the e-mail server collection and false for the default server and the
    // default list.
    if (IsOpen())
        m_settings->GetDataBase()->SetGlobalSetting(name, value, encrypt, eDataText);
}

// def must be a complete JSON answer, since it goes back to the requester as it is when there is
// no database.
std::string PreferencesController::GetGlobal(const std::string &name, const std::string &def)
{
    if (!IsOpen())
        return def;
    return m_settings->GetDataBase()->GetGlobalSettingAsString(name, def);
}

std::string PreferencesController::SetEmailServersInfo(const std::string &request)
{
    // Set once the stored collection could be neither read nor copied. Storing the new one would
    // then destroy the only copy, so the request is refused and logged.
    if (m_emailServersHeld) {
        LogError("The e-mail servers were not stored: the stored ones could not be read nor "
                 "kept aside, so they are not replaced");
        return std::string();
    }
    SetGlobal(kEmailServers, request, true);
    return std::string();
}

std::string PreferencesController::GetEmailServersInfo(const std::string &)
{
    return GetGlobal(kEmailServers, emailServersDefault());
}

// Names for a kept copy in the order they are tried: the plain name, then one with the current
// second, then the same with _2 up to _1000, which makes 1001 in all. The stamp is in UTC, so a
// change between summer and winter time does not repeat it.
std::vector<std::string> PreferencesController::UnreadableServersKeys()
{
    // Databases of earlier versions may hold the plain name already.
    const std::string stamped = std::string(kEmailServersUnreadable) + "_"
            + QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss'Z'").toStdString();
    std::vector<std::string> keys = {kEmailServersUnreadable, stamped};
    for (int n = 2; n <= kMaxCopiesPerSecond; ++n)
        keys.push_back(stamped + "_" + IntToStr(n));
    return keys;
}

// Copies the stored server collection, as stored, under another name so that it may be replaced
// afterwards. The answer holds the copy's name as "key"; it is "{}" when there was nothing to
// keep, when no database is open or when the copy failed, and the last case also blocks
// SetEmailServersInfo.
std::string PreferencesController::KeepUnreadableEmailServers(const std::string &)
{
    if (!IsOpen())
        return done();
    SharedSettsDB *database = m_settings->GetDataBase();
    Json::Value answer(Json::objectValue);
    // The same stored text kept before (the collection was not replaced since) is not kept
    // twice.
    for (const std::string &name : database->GlobalSettingsStoredAs(kEmailServers)) {
        // Finding the text at position 0 makes this a prefix test. The collection's own name is
        // shorter than the prefix and cannot match. No notice is added here, as it was recorded
        // when the copy was made.
        if (name.rfind(kEmailServersUnreadable, 0) == 0) {
            answer["key"] = name;
            return write(answer);
        }
    }
    // A name another program took since the settings were read is passed over like one taken
    // before.
    std::string key;
    // Starts as failed, so a run in which every name is already taken ends like a copy that
    // failed, with the stored collection protected.
    EGlobalCopy copied = eGlobalCopyFailed;
    for (const std::string &candidate : UnreadableServersKeys()) {
        if (database->HasGlobalSetting(candidate))
            continue;
        copied = database->CopyGlobalSetting(kEmailServers, candidate);
        // A taken name is the one outcome where another name can help; success, failure and
        // nothing to copy all end the search.
        if (copied != eGlobalNameTaken) {
            key = candidate;
            break;
        }
    }
    // Nothing is stored, so nothing can be lost and storing a new collection stays allowed.
    if (copied == eGlobalNothingToCopy)
        return done();
    if (copied != eGlobalCopied) {
        m_emailServersHeld = true;
        LogError("The stored e-mail servers could not be read nor kept aside; they stay stored "
                 "as they are and are not replaced this session");
        return done();
    }
    // The new name is added to those still waiting, so an earlier copy the user has not been told
    // of is not forgotten. The list is stored and therefore survives a restart.
    Json::Value pending = KeptServersNotice();
    pending.append(key);
    SetText(kKeptEmailServersNotice, write(pending));
    answer["key"] = key;
    return write(answer);
}

// A missing, empty or malformed setting gives an empty array, and entries that are not texts are
// skipped, so callers can append to the result or count it without further checks.
Json::Value PreferencesController::KeptServersNotice()
{
    Json::Value keys(Json::arrayValue);
    const Json::Value stored = JsonHelper::ReadStringToJson(GetText(kKeptEmailServersNotice));
    if (stored.isArray()) {
        for (const Json::Value &key : stored)
            if (key.isString())
                keys.append(key);
    }
    return keys;
}

// Hands the names out once: the stored list is cleared before the answer is returned, so the next
// call gets an empty "keys" unless another copy was kept meanwhile. An empty list is not written
// again.
std::string PreferencesController::TakeKeptEmailServersNotice(const std::string &)
{
    const Json::Value keys = KeptServersNotice();
    if (!keys.empty())
        SetText(kKeptEmailServersNotice, "");
    Json::Value answer(Json::objectValue);
    answer["keys"] = keys;
    return write(answer);
}

std::string PreferencesController::SetDefaultEmailServer(const std::string &request)
{
    SetGlobal(kDefaultEmailServer, request, false);
    return std::string();
}

std::string PreferencesController::GetDefaultEmailServer(const std::string &)
{
    return GetGlobal(kDefaultEmailServer, defaultEmailServerDefault());
}

std::string PreferencesController::SetDefaultEmailList(const std::string &request)
{
    SetGlobal(kDefaultEmailList, request, false);
    return std::string();
}

std::string PreferencesController::GetDefaultEmailList(const std::string &)
{
    return GetGlobal(kDefaultEmailList, defaultEmailListDefault());
}

// ---- Recent projects -------------------------------------------------------------------

std::string PreferencesController::SaveRecentProject(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    const std::string path = JsonHelper::getString(req, "path");
    const std::string filename = JsonHelper::getString(req, "filename");
    if (!m_recentProjects)
        return done();
    // The same path moves to the front: its old entry goes, a new one is made.
    const RecentProjects::List projects = m_recentProjects->GetRecentProjects();
    // Runs over a copy of the list, so deleting an entry does not disturb the loop. It may stop at
    // the first match because each save removes the old entry of its path and leaves one.
    for (auto it = projects.rbegin(); it != projects.rend(); ++it) {
        if (it->GetPath() == path) {
            m_recentProjects->DeleteRecentProject(it->GetId());
            break;
        }
    }
    RecentProject entry;
    entry.Set(filename, path);
    m_recentProjects->SaveRecentProject(entry);
    // A save adds one entry, so removing one is enough: 10 entries and a new path make 11, and the
    // oldest goes. Saving a path already listed leaves the count at 10 and nothing is trimmed.
    if (m_recentProjects->GetRecentProjectsCount() > kMaxRecentProjects)
        m_recentProjects->DeleteOldest();
    return done();
}

std::string PreferencesController::GetRecentProjects(const std::string &)
{
    Json::Value list(Json::arrayValue);
    if (m_recentProjects) {
        const RecentProjects::List &projects = m_recentProjects->GetRecentProjects();
        // Walked backwards so that the entry saved last heads the menu. Without a database the
        // answer still holds an empty list.
        for (auto it = projects.rbegin(); it != projects.rend(); ++it) {
            Json::Value entry(Json::objectValue);
            entry["filename"] = it->GetName();
            entry["id"] = it->GetId();
            entry["path"] = it->GetPath();
            list.append(entry);
        }
    }
    Json::Value answer(Json::objectValue);
    answer["recent_projects"] = list;
    return write(answer);
}

std::string PreferencesController::DeleteRecentProject(const std::string &request)
{
    const int id = JsonHelper::getInt(JsonHelper::readObject(request), "id");
    if (m_recentProjects)
        m_recentProjects->DeleteRecentProject(id);
    return done();
}

std::string PreferencesController::GetRecentProjectInfo(const std::string &request)
{
    // Starting from the request keeps its "id" in the answer. OpenProjectController passes this
    // text on as a {"path"} request, so the member names matter beyond this method.
    Json::Value answer = JsonHelper::readObject(request);
    RecentProject entry;
    if (m_recentProjects)
        entry = m_recentProjects->GetRecentProjectById(JsonHelper::getInt(answer, "id"));
    answer["filename"] = entry.GetName();
    answer["path"] = entry.GetPath();
    return write(answer);
}

// ---- Hosted-service account ------------------------------------------------------------

std::string PreferencesController::SetCloudberthServerInfo(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    // All four members are required together; if one is missing the request is refused before the
    // account list is touched.
    if (!JsonHelper::hasString(req, "server_name") || !JsonHelper::hasString(req, "user_name")
        || !JsonHelper::hasString(req, "password") || !JsonHelper::hasString(req, "slugs")) {
        LogMissing("\"server_name\" or \"user_name\" or other", "SetCloudberthServerInfo");
        return std::string();
    }
    const std::string name = JsonHelper::getString(req, "server_name") + kAccountSuffix;
    const std::string user = JsonHelper::getString(req, "user_name");
    const std::string password = JsonHelper::getString(req, "password");
    const std::string slugs = JsonHelper::getString(req, "slugs");

    // The suffixed name identifies an account. A known one is changed in place, so a new user name
    // or password does not create a second entry.
    auto found = m_serverList.begin();
    while (found != m_serverList.end() && found->ServerName != name)
        ++found;
    if (found != m_serverList.end()) {
        if (found->ServerUser != user)
            found->ServerUser = user;
        // Compared with the effective password, the one GetCloudberthServerInfo returns, so
        // ServerPass is left alone when the password has not changed.
        if (found->EffectivePass() != password)
            found->ServerPass = password;
        if (found->comment != slugs)
            found->comment = slugs;
    } else {
        ServerInfo server;
        server.ServerName = name;
        server.ServerUser = user;
        server.ServerPass = password;
        server.comment = slugs;
        server.Protocol = kHostedServiceProtocol;
        m_serverList.push_front(server);
    }

    Json::Value answer(Json::objectValue);
    // -1 stays in the answer when there is no database or the stored account is not found by name.
    // Without a database the account still lives in m_serverList and can be looked up until the
    // controller ends.
    answer["id"] = -1;
    if (m_servers) {
        // The whole list is written and then read back, so the working copy matches the store
        // before the id is looked up.
        m_servers->SetServerList(m_serverList);
        m_serverList = m_servers->GetServerList(false);
        ServerInfo stored;
        if (m_servers->GetServerByName(name, stored))
            answer["id"] = stored.IDServer;
    }
    return write(answer);
}

std::string PreferencesController::GetCloudberthServerInfo(const std::string &request)
{
    Json::Value answer = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(answer, "server_name")) {
        LogMissing("\"server_name\"", "GetCloudberthServerInfo");
        return std::string();
    }
    const std::string name = JsonHelper::getString(answer, "server_name") + kAccountSuffix;
    ServerInfo match;
    match.ServerName.clear();
    // Cleared so that an unknown account answers empty "slugs", whatever text a fresh record
    // starts with.
    match.comment.clear();
    for (const ServerInfo &server : m_serverList) {
        if (server.ServerName == name)
            match = server;
    }
    answer["user_name"] = match.ServerUser;
    answer["password"] = match.EffectivePass();
    answer["slugs"] = match.comment;
    answer["server_id"] = match.IDServer;
    return write(answer);
}

// ---- Window geometry -------------------------------------------------------------------

std::string PreferencesController::SetWindowInfo(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasInt(req, "winId")) {
        LogMissing("\"winId\"", "SetWindowInfo");
        return std::string();
    }
    if (!m_windows)
        return done();
    const int winId = JsonHelper::getInt(req, "winId");
    WindowInfo info;
    // Values are settled in three layers: these defaults, then the stored record, then the members
    // of the request. With nothing stored, {"winId": 3, "width": 900} saves top 0, left 0, width
    // 900 and height 725. Set takes the top position before the left one.
    info.Set(winId, 0, 0, 1175, 725);
    // The record is copied, so the stored one stays unchanged until SaveWindowInfo, and values the
    // request leaves out keep what was stored.
    if (const WindowInfo *stored = m_windows->GetWindowInfoByWinId(winId))
        info = *stored;
    info.Set(winId, JsonHelper::getInt(req, "topPos", info.topPos),
             JsonHelper::getInt(req, "leftPos", info.leftPos),
             JsonHelper::getInt(req, "width", info.width),
             JsonHelper::getInt(req, "height", info.height));
    m_windows->SaveWindowInfo(info);
    return done();
}

std::string PreferencesController::GetWindowInfo(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasInt(req, "winId")) {
        LogMissing("\"winId\"", "GetWindowInfo");
        return std::string();
    }
    WindowInfo info;
    // The geometry answered for a window that was never saved or when no database is open: top 30,
    // left 5, 1280 by 720. It differs from the defaults of SetWindowInfo, so saving part of a
    // geometry does not start from the numbers answered here.
    info.Set(JsonHelper::getInt(req, "winId"), 30, 5, 1280, 720);
    if (m_windows) {
        if (const WindowInfo *stored = m_windows->GetWindowInfoByWinId(info.wxID))
            info = *stored;
    }
    Json::Value answer(Json::objectValue);
    answer["height"] = info.height;
    answer["leftPos"] = info.leftPos;
    answer["topPos"] = info.topPos;
    answer["width"] = info.width;
    return write(answer);
}
