/*
 * Caches the proxies an application may see, its own and the shared ones, and saves the list in
 * one transaction. Lookups call ReadFromDB, which queries until one read succeeds and then keeps
 * the cache. SetProxyList replaces the cache and saves it: stored rows still in the list are
 * updated, the other visible ones are deleted, and entries with a negative id are then inserted.
 * Reading and writing must agree on which rows are visible, so both test the same sharing bits.
 */
#include "ProxiesInfo.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <list>

namespace {
const char *const kTable = "TProxies";
const char *const kApplications = "TApplications";
const char *const kUsesCommonProxies = "UsesCommonProxies";
// Either bit, 64 or 4, is enough to share: a value of 4 gives 4 & 68 = 4, while 3 gives 0.
const int kSharedBits = 68;

struct VisibleRow
{
    int idProxy;
    int idApp;
    int usesCommon;
};
} // namespace

ProxiesInfo::ProxiesInfo()
    : m_loaded(false)
{ }

ProxiesInfo::~ProxiesInfo() = default;

void ProxiesInfo::ReadFromDB()
{
    if (m_loaded || !m_db)
        return;
    m_proxies.clear();
    SqlWrapBuffer sql;
    sql.format("SELECT %s.* FROM %s JOIN %s USING( %s ) WHERE %s = %d OR (%s & %d);", kTable,
               kTable, kApplications, "IDApp", "IDApp", m_appId, kUsesCommonProxies, kSharedBits);
    if (!m_db->ExecQuery(kTable, static_cast<const char *>(sql))) {
        // m_loaded stays false after a failed query, so the next lookup tries again.
        m_db->FinalizeQuery();
        return;
    }
    while (!m_db->EndOfQuery()) {
        ProxyInfo proxy;
        proxy.ProxyUrl = m_db->GetStringFieldQuery("ProxyUrl", "");
        proxy.ProxyName = m_db->GetStringFieldQuery("ProxyName", "");
        proxy.ProxyUser = m_db->GetStringFieldQuery("ProxyUser", "");
        proxy.ProxyPass = m_db->GetStringFieldQuery("ProxyPass", "");
        proxy.IDProxy = m_db->GetIntFieldQuery("IDProxy", 0);
        proxy.ProxyPort = m_db->GetIntFieldQuery("ProxyPort", 0);
        m_proxies.push_back(proxy);
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    m_loaded = true;
}

// The order must match the field list in WriteToDB, because names and values are paired by
// position.
void ProxiesInfo::ValuesOf(const ProxyInfo &proxy, int appId, std::list<std::string> &values) const
{
    values = {IntToStr(appId), IntToStr(proxy.IDProxy), proxy.ProxyName,          proxy.ProxyUrl,
              proxy.ProxyUser, proxy.ProxyPass,         IntToStr(proxy.ProxyPort)};
}

const ProxyInfo *ProxiesInfo::Find(int id) const
{
    for (const ProxyInfo &proxy : m_proxies) {
        if (proxy.IDProxy == id)
            return &proxy;
    }
    return nullptr;
}

// The rows of the list are collected first, so no statement runs under the open cursor. An
// updated row keeps its own application: a shared proxy stays with the one that created it.
void ProxiesInfo::UpdateOrDeleteVisibleRows(const std::list<std::string> &fields)
{
    SqlWrapBuffer sql;
    sql.format("SELECT %s, %s, %s FROM %s JOIN %s USING( %s )", "IDProxy", "IDApp",
               kUsesCommonProxies, kTable, kApplications, "IDApp");
    std::vector<VisibleRow> rows;
    if (m_db->ExecQuery(kTable, static_cast<const char *>(sql))) {
        while (!m_db->EndOfQuery()) {
            rows.push_back({m_db->GetIntFieldQuery("IDProxy", 0),
                            m_db->GetIntFieldQuery("IDApp", 0),
                            m_db->GetIntFieldQuery(kUsesCommonProxies, 0)});
            m_db->NextRowQuery();
        }
    }
    m_db->FinalizeQuery();

    // After a failed query there are no rows here, so nothing is updated or deleted.
    for (const VisibleRow &row : rows) {
        // Skips the private rows of other applications. ReadFromDB does not load them, so without
        // this test they would look removed and be deleted below.
        if (row.idApp != m_appId && (row.usesCommon & kSharedBits) == 0)
            continue;
        SqlWrapBuffer condition;
        condition.format("%s=%d", "IDProxy", row.idProxy);
        if (const ProxyInfo *cached = Find(row.idProxy)) {
            std::list<std::string> values;
            ValuesOf(*cached, row.idApp, values);
            m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition));
        } else {
            // A visible row missing from the list is deleted, even a shared one that another
            // application created.
            SqlWrapBuffer remove;
            remove.format("DELETE FROM %s WHERE %s", kTable, static_cast<const char *>(condition));
            m_db->ExecDML(remove);
        }
    }
}

// A new proxy takes the next id over the whole table, and keeps it only when stored.
void ProxiesInfo::InsertNewProxies(const std::list<std::string> &fields)
{
    for (ProxyInfo &proxy : m_proxies) {
        if (proxy.IDProxy >= 0)
            continue;
        // Queried anew for each proxy, so two new ones after id 7 get 8 and 9. The deletions have
        // already run: if 7 was just removed and 3 is now the highest, the next id is 4.
        SqlWrapBuffer sql;
        sql.format("SELECT %s FROM %s ORDER BY %s DESC LIMIT 1", "IDProxy", kTable, "IDProxy");
        // The id goes into a copy first, so a failed insert leaves the cached proxy negative and
        // the next write tries it again.
        ProxyInfo stored = proxy;
        stored.IDProxy = m_db->ExecScalar(static_cast<const char *>(sql), 0) + 1;
        std::list<std::string> values;
        ValuesOf(stored, m_appId, values);
        if (m_db->InsertIntoTable(kTable, fields, values))
            proxy.IDProxy = stored.IDProxy;
    }
}

// The cache must hold the full visible list on entry, since a stored row missing from it is
// deleted.
void ProxiesInfo::WriteToDB()
{
    if (!m_db)
        return;
    const std::list<std::string> fields {"IDApp",     "IDProxy",   "ProxyName", "ProxyUrl",
                                         "ProxyUser", "ProxyPass", "ProxyPort"};
    m_db->BeginTransaction();
    UpdateOrDeleteVisibleRows(fields);
    InsertNewProxies(fields);
    m_db->CommitTransaction();
}

std::vector<ProxyInfo> ProxiesInfo::GetProxies()
{
    ReadFromDB();
    return m_proxies;
}

void ProxiesInfo::SetProxyList(const std::vector<ProxyInfo> &proxies)
{
    m_proxies = proxies;
    WriteToDB();
}

// When the id is not found, the caller's proxy is left as it was.
bool ProxiesInfo::GetProxyById(int id, ProxyInfo &proxy)
{
    ReadFromDB();
    const ProxyInfo *cached = Find(id);
    if (!cached)
        return false;
    proxy = *cached;
    return true;
}

// Matches the exact name and returns the first hit, so the cache order decides when a shared proxy
// has the same name as an own one.
int ProxiesInfo::GetProxyId(const std::string &name)
{
    ReadFromDB();
    for (const ProxyInfo &proxy : m_proxies) {
        if (proxy.ProxyName == name)
            return proxy.IDProxy;
    }
    return -1;
}

// The address includes the credentials when a user name is set. An unknown id gives an empty text.
std::string ProxiesInfo::GetProxyURL(int id)
{
    ReadFromDB();
    const ProxyInfo *cached = Find(id);
    return cached ? cached->GetProxyURL(true) : std::string();
}
