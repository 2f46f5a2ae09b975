/*
 * Describes one local file or folder on top of wxFileName and renames, creates or deletes it on
 * disk. The kind comes from perms when they are filled in and otherwise from the shape of the
 * path; the size, delete and rename methods branch on it. A size of 0 is taken as not known and
 * looked up on disk.
 */
#include "FolderEntry.h"

#include "FtpTrace.h"
#include "TraceSystem.h"

#include <sys/stat.h>
#include <unistd.h>
#include <wx/intl.h>

namespace {
// Pauses the process's log output for the lifetime of the object.
class LogPause
{
public:
    LogPause() { TraceSystem::GetInstance()->EnableLogOutput(false); }
    ~LogPause() { TraceSystem::GetInstance()->EnableLogOutput(true); }
};
} // namespace

FolderEntry::FolderEntry(const wxString &path)
    : wxFileName(path)
{
    if (path.EndsWith("/") && GetDirCount() > 0)
        label = GetDirs().Last();
}

bool FolderEntry::isFolder() const
{
    // Without perms the path decides: "/home/me/" has neither name nor extension and is a folder,
    // "/home/me" is not.
    if (perms.empty())
        return GetName().empty() && GetExt().empty();
    return perms.StartsWith("d");
}

bool FolderEntry::isLink(bool byExtension) const
{
    // Known perms outrank the extension, so a regular file named "x.lnk" with perms is no link.
    if (!perms.empty())
        return perms.StartsWith("l");
    return byExtension && GetExt() == "lnk";
}

wxString FolderEntry::getLink() const
{
    if (!isLink(true))
        return wxString();
    wxString path = GetFullPath(wxPATH_UNIX);
    int arrow = path.Find("-> ");
    if (arrow == wxNOT_FOUND)
        return wxString();
    // For "/a/cur -> ./v2" this returns "v2", while getLinkToDelete returns the left half,
    // "/a/cur".
    wxString target = path.Mid(arrow + 3);
    if (target.StartsWith("./"))
        target = target.Mid(2);
    return target;
}

wxString FolderEntry::getLinkToDelete() const
{
    if (!isLink(true))
        return wxString();
    wxString path = GetFullPath(wxPATH_UNIX);
    int arrow = path.Find("-> ");
    if (arrow == wxNOT_FOUND) {
        FTPLOG(FTL_WARNING, "No -> found in the link: %s", path);
        return wxString();
    }
    return path.Left(arrow).Trim(true).Trim(false);
}

uint64_t FolderEntry::SizeOnDisk() const
{
    struct stat info;
    if (::stat(GetFullPath().utf8_str(), &info) != 0)
        return 0;
    return (uint64_t)info.st_size;
}

uint64_t FolderEntry::getSize() const
{
    if (isFolder())
        return 0;
    return size != 0 ? size : SizeOnDisk();
}

wxString FolderEntry::getFormatSize() const
{
    if (isFolder() && !showFolderSize)
        return wxString();
    uint64_t bytes = size != 0 ? size : SizeOnDisk();
    if (bytes == 0)
        return "0 B";
    // Units step by 1024 with one decimal, so 1536 bytes show as 1.5 KB.
    return wxFileName::GetHumanReadableSize(wxULongLong(bytes), "0 B", 1, wxSIZE_CONV_TRADITIONAL);
}

wxString FolderEntry::getModTime() const
{
    // emptyTime is a marker value: a modTime equal to it is shown as blank, just like an invalid
    // one.
    if (!modTime.IsValid() || (emptyTime.IsValid() && modTime == emptyTime))
        return wxString();
    return modTime.Format("%H:%M");
}

wxString FolderEntry::getModDate(unsigned long form) const
{
    if (!modTime.IsValid() || (emptyTime.IsValid() && modTime == emptyTime))
        return wxString();
    switch (form) {
    case 1:
        return modTime.FormatDate();
    case 2:
        return modTime.Format("%m/%d/%Y");
    case 3:
        return modTime.Format("%d-%m-%Y");
    case 4:
        return modTime.Format("%d/%m/%Y");
    case 5:
        return modTime.Format("%b %d, %Y");
    default:
        return modTime.FormatISODate();
    }
}

