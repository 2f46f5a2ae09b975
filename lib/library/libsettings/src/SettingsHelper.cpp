/*
 * Brings a settings database from a path to a usable connection. Init makes sure the file exists,
 * opens it, registers the application, merges the seed when the library's structure version is
 * higher, and runs the application's own update when needed. Each step relies on the one before,
 * and m_open turns true only at the end, which is what lets GetInfo hand out records. Done
 * releases everything, after which Init may run again.
 */
#include "SettingsHelper.h"

#include "ApplicationInfo.h"
#include "FSFactory.h"
#include "IFileSystem.h"
#include "SharedSettsDB.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const kLibraryDatabaseVersion = "1.0.10";
const char *const kUnknownAppVersion = "0.0";

std::string Cleaned(const std::string &path)
{
    // Works on the text alone: "/a/./b/../x.db" becomes "/a/x.db", with no look at the disk and no
    // links followed.
    return path.empty() ? path : fs::path(path).lexically_normal().string();
}

// The settings database holds enciphered passwords: only its owner may read it.
bool RestrictToOwner(const std::string &dbPath, const std::string &folder)
{
    std::error_code ec;
    // The folder gets mode 700 even if it existed before. An error here is dropped by the clear
    // below; only the file's own result decides.
    if (!folder.empty())
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    ec.clear();
    fs::permissions(dbPath, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ec);
    return !ec;
}

std::vector<std::string> SplitVersion(const std::string &text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        // "1.0.10" gives "1", "0", "10"; an empty text gives one empty part, which the comparison
        // reads as 0.
        parts.push_back(text.substr(start, dot == std::string::npos ? dot : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

} // namespace

int CompareDatabaseVersions(const std::string &first, const std::string &second)
{
    if (first == second)
        return 0;
    std::vector<std::string> a = SplitVersion(first);
    std::vector<std::string> b = SplitVersion(second);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Numbers, not texts, are compared: "1.0.10" is above "1.0.9" because 10 > 9.
        int x = atoi(a[i].c_str());
        int y = atoi(b[i].c_str());
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

SettingsHelper::SettingsHelper()
    : m_db(nullptr)
    , m_appInfo(nullptr)
    , m_open(false)
    , m_appId(-1)
    , m_fs(nullptr)
{ }

SettingsHelper::~SettingsHelper()
{
    Done();
}

void SettingsHelper::PatchHook() { }

SharedSettsDB *SettingsHelper::CreateDataBase()
{
    // Ownership passes to the caller; an override decides the connection type for the settings
    // database and for the seed.
    return new SharedSettsDB();
}

// Steps 4 to 7 of Init: the database file exists afterwards, copied from the seed if needed.
bool SettingsHelper::PrepareDatabaseFile(std::string &dbPath, const std::string &seedPath)
{
    // The path is changed in place, since Init afterwards opens exactly this expanded form.
    m_fs->ExpandTilde(dbPath);
    dbPath = Cleaned(dbPath);
    // A file with content is left as it is; the seed is copied only when the file is missing or
    // empty.
    if (m_fs->FileExists(dbPath) && m_fs->FileSize(dbPath) != 0)
        return true;

    std::string folder = m_fs->DeleteLastPathComponent(dbPath);
    if (!folder.empty() && !m_fs->FileExists(folder) && !m_fs->CreateDirectory(folder)) {
        m_lastError = "Failed to create the directory for the settings database.";
        return false;
    }
    // An empty file (an interrupted first start) would block the copy forever.
    std::error_code ec;
    if (m_fs->FileExists(dbPath) && !fs::remove(dbPath, ec)) {
        m_lastError = "Failed to copy the seed database to the target directory.";
        return false;
    }
    std::string seed = seedPath;
    m_fs->ExpandTilde(seed);
    if (!m_fs->CopyFile(Cleaned(seed), dbPath) || !RestrictToOwner(dbPath, folder)) {
        m_lastError = "Failed to copy the seed database to the target directory.";
        return false;
    }
    return true;
}

bool SettingsHelper::Init(const std::string &appName, const std::string &appVersion,
                          const std::string &dbPath, const std::string &seedPath)
{
    // A second call on an open helper succeeds without looking at its arguments; Done must come
    // first to switch databases.
    if (m_open)
        return true;
    m_open = false;
    m_lastError.clear();

    delete m_fs;
    m_fs = FSFactory::GetFileSystemInterface();
    if (!m_fs) {
        m_lastError = "Failed to initialize the file system interface.";
        return false;
    }
    std::string path = dbPath;
    if (!PrepareDatabaseFile(path, seedPath))
        return false;

    // Objects left by an Init that stopped halfway are replaced here.
    delete m_db;
    m_db = CreateDataBase();
    m_db->SetGlobalSettingsKey(m_globalKey);
    if (!m_db->Init(path))
        return false;

    delete m_appInfo;
    m_appInfo = new ApplicationInfo();
    if (!m_appInfo->Init(appName, m_db)) {
        m_lastError = "Failed to work with the settings database, because a system table is "
                      "missing.";
        return false;
    }

    m_dbVersion = m_db->GetGlobalSettingAsString("DataBaseVersion", "");
    bool upgraded = false;
    // An absent version reads as "", whose single part counts as 0, so 1 > 0 starts the upgrade.
    if (CompareDatabaseVersions(kLibraryDatabaseVersion, m_dbVersion) == 1) {
        std::string seed = seedPath;
        m_fs->ExpandTilde(seed);
        if (!UpdateTableStructure(Cleaned(seed)))
            return false;
        // Recorded only after the merge succeeded, so a failed one is repeated by the next Init.
        m_db->SetGlobalSetting("DataBaseVersion", kLibraryDatabaseVersion, false, eDataText);
        upgraded = true;
    }

    m_appInfo->ReadAppInfo();
    m_storedAppVersion = m_appInfo->GetAppVersion();
    if (m_storedAppVersion.empty())
        m_appInfo->UpdateAppInfo(kUnknownAppVersion, 1, 1, 1, 1);
    // Read again so that the id is taken after a first registration has been stored.
    m_appInfo->ReadAppInfo();
    m_appId = m_appInfo->GetIDApp();

    // A plain text comparison, as the stored versions have always been compared.
    if (upgraded || appVersion.compare(m_storedAppVersion) > 0) {
        // Runs while m_open is still false: GetInfo refuses here and in PatchHook, but GetDataBase
        // and GetAppId already work. m_storedAppVersion still holds the text from before
        // registration, so a new application with a non-empty version gets here too.
        UpdateApplicationData();
        m_appInfo->UpdateAppInfo(appVersion, 1, 1, 1, 1);
        if (!CleanDB())
            return false;
    }

    PatchHook();
    m_open = true;
    return true;
}

void SettingsHelper::Done()
{
    delete m_db;
    m_db = nullptr;
    delete m_appInfo;
    m_appInfo = nullptr;
    // The registry owns the record objects, so pointers obtained from GetInfo end here.
    for (auto &entry : m_registry)
        delete entry.second;
    m_registry.clear();
    m_appId = -1;
    delete m_fs;
    m_fs = nullptr;
    m_open = false;
}
