#pragma once

#include "ftpWorkerCmdBase.h"

// Task type 15: deletes the job's remote file; also the inner run of folder removals and of the
// clean-up after a cancelled upload.
class ftpWorkerCmdDele : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdDele(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBase(curlInfo)
    { }
    ~ftpWorkerCmdDele() override { CleanUp(); }

    bool Exec() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;
};
