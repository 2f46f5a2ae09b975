/*
 * Fills one listing entry and takes relative link targets apart. A link's target is read from its
 * name, so GetLink needs both name and isLink to be set first.
 */
#include "FtpFileInfo.h"

// Starts at the epoch, so the time is valid even before Init.
FtpFileInfo::FtpFileInfo()
    : modified(static_cast<time_t>(0))
{ }

void FtpFileInfo::Init(const wxString &n, uint64_t s, wxDateTime m, bool dir, bool link, int p,
                       bool hidden)
{
    name = n;
    size = s;
    modified = m;
    isDir = dir;
    isLink = link;
    perms = p;
    isHidden = hidden;
}

void FtpFileInfo::SetPerms(const wxString &text)
{
    modeText = text;
    if (text.StartsWith("d")) {
        isDir = true;
    } else if (text.StartsWith("l")) {
        isDir = true;
        isLink = true;
    }
}

bool FtpFileInfo::GetLink(int &levelsUp, wxString &target) const
{
    if (!isLink)
        return false;
    levelsUp = 0;
    // "cur -> ../../pub" gives target "pub" and levelsUp 2. Without an arrow the whole name is the
    // target.
    int arrow = name.Find("-> ");
    target = arrow == wxNOT_FOUND ? name : name.Mid(arrow + 3);
    if (target.StartsWith("/"))
        return false;
    if (target.StartsWith("./"))
        target = target.Mid(2);
    while (target.StartsWith("../")) {
        target = target.Mid(3);
        ++levelsUp;
    }
    return true;
}
