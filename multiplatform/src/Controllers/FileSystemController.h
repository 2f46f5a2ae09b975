#pragma once

#include "MessageCodes.h"
#include "MessageReceiver.h"

#include <string>

// File and folder services for every controller: copy, remove, rename, list, whole-file
// read and write, zip, path and file-name helpers, desktop opening, well-known paths and
// the end of the per-process work folder. Paths are UTF-8. The platform subclass supplies
// the paths of the well-known ids and opening a file with a named application.
class FileSystemController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        OpenFileMessage = 13100,
        OpenURLMessage = 13101,
        PathToMessage = 13102,
        FileExistsMessage = 13103,
        CopyFileMessage = 13104,
        CopyDirMessage = 13105,
        RemoveDirMessage = 13106,
        RemoveFileMessage = 13107,
        RenamePathMessage = 13108,
        DeleteLastPathComponentMessage = 13109,
        GetLastPathComponentMessage = 13110,
        CreateDirectoryMessage = 13111,
        GetFileContentsMessage = 13112,
        SetFileContentsMessage = 13113,
        UnZipToFolderMessage = 13114,
        ZipFolderMessage = 13115,
        GetDirListingMessage = 13116,
        NormalizeFilePathMessage = 13117,
        ClearNotValidCharsInFileNameMessage = 13118,
        CheckFileNameHasNoValidCharsMessage = 13119,
        CheckIsDirMessage = 13120,
        CleanTempFolderMessage = 13121,
    };

    // Well-known path ids, resolved by GetNativePath (PathToMessage).
    enum EPaths {
        AppResourcesPath = 13200,
        CachePath = 13201,
        WorkFolderPath = 13202,
        CompressFolderPath = 13203,
        DecompressFolderPath = 13204,
        DataPath = 13205,
        LogFilePath = 13206,
        DefaultSharedSettingsPath = 13207,
        SharedSettingsPath = 13208,
        WorkResourcesPath = 13209,
        ProfilesFilePath = 13210,
        ListsFilePath = 13211,
    };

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
    // {"content", "sucess"}; a file whose bytes are not UTF-8 answers no content, "sucess"
    // false and "invalid_utf8" true.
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
    // The resolved path when path lies below this process's work folder (scratch files,
    // rebuilt on every start), else empty.
    std::string scratchPath(const std::string &path);
    // One file copied over to; scratch copies skip the data sync.
    static bool copyOneFile(const std::string &from, const std::string &to, bool scratch);
    bool mayRemoveRecursively(const std::string &path);
    std::string expectedWorkFolder() const;
};
