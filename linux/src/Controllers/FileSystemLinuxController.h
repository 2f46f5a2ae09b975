#pragma once

#include "FileSystemController.h"

// The file-system controller of the Linux build: well-known paths from the installation
// layout and Qt's standard locations, and opening a file with a desktop entry's program.
class FileSystemLinuxController : public FileSystemController
{
public:
    explicit FileSystemLinuxController(DispatcherManager *dispatcher);
    ~FileSystemLinuxController() override;

    std::string GetNativePath(FileSystemController::EPaths id) override;
    // app is a desktop-file id of a web browser (as the preview list hands it out).
    bool LaunchFileWithApp(const std::string &app, const std::string &path) override;
};
