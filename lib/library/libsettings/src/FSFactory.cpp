/*
 * Creates the Linux file-system object behind the IFileSystem interface, a new one per call.
 */
#include "FSFactory.h"

#include "LinuxVer/FSLinux.h"

IFileSystem *FSFactory::GetFileSystemInterface()
{
    return new FSLinux();
}
