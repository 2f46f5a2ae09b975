#pragma once

#include <cstdint>
#include <wx/datetime.h>

// Summary of an engine's jobs for progress displays.
class FtpInfo
{
public:
    // True (and the refresh time moved) when at least ms passed since the last refresh,
    // counted in whole seconds.
    bool needsRefresh(int ms);

    int queuedJobs = 0;
    int activeJobs = 0;
    int pausedJobs = 0;
    int doneJobs = 0;
    int endedJobs = 0;
    int totalJobs = 0;
    double uploadSpeed = 0;
    double downloadSpeed = 0;
    int64_t uploadDone = 0;
    int64_t downloadDone = 0;
    int64_t uploadTotal = 0;
    int64_t downloadTotal = 0;
    bool valid = false;
    wxDateTime lastRefresh;
};
