/*
 * Lists local folders, writes texts to disk and builds directory entries from local files.
 * parseLocal takes its names from getDirListing and completes each one with stat data. It switches
 * the process's log output off while it builds entries, so its early return for a failed listing
 * has to stay ahead of that switch.
 */
#include "FilesHelper.h"

#include "FtpTrace.h"
#include "TraceSystem.h"

#include <cstdio>
#include <sys/stat.h>
#include <wx/dir.h>
#include <wx/intl.h>

bool FilesHelper::getDirListing(wxString folder, wxArrayString &names, int flags)
{
    if (folder.empty())
        folder = wxGetCwd();
    if (!wxDir::Exists(folder)) {
        FTPLOG(FTL_WARNING, "%s",
               wxString::Format(_("The folder \"%s\" has not been found."), folder));
        return false;
    }
    wxDir dir(folder);
    if (!dir.IsOpened()) {
        FTPLOG(FTL_WARNING, "%s",
               wxString::Format(_("The folder \"%s\" could not be opened."), folder));
        return false;
    }
    FTPLOG(FTL_MESSAGE, "Opened root=\"%s\", flags=\"%d\")", folder, flags);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, flags); more; more = dir.GetNext(&name)) {
        FTPDEBUG("%s", name);
        names.Add(name);
    }
    return true;
}

bool FilesHelper::saveBufferToFile(wxFileName file, wxString text)
{
    FILE *out = std::fopen(file.GetFullPath().utf8_str(), "wb");
    if (!out)
        return false;
    const wxScopedCharBuffer bytes = text.utf8_str();
    // fclose runs even after a short write, so the handle is released, and its result counts too
    // because buffered bytes may reach the disk only then.
    bool ok = std::fwrite(bytes.data(), 1, bytes.length(), out) == bytes.length();
    return std::fclose(out) == 0 && ok;
}

bool FilesHelper::parseLocal(const wxString &folder, std::vector<FtpFileInfo> &entries,
                             bool includeHidden)
{
    wxArrayString names;
    // 7 selects files, folders and hidden names together; 3 leaves out the hidden ones.
    if (!getDirListing(folder, names, includeHidden ? 7 : 3)) {
        FTPLOG(FTL_WARNING, "Failed to get listing of directory: %s", folder);
        return false;
    }
    FTPLOG(FTL_MESSAGE, "Parsing directory: %s with %d entries", folder, (int)names.size());
    TraceSystem::GetInstance()->EnableLogOutput(false);
    for (const wxString &name : names) {
        FtpFileInfo entry;
        entry.Init(name, 0, wxDateTime((time_t)0), false, false, -1, false);
        wxString path = folder + name;
        struct stat info;
        // stat follows symbolic links, so a link to a folder is entered as a folder. If it fails,
        // the entry keeps what Init gave it.
        bool known = ::stat(path.utf8_str(), &info) == 0;
        bool isFolder = known && S_ISDIR(info.st_mode);
        if (isFolder)
            entry.SetPerms("d---------");
        if (known) {
            // The access time stands in when the modification time is zero or negative.
            entry.modified =
                    wxDateTime((time_t)(info.st_mtime > 0 ? info.st_mtime : info.st_atime));
            entry.size = isFolder ? 4294967295ULL : (uint64_t)info.st_size;
        }
        entries.push_back(entry);
    }
    TraceSystem::GetInstance()->EnableLogOutput(true);
    return true;
}
