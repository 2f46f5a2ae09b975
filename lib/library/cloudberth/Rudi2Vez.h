#pragma once

#include "R2ATypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <wx/string.h>

#include <json/json.h>

class FtpWorkerEngine;
class ftpWorkerMsg;
class R2AFileList;
class R2AMsgFactory;
class R2ARespHandler;
class FileItem;

// Client of the maker's hosted storage service (Cloudberth): session, accounts, upload and
// download runs and remote file operations, each request a form POST job of the transfer
// engine, each answer dispatched on the engine's worker thread.
//
// Threads: one recursive client mutex guards every public operation and the job callback;
// callbacks to the owner are made after it is released. The job callback never waits for
// the mutex (the engine may call it under its own lock): an ended job that finds the client
// busy is handed to the thread that holds it.
class Rudi2Vez
{
public:
    typedef void (*ResultCallback)(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                                   void *userData);
    typedef void (*StatusCallback)(int code, unsigned long job, const wxString &text,
                                   void *userData);

    Rudi2Vez();
    ~Rudi2Vez();
    Rudi2Vez(const Rudi2Vez &) = delete;
    Rudi2Vez &operator=(const Rudi2Vez &) = delete;

    // ---- set-up ----
    void SetFtpWorker(FtpWorkerEngine *engine, const wxString &applicationId);
    void ClearFtpWorker();
    void Config(const R2AConfig &config);
    void SetCallbacks(ResultCallback connect, ResultCallback transaction, ResultCallback finished,
                      void *userData, ResultCallback output, StatusCallback status);
    void SetUser(const wxString &user, const wxString &password);

    // ---- session ----
    int Connect(const wxString &url, const wxString &user, const wxString &password,
                const wxString &authType, long task);
    int Connect(const wxString &url, long task);
    bool IsConnected();
    R2A_CLIENT_STATE GetState();
    void SetSessionId(const std::string &id);
    void SetState(R2A_CLIENT_STATE next);
    void AbortFurtherProcessing();
    static std::string GetVersionString();
    static wxString GetErrorText(int code);

    // ---- requests ----
    int PassthroughCommand(int account, int messageId, const std::string &json, long task);
    int PassthroughCommand(int messageId, const std::string &request, long task);
    int SendMsgBuffer(const std::string &request, int messageId, R2A_CLIENT_STATE next, long task,
                      const wxString &localPath, int confirm, uint32_t options,
                      const wxString &remoteName = wxString(), int32_t clientId = 0);
    wxString BuildUrl(const wxString &url, const wxString &path, bool encodePath);
    wxString BuildUrl(int messageId);
    wxString UrlAppendScript(int messageId);
    bool UrlMapGet(std::string &out);
    std::string UrlMapGetKey(const std::string &id);
    static void OnFtpFeedbackCB(uint32_t job, void *client);

    // ---- accounts ----
    int GetAccountInfo(long subId);
    void SlugsMapAdd(int id, const std::string &slug, const std::string &publishUrl,
                     const std::string &streamUrl, const std::string &siteUrl,
                     const std::string &shopUrl, const std::string &storageUrl,
                     const std::string &formsUrl, const std::string &albumsUrl,
                     const std::string &apiUrl, const std::string &status);
    bool SlugsMapGet(std::map<int, SAccountData> &out);
    // The account's record (-1: the current account), valid until the next account list;
    // null when unknown. The copying form is safe against a list arriving meanwhile.
    SAccountData *GetAccountData(int id);
    bool GetAccountData(int id, SAccountData *out);
    int GetSlugIdFromPath(int id, wxString &path);
    bool OperationIsAllowed(R2A_PERMISSION permission, int accountId, const wxString &path);

    // ---- runs ----
    int StartSync(SSyncData *run);
    int StopCurrentSync(bool reasonFlag, long taskId);
    R2AFileList *EditFileList();
    int GetDirListing(int accountId, const wxString &path, long taskId);
    int Delete(int accountId, const wxString &path, bool recursive, long taskId);
    int MkDir(int accountId, const wxString &path, bool recursive, const std::string &mode,
              long taskId);
    int Move(int accountId, const wxString &path, const wxString &newPath, long taskId);

