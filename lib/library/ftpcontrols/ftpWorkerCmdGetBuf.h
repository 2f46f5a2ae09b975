#pragma once

#include "ftpWorkerCmdBase.h"

// Task types 1 to 3: downloads the job's remote file into memory, then into the result text
// (1) or the job's output stream (2, and 3 for the files of a zip download).
class ftpWorkerCmdGetBuf : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdGetBuf(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBase(curlInfo)
    { }
    ~ftpWorkerCmdGetBuf() override { CleanUp(); }

    bool Exec() override;
    bool GetFeedback() override;
};
