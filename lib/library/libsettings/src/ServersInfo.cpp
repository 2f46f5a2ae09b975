/*
 * Loads the servers this application may see into a cached list, answers lookups from it and
 * writes the list back as a whole. A write runs in one transaction: visible rows are updated from
 * the cache or deleted when it lacks them, then records with id -1 are inserted. The cache
 * therefore has to hold the complete visible list before WriteToDB runs. Reading and writing must
 * agree on which rows are visible, a rule kept in one bit mask and repeated in the load query.
 */
#include "ServersInfo.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <vector>

namespace {

const char *const kTable = "TServers";
const char *const kApplications = "TApplications";
const char *const kUsesCommonServers = "UsesCommonServers";

// Bits of another application's UsesCommonServers: 2 or 6 share its rows with us; none of
// 0, 1, 4 and 5 marks them as foreign.
const int kVisibleMask = 68;
// 51 is 1 + 2 + 16 + 32, that is bits 0, 1, 4 and 5, while 68 above is 4 + 64, bits 2 and 6.
const int kOwnMask = 51;

struct VisibleRow
{
    int idServer;
    int idApp;
    int usesCommonServers;
};

} // namespace

ServersInfo::ServersInfo()
    : m_loaded(false)
{ }

ServersInfo::~ServersInfo() = default;

bool ServersInfo::IsVisible(int idApp, int usesCommonServers) const
{
    // Own rows count as visible whatever their flags say.
    return idApp == m_appId || (usesCommonServers & kVisibleMask) != 0;
}

