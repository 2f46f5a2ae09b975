#pragma once

#include "MessageCodes.h"
#include "MessageReceiver.h"

#include <string>

// Well-known path ids (13200..13211), resolved by GetNativePath.
using EPaths = MessageCodes::PathId;

// Message types of the file-system controller (13000).
namespace FileSystemMessage {
enum : int {
    OpenFile = 13100,
    OpenURL = 13101,
    PathTo = 13102,
    FileExists = 13103,
    CopyFile = 13104,
    CopyDir = 13105,
    RemoveDir = 13106,
    RemoveFile = 13107,
    RenamePath = 13108,
    DeleteLastPathComponent = 13109,
    GetLastPathComponent = 13110,
    CreateDirectory = 13111,
    GetFileContents = 13112,
    SetFileContents = 13113,
    UnZipToFolder = 13114,
    ZipFolder = 13115,
    GetDirListing = 13116,
    NormalizeFilePath = 13117,
    ClearNotValidCharsInFileName = 13118,
    CheckFileNameHasNoValidChars = 13119,
    CheckIsDir = 13120,
    CleanTempFolder = 13121,
};
} // namespace FileSystemMessage

// File and folder services for every controller: copy, remove, rename, list, whole-file
// read and write, zip, path and file-name helpers, desktop opening, well-known paths and
// the end of the per-process work folder. Paths are UTF-8. The platform subclass supplies
// the paths of the well-known ids and opening a file with a named application.
class FileSystemController : public MessageReceiver
{
public:
    explicit FileSystemController(DispatcherManager *dispatcher);
    virtual ~FileSystemController();

    virtual std::string OpenFile(const std::string &request);
    virtual std::string OpenURL(const std::string &request);
    virtual std::string PathTo(const std::string &request);
    virtual std::string FileExists(const std::string &request);
    virtual std::string CopyFile(const std::string &request);
    virtual std::string CopyDir(const std::string &request);
    virtual std::string RemoveDir(const std::string &request);
    virtual std::string RemoveFile(const std::string &request);
    virtual std::string RenamePath(const std::string &request);
    virtual std::string DeleteLastPathComponent(const std::string &request);
    virtual std::string GetLastPathComponent(const std::string &request);
    virtual std::string CreateDirectory(const std::string &request);
    virtual std::string GetFileContents(const std::string &request);
    virtual std::string SetFileContents(const std::string &request);
    virtual std::string UnZipToFolder(const std::string &request);
    virtual std::string ZipFolder(const std::string &request);
    virtual std::string GetDirListing(const std::string &request);
    virtual std::string NormalizeFilePath(const std::string &request);
    virtual std::string ClearNotValidCharsInFileName(const std::string &request);
    virtual std::string CheckFileNameHasNoValidChars(const std::string &request);
    virtual std::string CheckIsDir(const std::string &request);
    virtual std::string CleanTempFolder(const std::string &request);

    virtual std::string GetNativePath(EPaths id) = 0;
    virtual bool LaunchFileWithApp(const std::string &app, const std::string &path) = 0;

    // Every "/./" replaced by "/" in one left-to-right pass over non-overlapping matches.
    static std::string normalize_path(const std::string &path);

protected:
    // The path as handed to the operating system: absolute and lexically cleaned, so a
    // "X/../" through a folder X that does not exist yet still works.
    static std::string osPath(const std::string &path);

private:
    bool mayRemoveRecursively(const std::string &path);
    std::string expectedWorkFolder() const;
};
