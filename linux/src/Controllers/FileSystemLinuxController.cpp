/*
 * Turns path identifiers into UTF-8 file paths and starts a browser on a file. Paths are built on
 * one another: GetNativePath calls itself for the parent folder and appends a name, so a change to
 * one base moves the paths under it. The paths are only composed here; no folder is created.
 * LaunchFileWithApp checks the desktop entry before it hands the file over.
 */
#include "FileSystemLinuxController.h"

#include "FileSystemController.h"
#include "LinuxUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

std::string dataLocation()
{
    return utf8(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

} // namespace

FileSystemLinuxController::FileSystemLinuxController(DispatcherManager *dispatcher)
    : FileSystemController(dispatcher)
{ }

FileSystemLinuxController::~FileSystemLinuxController() = default;

std::string FileSystemLinuxController::GetNativePath(FileSystemController::EPaths id)
{
    switch (id) {
    // A program in /opt/app/bin gets its resources from below /opt/app/share. cleanPath resolves
    // the ".." in the text alone, so the folder need not exist.
    case FileSystemController::AppResourcesPath:
        // Installed as <prefix>/bin and <prefix>/share/postwright; the build tree mirrors it.
        return utf8(
                QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/postwright"));
    case FileSystemController::CachePath:
        return utf8(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    // The process id keeps running instances apart: process 4321 works in "<cache>/4321", and the
    // compress, decompress and resources folders lie below it.
    case FileSystemController::WorkFolderPath:
        return GetNativePath(FileSystemController::CachePath) + "/"
                + utf8(QString::number(QCoreApplication::applicationPid()));
    case FileSystemController::CompressFolderPath:
        return GetNativePath(FileSystemController::WorkFolderPath) + "/compress_folder";
    case FileSystemController::DecompressFolderPath:
        return GetNativePath(FileSystemController::WorkFolderPath) + "/decompress_folder";
    case FileSystemController::DataPath:
        return dataLocation();
    case FileSystemController::LogFilePath:
        return GetNativePath(FileSystemController::DataPath) + "/pwtlog.txt";
    case FileSystemController::DefaultSharedSettingsPath:
        return GetNativePath(FileSystemController::AppResourcesPath) + "/SharedSettings.bfs";
    // This path and the two below lead to sibling folders of the application's data folder. The
    // ".." stays in the returned text, so the system resolves it when the file is opened, and the
    // data folder itself must exist for that.
    case FileSystemController::SharedSettingsPath:
        return dataLocation() + "/../Common/SharedSettings.bfs";
    case FileSystemController::WorkResourcesPath:
        return GetNativePath(FileSystemController::WorkFolderPath) + "/resources";
    case FileSystemController::ProfilesFilePath:
        return dataLocation() + "/../" + "Postwright" + "/profiles.data";
    case FileSystemController::ListsFilePath:
        return dataLocation() + "/../" + "Postwright" + "/lists.data";
    }
    // Reached for an identifier without a case above; callers get an empty string, not an error.
    return std::string();
}

bool FileSystemLinuxController::LaunchFileWithApp(const std::string &app, const std::string &path)
{
    const QString id = QString::fromUtf8(app.c_str());
    // Only an entry that the browser list would offer may be started from a message.
    const QString entry = LinuxUtils::desktopEntryFile(id);
    // An id without a desktop file and an entry that is no browser are refused alike, with a log
    // line and false, before anything is started.
    if (entry.isEmpty() || !LinuxUtils::isBrowserEntry(LinuxUtils::readDesktopEntry(entry))) {
        LogError("LaunchFileWithApp refused the application \"" + app + "\"");
        return false;
    }
    return LinuxUtils::openFileWithApplication(id, QString::fromUtf8(path.c_str()));
}
