/*
 * Caches an application's remembered answers from TConfirmations and keeps cache and table in
 * step. The public calls load the cache on first use through ReadFromDB, then work on it, and
 * saves and deletes change the table first and the cache only if that succeeded. The connection
 * and application id come from the base class and must be set before anything can be loaded.
 */
#include "ConfirmationsInfo.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"
#include "SqlWrapException.h"
#include "SqlWrapQuery.h"

#include <list>

namespace {
const char *const kTable = "TConfirmations";
}

ConfirmationsInfo::ConfirmationsInfo()
    : m_loaded(false)
{ }

ConfirmationsInfo::~ConfirmationsInfo() = default;

// Reads on a cursor of its own, so it may run while another record holds the shared cursor.
void ConfirmationsInfo::ReadFromDB()
{
    if (m_loaded || !m_db)
        return;
    // m_loaded is set only after a complete read, so a later call may start over; clearing drops
    // the rows of a read that broke off.
    m_confirmations.clear();
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s WHERE %s=%d", kTable, "IDApp", m_appId);
    SqlWrapQuery query;
    if (!m_db->ExecAndReturnQuery(static_cast<const char *>(sql), query))
        return;
    try {
        while (!query.eof()) {
            ConfirmationInfo entry;
            entry.Target = m_db->GetStringFieldUsingQuery(query, kTable, "Target", "");
            entry.IDConfirmation = m_db->GetIntFieldUsingQuery(query, "IDConfirmation", 0);
            entry.Type = static_cast<ConfirmType>(m_db->GetIntFieldUsingQuery(query, "Type", 0));
            m_confirmations.push_back(entry);
            query.nextRow();
        }
        query.finalize();
        m_loaded = true;
    } catch (const SqlWrapException &e) {
        m_db->SendToLog(std::string("Reading the confirmations failed: ") + e.errorMessage());
    }
}

int ConfirmationsInfo::SaveConfirmation(ConfirmationInfo &entry)
{
    ReadFromDB();
    if (!m_db)
        return -1;
    const std::list<std::string> fields {"IDApp", "Target", "Type"};
    const std::list<std::string> values {IntToStr(m_appId), entry.Target,
                                         IntToStr(static_cast<int>(entry.Type))};
    for (ConfirmationInfo &cached : m_confirmations) {
        // One match is enough, since an entry is skipped only when both id and target differ. A
        // new entry with id -1 and target "a" thus updates a cached row 5 for "a" instead of
        // adding a second one.
        if (cached.IDConfirmation != entry.IDConfirmation && cached.Target != entry.Target)
            continue;
        SqlWrapBuffer condition;
        condition.format("%s=%d", "IDConfirmation", cached.IDConfirmation);
        if (!m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition)))
            return -1;
        // The cached id stays as it is; the caller's entry isn't given it here and learns it from
        // the return value.
        cached.Set(entry.Target, entry.Type);
        return cached.IDConfirmation;
    }
    if (!m_db->InsertIntoTable(kTable, fields, values))
        return -1;
    // The id is set before the entry is copied into the cache, as later updates and deletes find
    // the row by it.
    entry.IDConfirmation = m_db->LastRowId();
    m_confirmations.push_back(entry);
    return entry.IDConfirmation;
}

bool ConfirmationsInfo::DeleteConfirmation(int id)
{
    ReadFromDB();
    if (!m_db)
        return false;
    for (auto it = m_confirmations.begin(); it != m_confirmations.end(); ++it) {
        if (it->IDConfirmation != id)
            continue;
        SqlWrapBuffer sql;
        sql.format("DELETE FROM %s WHERE %s=%d", kTable, "IDConfirmation", id);
        if (!m_db->ExecDML(sql))
            return false;
        // Erasing invalidates the iterator, so the loop must be left at once.
        m_confirmations.erase(it);
        return true;
    }
    return false;
}

std::vector<ConfirmationInfo> &ConfirmationsInfo::GetConfirmations()
{
    ReadFromDB();
    return m_confirmations;
}

ConfirmationInfo ConfirmationsInfo::GetConfirmationByTarget(const std::string &target)
{
    ReadFromDB();
    for (const ConfirmationInfo &entry : m_confirmations) {
        if (entry.Target == target)
            return entry;
    }
    // Not found is told by the defaults: id -1, an empty target and CT_NONE.
    return ConfirmationInfo();
}
