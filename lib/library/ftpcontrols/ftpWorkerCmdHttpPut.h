#pragma once

#include "ftpWorkerCmdBaseHttp.h"

// Task type 9 on HTTP(S): uploads the job's local file with PUT.
class ftpWorkerCmdHttpPut : public ftpWorkerCmdBaseHttp
{
public:
    explicit ftpWorkerCmdHttpPut(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBaseHttp(curlInfo)
    { }
    ~ftpWorkerCmdHttpPut() override { CleanUp(); }

    bool Exec() override;
    bool GetFeedback() override;
};
