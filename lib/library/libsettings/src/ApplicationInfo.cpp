/*
 * Keeps one application's row of TApplications in memory and writes it back. Init must run first
 * and decides whether the database connection is borrowed or owned; without a connection reading
 * and updating do nothing. UpdateAppInfo reads the row before writing, and m_id then chooses
 * between insert and update, with -1 meaning that no row is known.
 */
#include "ApplicationInfo.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"
#include "SqlWrapException.h"

#include <list>

namespace {
const char *const kTable = "TApplications";
}

// Until a row is read, or if there is none, all four sharing switches count as on.
ApplicationInfo::ApplicationInfo()
    : m_db(nullptr)
    , m_ownsDb(false)
    , m_read(false)
    , m_id(-1)
    , m_usesCommonEditor(true)
    , m_usesCommonServers(true)
    , m_usesCommonProxies(true)
    , m_usesCommonTemplates(true)
{ }

ApplicationInfo::~ApplicationInfo()
{
    if (m_ownsDb)
        delete m_db;
}

bool ApplicationInfo::Init(const std::string &appName, SharedSettsDB *db)
{
    m_db = db;
    m_ownsDb = false;
    m_name = appName;
    return true;
}

bool ApplicationInfo::Init(const std::string &appName, const std::string &path)
{
    try {
        m_db = new SharedSettsDB();
        // Set before the connection is opened, so the destructor also frees it when opening fails
        // or throws.
        m_ownsDb = true;
        if (!m_db->Init(path))
            return false;
    } catch (const SqlWrapException &) {
        return false;
    }
    m_name = appName;
    return true;
}

void ApplicationInfo::ReadAppInfo()
{
    if (m_read || !m_db)
        return;
    SqlWrapBuffer sql;
    // %Q quotes the name and doubles any quotes within it, so a name with an apostrophe still
    // gives valid SQL.
    sql.format("SELECT * FROM %s WHERE %s=%Q", kTable, "AppName", m_name.c_str());
    if (!m_db->ExecQuery(kTable, static_cast<const char *>(sql)))
        return;

    // The first row returned is the one kept. With ids 3, 7 and 9 in that order, m_id becomes 3
    // and rows 7 and 9 are deleted.
    std::list<int> duplicates;
    if (!m_db->EndOfQuery()) {
        m_id = m_db->GetIntFieldQuery("IDApp", 0);
        m_usesCommonEditor = m_db->GetIntFieldQuery("UsesCommonEditor", 0) != 0;
        m_usesCommonServers = m_db->GetIntFieldQuery("UsesCommonServers", 0) != 0;
        m_usesCommonProxies = m_db->GetIntFieldQuery("UsesCommonProxies", 0) != 0;
        m_usesCommonTemplates = m_db->GetIntFieldQuery("UsesCommonTemplates", 0) != 0;
        m_version = m_db->GetStringFieldQuery("AppVersion", "");
        m_db->NextRowQuery();
    }
    while (!m_db->EndOfQuery()) {
        duplicates.push_back(m_db->GetIntFieldQuery("IDApp", 0));
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    // Deleted once the cursor is closed, so the scan never meets its own deletions.
    for (int id : duplicates) {
        sql.format("DELETE FROM %s WHERE %s=%d", kTable, "IDApp", id);
        m_db->ExecDML(sql);
    }
    // Also set when no row was found, so the query isn't repeated; a failed query returns earlier
    // and can be tried again.
    m_read = true;
}

void ApplicationInfo::UpdateAppInfo(const std::string &version, int usesCommonEditor,
                                    int usesCommonServers, int usesCommonProxies,
                                    int usesCommonTemplates)
{
    if (!m_db)
        return;
    // With switches of 0 or 1, a sum of 4 means all are 1. The update below writes only switches
    // other than 1, so with an unchanged version there is nothing to store.
    if (m_version == version && m_id != -1
        && usesCommonEditor + usesCommonServers + usesCommonProxies + usesCommonTemplates == 4)
        return;
    // Finds an existing row first; without it m_id could still be -1 and a second row would be
    // inserted.
    ReadAppInfo();

    if (m_id == -1) {
        std::list<std::string> fields {
                "AppName",           "UsesCommonEditor",    "UsesCommonServers",
                "UsesCommonProxies", "UsesCommonTemplates", "AppVersion"};
        std::list<std::string> values {m_name,
                                       IntToStr(usesCommonEditor),
                                       IntToStr(usesCommonServers),
                                       IntToStr(usesCommonProxies),
                                       IntToStr(usesCommonTemplates),
                                       version};
        // A failed insert leaves m_id at -1, so the next call tries to insert again.
        if (m_db->InsertIntoTable(kTable, fields, values))
            m_id = m_db->LastRowId();
    } else {
        std::list<std::string> fields {"AppVersion"};
        std::list<std::string> values {version};
        const std::pair<const char *, int> switches[] = {
                {"UsesCommonEditor", usesCommonEditor},
                {"UsesCommonServers", usesCommonServers},
                {"UsesCommonProxies", usesCommonProxies},
                {"UsesCommonTemplates", usesCommonTemplates}};
        for (const auto &s : switches) {
            // A switch passed as 1 leaves the stored value alone: 1, 0, 1, 1 writes only
            // AppVersion and UsesCommonServers.
            if (s.second != 1) {
                fields.push_back(s.first);
                values.push_back(IntToStr(s.second));
            }
        }
        SqlWrapBuffer condition;
        condition.format("%s=%d", "IDApp", m_id);
        m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition));
    }
    m_version = version;
}
