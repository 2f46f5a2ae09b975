#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Desktop integration of the Linux build: XDG desktop entries and launching a program from
// one. Programs are always started from an argument list, never through a shell.
class LinuxUtils
{
public:
    // Opens path with the application of a desktop entry: its Exec line is split by the
    // Desktop Entry quoting rules, %f/%F become the path and %u/%U its file URL (one argument
    // each), other field codes are dropped, and the path is appended when Exec names no file.
    // desktopFileId is an id such as "firefox-esr.desktop" or the path of an entry inside an
    // applications folder. Returns whether the program could be started.
    static bool openFileWithApplication(const QString &desktopFileId, const QString &path);

    // $XDG_DATA_HOME/applications, then every $XDG_DATA_DIRS entry + "/applications".
    static QStringList applicationFolders();

    // The file of a desktop-file id, or the empty text when no applications folder holds it.
    static QString desktopEntryFile(const QString &desktopFileId);

    // The keys of the [Desktop Entry] group with the string escapes (\s \n \t \r \\) undone;
    // localised keys ("Name[de]") are left out.
    static QMap<QString, QString> readDesktopEntry(const QString &file);

    // The keys of one group of a desktop-entry style file, read as readDesktopEntry reads.
    static QMap<QString, QString> readGroup(const QString &file, const QString &group);

    // The mimeapps.list files in the order of precedence: $XDG_CONFIG_HOME, each
    // $XDG_CONFIG_DIRS entry, then each applications folder.
    static QStringList mimeAppsFiles();

    // The desktop-file ids that the [Added Associations] of the mimeapps.list files name for
    // mimeType, in order of precedence, each once.
    static QStringList addedAssociations(const QString &mimeType);

    // True for an application entry that shows web pages: MimeType lists both
    // "x-scheme-handler/https" and "text/html", not Hidden, not NoDisplay, and its TryExec
    // program (when named) exists.
    static bool isBrowserEntry(const QMap<QString, QString> &entry);

    // The argument list of an Exec value for path (program first); empty when the value
    // is malformed (an unterminated quote) or names no program.
    static QStringList execArguments(const QString &exec, const QString &path);
};
