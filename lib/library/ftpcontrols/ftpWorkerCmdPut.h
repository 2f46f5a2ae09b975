#pragma once

#include "ftpWorkerCmdBase.h"

// Task type 9 on the FTP family: uploads the job's local file; replaces an existing target,
// can upload under a temporary name and move it into place, continues an interrupted upload
// and can set the remote modification time.
class ftpWorkerCmdPut : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdPut(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBase(curlInfo)
    { }
    ~ftpWorkerCmdPut() override;

    bool Exec() override;
    bool GetFeedback() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;

    static const char *TempPrefix() { return ".#bf#"; }

private:
    bool AddPostQuote(const wxString &verb, const std::vector<wxString> &arguments);
    bool Resumed() const;
    bool Finish();

    curl_slist *m_postQuotes = nullptr;
};