void ServersInfo::ReadFromDB()
{
    if (m_loaded || !m_db)
        return;
    // Cleared before the query, so a failed load leaves an empty list with m_loaded still false,
    // and the next lookup tries again.
    m_servers.clear();
    SqlWrapBuffer sql;
    // The 68 in the text repeats kVisibleMask and must change with it: a row that IsVisible
    // accepts but this query skips would be missing from the cache and deleted by the next write.
    // The inner join also leaves out servers whose IDApp has no row in TApplications.
    sql.format("SELECT %s.*, %s FROM %s JOIN %s USING( %s ) WHERE %s = %d OR (%s & 68)", kTable,
               kUsesCommonServers, kTable, kApplications, "IDApp", "IDApp", m_appId,
               kUsesCommonServers);
    if (!m_db->ExecQuery(kTable, static_cast<const char *>(sql))) {
        m_db->FinalizeQuery();
        return;
    }
    while (!m_db->EndOfQuery()) {
        ServerInfo server;
        server.IDServer = m_db->GetIntFieldQuery("IDServer", 0);
        server.ServerName = m_db->GetStringFieldQuery("ServerName", "");
        server.Url = m_db->GetStringFieldQuery("Url", "");
        server.port = m_db->GetIntFieldQuery("port", 0);
        server.ServerUser = m_db->GetStringFieldQuery("ServerUser", "");
        server.ServerPass = m_db->GetStringFieldQuery("ServerPass", "");
        server.Protocol = m_db->GetIntFieldQuery("Protocol", 0);
        server.localDir = m_db->GetStringFieldQuery("localDir", "");
        server.remoteDir = m_db->GetStringFieldQuery("remoteDir", "");
        server.connections = m_db->GetIntFieldQuery("connections", 0);
        server.comment = m_db->GetStringFieldQuery("comment", "");
        server.IDProxy = m_db->GetIntFieldQuery("IDProxy", 0);
        server.PassiveMode = m_db->GetIntFieldQuery("PassiveMode", 0) != 0;
        server.ModDateSet = m_db->GetIntFieldQuery("ModDateSet", 0) != 0;
        server.ModDateGet = m_db->GetIntFieldQuery("ModDateGet", 0) != 0;
        server.CurlSwitches = m_db->GetIntFieldQuery("CurlSwitches", 0) != 0 ? 1 : 0;
        server.IDApp = m_db->GetIntFieldQuery("IDApp", 0);
        const int uses = m_db->GetIntFieldQuery(kUsesCommonServers, 0);
        // With flags 68 another application's row is foreign, as 68 & 51 is 0. With flags 5 it is
        // still visible through bit 2, but 5 & 51 is 1, so it is not marked.
        server.ForeignServer = server.IDApp != m_appId && (uses & kOwnMask) == 0;
        m_servers.push_back(server);
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    m_loaded = true;
}

void ServersInfo::RefreshServers()
{
    // Drops the loaded state only, so cached changes that were never written are lost when the
    // query replaces the list.
    m_loaded = false;
    ReadFromDB();
}

ServersInfo::List ServersInfo::GetServerList(bool reload)
{
    if (reload)
        m_loaded = false;
    ReadFromDB();
    // The caller gets a copy; editing it changes nothing until it is handed to SetServerList.
    return m_servers;
}

bool ServersInfo::SetServerList(const List &servers)
{
    // A visible server left out of the list is deleted by the write, including one shared by
    // another application. A list meant to add one server must therefore carry the existing ones
    // too.
    m_servers = servers;
    return WriteToDB();
}

void ServersInfo::UpdateValuesList(std::list<std::string> &values, const ServerInfo &server) const
{
    // Values pair with columns by position alone: these 17 entries must keep the order of the
    // field list in WriteToDB, and a new column has to be added in both places.
    values.clear();
    values.push_back(IntToStr(server.IDServer));
    // A shared row keeps the application it belongs to; only a record without one is assigned to
    // this application.
    values.push_back(IntToStr(server.IDApp == -1 ? m_appId : server.IDApp));
    values.push_back(server.ServerName);
    values.push_back(server.Url);
    values.push_back(server.ServerUser);
    values.push_back(server.EffectivePass());
    values.push_back(IntToStr(server.Protocol));
    values.push_back(server.localDir);
    values.push_back(server.remoteDir);
    values.push_back(IntToStr(server.port));
    values.push_back(IntToStr(server.connections));
    values.push_back(server.comment);
    values.push_back(IntToStr(server.IDProxy));
    values.push_back(server.PassiveMode ? "1" : "0");
    values.push_back(server.ModDateSet ? "1" : "0");
    values.push_back(server.ModDateGet ? "1" : "0");
    values.push_back(IntToStr(server.CurlSwitches));
}

// Rows this application may change: updated from the cache, or deleted when the cache no
// longer holds them. The rows are read first, so no statement runs under the open cursor.
bool ServersInfo::UpdateOrDeleteVisibleRows(const std::list<std::string> &fields)
{
    SqlWrapBuffer sql;
    sql.format("SELECT %s, %s, %s FROM %s JOIN %s USING( %s )", "IDServer", "IDApp",
               kUsesCommonServers, kTable, kApplications, "IDApp");
    // When this query fails, no rows are collected, so nothing is updated or deleted and the
    // result is false.
    bool ok = m_db->ExecQuery(kTable, static_cast<const char *>(sql));
    std::vector<VisibleRow> rows;
    while (ok && !m_db->EndOfQuery()) {
        rows.push_back({m_db->GetIntFieldQuery("IDServer", 0), m_db->GetIntFieldQuery("IDApp", 0),
                        m_db->GetIntFieldQuery(kUsesCommonServers, 0)});
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();

    for (const VisibleRow &row : rows) {
        // The query has no filter, so this test is what protects the rows of applications that do
        // not share theirs.
        if (!IsVisible(row.idApp, row.usesCommonServers))
            continue;
        SqlWrapBuffer condition;
        condition.format("%s=%d", "IDServer", row.idServer);
        const ServerInfo *cached = nullptr;
        for (const ServerInfo &server : m_servers) {
            if (server.IDServer == row.idServer) {
                cached = &server;
                break;
            }
        }
        if (cached) {
            std::list<std::string> values;
            UpdateValuesList(values, *cached);
            // The statement stands before "&& ok" so that it still runs after an earlier one
            // failed; one bad row does not stop the others.
            ok = m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition))
                    && ok;
        } else {
            SqlWrapBuffer remove;
            remove.format("DELETE FROM %s WHERE %s", kTable, static_cast<const char *>(condition));
            ok = m_db->ExecDML(remove) && ok;
        }
    }
    return ok;
}

