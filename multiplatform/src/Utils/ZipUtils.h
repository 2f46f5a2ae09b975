#pragma once

#include <string>

// Packs a folder tree into a ZIP archive and unpacks an archive into a folder (the project
// file format). Stateless: an object is made for one call.
class ZipUtils
{
public:
    ZipUtils();
    ~ZipUtils();

    // archivePath is a C string. The archive is written to a temporary file beside it and
    // renamed over archivePath only when every file was stored, so a failure leaves an
    // existing archive untouched. Links to folders are skipped.
    bool ZipFolder(void *archivePath, const std::string &folder);

    // archivePath is a C string. Creates folder with its parents when needed. Entries whose
    // names could leave folder (absolute, "..", empty components, control bytes, 512 bytes
    // or more) end the unpacking with false; nothing is written outside folder.
    bool UnZipFolder(void *archivePath, const std::string &folder);

private:
    bool ZipFileInternal(void *&handle, const std::string &folder, const std::string &relative);
    bool UnZipFileInternal(void *&handle, void *unused, const std::string &folder);
};
