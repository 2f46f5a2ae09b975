#pragma once

#include "UploadBuffer.h"
#include "ftpWorkerCmdBaseHttp.h"

// Task type 12 on HTTP(S): uploads the job's text with PUT (no size: chunked).
class ftpWorkerCmdHttpPutBuf : public ftpWorkerCmdBaseHttp
{
public:
    explicit ftpWorkerCmdHttpPutBuf(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBaseHttp(curlInfo)
    { }
    ~ftpWorkerCmdHttpPutBuf() override { CleanUp(); }

    bool Exec() override;
    bool GetFeedback() override;

private:
    UploadBuffer m_upload;
};
