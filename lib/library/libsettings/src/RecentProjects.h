#pragma once

#include "SettsBase.h"

// The application's recently used project files ("TRecentProjects").
class RecentProjects : public SettsBase
{
public:
    RecentProjects();
    ~RecentProjects() override;

    static int GetSettingsType() { return 15; }

    void ReadFromDB();

private:
    bool m_loaded;
};
