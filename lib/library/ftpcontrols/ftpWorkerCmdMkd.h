#pragma once

#include "ftpWorkerCmdBase.h"

// Task type 13: creates the folder named by the job's remote name in its remote folder; a
// folder that exists already counts as success. Also the inner run of folder uploads.
class ftpWorkerCmdMkd : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdMkd(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBase(curlInfo)
    { }
    ~ftpWorkerCmdMkd() override { CleanUp(); }

    bool Exec() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;
    bool TestFolderExists();
    bool TestFolderExistsSFTP();

private:
    bool (ftpWorkerCmdMkd::*m_exists)() = &ftpWorkerCmdMkd::TestFolderExists;
    bool OnRefusal();
};
