#pragma once

#include "ftpWorkerCmdBase.h"

// Task types 16 and 17: removes the folder named by the job's remote name; with content (17)
// the folder is emptied first, depth first.
class ftpWorkerCmdRmd : public ftpWorkerCmdBase
{
public:
    ftpWorkerCmdRmd(FtpCurlInfo *curlInfo, bool withContent)
        : ftpWorkerCmdBase(curlInfo)
        , m_withContent(withContent)
    { }
    ~ftpWorkerCmdRmd() override { CleanUp(); }

    bool Exec() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;
    // Empties the folder at `folderUrl` (no final "/"); true when nothing is left in it.
    bool DeleteContent(const wxString &folderUrl);

private:
    // First failure of the walk: state 6 with its text, unless the job already failed or was
    // cancelled.
    void FailOnce(const wxString &text);
    bool DeleteFile(const wxString &folderUrl, const wxString &name);
    bool RemoveFolder(const wxString &folderUrl, const wxString &name);

    bool m_withContent;
};
