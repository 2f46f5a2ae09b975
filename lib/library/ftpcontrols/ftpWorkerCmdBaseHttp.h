#pragma once

#include "ftpWorkerCmdBase.h"

#include <map>
#include <string>

// Base of the HTTP commands: response headers of the run, the write function that can send an
// attachment answer into the job's local file, and the header dump.
class ftpWorkerCmdBaseHttp : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdBaseHttp(FtpCurlInfo *curlInfo);
    ~ftpWorkerCmdBaseHttp() override;

    static size_t WriteHttpHeaderCallback(char *data, size_t size, size_t count, void *map);
    static size_t AttachmentWrite(char *data, size_t size, size_t count, void *cmd);
    void HttpHeaderLogDump();

    // Header lookup without regard to letter case (HTTP/2 sends lower-case names).
    bool FindHeader(const std::string &name, std::string *value) const;
    // Whether a Content-Disposition value names an attachment (type compared case-insensitively).
    static bool IsAttachment(const std::string &disposition);

    std::map<std::string, std::string> m_headers;
    int m_authKind = 0;

protected:
    // Puts the answer body (memory buffer) into the result text, or, when rawAllowed and the
    // job has option 0x2000, leaves it raw in the buffer; then checks the HTTP status.
    bool FinishBody(bool rawAllowed = false);
    // The answer body into a fresh memory buffer of the job, the answer headers into m_headers.
    void ReceiveAnswerInMemory();
    void CollectAnswerHeaders();
    // The job's authentication scheme (1 basic, 2 digest) on the handle; others leave it unset.
    void SetHttpAuth();
    FILE *m_attachment = nullptr;
    bool m_attachmentFailed = false;
};
