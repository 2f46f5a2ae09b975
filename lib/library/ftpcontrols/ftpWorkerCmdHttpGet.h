#pragma once

#include "ftpWorkerCmdBaseHttp.h"

// Task type 21: HTTP GET of the job's remote URL into the result text.
class ftpWorkerCmdHttpGet : public ftpWorkerCmdBaseHttp
{
public:
    explicit ftpWorkerCmdHttpGet(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBaseHttp(curlInfo)
    { }
    ~ftpWorkerCmdHttpGet() override { CleanUp(); }

    bool Exec() override;
};
