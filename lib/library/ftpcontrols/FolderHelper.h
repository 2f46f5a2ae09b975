#pragma once

#include "FtpFileInfo.h"

#include <map>
#include <wx/string.h>

class ftpWorkerMsg;

// Slots of the listing expressions, in the order of the pattern table.
enum ERegExIndexes {
    RX_BLANK = 0,
    RX_LINUX = 1,
    RX_WINDOWS = 2,
    RX_HTML = 3,
    RX_HTMLTABLE = 4,
    RX_LIGHTTPD = 5,
    RX_HTML2 = 6,
    RX_APACHEIMGLINK = 7,
    RX_SIMPLELINK = 8,
    RX_LINUX_NO_GROUP = 9,
    RX_COUNT = 10
};

// Turns FTP LIST replies (Unix, DOS) and HTML index pages into directory entries. The
// expressions are Tcl's advanced regular expressions, compiled once per thread, so parses on
// several workers never share match state. Every entry name is checked before it is kept:
// names that could leave a folder are dropped.
class FolderHelper
{
public:
    static FolderHelper *GetInstance();

    bool parseFtp(const wxString &listing, FileInfoList &entries, bool showHidden = false);
    bool parseHttp(const wxString &listing, FileInfoList &entries);
    bool findFileName(ftpWorkerMsg *job, const wxString &listing, bool store, wxDateTime *time,
                      bool showHidden = false);
    bool findFileName(const wxString &name, const wxString &listing);
    static wxString GetLink(FtpFileInfo *entry, int &levelsUp);
    void setCallback(void (*callback)(const wxString &, void *), void *data);

    // A listed name that may become part of a local path, URL or archive entry: refused when
    // empty, "." or "..", or holding "/", "\", NUL or a control character.
    static bool IsSafeEntryName(const wxString &name);
    // A remote path whose every part is such a name; one leading "/" is allowed.
    static bool IsSafeRemotePath(const wxString &path);
    // An href of an index page as a name: refused with a scheme, a leading "/", "?" or "#";
    // %xx (UTF-8) and HTML entities decoded. Empty when refused.
    static wxString NameFromHref(const wxString &href);

    static wxString PatternText(int slot);

private:
    FolderHelper();
    bool Match(int slot, const wxString &line, wxString *groups, int *groupEnds, int count);

    std::map<wxString, int> m_months;
    void (*m_callback)(const wxString &, void *) = nullptr;
    void *m_callbackData = nullptr;
};
