#pragma once

#include "PreviewController.h"

#include <QMap>
#include <QString>

// Finds the browsers from the XDG desktop entries: every application entry of the
// applications folders that handles "x-scheme-handler/https" and "text/html" and is
// neither hidden nor missing its TryExec program. The browser list maps each display name
// to its desktop-file id, which the file-system controller launches without a shell.
class PreviewLinuxController : public PreviewController
{
public:
    PreviewLinuxController(MainWindowDelegate *window, DispatcherManager *dispatcher);
    ~PreviewLinuxController() override;

    std::string InitBrowsersInfo(const std::string &request) override;

    // Desktop-file ids of the applications folders with the file that defines each: the
    // first folder holding an id wins, as the XDG lookup does.
    static QMap<QString, QString> desktopFiles(bool *anyFolderRead);

    // The ids in preview order: those the mimeapps.list files add for https first, then the
    // rest by id.
    static QStringList orderedIds(const QMap<QString, QString> &files);

private:
    static QPixmap iconOf(const QString &icon);
};
