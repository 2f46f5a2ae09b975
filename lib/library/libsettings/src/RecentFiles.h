#pragma once

#include "RecentFile.h"
#include "SettsBase.h"

#include <vector>

// An application's recently used files ("TRecentFiles"), oldest first. Only this
// application's rows are read, changed or deleted.
class RecentFiles : public SettsBase
{
public:
    RecentFiles();
    ~RecentFiles() override;

    static int GetSettingsType() { return 14; }

    void ReadFromDB();
    // Updates the entry with the same shown text, or inserts a new one; the id, or -1.
    int SaveRecentFile(RecentFile &entry);
    bool DeleteRecentFile(int id);
    bool DeleteOldest();
    // The cache itself: saves and deletes show in it.
    std::vector<RecentFile> &GetRecentFiles();
    RecentFile GetRecentFileById(int id);
    int GetRecentFilesCount();

private:
    bool m_loaded;
    std::vector<RecentFile> m_files;
};
