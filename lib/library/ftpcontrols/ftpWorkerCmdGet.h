#pragma once

#include "ftpWorkerCmdBase.h"

// Task type 0: downloads the job's remote file to its local path, continuing an earlier partial
// download on request.
class ftpWorkerCmdGet : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdGet(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBase(curlInfo)
    { }
    ~ftpWorkerCmdGet() override { CleanUp(); }

    bool Exec() override;
    bool GetFeedback() override;
    void BuildQuoteCommandSFTP() override { }
    void BuildQuoteCommand() override { }
    void SetModTime();

private:
    // Opens the local file for a continuation; the resume position as applied.
    void PrepareResume();
    // After a pause: the resume position becomes what the local file holds, so the next run
    // continues there.
    void KeepPausedPart(ETransferType mode);
};
