#pragma once

#include "ftpWorkerCmdBase.h"

class FtpWorkerEngine;

// Task type 7: feeds every file of a remote folder tree into the job's output stream (a zip
// writer) by queueing one memory download per file; folders are announced before their files.
// Names handed to the stream are relative to the zipped folder and never carry credentials.
class ftpWorkerCmdGetFolderZip : public ftpWorkerCmdBase
{
public:
    ftpWorkerCmdGetFolderZip(FtpCurlInfo *curlInfo, FtpWorkerEngine *engine)
        : ftpWorkerCmdBase(curlInfo)
        , m_engine(engine)
    { }
    ~ftpWorkerCmdGetFolderZip() override { CleanUp(); }

    bool Exec() override;
    void BuildQuoteCommandSFTP() override { }
    void BuildQuoteCommand() override { }
    bool GetContent(const wxString &folderUrl, const wxString &relative);

private:
    FtpWorkerEngine *m_engine;
};
