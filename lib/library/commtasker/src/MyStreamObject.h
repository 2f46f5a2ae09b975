#pragma once

#include "StreamObject.h"

#include <wx/string.h>
#include <wx/thread.h>

class wxDataOutputStream;
class wxFFileOutputStream;
class wxTextOutputStream;
class wxZipEntry;
class wxZipOutputStream;

// The archive writer of a zip task: every downloaded file and walked folder becomes one ZIP
// entry (UTF-8 names). Called from several transfer workers at once; one lock makes each
// entry a unit. Close (or destruction) writes the central directory and closes the file;
// later appends are ignored.
class MyStreamObject : public StreamObject
{
public:
    explicit MyStreamObject(const wxString &path);
    ~MyStreamObject() override;
    MyStreamObject(const MyStreamObject &) = delete;
    MyStreamObject &operator=(const MyStreamObject &) = delete;

    void AppendData(const wxString &name, char *data, unsigned long length) override;
    void AppendFolder(const wxString &name) override;

    // Whether the archive file could be created.
    bool IsOk();
    void Close();
    void SetBaseText(const wxString &text);
    wxString GetBaseText();
    const wxString &GetPath() const { return m_path; }

    // The entry name of a remote name: the base text cut off its front (when it starts with
    // it), then every empty, "." and ".." part dropped, so no entry can leave the folder it
    // is unpacked into. Empty when nothing is left.
    static wxString EntryName(const wxString &base, const wxString &name);

private:
    // A new entry with the current local time and an open size.
    static wxZipEntry *UnixEntry(const wxString &name, bool folder);

    bool m_open = false;
    wxString m_baseText;
    wxMutex m_lock {wxMUTEX_RECURSIVE};
    wxFFileOutputStream *m_file = nullptr;
    wxZipOutputStream *m_zip = nullptr;
    wxDataOutputStream *m_data = nullptr;
    wxTextOutputStream *m_text = nullptr;
    wxString m_path;
};
