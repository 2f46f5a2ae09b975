#pragma once

#include "ftpWorkerCmdBase.h"

class FtpWorkerEngine;

// Task type 10: uploads a local folder tree by creating the remote folders and queueing one
// upload job per file with the engine; at each level subfolders come before files.
class ftpWorkerCmdPutFolder : public ftpWorkerCmdBase
{
public:
    ftpWorkerCmdPutFolder(FtpCurlInfo *curlInfo, FtpWorkerEngine *engine)
        : ftpWorkerCmdBase(curlInfo)
        , m_engine(engine)
    { }
    ~ftpWorkerCmdPutFolder() override { CleanUp(); }

    bool Exec() override;
    void BuildQuoteCommandSFTP() override { }
    void BuildQuoteCommand() override { }
    bool UploadContent(const wxString &relative);

private:
    FtpWorkerEngine *m_engine;
};
