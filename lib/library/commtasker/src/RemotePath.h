#pragma once

#include <wx/string.h>

// Paths on a remote server (POSIX form): joining a folder and a name, and the textual
// normalisation of a path given by a user. Nothing here looks at the local file system.
class RemotePath
{
public:
    // folder + name with exactly one "/" between them ("" folder: the name alone).
    static wxString Join(const wxString &folder, const wxString &name);
    // The path made absolute against folder when relative, "." and empty parts dropped and
    // ".." resolved textually; never above "/". Environment variables and "~" are plain text.
    static wxString Normalise(const wxString &folder, const wxString &path);
    // The folder part (text before the last "/") and the last component.
    static wxString FolderPart(const wxString &path);
    static wxString LastPart(const wxString &path);
};
