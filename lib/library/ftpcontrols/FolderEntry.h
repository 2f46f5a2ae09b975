#pragma once

#include <cstdint>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/string.h>

// One local file or folder as a file manager shows it: kind, link halves, size and date texts,
// and the disk operations rename, new folder and delete.
class FolderEntry : public wxFileName
{
public:
    FolderEntry() = default;
    // A folder path ends with "/"; the label starts as the folder's own name.
    explicit FolderEntry(const wxString &path);

    bool isFolder() const;
    bool isLink(bool byExtension) const;
    wxString getLink() const;
    wxString getLinkToDelete() const;
    wxString getFormatSize() const;
    uint64_t getSize() const;
    wxString getModTime() const;
    wxString getModDate(unsigned long form) const;
    static int getNumberUps(const wxString &path, wxString &rest);

    bool rename(wxString newName);
    bool newfolder(wxString name);
    bool del();

    wxDateTime modTime;
    wxString perms;
    uint64_t size = 0;
    wxString label;
    wxDateTime emptyTime;
    bool showFolderSize = false;

private:
    uint64_t SizeOnDisk() const;
};
