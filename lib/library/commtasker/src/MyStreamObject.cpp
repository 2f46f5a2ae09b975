#include "MyStreamObject.h"

#include <wx/datstrm.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/txtstrm.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

MyStreamObject::MyStreamObject(const wxString &path)
    : m_path(path)
{
    m_file = new wxFFileOutputStream(path, "wb");
    if (!m_file->IsOk())
        return; // nothing can be written: the object stays closed
    // UTF-8 entry names (flagged as such in the archive), never the C locale's conversion.
    m_zip = new wxZipOutputStream(m_file, -1, wxConvUTF8);
    m_data = new wxDataOutputStream(*m_zip, wxConvUTF8);
    m_text = new wxTextOutputStream(*m_zip, wxEOL_NATIVE);
    m_open = true;
}

MyStreamObject::~MyStreamObject()
{
    Close();
}

bool MyStreamObject::IsOk()
{
    wxMutexLocker lock(m_lock);
    return m_file && m_file->IsOk();
}

void MyStreamObject::Close()
{
    wxMutexLocker lock(m_lock);
    m_open = false;
    if (!m_zip) {
        delete m_file;
        m_file = nullptr;
        return;
    }
    delete m_text;
    m_text = nullptr;
    delete m_data;
    m_data = nullptr;
    m_zip->Close();
    delete m_zip; // owns and deletes the file stream
    m_zip = nullptr;
    m_file = nullptr;
}

void MyStreamObject::SetBaseText(const wxString &text)
{
    wxMutexLocker lock(m_lock);
    m_baseText = text;
}

wxString MyStreamObject::GetBaseText()
{
    wxMutexLocker lock(m_lock);
    return m_baseText;
}

wxString MyStreamObject::EntryName(const wxString &base, const wxString &name)
{
    wxString rest = !base.empty() && name.StartsWith(base) ? name.Mid(base.length()) : name;
    wxString out;
    wxStringTokenizer parts(rest, "/", wxTOKEN_STRTOK);
    while (parts.HasMoreTokens()) {
        wxString part = parts.GetNextToken();
        if (part == "." || part == "..")
            continue;
        out += (out.empty() ? "" : "/") + part;
    }
    return out;
}

wxZipEntry *MyStreamObject::UnixEntry(const wxString &name, bool folder)
{
    // Entries of a Unix system (modes 0644 and 0755): unzip reads a UTF-8 name as written only
    // then, not through the code page of an MS-DOS entry.
    wxZipEntry *entry = new wxZipEntry(name, wxDateTime::Now(), wxInvalidOffset);
    entry->SetIsDir(folder);
    entry->SetSystemMadeBy(wxZIP_SYSTEM_UNIX);
    return entry;
}

void MyStreamObject::AppendData(const wxString &name, char *data, unsigned long length)
{
    if (name.empty())
        return;
    wxMutexLocker lock(m_lock);
    if (!m_open)
        return;
    wxString entry = EntryName(m_baseText, name);
    if (entry.empty()) {
        wxLogWarning("No archive entry for the remote name \"%s\".", name);
        return;
    }
    if (!m_zip->PutNextEntry(UnixEntry(entry, false)))
        return;
    m_data->Write8(reinterpret_cast<const wxUint8 *>(data), length);
}

void MyStreamObject::AppendFolder(const wxString &name)
{
    wxMutexLocker lock(m_lock);
    if (!m_open)
        return;
    // The base folder itself (nothing left after the base text) never becomes an entry.
    wxString entry = EntryName(m_baseText, name);
    if (!entry.empty())
        m_zip->PutNextEntry(UnixEntry(entry, true));
}
