#pragma once

#include "UploadBuffer.h"
#include "ftpWorkerCmdBase.h"

// Task type 12 on the FTP family: uploads the text of the job (its result text) as a file.
class ftpWorkerCmdPutBuf : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdPutBuf(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBase(curlInfo)
    { }
    ~ftpWorkerCmdPutBuf() override { CleanUp(); }

    bool Exec() override;
    bool GetFeedback() override;

private:
    UploadBuffer m_upload;
};
