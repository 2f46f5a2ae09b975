#pragma once

#include "ResourcesDelegate.h"

// The resources window of the Linux build: its open panel is the file-and-folder picker, and
// its labels follow the resource type.
class ResourcesLinuxDelegate : public ResourcesDelegate
{
    Q_OBJECT

public:
    ResourcesLinuxDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);

    std::string askForFile() override;
    std::string askForFolder() override;
    void prepareUI(const std::string &filter, const std::string &type, bool picker) override;

private:
    std::string askForPaths(bool foldersOnly);
};
