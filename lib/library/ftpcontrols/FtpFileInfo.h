#pragma once

#include <cstdint>
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

// One directory entry as the listing parsers read it.
class FtpFileInfo
{
public:
    FtpFileInfo();

    void Init(const wxString &name, uint64_t size, wxDateTime modified, bool isDir, bool isLink,
              int perms, bool isHidden);
    // "d..." marks a folder, "l..." a link (which also counts as folder); nothing is cleared.
    void SetPerms(const wxString &modeText);
    // Relative link target: false for no link or an absolute target.
    bool GetLink(int &levelsUp, wxString &target) const;

    wxString name;
    uint64_t size = 0;
    wxDateTime modified;
    wxString owner;
    wxString group;
    wxString modeText;
    int perms = -1;
    bool isDir = false;
    bool isHidden = false;
    bool isLink = false;
    // Raw data: a download of this entry into memory stays unconverted.
    bool isRaw = false;
};

typedef std::vector<FtpFileInfo> FileInfoList;
