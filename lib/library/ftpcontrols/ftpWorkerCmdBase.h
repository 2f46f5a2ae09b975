#pragma once

#include "FtpFile.h"
#include "FtpFileInfo.h"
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
    // Upload speed and size of the run into the job, then the common feedback.
    bool GetUploadFeedback();
    // Download speed and size of the run into the job.
    void RecordDownloadFigures();
    virtual void BuildQuoteCommandSFTP();
    virtual void BuildQuoteCommand();

    bool MustEnd();
    // The run was stopped by a pause that a resume already followed.
    bool PausedAndResumed() const;
    ETransferType GetTransferMode();
    // Nested runs on the same connection: the listing of the job's remote folder (into
    // destination, or the job's result text when null; an RDIR run), and the information run on
    // the job's remote name (1 check failed, 2 absent, 3 exists, 4 exists with size and time;
    // with `update` the job's conflict state, size and time are written).
    bool GetDirListing(wxString *destination, const wxString &extraArgs);
    int RemoteFileInfo(bool update);
    // The size the server reports for `name` in the job's folder, asked on the job's
    // connection; -1 when it gives none.
    int64_t RemoteSizeOf(const wxString &name);
    // A nested run on another command's behalf ends with that command's job (cancel) and
    // thread (must end).
    void FollowStopsOf(const ftpWorkerCmdBase &outer);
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

    // Seconds without data (or without a reply) after which an FTP-family run ends (default 60).
    static void SetStallSeconds(long seconds);
    static long StallSeconds();
    // Known-hosts file checked for every SFTP peer (default ~/.ssh/known_hosts).
    static void SetKnownHostsFile(const wxString &path);
    static wxString KnownHostsFile();
    // Host keys: a match is accepted, a changed or unknown key rejected (the job fails, 60).
    static int SshKeyCallback(CURL *handle, const struct curl_khkey *known,
                              const struct curl_khkey *found, enum curl_khmatch match, void *cmd);
    void CleanUp();
    int Result() const { return m_result; }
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
    // A folder URL extended by one name (or relative path), the name percent-encoded so that
    // BuildUrl decodes it back to the very name.
    static wxString AppendName(const wxString &url, const wxString &name);
    // A URL as logs and result texts show it: no user part, escapes decoded.
    static wxString Shown(const wxString &url);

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
    void SetSftpOptions();
    // A cancelled FTP-family upload leaves no partial file (the temporary name in that mode).
    void RemovePartialUpload();
    // Request URL: the folder URL (a "/" added) followed by the encoded name.
    void SetRequestUrl(const wxString &folderUrl, const wxString &name);
    // Header capture of FTP replies into m_replies.
    void CaptureReplies();
    // A fresh, empty memory buffer owned by the job.
    MemoryClass *NewJobMemory();
    // One quote line built from a verb and arguments for the job's protocol (SFTP arguments
    // quoted); false when it cannot be sent safely (the run then fails with code 3).
    bool AddQuoteLine(const wxString &verb, const std::vector<wxString> &arguments);
    // The SFTP folder path with a final "/".
    wxString SftpFolder() const;
    // Listing refresh after a successful change: only with an event handler and option 0x10.
    void RefreshListing();
    // The job's quote commands on its remote URL, in a name-only listing whose data is dropped.
    void SetQuoteListingRun();
    // The job's quote commands on its remote URL without a body, the replies captured afresh.
    void SetQuoteProbeRun();
    bool IsSftp() const;
    // One level of a remote folder walk: the listing of `folderUrl` on the same connection,
    // parsed (hidden entries with option 0x2). A listing that fails or cannot be parsed fails
    // the walk: state 6, a text naming the folder, and a code that is neither 0, -1 nor 42
    // unless the run was stopped.
    bool ListRemoteLevel(const wxString &folderUrl, FileInfoList &entries,
                         const wxString &parseFailure);
    // The walk's failure, once: state 6 with the text (kept when the job already failed or was
    // cancelled) and the code.
    void FailWalk(const wxString &text, int code);
    // The one check of a remote name before anything is sent: a single name (with `path`, a
    // relative or absolute path of single names). A refused name fails the job (state 6,
    // code 3) with its text.
    bool AcceptRemoteName(const wxString &name, bool path = false);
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
    std::string m_userAgent;
    // The job a nested run works for (its cancel ends the nested run).
    ftpWorkerMsg *m_outerJob = nullptr;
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