    // Progress record (read by the owner; files done = file count - files left).
    std::atomic<int64_t> m_totalBytesDone {0};
    std::atomic<int64_t> m_totalBytes {0};
    std::atomic<int> m_filesLeft {0};
    std::atomic<int> m_fileCount {0};

    // ---- used by the handlers and the file lists (engine worker thread, client locked) ----
    SSyncData &SyncParams() { return m_sync; }
    const R2AConfig &Configuration() const { return m_config; }
    R2AFileList *FileList() { return m_fileList; }
    R2AMsgFactory *Factory() { return m_factory; }
    FtpWorkerEngine *Engine() { return m_engine; }
    const wxString &UserName() const { return m_user; }
    const wxString &ApplicationId() const { return m_applicationId; }
    const std::string &GetSendMsg(unsigned long job);
    void FillQueue(long taskId);
    void OnFinishedTransaction(bool success, R2ARespHandler *handler);
    void DeleteFileList();
    void SetGroupId(int id) { m_groupId = id; }
    int GroupId() const { return m_groupId; }
    void ReplaceActions(const std::map<int, std::string> &actions,
                        const std::map<std::string, std::string> &urls);
    void ReplaceAccounts(const std::map<int, SAccountData> &accounts);
    bool HasAccounts() const { return !m_accounts.empty(); }
    int GetFile(unsigned long id, wxString *localPath, int32_t clientId = 0);
    // The local file a download item is written to (inside the run's target folder); empty
    // for buffers and for names that would leave the folder.
    wxString LocalTargetOf(FileItem *item);
    // The remote path of a download item (account-relative).
    wxString RemotePathOf(FileItem *item);
    // The raw text of the answer being handled.
    const wxString &AnswerText() const { return m_answerText; }
    // "user_account" TAB user: the result text of a created account. The password never goes
    // into a result, status or log text (the client keeps it for its requests).
    void ReadCredentials(wxString *out) const;
    void NotifyCreatedLocalEmptyFile(unsigned long id, const wxString &localPath);
    int SendCloseRequest(int reason, long subId);
    int SendFolderRequest(const wxString &remotePath, int page, R2A_CLIENT_STATE next);
    // Queues the PUT job of one item; an error text on failure.
    bool SubmitUpload(FileItem *item, const std::string &url, long subId, wxString *error);
    void SetCurrentFileName(const wxString &name);
    void ClearCurrentFile();
    // Callbacks to the owner: queued while the client is locked, made after it is released.
    void CallConnectCB(R2A_RESULTCODE code, unsigned long job, const wxString &text);
    void CallTransactionCB(R2A_RESULTCODE code, unsigned long job, const wxString &text);
    void CallOnFinishedCB(R2A_RESULTCODE code, unsigned long job, const wxString &text);
    void CallOutput(R2A_RESULTCODE code, unsigned long job, const wxString &text);
    void CallStatus(int code, unsigned long job, const wxString &text);
    void CallOutputCB(R2A_RESULTCODE code, unsigned long job);
    // Whether a URL's origin may receive the user's credentials (the service address or an
    // account's API address, over https or allowed loopback http).
    bool MayReceiveCredentials(const wxString &url);
    // https, or http to a loopback host with the test setting on.
    bool IsAcceptedScheme(const wxString &url);

private:
    friend class R2AClientLock;
    struct PendingCall
    {
        std::function<void()> call;
    };
    // A request the service answered with a lost session: repeated once in a new session.
    struct Repeat
    {
        uint32_t job = 0;
        std::string request;
        int messageId = 0;
        long subId = 0;
        wxString localPath;
        int confirm = 0;
        uint32_t options = 0;
        wxString remoteName;
        int32_t clientId = 0;
    };

