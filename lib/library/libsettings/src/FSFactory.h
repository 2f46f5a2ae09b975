#pragma once

class IFileSystem;

// Makes this platform's file-system interface; the caller owns the result.
class FSFactory
{
public:
    static IFileSystem *GetFileSystemInterface();
};
