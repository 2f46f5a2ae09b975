/*
 * Keeps an application's recent files in a vector that mirrors their table rows. The public calls
 * load it through ReadFromDB, which does nothing once a read has succeeded. Saves and deletes
 * change the database first and the vector only after that worked, so a failed statement leaves
 * both as they were. The vector stays in id order, which is what lets DeleteOldest take the front.
 */
#include "RecentFiles.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <list>
#include <string>

namespace {
const char *const kTable = "TRecentFiles";
}

RecentFiles::RecentFiles()
    : m_loaded(false)
{ }

RecentFiles::~RecentFiles() = default;

void RecentFiles::ReadFromDB()
{
    if (m_loaded || !m_db)
        return;
    m_files.clear();
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s WHERE %s=%d ORDER BY %s", kTable, "IDApp", m_appId, "IDRecent");
    if (!m_db->ExecQuery(kTable, static_cast<const char *>(sql))) {
        m_db->FinalizeQuery();
        return;
    }
    while (!m_db->EndOfQuery()) {
        RecentFile file;
        // Set also strips rows as they are loaded, so credentials in a stored address do not reach
        // the cache.
        file.Set(m_db->GetStringFieldQuery("ToShow", ""), m_db->GetStringFieldQuery("ToOpen", ""),
                 m_db->GetIntFieldQuery("IsRemote", 0));
        file.IDRecent = m_db->GetIntFieldQuery("IDRecent", 0);
        m_files.push_back(file);
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    m_loaded = true;
}

int RecentFiles::SaveRecentFile(RecentFile &entry)
{
    ReadFromDB();
    if (!m_db)
        return -1;
    // The entry passes the credential strip again, in case its fields were set directly.
    RecentFile clean;
    clean.Set(entry.ToShow, entry.ToOpen, entry.IsRemote);
    const std::list<std::string> fields {"IDApp", "IsRemote", "ToShow", "ToOpen"};
    const std::list<std::string> values {IntToStr(m_appId), IntToStr(clean.IsRemote), clean.ToShow,
                                         clean.ToOpen};
    for (RecentFile &cached : m_files) {
        // Compared after cleaning, so addresses that differ only in their credentials share one
        // entry.
        if (cached.ToShow != clean.ToShow)
            continue;
        SqlWrapBuffer condition;
        condition.format("%s=%d", "IDRecent", cached.IDRecent);
        if (!m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition)))
            return -1;
        // The id and the place in the list stay the same, so saving a file again does not make it
        // newer for DeleteOldest. The caller's entry is not changed on this path; its id is the
        // return value.
        cached.Set(clean.ToShow, clean.ToOpen, clean.IsRemote);
        return cached.IDRecent;
    }
    if (!m_db->InsertIntoTable(kTable, fields, values))
        return -1;
    entry.Set(clean.ToShow, clean.ToOpen, clean.IsRemote);
    // IDRecent is not among the inserted fields, so the new id has to be fetched before another
    // insert runs.
    entry.IDRecent = m_db->LastRowId();
    m_files.push_back(entry);
    return entry.IDRecent;
}

bool RecentFiles::DeleteRecentFile(int id)
{
    ReadFromDB();
    if (!m_db)
        return false;
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        // Only ids in the cache are deleted, which keeps the rows of other applications out of
        // reach.
        if (it->IDRecent != id)
            continue;
        SqlWrapBuffer sql;
        sql.format("DELETE FROM %s WHERE %s=%d", kTable, "IDRecent", id);
        if (!m_db->ExecDML(sql))
            return false;
        // Erasing invalidates the iterator, so the loop must not continue after it.
        m_files.erase(it);
        return true;
    }
    return false;
}

bool RecentFiles::DeleteOldest()
{
    ReadFromDB();
    if (m_files.empty())
        return false;
    return DeleteRecentFile(m_files.front().IDRecent);
}

// A later save can reallocate the vector, so references to single elements should not be held
// across one.
std::vector<RecentFile> &RecentFiles::GetRecentFiles()
{
    ReadFromDB();
    return m_files;
}

RecentFile RecentFiles::GetRecentFileById(int id)
{
    ReadFromDB();
    for (const RecentFile &file : m_files) {
        if (file.IDRecent == id)
            return file;
    }
    // An unknown id gives a default entry, recognisable by its IDRecent of -1.
    return RecentFile();
}

int RecentFiles::GetRecentFilesCount()
{
    ReadFromDB();
    return static_cast<int>(m_files.size());
}