int FolderEntry::getNumberUps(const wxString &path, wxString &rest)
{
    rest = path;
    int count = 0;
    // "../../x" gives a count of 2 and leaves "x" in rest.
    while (rest.StartsWith("../")) {
        rest = rest.AfterFirst('/');
        ++count;
    }
    return count;
}

bool FolderEntry::newfolder(wxString name)
{
    if (name.empty())
        name = _("New folder");
    // label is read here as the path of the parent folder, and is then replaced by the new
    // folder's plain name.
    wxString parent = label;
    if (!parent.EndsWith("/"))
        parent += "/";
    wxString chosen = name;
    // A number is added until the name is free: "New folder", then "New folder 1", then "New
    // folder 2".
    for (int i = 1; wxFileName::DirExists(parent + chosen); ++i)
        chosen = wxString::Format("%s %d", name, i);
    label = chosen;
    AssignDir(parent + chosen + "/");
    return ::mkdir((parent + chosen).utf8_str(), 0777) == 0;
}

bool FolderEntry::del()
{
    wxString path = GetFullPath();
    if (isFolder()) {
        if (!wxFileName::DirExists(path)) {
            FTPLOG(FTL_WARNING, "File %s doesn't exists", path);
            // A path that is already gone counts as deleted.
            return true;
        }
        if (::access(path.utf8_str(), W_OK) != 0) {
            FTPLOG(FTL_WARNING, "No permission to delete %s folder", path);
            return false;
        }
        FTPLOG(FTL_MESSAGE, "Deleting folder: %s", path);
        // rmdir removes only an empty folder, so the contents have to be deleted first.
        return ::rmdir(path.utf8_str()) == 0;
    }
    if (!wxFileName::FileExists(path)) {
        FTPLOG(FTL_WARNING, "File %s doesn't exist", path);
        return true;
    }
    if (::access(path.utf8_str(), W_OK) != 0) {
        FTPLOG(FTL_WARNING, "No permission to delete %s file", path);
        return false;
    }
    FTPLOG(FTL_MESSAGE, "Deleting %s file", path);
    return ::unlink(path.utf8_str()) == 0;
}

bool FolderEntry::rename(wxString newName)
{
    if (isFolder()) {
        FTPLOG(FTL_MESSAGE, "Renaming folder from %s to %s", label, newName);
        // The pause starts after the message above, which would otherwise be lost, and its
        // destructor ends it on each return path.
        LogPause pause;
        wxFileName target(*this);
        target.RemoveLastDir();
        target.AppendDir(newName);
        // A change of case only goes through a temporary name. On a file system that ignores case,
        // the target would otherwise seem to exist already and the DirExists test below would
        // refuse the rename.
        if (newName.IsSameAs(label, false) && newName != label) {
            wxString temporary = label + "bfTemp";
            wxFileName parent(*this);
            parent.RemoveLastDir();
            while (wxFileName::DirExists(parent.GetPath() + "/" + temporary))
                temporary += "bfTemp";
            wxFileName moved(parent);
            moved.AppendDir(temporary);
            if (::access(moved.GetPath().utf8_str(), F_OK) != 0
                && ::rename(GetPath().utf8_str(), moved.GetPath().utf8_str()) == 0)
                Assign(moved);
        }
        if (wxFileName::DirExists(target.GetPath()))
            return false;
        if (::rename(GetPath().utf8_str(), target.GetPath().utf8_str()) != 0)
            return false;
        label = newName;
        return true;
    }
    LogPause pause;
    wxFileName target(*this);
    target.SetFullName(newName);
    // The same detour as for folders, for a change such as "Readme" to "README".
    if (newName.IsSameAs(GetFullName(), false) && newName != GetFullName()) {
        wxString temporary = GetFullName() + "bfTEMP";
        while (wxFileName::FileExists(GetPath() + "/" + temporary))
            temporary += "bfTEMP";
        wxFileName moved(*this);
        moved.SetFullName(temporary);
        if (::rename(GetFullPath().utf8_str(), moved.GetFullPath().utf8_str()) == 0)
            Assign(moved);
    }
    if (wxFileName::FileExists(target.GetFullPath()))
        return false;
    // link() fails on an existing name, so nothing is overwritten.
    if (::link(GetFullPath().utf8_str(), target.GetFullPath().utf8_str()) != 0)
        return false;
    // After link() the file has both names; removing the old one completes the rename.
    return ::unlink(GetFullPath().utf8_str()) == 0;
}
