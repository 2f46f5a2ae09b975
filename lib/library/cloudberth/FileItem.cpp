#include "FileItem.h"

#include "R2AMd5.h"

#include <cstdio>
#include <sys/stat.h>
#include <wx/log.h>

FileItem::FileItem(unsigned long id, const wxFileName &name, EFileType kind,
                   const std::string &permissions)
{
    Init(id, name, kind, permissions);
}

void FileItem::Init(unsigned long itemId, const wxFileName &name, EFileType itemKind,
                    const std::string &perms)
{
    kind = itemKind;
    permissions = perms;
    id = (uint32_t)itemId;
    fileName = name;
}

void FileItem::SetRelPath(const wxString &relFolder, const wxString &base)
{
    if (relFolder.empty() && base.empty()) {
        relPath = "/";
        return;
    }
    wxString path = base;
    if (!path.StartsWith("/"))
        path = "/" + path;
    if (!path.EndsWith("/"))
        path += "/";
    if (!relFolder.empty()) {
        wxString rel = relFolder;
        rel.Replace("\\", "/");
        if (rel.StartsWith("/"))
            rel = rel.Mid(1);
        path += rel;
        if (!path.EndsWith("/"))
            path += "/";
    }
    relPath = path;
}

void FileItem::SetHash(const std::string &hash)
{
    if (!hash.empty())
        digest = hash;
}

const std::string &FileItem::GetHash(bool utf8)
{
    switch (kind) {
    case R2A_BUFFER:
        if (digest.empty())
            CalculateMD5Buffer(utf8);
        break;
    case R2A_RESOURCE:
        break;
    case R2A_FOLDER:
        digest.clear();
        break;
    default:
        if (digest.empty() && !CalculateMD5())
            error = -1;
        break;
    }
    return digest;
}

bool FileItem::CalculateMD5()
{
    if (kind != R2A_FILE || !fileName.FileExists())
        return false;
    digest = CalculateMD5(fileName.GetFullPath());
    return !digest.empty();
}

std::string FileItem::CalculateMD5(const wxString &path)
{
    if (path.empty() || !wxFileName::FileExists(path))
        return std::string();
    FILE *file = std::fopen(path.utf8_str(), "rb");
    unsigned char sum[16];
    int code = 2;
    if (file) {
        code = md5_file(file, sum);
        if (std::fclose(file) != 0)
            code = 3;
    }
    if (code != 0) {
        wxLogError("md5 error: %s", md5_message(code));
        return std::string();
    }
    char text[33];
    return md5_digest_string(sum, text);
}

void FileItem::CalculateMD5Buffer(bool utf8)
{
    if (kind != R2A_BUFFER)
        return;
    std::string bytes;
    if (utf8) {
        const wxScopedCharBuffer data = bufferText.utf8_str();
        bytes.assign(data.data(), data.length());
    } else {
        // The C library's encoding is UTF-8 on this platform; up to the first NUL.
        const wxScopedCharBuffer data = bufferText.utf8_str();
        bytes.assign(data.data());
    }
    if (bytes.empty() && !bufferText.empty())
        return;
    unsigned char sum[16];
    md5_buffer((const unsigned char *)bytes.data(), bytes.size(), sum);
    char text[33];
    digest = md5_digest_string(sum, text);
}

wxString FileItem::GetFullName() const
{
    if (kind == R2A_FOLDER) {
        const wxArrayString &dirs = fileName.GetDirs();
        return dirs.empty() ? wxString() : dirs.Last();
    }
    return fileName.GetFullName();
}

bool FileItem::FileExists() const
{
    if (kind == R2A_FOLDER)
        return fileName.DirExists();
    if (kind == R2A_FILE)
        return fileName.FileExists();
    return false;
}

uint64_t FileItem::GetSize() const
{
    switch (kind) {
    case R2A_FOLDER:
    case R2A_RESOURCE:
        return 0;
    case R2A_BUFFER:
        // The bytes that are uploaded: the UTF-8 form of the text.
        return (uint64_t)bufferText.utf8_str().length();
    default: {
        struct stat info;
        if (stat(fileName.GetFullPath().utf8_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return 4294967295u;
        return (uint64_t)info.st_size;
    }
    }
}

int32_t FileItem::GetModificationTime() const
{
    if (kind == R2A_RESOURCE)
        return 0;
    int64_t seconds;
    if (kind == R2A_BUFFER) {
        seconds = (int64_t)time(nullptr);
    } else {
        struct stat info;
        wxString path = kind == R2A_FOLDER ? fileName.GetPath() : fileName.GetFullPath();
        if (stat(path.utf8_str(), &info) != 0)
            return 0;
        seconds = (int64_t)info.st_mtime;
    }
    if (seconds < 0 || seconds > 2147483647)
        return -1;
    return (int32_t)seconds;
}

wxString FileItem::GetExt(bool lower) const
{
    wxString ext = fileName.GetExt();
    return lower ? ext.Lower() : ext;
}

void FileItem::SetState(EFileItemState newState, int newError)
{
    wxLogDebug("Set FileItem state for %s from %d to %d.", GetFullName(), (int)state,
               (int)newState);
    if ((int)newState - (int)state >= 2)
        wxLogError("Attempt to skip a state.");
    state = newState;
    if (newError != 0)
        SetError(newError);
}

void FileItem::SetError(int newError)
{
    error = newError;
    wxLogDebug("Set FileItem error for %s to %d.", GetFullName(), newError);
}

void FileItem::SetReason(int code, int severity, const wxString &text)
{
    reasonCode = code;
    reasonSeverity = severity;
    reasonText = text;
}

int FileItem::GetReason(int &severity, wxString &text) const
{
    if (reasonCode != 0) {
        severity = reasonSeverity;
        text = reasonText;
    } else {
        severity = 0;
        text.clear();
    }
    return reasonCode;
}
