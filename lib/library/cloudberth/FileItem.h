#pragma once

#include <cstdint>
#include <string>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/string.h>

enum EFileType { R2A_FILE = 0, R2A_FOLDER = 1, R2A_RESOURCE = 2, R2A_BUFFER = 3 };

enum EFileItemState {
    R2A_ITEM_CREATED = 0,
    R2A_ITEM_IN_PAGE = 1,
    R2A_ITEM_ANNOUNCED = 2,
    R2A_ITEM_ANSWERED = 3,
    R2A_ITEM_UPLOADING = 4
};

enum : uint32_t { R2A_ITEM_ARCHIVE = 0x1, R2A_ITEM_BINARY = 0x2 };

// One entry of a transfer run: a local file, folder, text buffer or remote entry with its
// digest, progress state, carrying job and the service's reason.
class FileItem
{
public:
    FileItem() = default;
    FileItem(unsigned long id, const wxFileName &name, EFileType kind,
             const std::string &permissions);
    virtual ~FileItem() = default;

    void Init(unsigned long id, const wxFileName &name, EFileType kind,
              const std::string &permissions);
    void SetRelPath(const wxString &relFolder, const wxString &base);
    void SetHash(const std::string &hash);
    const std::string &GetHash(bool utf8);
    bool CalculateMD5();
    static std::string CalculateMD5(const wxString &path);
    void CalculateMD5Buffer(bool utf8);
    wxString GetFullName() const;
    bool FileExists() const;
    // Bytes of the item (64-bit); 4294967295 when the file cannot be read.
    virtual uint64_t GetSize() const;
    // Seconds since 1970 (UTC); 0 when unreadable, -1 before 1970 or beyond 32 bits.
    int32_t GetModificationTime() const;
    wxString GetExt(bool lower) const;
    void SetState(EFileItemState state, int error);
    void SetError(int error);
    void SetReason(int code, int severity, const wxString &text);
    int GetReason(int &severity, wxString &text) const;
    // Pending: no error, no reason code, no severity.
    bool IsPending() const { return error == 0 && reasonCode == 0 && reasonSeverity == 0; }

    wxFileName fileName;
    wxString relPath {"/"};
    std::string duplicateMark;
    wxString bufferText;
    std::string digest;
    EFileItemState state = R2A_ITEM_CREATED;
    uint32_t jobNumber = 0;
    uint32_t manifestJob = 0;
    EFileType kind = R2A_FILE;
    std::string permissions;
    uint32_t flags = 0;
    uint32_t id = 0;
    int error = 0;
    int reasonCode = 0;
    int reasonSeverity = 0;
    wxString reasonText;
    int64_t storedSize = 0;
    wxDateTime remoteTime;
    std::string remoteDigest;
};

// Item of a download list: its size is the size the listing gave.
class FileItemDL : public FileItem
{
public:
    using FileItem::FileItem;
    uint64_t GetSize() const override { return storedSize < 0 ? 0 : (uint64_t)storedSize; }
};