// New records get the next id over the whole table. A failed insert gives the id back, so
// the record is inserted again by the next write.
bool ServersInfo::InsertNewServers(const std::list<std::string> &fields,
                                   std::list<ServerInfo *> &inserted)
{
    bool ok = true;
    for (ServerInfo &server : m_servers) {
        if (server.IDServer != -1)
            continue;
        // MAX answers one row (NULL, read as 0) on an empty table too: no row is no failure.
        SqlWrapBuffer sql;
        sql.format("SELECT MAX(%s) FROM %s", "IDServer", kTable);
        // The maximum covers invisible rows too, so a new id cannot collide with them. With 12 as
        // the highest id, two new records get 13 and 14, because the first is already inserted
        // when the second asks. Deletions come earlier in the transaction, so the id of a deleted
        // last row can be given out again.
        server.IDServer = m_db->ExecScalar(static_cast<const char *>(sql), 0) + 1;
        std::list<std::string> values;
        UpdateValuesList(values, server);
        if (m_db->InsertIntoTable(kTable, fields, values)) {
            // The pointers stay valid because std::list does not move its elements; WriteToDB
            // needs them to undo the ids.
            inserted.push_back(&server);
        } else {
            server.IDServer = -1;
            ok = false;
        }
    }
    return ok;
}

bool ServersInfo::WriteToDB()
{
    if (!m_db)
        return false;
    m_db->BeginTransaction();
    const std::list<std::string> fields {
            "IDServer", "IDApp",       "ServerName", "Url",        "ServerUser",  "ServerPass",
            "Protocol", "localDir",    "remoteDir",  "port",       "connections", "comment",
            "IDProxy",  "PassiveMode", "ModDateSet", "ModDateGet", "CurlSwitches"};
    // Must run before the inserts: it looks up cached records by id, and new ones still have -1
    // here.
    bool ok = UpdateOrDeleteVisibleRows(fields);
    std::list<ServerInfo *> inserted;
    ok = InsertNewServers(fields, inserted) && ok;
    // A failed statement does not cancel the rest: whatever succeeded is committed, and the caller
    // learns of the failure through the false result.
    if (m_db->CommitTransaction())
        return ok;
    // A commit that failed leaves the transaction open: end it, and the rows it would have
    // added are not there, so their records are new again.
    m_db->RollbackTransaction();
    for (ServerInfo *server : inserted)
        server->IDServer = -1;
    return false;
}

bool ServersInfo::GetServerById(int id, ServerInfo &out)
{
    ReadFromDB();
    for (const ServerInfo &server : m_servers) {
        if (server.IDServer == id) {
            out = server;
            return true;
        }
    }
    return false;
}

ServerInfo ServersInfo::GetServerById(int id)
{
    // An unknown id yields the constructor's defaults, recognisable by IDServer -1.
    ServerInfo server;
    GetServerById(id, server);
    return server;
}

bool ServersInfo::GetServerByName(const std::string &name, ServerInfo &out)
{
    ReadFromDB();
    for (const ServerInfo &server : m_servers) {
        // The comparison is exact and case-sensitive, and the first of several equal names wins.
        if (server.ServerName == name) {
            out = server;
            return true;
        }
    }
    return false;
}

ServerInfo ServersInfo::GetServerByName(const std::string &name)
{
    ServerInfo server;
    GetServerByName(name, server);
    return server;
}

bool ServersInfo::ServerExists(const std::string &name)
{
    ServerInfo unused;
    return GetServerByName(name, unused);
}

int ServersInfo::GetServerCount()
{
    ReadFromDB();
    return static_cast<int>(m_servers.size());
}

void ServersInfo::UpdateServer(const ServerInfo &server)
{
    // Searches the cache as it is, without loading it, so the list must have been read before. An
    // unknown id changes nothing, while a match writes the whole list, not just this record.
    for (ServerInfo &cached : m_servers) {
        if (cached.IDServer == server.IDServer) {
            cached = server;
            WriteToDB();
            return;
        }
    }
}
