#pragma once

#include "RecentProject.h"
#include "SettsBase.h"

#include <list>

// The application's recently used project files ("TRecentProjects"), cached in ascending
// id order (oldest first). Only this application's rows are read, changed or deleted.
class RecentProjects : public SettsBase
{
public:
    using List = std::list<RecentProject>;

    RecentProjects();
    ~RecentProjects() override;

    static int GetSettingsType() { return 15; }

    void ReadFromDB();
    const List &GetRecentProjects();
    // A default entry (id -1, empty texts) when no entry has the id.
    RecentProject GetRecentProjectById(int id);
    int GetRecentProjectsCount();
    // Updates the entry of the same path, or inserts a new one; the id, or -1.
    int SaveRecentProject(RecentProject &entry);
    bool DeleteRecentProject(int id);
    bool DeleteOldest();

private:
    bool m_loaded;
    List m_projects;
};
