#pragma once

#include <wx/datetime.h>
#include <wx/longlong.h>
#include <wx/string.h>
#include <wx/tokenzr.h>

// A tab-separated list of file entries (type, source, file name, permissions, size, seconds or
// -1; each field followed by a tab): a writer into a caller's text or a reader over a copy.
class DragFilesBuffer
{
public:
    explicit DragFilesBuffer(const wxString &text);
    explicit DragFilesBuffer(wxString *target);

    void Append(int type, const wxString &source, const wxString &perms, const wxString &fileName,
                const wxULongLongNative &size, const wxDateTime &time);
    bool GetEntry();
    void InitFileNameFromLink();
    // A relative link target as levels up and the rest; false for no link or an absolute one.
    bool getLink(int &levelsUp, wxString &rest);

    bool isFolder = false;
    bool isLink = false;
    int type = 0;
    wxString fileName;
    wxString source;
    wxULongLongNative size = 0;
    wxDateTime time;

private:
    wxString m_text;
    wxStringTokenizer m_reader;
    wxString *m_target = nullptr;
};
