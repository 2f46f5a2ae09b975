/*
 * Limits refreshes with a clock cut to whole seconds: with a positive ms, calls within the second
 * of the last refresh are refused.
 */
#include "FtpInfo.h"

bool FtpInfo::needsRefresh(int ms)
{
    wxDateTime now = wxDateTime::Now();
    now.SetMillisecond(0);
    if (lastRefresh.IsValid() && (now - lastRefresh).GetMilliseconds() < ms)
        return false;
    lastRefresh = now;
    return true;
}
