#include "FileSystemLinuxController.h"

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

std::string FileSystemLinuxController::GetNativePath(EPaths id)
{
    switch (id) {
    case MessageCodes::AppResourcesPath:
        // Installed as <prefix>/bin and <prefix>/share/postwright; the build tree mirrors it.
        return utf8(
                QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/postwright"));
    case MessageCodes::CachePath:
        return utf8(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    case MessageCodes::WorkFolderPath:
        return GetNativePath(MessageCodes::CachePath) + "/"
                + utf8(QString::number(QCoreApplication::applicationPid()));
    case MessageCodes::CompressFolderPath:
        return GetNativePath(MessageCodes::WorkFolderPath) + "/compress_folder";
    case MessageCodes::DecompressFolderPath:
        return GetNativePath(MessageCodes::WorkFolderPath) + "/decompress_folder";
    case MessageCodes::DataPath:
        return dataLocation();
    case MessageCodes::LogFilePath:
        return GetNativePath(MessageCodes::DataPath) + "/pwtlog.txt";
    case MessageCodes::DefaultSharedSettingsPath:
        return GetNativePath(MessageCodes::AppResourcesPath) + "/SharedSettings.bfs";
    case MessageCodes::SharedSettingsPath:
        return dataLocation() + "/../Common/SharedSettings.bfs";
    case MessageCodes::WorkResourcesPath:
        return GetNativePath(MessageCodes::WorkFolderPath) + "/resources";
    case MessageCodes::ProfilesFilePath:
        return dataLocation() + "/../" + "Postwright" + "/profiles.data";
    case MessageCodes::ListsFilePath:
        return dataLocation() + "/../" + "Postwright" + "/lists.data";
    }
    return std::string();
}

bool FileSystemLinuxController::LaunchFileWithApp(const std::string &app, const std::string &path)
{
    const QString id = QString::fromUtf8(app.c_str());
    // Only an entry that the browser list would offer may be started from a message.
    const QString entry = LinuxUtils::desktopEntryFile(id);
    if (entry.isEmpty() || !LinuxUtils::isBrowserEntry(LinuxUtils::readDesktopEntry(entry))) {
        LogError("LaunchFileWithApp refused the application \"" + app + "\"");
        return false;
    }
    return LinuxUtils::openFileWithApplication(id, QString::fromUtf8(path.c_str()));
}
