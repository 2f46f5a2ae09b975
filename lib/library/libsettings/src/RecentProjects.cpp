/*
 * Keeps a lazily loaded copy of this application's project rows and writes changes to the database
 * before the copy follows. The public methods call ReadFromDB first, which does nothing once a
 * load has succeeded. Rows are loaded by ascending id and new entries go to the back, so the front
 * entry is the one DeleteOldest removes.
 */
#include "RecentProjects.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <string>

namespace {
const char *const kTable = "TRecentProjects";
}

RecentProjects::RecentProjects()
    : m_loaded(false)
{ }

RecentProjects::~RecentProjects() = default;

void RecentProjects::ReadFromDB()
{
    // A failed query leaves m_loaded false, so the next call tries again.
    if (m_loaded || !m_db)
        return;
    m_projects.clear();
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s WHERE %s=%d ORDER BY %s", kTable, "IDApp", m_appId, "IDProject");
    if (!m_db->ExecQuery(kTable, static_cast<const char *>(sql))) {
        m_db->FinalizeQuery();
        return;
    }
    while (!m_db->EndOfQuery()) {
        m_projects.emplace_back(m_db->GetStringFieldQuery("ProjectName", ""),
                                m_db->GetStringFieldQuery("ProjectPath", ""),
                                m_db->GetIntFieldQuery("IDProject", 0));
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    m_loaded = true;
}

const RecentProjects::List &RecentProjects::GetRecentProjects()
{
    ReadFromDB();
    return m_projects;
}

RecentProject RecentProjects::GetRecentProjectById(int id)
{
    ReadFromDB();
    for (const RecentProject &project : m_projects) {
        if (project.GetId() == id)
            return project;
    }
    return RecentProject();
}

int RecentProjects::GetRecentProjectsCount()
{
    ReadFromDB();
    return static_cast<int>(m_projects.size());
}

int RecentProjects::SaveRecentProject(RecentProject &entry)
{
    ReadFromDB();
    // Without a loaded list a path already stored could not be recognised and would be inserted a
    // second time.
    if (!m_db || !m_loaded)
        return -1;
    std::list<std::string> fields {"IDApp", "ProjectName", "ProjectPath"};
    std::list<std::string> values {IntToStr(m_appId), entry.GetName(), entry.GetPath()};
    for (RecentProject &cached : m_projects) {
        if (cached.GetPath() != entry.GetPath())
            continue;
        SqlWrapBuffer condition;
        condition.format("%s=%d", "IDProject", cached.GetId());
        if (!m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition)))
            return -1;
        // The entry keeps its id and its place in the list, so saving a known path again does not
        // make it newer for DeleteOldest.
        cached.Set(entry.GetName(), entry.GetPath());
        entry.SetId(cached.GetId());
        return cached.GetId();
    }
    if (!m_db->InsertIntoTable(kTable, fields, values))
        return -1;
    entry.SetId(m_db->LastRowId());
    m_projects.push_back(entry);
    return entry.GetId();
}

bool RecentProjects::DeleteRecentProject(int id)
{
    ReadFromDB();
    if (!m_db)
        return false;
    // Only ids found in the cache reach the DELETE, which itself names no application; this keeps
    // other applications' rows out of reach.
    for (auto it = m_projects.begin(); it != m_projects.end(); ++it) {
        if (it->GetId() != id)
            continue;
        SqlWrapBuffer sql;
        sql.format("DELETE FROM %s WHERE %s=%d", kTable, "IDProject", id);
        if (!m_db->ExecDML(sql))
            return false;
        // Erased only after the database accepted the delete, so both stay equal on failure.
        m_projects.erase(it);
        return true;
    }
    return false;
}

bool RecentProjects::DeleteOldest()
{
    ReadFromDB();
    if (m_projects.empty())
        return false;
    return DeleteRecentProject(m_projects.front().GetId());
}
