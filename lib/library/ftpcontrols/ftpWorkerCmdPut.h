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
    // The run's end: logs a failure; the refresh after success.
    bool Finish();
    // Checks the size the server holds of the stored name against the local file; a mismatch
    // fails the job (code 18).
    bool VerifyStored(const wxString &stored);
    // The post-quote commands in a run of their own after the checked upload.
    void RunPostQuotes();
    // One more upload under the real name from byte 0 (a temporary name was refused).
    void UploadUnderRealName();
    // The local file as the request's body (upload mode, read and seek functions, size).
    void SetUploadSource();
    void KeepUploadFigures();
    // The size of the stored name once the server stopped changing it; 0 when absent or
    // unknown (the upload then starts over).
    int64_t StoredSize(const wxString &stored);

    curl_slist *m_postQuotes = nullptr;
    int64_t m_localSize = 0;
    double m_uploadSpeed = 0;
    double m_uploadSize = 0;
};
