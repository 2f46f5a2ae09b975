#pragma once

#include "../IFileSystem.h"

// The file-system interface on POSIX and std::filesystem. Every path is cleaned lexically
// before use, so "X/Postwright/../Common" works before "X/Postwright" exists.
class FSLinux : public IFileSystem
{
public:
    bool FileExists(const std::string &path) override;
    int FileSize(const std::string &path) override;
    bool CopyFile(const std::string &source, const std::string &destination) override;
    bool ExpandTilde(std::string &path) override;
    std::string DeleteLastPathComponent(const std::string &path) override;
    bool CreateDirectory(const std::string &path) override;
    bool GetFileContents(const std::string &path, std::string &text) override;
};
