#pragma once

#include "ftpWorkerCmdBaseHttp.h"

// Task type 21: HTTP GET of the job's remote URL into the result text, or with option 0x2000
// into the job's memory buffer as raw bytes.
class ftpWorkerCmdHttpGet : public ftpWorkerCmdBaseHttp
{
public:
    explicit ftpWorkerCmdHttpGet(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBaseHttp(curlInfo)
    { }
    ~ftpWorkerCmdHttpGet() override { CleanUp(); }

    bool Exec() override;

private:
    // The memory buffer's callback, after room for the announced length was taken once.
    static size_t WriteBodyCallback(char *data, size_t size, size_t count, void *cmd);
};
