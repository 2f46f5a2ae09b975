#pragma once

#include <string>

// The few file services the settings library needs, free of platform calls in its logic.
// Paths and texts are UTF-8.
class IFileSystem
{
public:
    virtual ~IFileSystem() = default;

    virtual bool FileExists(const std::string &path) = 0;
    // -1 when nothing exists at the path.
    virtual int FileSize(const std::string &path) = 0;
    // Never replaces an existing item: false when the destination exists.
    virtual bool CopyFile(const std::string &source, const std::string &destination) = 0;
    virtual bool ExpandTilde(std::string &path) = 0;
    virtual std::string DeleteLastPathComponent(const std::string &path) = 0;
    // Creates the folder and its missing parents.
    virtual bool CreateDirectory(const std::string &path) = 0;
    // The file as UTF-8 text; false leaves text unchanged.
    virtual bool GetFileContents(const std::string &path, std::string &text) = 0;
};
