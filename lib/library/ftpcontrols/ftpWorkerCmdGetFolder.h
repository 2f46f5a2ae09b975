#pragma once

#include "ftpWorkerCmdBase.h"

class FtpWorkerEngine;
class wxFileName;

// Task type 6: downloads a remote folder tree into a local folder by queueing one download
// job per file with the engine; local folders are made on the way.
class ftpWorkerCmdGetFolder : public ftpWorkerCmdBase
{
public:
    ftpWorkerCmdGetFolder(FtpCurlInfo *curlInfo, FtpWorkerEngine *engine)
        : ftpWorkerCmdBase(curlInfo)
        , m_engine(engine)
    { }
    ~ftpWorkerCmdGetFolder() override { CleanUp(); }

    bool Exec() override;
    void BuildQuoteCommandSFTP() override { }
    void BuildQuoteCommand() override { }
    bool GetContent(const wxString &folderUrl, const wxString &localFolder, bool top);

private:
    FtpWorkerEngine *m_engine;
};
