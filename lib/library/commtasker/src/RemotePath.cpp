/*
 * Joins, normalises and splits remote paths purely as text, without asking any server whether they
 * exist.
 */
#include "RemotePath.h"

#include <vector>
#include <wx/tokenzr.h>

wxString RemotePath::Join(const wxString &folder, const wxString &name)
{
    if (folder.empty())
        return name;
    if (folder.EndsWith("/") || name.StartsWith("/"))
        return folder + name;
    return folder + "/" + name;
}

wxString RemotePath::Normalise(const wxString &folder, const wxString &path)
{
    // With folder "/home/u", the path "../x/./y" becomes "//home/u/../x/./y" and ends as
    // "/home/x/y"; the tokenizer drops the empty part from the doubled slash.
    wxString full = path.StartsWith("/") ? path : "/" + folder + "/" + path;
    std::vector<wxString> parts;
    wxStringTokenizer tokens(full, "/", wxTOKEN_STRTOK);
    while (tokens.HasMoreTokens()) {
        wxString part = tokens.GetNextToken();
        if (part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    wxString out;
    for (const wxString &part : parts)
        out += "/" + part;
    return out.empty() ? wxString("/") : out;
}

wxString RemotePath::FolderPart(const wxString &path)
{
    // "/a" gives an empty folder part, not "/", and so does a path without a slash.
    return path.BeforeLast('/');
}

wxString RemotePath::LastPart(const wxString &path)
{
    return path.AfterLast('/');
}
