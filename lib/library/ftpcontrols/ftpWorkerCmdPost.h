#pragma once

#include "ftpWorkerCmdBaseHttp.h"

// Task type 20: URL-encoded form POST; the answer goes to the result text or, as an
// attachment, into the job's local file.
class ftpWorkerCmdPost : public ftpWorkerCmdBaseHttp
{
public:
    explicit ftpWorkerCmdPost(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBaseHttp(curlInfo)
    { }
    ~ftpWorkerCmdPost() override { CleanUp(); }

    bool Exec() override;
    std::string MakeParameterList();

private:
    std::string m_body;
    wxString HeadersSummary();
};
