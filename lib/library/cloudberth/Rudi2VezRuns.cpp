// Accounts, upload and download runs and the single remote operations of the hosted-storage
// client.
#include "Rudi2Vez.h"

#include "R2AClientLock.h"

#include "FileItem.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "JsonHelper.h"
#include "PathUtils.h"
#include "R2AFileList.h"
#include "R2AFileListVariants.h"
#include "R2AMsgFactory.h"
#include "R2ARespHandlers.h"
#include "TransferUrl.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

namespace {
// The copy uses the buffer's own length, so a zero byte inside the text does not cut the result
// short.
std::string Utf8(const wxString &text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

// The URL with the user's credentials as user-info, the rest exactly as given.
wxString WithCredentials(const wxString &url, const wxString &user, const wxString &password)
{
    size_t sep = url.find("://");
    if (sep == wxString::npos || user.empty())
        return url;
    wxString info = TransferUrl::EncodeCredential(user);
    if (!password.empty())
        info += ":" + TransferUrl::EncodeCredential(password);
    return url.Left(sep + 3) + info + "@" + url.Mid(sep + 3);
}
} // namespace

// ---- accounts ----

int Rudi2Vez::GetAccountInfo(long subId)
{
    // Sends the user-info request and returns SendMsgBuffer's result. When there is no usable
    // connection it returns R2A_ERR_NOT_CONNECTED even if it has just sent a connect message, so
    // the caller has to ask again once the connection stands.
    R2AClientLock lock(this);
    if (m_state <= R2A_STATE_NOT_CONNECTED || m_state == R2A_STATE_TRANSACTION) {
        if (m_timeoutFlag && m_factory)
            SendMsgBuffer(m_factory->MakeConnectMsg(), 100, R2A_STATE_CONNECTING, 0, wxString(), 1,
                          0);
        return R2A_ERR_NOT_CONNECTED;
    }
    if (!m_factory)
        return R2A_ERR_NO_FACTORY;
    // GetSlugIdFromPath may have pointed m_fullUrl at one account's API address; this request
    // concerns the user, so the address is rebuilt from the base URL first.
    m_fullUrl = BuildUrl(m_baseUrl, wxString(), true);
    return SendMsgBuffer(m_factory->MakeFetchUserInfoMsg(), 100000, 0, subId, wxString(), 1, 0);
}

void Rudi2Vez::SlugsMapAdd(int id, const std::string &slug, const std::string &publishUrl,
                           const std::string &streamUrl, const std::string &siteUrl,
                           const std::string &shopUrl, const std::string &storageUrl,
                           const std::string &formsUrl, const std::string &albumsUrl,
                           const std::string &apiUrl, const std::string &status)
{
    R2AClientLock lock(this);
    // The index operator creates a missing entry, and each field handed in is then overwritten, so
    // adding a known id replaces its data instead of merging it.
    SAccountData &data = m_accounts[id];
    data.slug = slug;
    data.publishUrl = publishUrl;
    data.streamUrl = streamUrl;
    data.siteUrl = siteUrl;
    data.shopUrl = shopUrl;
    data.storageUrl = storageUrl;
    data.formsUrl = formsUrl;
    data.albumsUrl = albumsUrl;
    data.apiUrl = apiUrl;
    data.status = status;
    // The id is stored in the record as well as in the key, and the two have to agree because
    // copies of the record travel without the key.
    data.id = id;
}

// Swaps the whole table: accounts absent from the new map disappear, and pointers obtained earlier
// from GetAccountData(int) are no longer valid. m_currentAccount is left as it is, so it can name
// an id that is now unknown, for which the lookup gives nullptr.
void Rudi2Vez::ReplaceAccounts(const std::map<int, SAccountData> &accounts)
{
    R2AClientLock lock(this);
    m_accounts = accounts;
}

bool Rudi2Vez::SlugsMapGet(std::map<int, SAccountData> &out)
{
    R2AClientLock lock(this);
    // Outside states 2 to 6, or with no accounts, the result is false and the caller's map keeps
    // its old content.
    if (m_state < 2 || m_state > 6 || m_accounts.empty())
        return false;
    out = m_accounts;
    return true;
}

// The result points into m_accounts and is nullptr for an unknown id; -1 stands for the account
// that GetSlugIdFromPath resolved last. The lock ends with the call, so a caller that keeps using
// the pointer must hold the client lock itself or take the copying overload.
SAccountData *Rudi2Vez::GetAccountData(int id)
{
    R2AClientLock lock(this);
    if (id == -1)
        id = m_currentAccount;
    auto it = m_accounts.find(id);
    return it == m_accounts.end() ? nullptr : &it->second;
}

// Copies the record while the lock is still held, so the result stays usable after a later
// ReplaceAccounts. A null out is accepted and turns the call into a test for existence. The inner
// call takes the lock again, so that lock has to be re-entrant.
bool Rudi2Vez::GetAccountData(int id, SAccountData *out)
{
    R2AClientLock lock(this);
    SAccountData *data = GetAccountData(id);
    if (data && out)
        *out = *data;
    return data != nullptr;
}

// Resolves the account from the first path component and strips that component from the path. With
// slug "ann", "/ann/pics/a" gives component "ann" and leaves "/pics/a", while "/ann" alone leaves
// an empty path that becomes "/". The call also moves m_currentAccount and m_fullUrl to the
// resolved account, so it is more than a lookup.
int Rudi2Vez::GetSlugIdFromPath(int id, wxString &path)
{
    R2AClientLock lock(this);
    wxString component;
    int slash = path.Find('/');
    if (slash != wxNOT_FOUND) {
        wxString rest = path.Mid(slash + 1);
        component = rest.BeforeFirst('/');
    }
    int found = R2A_NOVALIDSLUGID;
    std::string slug = Utf8(component);
    for (const auto &entry : m_accounts) {
        if (entry.second.slug == slug) {
            found = entry.first;
            // The length plus one covers the leading slash and the slug, so the remaining path
            // starts with its own slash.
            path = path.Mid(component.length() + 1);
            break;
        }
    }
    // A negative id means "take the account from the path". An id given by the caller wins over a
    // different slug in the path; the mismatch is merely logged, and the slug has been stripped by
    // then.
    if (id < 0)
        id = found;
    else if (found != R2A_NOVALIDSLUGID && found != id)
        wxLogDebug("mySlugId == slugId || mySlugId == R2A_NOVALIDSLUGID");
    auto account = m_accounts.find(id);
    // A suspended account ends the call before m_fullUrl and m_currentAccount change, but the path
    // may already have lost its slug.
    if (account != m_accounts.end() && account->second.status == "suspended")
        return R2A_ERR_SUSPENDED;
    if (path.empty())
        path = "/";
    // Without a valid account m_fullUrl keeps its previous value, while m_currentAccount still
    // becomes R2A_NOVALIDSLUGID below.
    if (id != R2A_NOVALIDSLUGID) {
        wxString api = account != m_accounts.end() ? wxString::FromUTF8(account->second.apiUrl)
                                                   : wxString();
        m_fullUrl = BuildUrl(api, wxString(), true);
    }
    m_currentAccount = id;
    return id;
}

// Decides by the shape of the path after the slug has been removed. Two slashes, as in "/a/b" or
// "/a/", allow each operation. With one slash reading is allowed, an upload needs a name of at
// least two characters ("/ab" passes, "/a" and "/" do not), and a change is refused. The account
// id is not used.
bool Rudi2Vez::OperationIsAllowed(R2A_PERMISSION permission, int, const wxString &path)
{
    // No application id bypasses the path rule.
    if (path.empty())
        return false;
    int slashes = 0;
    for (wxUniChar c : path) {
        // Counting stops at the second slash because the rules below distinguish no more than
        // none, one and two.
        if (c == '/' && ++slashes == 2)
            break;
    }
    if (slashes == 0)
        return false;
    if (slashes == 2)
        return true;
    if (permission == R2A_PERM_READ)
        return true;
    if (permission == R2A_PERM_UPLOAD)
        return path.length() >= 3 && !path.EndsWith("/");
    return false;
}

// ---- runs ----

int Rudi2Vez::StartSync(SSyncData *run)
{
    R2AClientLock lock(this);
    // R2A_STATE_CLOSING passes this test on purpose of the code below: StartSyncUpload parks such
    // a run until the transaction has ended.
    if (m_state <= R2A_STATE_CONNECTING || m_state == R2A_STATE_TRANSACTION)
        return R2A_ERR_NOT_CONNECTED;
    if (!m_factory)
        return R2A_ERR_NO_FACTORY;
    if (run->accountId > 0 && !m_accounts.count(run->accountId))
        return R2A_ERR_ACCOUNT_UNKNOWN;
    // A list that still holds items belongs to another run. Mode 6 is the exception, because it
    // sends the list already in place, which the caller can fill through EditFileList.
    if (m_fileList && m_fileList->GetCount(false) > 0 && run->mode != 6)
        return R2A_ERR_RUN_IN_PROGRESS;
    if (m_timeoutFlag) {
        // The flags read here are still those of the previous run, so this has to come before
        // m_sync is overwritten.
        int reason = (m_sync.flags & R2A_SYNC_DIGEST) ? R2A_REASON_DIGEST_CHECKED : R2A_REASON_DONE;
        int job = SendMsgBuffer(m_factory->MakeCloseSessionMsg(reason), 400000, 0, 0, wxString(), 1,
                                0);
        if (job > 0) {
            // The close message belongs to no run, so its number moves from m_requests to
            // m_ignored. If sending it fails, the new run starts all the same.
            m_ignored.push_back((uint32_t)job);
            m_requests.erase((uint32_t)job);
        }
    }
    // The run is copied, so the path and account changes made later touch m_sync and not the
    // caller's structure.
    m_sync = *run;
    m_currentFileDone = 0;
    m_currentFileTotal = 0;
    m_totalBytesDone = 0;
    m_timeoutReported = false;
    if (m_sync.flags & R2A_SYNC_DOWNLOAD)
        return StartSyncDownload();
    return StartSyncUpload();
}

int Rudi2Vez::StartSyncUpload()
{
    // Both the account and the target path in m_sync are rewritten here; the manifest pages and
    // StartNextRun rely on the resolved account id.
    int account = GetSlugIdFromPath(m_sync.accountId, m_sync.targetPath);
    m_sync.accountId = account;
    if (account < 0)
        return R2A_NOVALIDSLUGID;
    if (!OperationIsAllowed(R2A_PERM_UPLOAD, account, m_sync.targetPath))
        return R2A_ERR_NOT_ALLOWED;
    m_factory->allAnnounced = false;
    // Modes 1 to 5 fill a list from their own source. Another mode, such as 6, uses m_fileList as
    // it stands and fails below if it is missing or empty.
    if (m_sync.mode >= 1 && m_sync.mode <= 5) {
        if (!m_fileList) {
            switch (m_sync.mode) {
            case 1:
                m_fileList = new R2AFileListFromFolder(this);
                break;
            case 2:
                m_fileList = new R2AFileListForFile(this);
                break;
            case 3:
                m_fileList = new R2AFileListFromMixedSource(this);
                break;
            case 4:
                m_fileList = new R2AFileListForBuffer(this);
                break;
            default:
                m_fileList = new R2AFileListForJson(this);
                break;
            }
        }
        m_fileList->FillList(wxString(), wxString());
    }
    if (!m_fileList || m_fileList->GetCount(false) == 0)
        return R2A_ERR_NO_FILES;
    m_totalBytes = (int64_t)m_fileList->ByteTotal();
    m_filesLeft = (int)m_fileList->GetCount(false);
    m_fileCount = (int)m_fileList->GetCount(false);
    if (m_state == R2A_STATE_CLOSING) {
        // The previous transaction's close is on its way: this run is sent when it has ended
        // (answered, refused, failed or timed out).
        delete m_nextList;
        // At most one run waits: a later start replaces the list parked before it. Ownership moves
        // to m_nextList, and the result is 0 because no job number exists yet.
        m_nextList = m_fileList;
        m_fileList = nullptr;
        return 0;
    }
    return SendFirstPage();
}

// Sends the opening page and ties its items to the job number. It expects a filled m_fileList and
// a resolved m_sync.accountId, which both callers arrange beforehand. On failure the list is gone
// when it returns, so callers must not touch m_fileList afterwards.
int Rudi2Vez::SendFirstPage()
{
    // FillQueue stops as soon as this flag is set, so a value left over from the previous run
    // would keep the later pages from being sent.
    m_factory->allAnnounced = false;
    std::string page = m_factory->MakeManifestMsg(m_fileList, 15, m_sync.accountId,
                                                  (long long)m_fileList->ByteTotal());
    int job = SendMsgBuffer(page, 200000, R2A_STATE_OPENING, m_sync.taskId, wxString(), 1, 0);
    if (job < 0) {
        // Nothing went out: the list goes, so the next run is not refused.
        DeleteFileList();
        return job;
    }
    m_fileList->SetOriginalJobNumbers((unsigned long)job);
    // Items placed in the page become announced under this job number; this must follow a
    // successful send, since the number is not known earlier.
    m_fileList->UpdateJobNumbers(R2A_ITEM_IN_PAGE, (unsigned long)job, R2A_ITEM_ANNOUNCED);
    return job;
}

void Rudi2Vez::StartNextRun()
{
    R2AClientLock lock(this);
    // While a connection is being set up or a run is active the waiting list stays parked, and a
    // later call can still start it.
    if (!m_nextList || m_state == R2A_STATE_CONNECTING
        || (m_state >= R2A_STATE_DOWNLOAD && m_state <= R2A_STATE_CLOSING))
        return;
    DeleteFileList();
    m_fileList = m_nextList;
    // The pointer is cleared once ownership has moved, otherwise a later delete of m_nextList
    // would free the list that is in use.
    m_nextList = nullptr;
    m_totalBytes = (int64_t)m_fileList->ByteTotal();
    m_filesLeft = (int)m_fileList->GetCount(false);
    m_fileCount = (int)m_fileList->GetCount(false);
    // There is no caller to hand the error to, so it is logged; SendFirstPage has already deleted
    // the list.
    if (SendFirstPage() < 0)
        wxLogWarning("The upload that waited for the previous transaction could not start.");
}

// Sends the next manifest page of a running upload and passes 0 as the next state, where the first
// page passes R2A_STATE_OPENING. It returns quietly without a list or factory, or when the whole
// list has been announced.
void Rudi2Vez::FillQueue(long taskId)
{
    R2AClientLock lock(this);
    if (!m_fileList || !m_factory)
        return;
    // The client lock is taken before the list lock, and other code that needs both has to keep
    // this order to avoid a deadlock.
    std::lock_guard<std::recursive_mutex> listLock(m_fileList->Mutex());
    if (m_factory->allAnnounced)
        return;
    std::string page = m_factory->MakeManifestMsg(m_fileList, 15, m_sync.accountId,
                                                  (long long)m_fileList->ByteTotal());
    int job = SendMsgBuffer(page, 200000, 0, taskId, wxString(), 1, 0);
    if (job < 0) {
        // A page that cannot be sent fails its items and ends the transaction.
        m_fileList->UpdateJobNumbers(R2A_ITEM_IN_PAGE, 0, R2A_ITEM_ANNOUNCED);
        // The line above gave the items of the unsent page job number 0, and that number is what
        // selects them here. Unlike SendFirstPage, the list is kept.
        m_fileList->UpdateStateAndError(0, R2A_ITEM_ANSWERED, -1);
        // An error text that is already present stays, so the first cause is the one reported.
        if (m_currentHandler && m_currentHandler->m_errorText.empty())
            m_currentHandler->m_errorText = _("The next page of the manifest could not be sent.");
        return;
    }
    m_fileList->UpdateJobNumbers(R2A_ITEM_IN_PAGE, (unsigned long)job, R2A_ITEM_ANNOUNCED);
}

// Turns one announced item into an HTTP upload job for the given address. On false no job was
// queued; an empty address or a vanished file also sets the error text, while a missing engine
// leaves it untouched. The error pointer must not be null.
bool Rudi2Vez::SubmitUpload(FileItem *item, const std::string &url, long subId, wxString *error)
{
    R2AClientLock lock(this);
    wxString fullPath = item->fileName.GetFullPath();
    if (url.empty()) {
        *error = wxString::Format(_("Upload request for file: \"%s\" failed because target url is "
                                    "empty."),
                                  fullPath);
        return false;
    }
    if (!m_engine)
        return false;
    // Buffer items carry their content in memory, so there is no file on disk to look for.
    if (item->kind != R2A_BUFFER && !item->fileName.FileExists()) {
        *error = wxString::Format(_("Source file: \"%s\" has disappeared since preparing the "
                                    "manifest."),
                                  fullPath);
        return false;
    }
    wxString target = wxString::FromUTF8(url);
    uint32_t number = m_engine->NextJobNumber();
    // Zero is skipped because an item with job number 0 counts as not yet requested, as in
    // FetchLoop.
    if (number == 0)
        number = m_engine->NextJobNumber();
    uint32_t options = FTPOPT_PASSIVE;
    if (!m_config.clientFreesFileJobs)
        options |= FTPOPT_CLIENT_FILE_BODY;
    ftpWorkerMsg *job = new ftpWorkerMsg(number, nullptr, options);
    job->confirm = CT_NONE;
    // The job carries the number of the manifest message that announced the item, which links the
    // upload to its page.
    job->client_id = (int32_t)item->manifestJob;
    job->clientSubId = (int32_t)subId;
    job->protocol = PROT_HTTP;
    // The address is used as given; credentials only go to the service's own origins.
    job->remoteUrl =
            MayReceiveCredentials(target) ? WithCredentials(target, m_user, m_password) : target;
    job->remoteSize = item->GetSize();
    job->totalSize = (double)item->GetSize();
    job->bytesDone = 0;
    job->switches = m_switches;
    job->serverId = m_config.serverId;
    job->keepJsonErrorBodies = true;
    job->setCallback(&Rudi2Vez::OnFtpFeedbackCB, this);
    if (item->kind == R2A_BUFFER) {
        job->taskType = TT_PUTBUF;
        job->result = item->bufferText;
        job->options |= FTPOPT_UTF8;
    } else {
        job->taskType = TT_PUT;
        job->localPath = fullPath;
        int32_t modified = item->GetModificationTime();
        // A modification time of -1 means unknown, and the job's time is then left unset.
        if (modified != -1)
            job->remoteTime = wxDateTime((time_t)modified);
    }
    item->SetState(R2A_ITEM_UPLOADING, 0);
    // The number is entered before AddJob, so it is already known by the time the engine can start
    // on the job.
    m_requests[number] = std::string();
    m_engine->AddJob(job, true, false);
    // The job may carry a different number after AddJob. The entry then moves to that number, and
    // the item records the final one.
    if (job->jobNumber != number) {
        m_requests.erase(number);
        number = job->jobNumber;
        m_requests[number] = std::string();
    }
    item->jobNumber = number;
    return true;
}

int Rudi2Vez::StopCurrentSync(bool reasonFlag, long taskId)
{
    R2AClientLock lock(this);
    if (!m_factory)
        return R2A_ERR_NO_FACTORY;
    // Task id 0 stops whatever run is current; another id must match it. With no match, or no
    // resolved account, nothing happens and the result is 0.
    if (m_sync.accountId < 0 || (taskId != 0 && taskId != m_sync.taskId))
        return 0;
    // A close already on its way ends the transaction with its answer (or its failure); a
    // run waiting for it is dropped; a run that has ended has nothing left to stop.
    if (m_state == R2A_STATE_CLOSING || (m_state <= R2A_STATE_READY && !m_fileList)) {
        delete m_nextList;
        m_nextList = nullptr;
        return 0;
    }
    if (m_state != R2A_STATE_OPENING && m_state != R2A_STATE_TRANSACTION) {
        // The run's queued jobs stop too, so no file is written after the stop.
        AbortFurtherProcessing();
        // A download has no transaction to close, so going back to ready is enough to end it, and
        // GetFile then refuses further requests.
        if (m_state == R2A_STATE_DOWNLOAD)
            m_state = R2A_STATE_READY;
        return 0;
    }
    // The queued jobs are aborted before the close is sent, so that no uploads go on behind a
    // transaction that is ending.
    AbortFurtherProcessing();
    CloseOrGiveUp(reasonFlag ? R2A_REASON_ERROR : R2A_REASON_STOPPED, taskId, 0);
    return 0;
}

void Rudi2Vez::OnFinishedTransaction(bool, R2ARespHandler *)
{
    R2AClientLock lock(this);
    DeleteFileList();
    m_lastServerError = 0;
    m_lastServerErrorText.clear();
    // A reconnect in progress keeps its state; setting it to ready would allow requests before the
    // connection stands.
    if (m_state != R2A_STATE_CONNECTING)
        m_state = R2A_STATE_READY;
    // StartNextRun refuses to act between the download and closing states, so the state change
    // above has to come first.
    if (m_nextList)
        Defer([this] { StartNextRun(); });
}

// Gives access to the list a mode 6 run will send, creating an empty one if needed. The client
// keeps ownership, so the caller must not delete it. While a transaction is opening, running or
// closing the result is nullptr, because the list is then in use.
R2AFileList *Rudi2Vez::EditFileList()
{
    R2AClientLock lock(this);
    if (m_state >= R2A_STATE_OPENING && m_state <= R2A_STATE_CLOSING)
        return nullptr;
    if (!m_fileList)
        m_fileList = new R2AFileList(this);
    return m_fileList;
}

// ---- downloads ----

int Rudi2Vez::SendFolderRequest(const wxString &remotePath, int page, R2A_CLIENT_STATE next)
{
    if (!m_factory)
        return R2A_ERR_NO_FACTORY;
    return SendMsgBuffer(m_factory->MakeDownloadFolderMsg(m_sync.accountId, remotePath,
                                                          (m_sync.flags & R2A_SYNC_DIGEST) != 0,
                                                          page),
                         210000, next, m_sync.taskId, wxString(), 1, 0);
}

// Resolves the source, then starts by mode: a single file (2), a JSON list (5) or a folder (1).
// Modes 2 and 5 set the download state themselves, since GetFile refuses to work in another state;
// mode 1 passes that state along with its folder request.
int Rudi2Vez::StartSyncDownload()
{
    int account = GetSlugIdFromPath(m_sync.accountId, m_sync.sourcePath);
    m_sync.accountId = account;
    if (account < 0)
        return R2A_NOVALIDSLUGID;
    if (!OperationIsAllowed(R2A_PERM_READ, account, m_sync.sourcePath))
        return R2A_ERR_NOT_ALLOWED;
    m_totalBytes = 0;
    m_fileCount = 0;
    m_filesLeft = 0;
    DeleteFileList();
    switch (m_sync.mode) {
    case 2: {
        m_currentFileDone = 0;
        m_totalBytesDone = 0;
        m_fileCount = 1;
        m_filesLeft = 1;
        m_fileList = new R2AFileListForFile(this);
        m_fileList->FillList(wxString(), wxString());
        if (m_state != R2A_STATE_CONNECTING)
            m_state = R2A_STATE_DOWNLOAD;
        // No request has been made yet, so the single entry is found under job number 0.
        FileItem *first = m_fileList->ItemByJob(0);
        if (!first) {
            DeleteFileList();
            m_state = R2A_STATE_READY;
            return R2A_ERR_NO_FILES;
        }
        return GetFile(first->id, nullptr);
    }
    case 5: {
        m_currentFileDone = 0;
        m_totalBytesDone = 0;
        m_fileList = new R2AFileListForJson(this);
        m_fileList->FillList(wxString(), wxString());
        // Resources are never fetched: they leave the list at once.
        std::vector<unsigned long> resources;
        // The ids are collected first and removed afterwards, because removing entries while
        // walking the list would disturb the loop.
        for (FileItem *item : m_fileList->Items())
            if (item && item->kind == R2A_RESOURCE)
                resources.push_back(item->id);
        for (unsigned long id : resources) {
            wxLogWarning("A resource entry of a download list is not fetched.");
            m_fileList->RemoveFileItemById(id);
        }
        // Counted after the resources have left, so the totals cover just the entries that can be
        // fetched.
        m_fileCount = (int)m_fileList->GetCount(false);
        m_totalBytes = (int64_t)m_fileList->ByteTotal();
        if (m_fileList->GetCount(false) == 0) {
            DeleteFileList();
            return R2A_ERR_NO_FILES;
        }
        if (m_state != R2A_STATE_CONNECTING)
            m_state = R2A_STATE_DOWNLOAD;
        int r = FetchLoop();
        if (m_fileList && m_fileList->GetCount(true) == 0) {
            // Only empty files: nothing was requested, the run is over.
            DeleteFileList();
            CallOutputCB(R2A_OUT_RUN_FINISHED, 0);
            m_state = R2A_STATE_READY;
        }
        return r;
    }
    case 1: {
        // The folder item that the page handler needs: the source folder itself.
        m_fileList = new R2AFileListForDownload(this);
        wxString folder = m_sync.sourcePath;
        // The slash is added when missing: "/photos" and "/photos/" with list text "may" both give
        // "/photos/may".
        if (!m_sync.listText.empty())
            folder = (folder.EndsWith("/") ? folder : folder + "/") + m_sync.listText;
        // The listed folder is the base of every entry's remote path.
        m_sync.sourcePath = folder;
        FileItemDL *item =
                new FileItemDL(R2AFileList::UniqueId(), wxFileName::DirName(folder, wxPATH_UNIX),
                               R2A_FOLDER, std::string());
        m_fileList->AddFileItem(item);
        int job = SendFolderRequest(folder, -1, R2A_STATE_DOWNLOAD);
        if (job < 0) {
            DeleteFileList();
            return job;
        }
        // With a job number set, FetchLoop passes over this folder and does not request it a
        // second time.
        item->jobNumber = (uint32_t)job;
        return job;
    }
    default:
        return -1;
    }
}

// Requests entries until none is both pending and without a job number. Each pass has to give the
// entry a number, remove it or mark it as failed, otherwise the loop would pick the same one
// forever. The result belongs to the last entry handled, or is -1 if there was none.
int Rudi2Vez::FetchLoop()
{
    int r = -1;
    for (;;) {
        if (!m_fileList)
            return r;
        std::lock_guard<std::recursive_mutex> listLock(m_fileList->Mutex());
        FileItem *item = nullptr;
        // The search starts from the beginning on each pass, because the previous one may have
        // removed an entry and made an old position invalid.
        for (FileItem *candidate : m_fileList->Items())
            if (candidate && candidate->jobNumber == 0 && candidate->IsPending()) {
                item = candidate;
                break;
            }
        if (!item)
            return r;
        if (item->kind == R2A_FOLDER) {
            r = SendFolderRequest(RemotePathOf(item), -1, 0);
            if (r < 0)
                return r;
            item->jobNumber = (uint32_t)r;
            continue;
        }
        wxString local;
        unsigned long id = item->id;
        r = GetFile(id, &local);
        // Zero means an empty file that was created locally without a request. The notification
        // removes it from the list, and 1 replaces the zero as the result.
        if (r == 0) {
            NotifyCreatedLocalEmptyFile(id, local);
            r = 1;
        } else if (r < 0) {
            if (r != R2A_ERR_NOT_ALLOWED && r != R2A_ERR_NO_FILES)
                return r;
            // A refused item fails alone; the others are still fetched.
            m_fileList->SetErrorById(id, -1);
        }
    }
}

// For files it joins source, relPath and name without adding a slash, so relPath must bring its
// own: "/photos/" with "/may/" and "a.jpg" gives "/photos/may/a.jpg". Folders already hold their
// full remote path, which is returned without a trailing slash.
wxString Rudi2Vez::RemotePathOf(FileItem *item)
{
    wxString source = m_sync.sourcePath;
    while (source.EndsWith("/"))
        source.RemoveLast();
    if (item->kind == R2A_FOLDER)
        return item->fileName.GetPath(0, wxPATH_UNIX);
    return source + item->relPath + item->GetFullName();
}

// Builds the local path below the run's target: "/out" with relPath "/a/b/" and name "c.txt" gives
// "/out/a/b/c.txt". An empty result means either an entry that is not a file or a refused name;
// GetFile tells the two apart by the kind.
wxString Rudi2Vez::LocalTargetOf(FileItem *item)
{
    if (item->kind != R2A_FILE)
        return wxString();
    wxFileName target = wxFileName::DirName(m_sync.targetPath);
    // The root is read before the relative folders are appended. Read later, it would be the
    // file's own folder, and the isInside test would no longer compare against the run's target.
    wxString root = target.GetPath();
    if (item->relPath.length() >= 2) {
        wxStringTokenizer parts(item->relPath, "/", wxTOKEN_STRTOK);
        while (parts.HasMoreTokens())
            target.AppendDir(parts.GetNextToken());
    }
    target.SetFullName(item->GetFullName());
    wxString path = target.GetFullPath();
    std::string name = Utf8(item->GetFullName());
    // Names come from the service: the file must stay inside the run's target folder.
    if (!PathUtils::isSafeRelativeName(name) || !PathUtils::isInside(Utf8(root), Utf8(path)))
        return wxString();
    return path;
}

// Returns a positive job number for a request, 0 for an empty file handled locally and a negative
// value for an error. localPath may be null.
int Rudi2Vez::GetFile(unsigned long id, wxString *localPath, int32_t clientId)
{
    R2AClientLock lock(this);
    if (m_state != R2A_STATE_DOWNLOAD)
        return R2A_ERR_NO_MANIFEST_ANSWER;
    FileItem *item = m_fileList ? m_fileList->ItemById(id) : nullptr;
    if (!item)
        return R2A_ERR_NO_FILES;
    wxString remote = RemotePathOf(item);
    // The rule is applied to the folder with its trailing slash: "/photos/a.jpg" is tested as
    // "/photos/", and "/a.jpg" as "/", which reading permits.
    wxString folder = remote.BeforeLast('/') + "/";
    if (!OperationIsAllowed(R2A_PERM_READ, m_sync.accountId, folder))
        return R2A_ERR_NOT_ALLOWED;
    wxString local = LocalTargetOf(item);
    if (item->kind == R2A_FILE && local.empty()) {
        CallOutput(
                R2A_OUT_ERROR, 0,
                wxString::Format(_("Refused the unsafe entry name \"%s\"."), item->GetFullName()));
        return R2A_ERR_NOT_ALLOWED;
    }
    // There is nothing to transfer for a size of zero, so the folders and the file are made here.
    // Opening with "wb" also empties a file that already exists.
    if (item->kind == R2A_FILE && item->GetSize() == 0) {
        wxFileName::Mkdir(wxFileName(local).GetPath(), 0777, wxPATH_MKDIR_FULL);
        FILE *file = std::fopen(local.utf8_str(), "wb");
        if (file)
            std::fclose(file);
        if (localPath)
            *localPath = local;
        return 0;
    }
    if (localPath)
        *localPath = local;
    int confirm = (m_sync.flags & R2A_SYNC_DIGEST) ? 0 : 1;
    uint32_t options = (item->flags & R2A_ITEM_BINARY) ? (uint32_t)FTPOPT_KEEP_RAW : 0u;
    int job = SendMsgBuffer(m_factory->MakeGetFileMsg(m_sync.accountId, Utf8(remote)), 700000, 0,
                            m_sync.taskId, local, confirm, options, item->GetFullName(), clientId);
    // After a failed send the item keeps job number 0 and so still counts as not requested.
    if (job > 0)
        item->jobNumber = (uint32_t)job;
    return job;
}

// No server answer will arrive for an empty file, so this builds the success record itself, takes
// the item off the list and sends the record as feedback under the run's task id.
void Rudi2Vez::NotifyCreatedLocalEmptyFile(unsigned long id, const wxString &localPath)
{
    R2AClientLock lock(this);
    wxFileName file(localPath);
    Json::Value record(Json::objectValue);
    record["action"] = "add";
    record["status"] = "success";
    record["path"] = Utf8(file.GetPath(wxPATH_GET_VOLUME));
    record["name"] = Utf8(file.GetFullName());
    record["size"] = 0;
    struct stat info;
    long long date = -1;
    // The date stays -1 when the file cannot be examined or its time lies outside 0 to 2147483646.
    if (stat(localPath.utf8_str(), &info) == 0 && info.st_mtime >= 0 && info.st_mtime < 2147483647)
        date = (long long)info.st_mtime;
    record["date"] = (Json::Int64)date;
    record["cloudberth_account"] = m_sync.accountId;
    if (m_fileList) {
        m_fileList->RemoveFileItemById(id);
        m_filesLeft = (int)m_fileList->GetCount(false);
    }
    CallOutput(R2A_OUT_FEEDBACK, (unsigned long)m_sync.taskId,
               wxString::FromUTF8(JsonHelper::WriteJsonToString(record)));
}

// ---- single operations ----

int Rudi2Vez::GetDirListing(int accountId, const wxString &path, long taskId)
{
    R2AClientLock lock(this);
    if (m_state <= R2A_STATE_CONNECTING || m_state == R2A_STATE_TRANSACTION)
        return R2A_ERR_NOT_CONNECTED;
    // GetSlugIdFromPath shortens the path it is given, so it works on a copy.
    wxString remaining = path;
    int account = GetSlugIdFromPath(accountId, remaining);
    // Suspension is passed on as its own error here, whereas ResolveChange folds negative results
    // into R2A_NOVALIDSLUGID.
    if (account == R2A_ERR_SUSPENDED)
        return R2A_ERR_SUSPENDED;
    if (account < 0 || m_accounts.empty())
        return R2A_NOVALIDSLUGID;
    if (!OperationIsAllowed(R2A_PERM_READ, account, remaining))
        return R2A_ERR_NOT_ALLOWED;
    return SendMsgBuffer(m_factory->MakeFetchDirListingMsg(account, Utf8(remaining)), 600000, 0,
                         taskId, wxString(), 1, 0);
}

// Common check for Delete, MkDir and Move: returns the account id, or a negative error, and puts
// the path without its slug into remaining, which must not be null. It takes no lock, so the
// caller must hold it. A change needs two slashes after the slug: "/ann/a" leaves "/a" and is
// refused, "/ann/a/b" leaves "/a/b" and passes.
int Rudi2Vez::ResolveChange(int accountId, const wxString &path, wxString *remaining)
{
    if (m_state <= R2A_STATE_CONNECTING || m_state == R2A_STATE_TRANSACTION)
        return R2A_ERR_NOT_CONNECTED;
    *remaining = path;
    int account = GetSlugIdFromPath(accountId, *remaining);
    if (account < 0 || m_accounts.empty())
        return R2A_NOVALIDSLUGID;
    if (!OperationIsAllowed(R2A_PERM_CHANGE, account, *remaining))
        return R2A_ERR_NOT_ALLOWED;
    return account;
}

int Rudi2Vez::Delete(int accountId, const wxString &path, bool recursive, long taskId)
{
    R2AClientLock lock(this);
    wxString remaining;
    int account = ResolveChange(accountId, path, &remaining);
    if (account < 0)
        return account;
    return SendMsgBuffer(m_factory->MakeDeleteMsg(account, Utf8(remaining), recursive), 800000, 0,
                         taskId, wxString(), 1, 0);
}

int Rudi2Vez::MkDir(int accountId, const wxString &path, bool recursive, const std::string &mode,
                    long taskId)
{
    R2AClientLock lock(this);
    wxString remaining;
    int account = ResolveChange(accountId, path, &remaining);
    if (account < 0)
        return account;
    return SendMsgBuffer(m_factory->MakeCreateDirMsg(account, Utf8(remaining), recursive, mode),
                         820000, 0, taskId, wxString(), 1, 0);
}

int Rudi2Vez::Move(int accountId, const wxString &path, const wxString &newPath, long taskId)
{
    R2AClientLock lock(this);
    // ResolveChange makes the same test, but resolving the target below already changes the
    // current account and address, so it has to be made before that.
    if (m_state <= R2A_STATE_CONNECTING || m_state == R2A_STATE_TRANSACTION)
        return R2A_ERR_NOT_CONNECTED;
    wxString target = newPath;
    // The target is resolved before the source because each call moves m_currentAccount and
    // m_fullUrl; in this order both end up on the source's account, whose id goes into the
    // message.
    GetSlugIdFromPath(accountId, target);
    wxString remaining;
    int account = ResolveChange(accountId, path, &remaining);
    if (account < 0)
        return account;
    return SendMsgBuffer(m_factory->MakeMoveMsg(account, Utf8(remaining), Utf8(target)), 810000, 0,
                         taskId, wxString(), 1, 0);
}
