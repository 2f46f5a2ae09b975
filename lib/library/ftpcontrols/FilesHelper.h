#pragma once

#include "FtpFileInfo.h"

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

// Local folders as plain names or as directory entries like those of the remote listing
// parser, and texts written to files.
class FilesHelper
{
public:
    // Appends the names that the wxDir flags select (files 1, folders 2, hidden 4); an empty
    // folder text is the current working folder. A missing or unreadable folder: a warning
    // line and false (no user interface from a library).
    static bool getDirListing(wxString folder, wxArrayString &names, int flags);
    // The text as UTF-8 without a byte-order mark.
    static bool saveBufferToFile(wxFileName file, wxString text);
    // `folder` ends with a path separator; folders get "d---------" and size 4294967295.
    static bool parseLocal(const wxString &folder, std::vector<FtpFileInfo> &entries,
                           bool includeHidden);
};