    void Lock();
    void Unlock();
    void Defer(std::function<void()> call);
    void ProcessFinishedJob(uint32_t job);
    void HandleJobEvent(uint32_t job);
    void OnReady(uint32_t job);
    bool SelectRespHandler(int answerId);
    bool HandleErrorMsg(unsigned long job, const Json::Value &answer);
    void FollowUp(uint32_t job, long subId, const wxString &result, bool report = true);
    void CloseWhenDone(long subId, uint32_t job);
    // Sends the close of the transaction; when it cannot go out the transaction is given up
    // (state ready, finished callback 5) so that the next run can start.
    void CloseOrGiveUp(int reason, long subId, uint32_t job);
    // Opens a new session for a request whose answer said the session is unknown or missing;
    // false when the request is not repeated (a repeat already, or nothing to repeat).
    bool RenewSession(uint32_t job, ftpWorkerMsg *record);
    // The answer to a renewal's connect request: the request is repeated in the new session.
    void FinishRenewal(uint32_t job, const Json::Value &answer);
    // A renewal that did not open a session: the repeated request fails as it would have.
    void RenewalFailed(uint32_t job, bool report);
    // One waiting request given up: it fails as it would have (reported on `reportJob`, a job
    // of the same task, when not 0).
    void GiveUpRepeat(const Repeat &repeat, uint32_t reportJob);
    // A request or PUT that failed (in the engine or with an unusable answer): its items fail
    // and the run moves on instead of waiting for ever.
    void RequestFailed(uint32_t job, int taskType, long subId);
    void OnStarted(uint32_t job);
    void OnProgress(uint32_t job);
    bool IsIgnoreJob(unsigned long job, bool remove);
    bool IsPassthroughJob(unsigned long job);
    int StartSyncUpload();
    // Sends the first manifest page of the run's list (client state 5).
    int SendFirstPage();
    // Starts the run that waited for the previous transaction's close.
    void StartNextRun();
    int StartSyncDownload();
    int FetchLoop();
    void CheckTimeout(uint32_t job, ftpWorkerMsg *record);
    int ResolveChange(int accountId, const wxString &path, wxString *remaining);
    void BuildHandlerTable();

    std::recursive_mutex m_mutex;
    int m_lockDepth = 0;
    std::vector<PendingCall> m_pending;
    std::mutex m_finishedMutex;
    std::vector<uint32_t> m_finishedJobs;

    R2A_CLIENT_STATE m_state = R2A_STATE_NOT_CONNECTED;
    R2AConfig m_config;
    wxString m_user;
    wxString m_password;
    wxString m_applicationId {"CloudberthLib"};
    int m_groupId = 0;
    wxString m_fullUrl;
    wxString m_baseUrl;
    wxString m_authType;
    wxString m_switches;
    bool m_timeoutFlag = false;
    SSyncData m_sync;
    FtpWorkerEngine *m_engine = nullptr;
    // The engine as the job callback sees it without the client lock.
    std::atomic<FtpWorkerEngine *> m_callbackEngine {nullptr};
    bool m_ownsEngine = false;
    R2AFileList *m_fileList = nullptr;
    // The list of a run started while the previous close was on its way; it is sent when
    // that transaction has ended.
    R2AFileList *m_nextList = nullptr;
    R2AMsgFactory *m_factory = nullptr;
    std::map<int, std::map<int, R2ARespHandler *>> m_handlerTable;
    std::vector<R2ARespHandler *> m_handlers;
    R2ARespHandler *m_currentHandler = nullptr;
    std::map<int, std::string> m_actions;
    std::map<std::string, std::string> m_urls;
    std::map<int, SAccountData> m_accounts;
    std::map<uint32_t, std::string> m_requests;
    std::list<uint32_t> m_passthrough;
    std::list<uint32_t> m_ignored;
    // Connect requests of session renewals and the requests they repeat (requests refused
    // while a renewal is on its way wait for that one).
    std::map<uint32_t, std::vector<Repeat>> m_renewals;
    // Repeated requests (never renewed a second time).
    std::set<uint32_t> m_repeats;
    int m_currentAccount = -1;
    int m_lastServerError = 0;
    std::string m_lastServerErrorText;
    wxString m_answerText;
    wxString m_currentFileName;
    int64_t m_currentFileDone = 0;
    int64_t m_currentFileTotal = 0;
    // No-activity watchdog of this client.
    uint32_t m_watchJob = 0;
    double m_watchBytes = 0;
    int64_t m_watchTime = 0;
    bool m_timeoutReported = false;
    void *m_userData = nullptr;
    ResultCallback m_connectCB = nullptr;
    ResultCallback m_transactionCB = nullptr;
    ResultCallback m_finishedCB = nullptr;
    ResultCallback m_outputCB = nullptr;
    StatusCallback m_statusCB = nullptr;
};
