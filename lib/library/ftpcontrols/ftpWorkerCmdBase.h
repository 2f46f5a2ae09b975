#pragma once

#include "FtpFile.h"
#include "FtpWorkerTypes.h"

#include <curl/curl.h>
#include <map>
#include <string>
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

class FtpCurlInfo;
class ftpWorkerMsg;
class MemoryClass;
class UploadBuffer;

// Base of every transfer command: common libcurl options, the run sequence (Init, Exec,
// GetFeedback, CleanUp), progress and outcome of the job, URL building and data functions.
class ftpWorkerCmdBase
{
public:
    typedef bool (*MustEndCallback)(void *thread);
    // Asked before a failure becomes final: true means the worker queues the job once more,
    // so no failed state is reported for this run.
    typedef bool (*RetryDecider)(void *context, int code);

    explicit ftpWorkerCmdBase(FtpCurlInfo *curlInfo);
    virtual ~ftpWorkerCmdBase();
    ftpWorkerCmdBase(const ftpWorkerCmdBase &) = delete;
    ftpWorkerCmdBase &operator=(const ftpWorkerCmdBase &) = delete;

    bool AutoExec(ftpWorkerMsg *job, MustEndCallback mustEnd, void *thread,
                  const std::string &userAgent);
    bool Init(ftpWorkerMsg *job, MustEndCallback mustEnd, void *thread,
              const std::string &userAgent);
    virtual bool Exec();
    virtual bool GetFeedback();
    virtual void BuildQuoteCommandSFTP();
    virtual void BuildQuoteCommand();

    bool MustEnd();
    ETransferType GetTransferMode();
    // Nested runs on the same connection: the listing of the job's remote folder (into
    // destination, or the job's result text when null), and a probe of the job's remote file or
    // folder (1 probe failed, 2 absent, 3 exists, 4 exists with size and time read).
    bool GetDirListing(wxString *destination, const wxString &extraArgs);
    int RemoteFileInfo(bool folder);
    // SFTP home folder (the reply to "pwd"), without leading and trailing "/"; empty when the
    // server gave none or the run failed (m_result then holds the code).
    wxString GetPwdTilde();

    // The one way a quote command reaches m_quotes: a text holding CR, LF or NUL would let a
    // name add commands of its own, so it fails the job with code 3 instead.
    bool AddQuote(const wxString &command);
    static bool IsSafeQuoteText(const wxString &text);
    // One quote line: FTP `VERB arg arg`; SFTP `verb "arg" "arg"` (quoted, so blanks
    // and quotes in names survive). Empty when an argument cannot be sent safely.
    static wxString BuildQuote(const wxString &verb, const std::vector<wxString> &arguments,
                               bool sftp);
    // The SFTP path of a URL: "/" and the text after the authority (a path may hold "@").
    static wxString SftpPathOf(const wxString &url);
    // The home folder from a `257 "/home/user" is current directory.` reply.
    static wxString HomeFromPwdReply(const wxString &reply);

    // Known-hosts file checked for every SFTP peer (default ~/.ssh/known_hosts).
    static void SetKnownHostsFile(const wxString &path);
    static wxString KnownHostsFile();
    // Host keys: a match is accepted, a changed or unknown key rejected (the job fails, 60).
    static int SshKeyCallback(CURL *handle, const struct curl_khkey *known,
                              const struct curl_khkey *found, enum curl_khmatch match, void *cmd);
    void CleanUp();
    void SetRetryDecider(RetryDecider decider, void *context);

    int GetFtpErrorCodeFromHeaders(wxString *out);
    void HeaderLogDump();
    wxString GetEffectiveCurlUrl();

    // The request URL for libcurl: user part kept for SetUrl to take out, path decoded once and
    // encoded once, query kept (cut for HTTP), fragment dropped.
    static wxString BuildUrl(const wxString &url);
    // The one function that hands a URL to libcurl: credentials go to the user name and
    // password options, never into the URL.
    void SetUrl(const wxString &url);
    void SetCurlUrl(const wxString &base, const wxString &path);
    static wxString UrlEncodePath(const wxString &text);
    static wxString UrlEncodeText(const wxString &text);
    static wxString UrlEncodeCredential(const wxString &text);

    static size_t WriteHeaderCallback(char *data, size_t size, size_t count, void *replyMap);
    static int WriteVerboseCallback(CURL *handle, curl_infotype type, char *data, size_t size,
                                    void *collector);
    static size_t WriteFileCallback(char *data, size_t size, size_t count, void *file);
    static size_t ReadFileCallback(char *buffer, size_t size, size_t count, void *file);
    static size_t WriteMemoryCallback(char *data, size_t size, size_t count, void *memory);
    static size_t BlackholeCallback(char *data, size_t size, size_t count, void *unused);
    static size_t ReadMemoryCallback(char *buffer, size_t size, size_t count, void *upload);
    static int ProgressCallback(void *cmd, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                                curl_off_t ulnow);
    bool ProgressUpdateNotifier();

protected:
    CURL *Curl();
    // Failure rule: log, error text, then the failed state unless the run is retried.
    void FailureRule(const wxString &errorText);
    // Reads the HTTP status of the answer into the job; a status of 400 or more fails the run
    // with code 22 and the text "HTTP <status>" + LF + body (JSON bodies of hosted-client jobs
    // stay answers).
    bool CheckHttpStatus(const wxString &body);
    bool IsFtpFamily() const;
    // The folder URL of the job with a final "/", for listings and probes.
    wxString FolderUrl() const;
    bool RunListing(wxString *destination, const wxString &extraArgs);
    int RunInfo(bool folder);
    void SetSftpOptions();
    // A cancelled FTP-family upload leaves no partial file (the temporary name in that mode).
    void RemovePartialUpload();
    bool RunDelete();
    // Code 19: hidden-file listing refused, or a dot-file download skipped.
    void DotFileRule(const wxString &errorText);

    wxString m_switches;
    curl_slist *m_quotes = nullptr;
    FtpCurlInfo *m_curlInfo;
    ftpWorkerMsg *m_job = nullptr;
    int m_result = 0;
    wxString m_sftpPath;
    wxString m_homePath;
    FtpFile m_file;
    bool m_initialised = false;
    wxDateTime m_lastProgress;
    void *m_thread = nullptr;
    std::map<int, wxString> m_replies;
    char m_errorBuffer[CURL_ERROR_SIZE + 1] = {0};
    void (ftpWorkerCmdBase::*m_quoteBuilder)() = &ftpWorkerCmdBase::BuildQuoteCommand;
    MustEndCallback m_mustEnd = nullptr;
    RetryDecider m_retryDecider = nullptr;
    void *m_retryContext = nullptr;
    // The run failed on the HTTP status: its text is kept as the result.
    bool m_statusFailure = false;
    // A quote command was refused: the run fails with code 3 and nothing is sent.
    bool m_quoteRefused = false;
};

// Finds needle in the first `length` bytes of text: index, -1 not found, -2 empty argument,
// -3 no length.
int mStrnstr(const char *needle, const char *text, int length);
