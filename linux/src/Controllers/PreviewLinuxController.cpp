/*
 * Builds the list of browsers that can show a preview. InitBrowsersInfo collects the desktop
 * files, puts their ids in order, reads each entry and keeps those that claim web pages and can be
 * launched. Each kept entry is registered by name and id, and the list is then offered in one
 * call. The JSON answer tells only whether a folder could be read, not whether a browser was
 * found.
 */
#include "PreviewLinuxController.h"

#include "JsonHelper.h"
#include "LinuxUtils.h"
#include "LoggerController.h"
#include "MessageCodes.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>

namespace {

const char kHttpsHandler[] = "x-scheme-handler/https";

bool claimsBrowser(const QMap<QString, QString> &entry)
{
    // The list usually ends with a semicolon, as in "text/html;x-scheme-handler/https;", which
    // would otherwise yield an empty last part. Both types are required, so a program that only
    // opens HTML files, such as an editor, does not count.
    const QStringList types = entry.value("MimeType").split(';', Qt::SkipEmptyParts);
    return types.contains(kHttpsHandler) && types.contains("text/html");
}

} // namespace

PreviewLinuxController::PreviewLinuxController(MainWindowDelegate *window,
                                               DispatcherManager *dispatcher)
    : PreviewController(window, dispatcher)
{ }

PreviewLinuxController::~PreviewLinuxController() = default;

QMap<QString, QString> PreviewLinuxController::desktopFiles(bool *anyFolderRead)
{
    // The map is sorted by key, which is what later gives orderedIds its order by id.
    QMap<QString, QString> files;
    *anyFolderRead = false;
    for (const QString &folder : LinuxUtils::applicationFolders()) {
        QDir dir(folder);
        if (!dir.exists() || !QFileInfo(folder).isReadable())
            continue;
        *anyFolderRead = true;
        // Top-level entries only: their file name is their id, so the launcher finds the
        // very file that was checked here.
        const QStringList names = dir.entryList({"*.desktop"}, QDir::Files | QDir::Readable);
        for (const QString &name : names) {
            // Folders are visited in lookup order, so a file already stored hides one of the same
            // name in a later folder.
            if (!files.contains(name))
                files.insert(name, dir.filePath(name));
        }
    }
    return files;
}

QStringList PreviewLinuxController::orderedIds(const QMap<QString, QString> &files)
{
    QStringList ids;
    // With files a, b and c and the associations c, x, c, the result is c, a, b: x has no file,
    // and the second c is a duplicate.
    for (const QString &id : LinuxUtils::addedAssociations(kHttpsHandler)) {
        if (files.contains(id) && !ids.contains(id))
            ids << id;
    }
    for (auto file = files.constBegin(); file != files.constEnd(); ++file) {
        if (!ids.contains(file.key()))
            ids << file.key();
    }
    return ids;
}

QPixmap PreviewLinuxController::iconOf(const QString &icon)
{
    if (icon.isEmpty())
        return QPixmap();
    // An absolute path is loaded directly, and any other value is looked up as a name in the icon
    // theme. An icon that is not found gives a null pixmap, and the browser is still listed.
    const QIcon found = QDir::isAbsolutePath(icon) ? QIcon(icon) : QIcon::fromTheme(icon);
    return found.pixmap(32, 32);
}

std::string PreviewLinuxController::InitBrowsersInfo(const std::string &)
{
    bool anyFolderRead = false;
    const QMap<QString, QString> files = desktopFiles(&anyFolderRead);
    Json::Value answer(Json::objectValue);
    // An empty map alone would not tell unreadable folders from folders without desktop files;
    // only the former is a failure.
    if (!anyFolderRead) {
        LogError("InitBrowsersInfo found no readable applications folder");
        answer["success"] = false;
        return JsonHelper::WriteJsonToString(answer);
    }

    std::vector<BrowserEntry> entries;
    for (const QString &id : orderedIds(files)) {
        const QMap<QString, QString> entry = LinuxUtils::readDesktopEntry(files.value(id));
        if (!claimsBrowser(entry))
            continue;
        // An entry the launcher would refuse is never offered.
        if (!LinuxUtils::isBrowserEntry(entry)
            || LinuxUtils::execArguments(entry.value("Exec"), "/").isEmpty()
            || entry.value("Name").isEmpty()) {
            // Logged because the entry claims to be a browser and yet does not appear in the list;
            // entries without that claim are passed over silently.
            Log(LoggerController::LogInfoMessagesMessage,
                "InitBrowsersInfo skipped the desktop entry " + id.toStdString());
            continue;
        }
        const QString name = entry.value("Name");
        entries.push_back({name, iconOf(entry.value("Icon"))});
        setBrowser(name, id.toStdString());
    }
    offerBrowsers(entries);
    answer["success"] = true;
    return JsonHelper::WriteJsonToString(answer);
}
