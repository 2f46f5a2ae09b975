// Answer dispatch of the hosted-storage client: ended jobs, the handler table and the
// follow-up by client state.
#include "Rudi2Vez.h"

#include "R2AClientLock.h"

#include "FileItem.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "JsonHelper.h"
#include "R2AFileList.h"
#include "R2AJsonParser.h"
#include "R2AMsgFactory.h"
#include "R2ARespHandlers.h"

#include <wx/log.h>

// Each handler object is made once and shared by several states. The table repeats the same
// pointers, while m_handlers lists each object once, so walk m_handlers and not the table when the
// objects are to be visited singly. This runs once per client, since a second run would replace
// m_handlers and lose the first set.
void Rudi2Vez::BuildHandlerTable()
{
    auto *connect = new R2ARespHandler_Connect;
    auto *create = new R2ARespHandler_CreateAccount;
    auto *user = new R2ARespHandler_UserInfo;
    auto *listing = new R2ARespHandler_DirListing;
    auto *transaction = new R2ARespHandler_Transaction;
    auto *folder = new R2ARespHandler_FolderDownload;
    auto *upload = new R2ARespHandler_Upload;
    auto *afterUpload = new R2ARespHandler_AfterUpload;
    auto *close = new R2ARespHandler_TransactionClose;
    auto *getFile = new R2ARespHandler_GetFile;
    auto *remove = new R2ARespHandler_Delete;
    auto *move = new R2ARespHandler_AfterMove;
    auto *mkdir = new R2ARespHandler_AfterMakeDir;
    auto *dummy = new R2ARespHandler_Dummy;
    m_handlers = {connect,     create, user,    listing, transaction, folder, upload,
                  afterUpload, close,  getFile, remove,  move,        mkdir,  dummy};
    // The outer key is compared with m_state, the inner key with the answer's message id. A new
    // answer id needs an entry in each state in which it may arrive, otherwise OnReady only warns
    // and drops the answer.
    m_handlerTable[1] = {{100100, connect}, {100101, user}, {500100, create}};
    m_handlerTable[2] = {{100101, user},   {400100, close}, {600100, listing}, {700100, getFile},
                         {800100, remove}, {810100, move},  {820100, mkdir}};
    m_handlerTable[3] = {{100101, user},    {200100, transaction}, {600100, listing},
                         {700100, getFile}, {800100, remove},      {810100, move},
                         {820100, mkdir}};
    m_handlerTable[4] = {{210100, folder}, {600100, listing}, {700100, getFile}};
    m_handlerTable[5] = {{200100, transaction}, {400100, close}, {600100, listing}};
    m_handlerTable[6] = {{200100, transaction},
                         {300100, upload},
                         {300200, afterUpload},
                         {400100, close},
                         {600100, listing}};
    // 200100 goes to the dummy handler here and to the transaction handler in states 3, 5 and 6,
    // so a manifest answer that arrives in this state is not processed as part of a transaction.
    m_handlerTable[7] = {{100101, user}, {200100, dummy}, {400100, close}, {600100, listing}};
}

// The lookup uses the state at the time the answer is handled, not the one in which the request
// was sent. For example, id 300100 is found in state 6 but gives false in state 5.
bool Rudi2Vez::SelectRespHandler(int answerId)
{
    // Cleared first, so that a failed lookup leaves no handler from an earlier answer behind.
    m_currentHandler = nullptr;
    auto table = m_handlerTable.find(m_state);
    if (table == m_handlerTable.end())
        return false;
    auto entry = table->second.find(answerId);
    if (entry == table->second.end())
        return false;
    m_currentHandler = entry->second;
    return true;
}

// True means that the answer needs no further report: either its status is success or it has an
// errors array, even an empty one. False makes OnReady put out the raw text as an unhandled server
// message.
bool Rudi2Vez::HandleErrorMsg(unsigned long job, const Json::Value &answer)
{
    if (JsonHelper::getString(answer, "status") == "success")
        return true;
    Json::Value errors = JsonHelper::getMember(answer, "errors");
    if (!errors.isArray())
        return false;
    std::string text;
    for (const Json::Value &entry : errors) {
        Json::Value code = JsonHelper::getMember(entry, "error_code");
        // The code may come as a JSON number or as a string: 12 and "12" both give 12. A missing
        // code, or a string without leading digits, gives 0.
        int number = code.isInt() ? code.asInt() : (code.isString() ? atoi(code.asCString()) : 0);
        text += std::to_string(number) + " - " + JsonHelper::getString(entry, "error_description")
                + "\n";
        CallConnectCB(R2A_OUT_ERROR, job, wxString::FromUTF8(text));
    }
    return true;
}

// The result is a job number when positive. Without a factory nothing is sent and the error code
// is returned, so callers have to test for a positive value as CloseOrGiveUp does.
int Rudi2Vez::SendCloseRequest(int reason, long subId)
{
    if (!m_factory)
        return R2A_ERR_NO_FACTORY;
    return SendMsgBuffer(m_factory->MakeCloseSessionMsg(reason), 400000, R2A_STATE_CLOSING, subId,
                         wxString(), 1, 0);
}

void Rudi2Vez::CloseOrGiveUp(int reason, long subId, uint32_t job)
{
    // The run is over: its list goes, so that a new run can start once the close has ended.
    DeleteFileList();
    // With a close job under way, its answer or its failure ends the transaction later. Any other
    // result means that no answer will come, so the transaction has to be ended right here.
    if (SendCloseRequest(reason, subId) > 0)
        return;
    OnFinishedTransaction(false, nullptr);
    CallOnFinishedCB(R2A_DIALOG_ENDED, job, _("Transaction could not be closed as requested."));
}

namespace {
// Whether a refused answer says that the service does not know (or did not get) the session:
// an error whose description speaks of the session.
bool SaysSessionLost(const Json::Value &answer)
{
    // A successful answer is never taken for a lost session, whatever its errors member holds.
    if (JsonHelper::getString(answer, "status") == "success")
        return false;
    for (const Json::Value &entry : JsonHelper::getArray(answer, "errors")) {
        wxString text = wxString::FromUTF8(JsonHelper::getString(entry, "error_description"));
        // The match goes by wording and not by error code, and ignores case: "Invalid Session" and
        // "session expired" both count. Descriptions without that word lead to no renewal.
        if (text.Lower().Contains("session"))
            return true;
    }
    return false;
}
} // namespace

bool Rudi2Vez::RenewSession(uint32_t job, ftpWorkerMsg *record)
{
    // A repeated request and a renewal's own connect request are turned away, which keeps a
    // service that goes on refusing from causing an endless chain of renewals. Message 100 is the
    // connect request, so its action has to be known as well.
    if (m_repeats.count(job) || m_renewals.count(job) || !m_factory || !m_actions.count(100))
        return false;
    Repeat repeat;
    repeat.job = job;
    // The text is copied because OnReady erases the m_requests entry of this job as soon as the
    // renewal is under way.
    repeat.request = GetSendMsg(job);
    R2AJsonParser request;
    if (repeat.request.empty() || !request.DoParse(repeat.request))
        return false;
    repeat.messageId = JsonHelper::getInt(request.GetRoot(), "message_id", 0);
    // 0 means that the stored request has no usable message id. 100 is the connect request itself,
    // which cannot be repeated by way of another connect.
    if (repeat.messageId == 0 || repeat.messageId == 100)
        return false;
    repeat.subId = record->clientSubId;
    repeat.localPath = record->localPath;
    repeat.confirm = record->confirm;
    // OnReady takes either of these bits as the sign of an arrived attachment and skips parsing,
    // so the repeat starts with both cleared.
    repeat.options = record->options.load() & ~(FTPOPT_POST_TO_FILE | FTPOPT_POST_ATTACHMENT);
    repeat.remoteName = record->remoteName;
    repeat.clientId = record->client_id;
    // One connect request serves all requests refused in the meantime. If job 11 starts the
    // renewal and job 12 is refused before its answer, 12 joins the same list and both are
    // repeated in the one new session.
    if (!m_renewals.empty()) {
        m_renewals.begin()->second.push_back(repeat);
        return true;
    }
    // The new session starts without the old id.
    m_factory->SetSessionId(std::string());
    int renewal =
            SendMsgBuffer(m_factory->MakeConnectMsg(), 100, 0, repeat.subId, wxString(), 1, 0);
    // False lets OnReady go on with the refused answer as with an ordinary one, so the failure
    // still reaches a handler or the error output.
    if (renewal < 0)
        return false;
    wxLogMessage("The service does not know the session of request %u: a new session is opened "
                 "and the request repeated.",
                 job);
    // The key is the connect job's number. OnReady and RequestFailed look for it here to tell a
    // renewal from a normal request.
    m_renewals[(uint32_t)renewal].push_back(repeat);
    return true;
}

void Rudi2Vez::FinishRenewal(uint32_t job, const Json::Value &answer)
{
    std::string session = JsonHelper::getString(answer, "session_id");
    // A success status without a session id is a failure too, because the waiting requests could
    // not be given a valid id.
    if (JsonHelper::getString(answer, "status") != "success" || session.empty()) {
        RenewalFailed(job, true);
        return;
    }
    if (!m_factory) {
        RenewalFailed(job, true);
        return;
    }
    m_factory->SetSessionId(session);
    // The list is taken out before anything is sent. RenewSession adds newly refused requests to
    // an existing entry, and a request added to a finished renewal would never be repeated.
    std::vector<Repeat> repeats = m_renewals[job];
    m_renewals.erase(job);
    for (const Repeat &repeat : repeats) {
        R2AJsonParser parser;
        int next = -1;
        if (parser.DoParse(repeat.request)) {
            Json::Value request = parser.GetRoot();
            // The stored text still carries the old session id. Only this member is replaced; the
            // rest of the request goes out with the same content.
            request["session_id"] = session;
            next = SendMsgBuffer(JsonHelper::WriteJsonToString(request), repeat.messageId, 0,
                                 repeat.subId, repeat.localPath, repeat.confirm, repeat.options,
                                 repeat.remoteName, repeat.clientId);
        }
        // One request that cannot be sent again fails alone; the remaining ones are still tried.
        if (next < 0) {
            GiveUpRepeat(repeat, job);
            continue;
        }
        // The mark makes RenewSession refuse this job, so a second lost-session answer is handled
        // as a plain error.
        m_repeats.insert((uint32_t)next);
        // The run's items that waited for the old request wait for the repeat now.
        if (m_fileList) {
            // The loop does not stop at the first match, as several items may share one job
            // number. If job 11 is repeated as job 15, every item with 11 gets 15, and later
            // lookups by job find them again.
            std::lock_guard<std::recursive_mutex> listLock(m_fileList->Mutex());
            for (FileItem *item : m_fileList->Items())
                if (item && item->jobNumber == repeat.job)
                    item->jobNumber = (uint32_t)next;
        }
    }
}

void Rudi2Vez::GiveUpRepeat(const Repeat &repeat, uint32_t reportJob)
{
    if (reportJob)
        CallOutput(R2A_OUT_ERROR, reportJob,
                   _("The service no longer knows the session and a new one could not be opened."));
    // The original request fails as if its own answer had been unusable.
    m_requests[repeat.job] = repeat.request;
    // RequestFailed reads the message id from m_requests, which is why the text was put back just
    // before: OnReady had erased it when the renewal began. No further answer comes for this job,
    // so the entry is removed again afterwards.
    RequestFailed(repeat.job, TT_POST, repeat.subId);
    m_requests.erase(repeat.job);
}

void Rudi2Vez::RenewalFailed(uint32_t job, bool report)
{
    auto found = m_renewals.find(job);
    if (found == m_renewals.end())
        return;
    std::vector<Repeat> repeats = found->second;
    m_renewals.erase(found);
    // The notice is given once for the whole renewal, on its first request: with three waiting,
    // the calls get job, 0 and 0. RequestFailed passes false for report because OnReady has
    // already put out the error.
    for (size_t i = 0; i < repeats.size(); ++i)
        GiveUpRepeat(repeats[i], report && i == 0 ? job : 0);
}

// Handles one ended job. The order of the tests matters: engine failures, passthrough answers and
// attachments have to leave before the JSON parsing, and renewals and lost sessions before the
// handler lookup, because the handlers depend on the run's state and know nothing of a session
// being replaced.
void Rudi2Vez::OnReady(uint32_t job)
{
    if (!m_engine)
        return;
    bool deferred = false;
    ftpWorkerMsg *record = m_engine->GetMsgByNumber(job, &deferred);
    if (!record || deferred || record->state.load() == ST_CANCELLED)
        return;
    int state = record->state.load();
    uint32_t options = record->options.load();
    bool attachment = (options & (FTPOPT_POST_ATTACHMENT | FTPOPT_POST_TO_FILE)) != 0;
    long subId = record->clientSubId;
    wxString text = record->result;
    m_answerText = text;
    bool freeJob = (options & FTPOPT_CLIENT_FILE_BODY) == 0;
    FtpWorkerEngine *engine = m_engine;
    // The job's record is released only after the client mutex is, through Defer. The inner lambda
    // copies the engine pointer and job number, while finish itself sees freeJob by reference, so
    // a later change to freeJob still counts.
    auto finish = [&] {
        if (freeJob)
            Defer([=] { engine->SafeCleanUp(job, false, false); });
        m_requests.erase(job);
        m_repeats.erase(job);
    };

    CallOutput(R2A_OUT_ANSWER_TRACE, job,
               wxString::Format("[%u] ", job)
                       + (attachment ? wxString("-attachement arrived-")
                                     : R2AJsonParser::MaskSecrets(text)));
    // This relies on the order of the ST_ values: everything from this one upwards counts as
    // failed, apart from the cancelled state that returned above. Keep that in mind when adding a
    // state.
    if (state >= ST_UNUSED_5) {
        CallOutput(R2A_OUT_ERROR, job, text);
        RequestFailed(job, record->taskType, subId);
        finish();
        return;
    }
    // The owner gets the raw text. No handler runs and the client state stays as it is.
    if (IsPassthroughJob(job)) {
        CallOutput(R2A_OUT_PASSTHROUGH, job, text);
        finish();
        return;
    }
    if (attachment) {
        if (m_fileList && m_fileList->RemoveFileItemByJob(job)) {
            m_filesLeft = (int)m_fileList->GetCount(true);
            m_totalBytesDone = m_fileList->GetCumulativeUploadedCount();
            ClearCurrentFile();
            // With the last item gone the run is over. The state becomes ready unless a connect is
            // in progress, which must not be overwritten.
            if (m_fileList->GetCount(true) == 0) {
                DeleteFileList();
                if (m_state != R2A_STATE_CONNECTING)
                    m_state = R2A_STATE_READY;
            }
            CallOutputCB(R2A_OUT_FILE_ARRIVED, job);
        } else if (m_statusCB) {
            CallStatus(m_state, job, wxString());
            return;
        }
        finish();
        return;
    }
    R2AJsonParser parser;
    if (!parser.SetRoot("response", text) && !parser.SetRoot("headers", text)) {
        std::string errors;
        if (text.empty()) {
            CallOutput(R2A_OUT_ERROR, job,
                       wxString::Format(_("[%d] Message could not be parsed because it is empty."),
                                        (int)job));
        } else if (text.StartsWith("<html>") || text.StartsWith("<!DOCTYPE")) {
            CallOutput(R2A_DIALOG_ENDED, job, text);
            CallOnFinishedCB(
                    R2A_DIALOG_ENDED, job,
                    wxString::Format(_("Server could not continue dialog, it sends: \n%s"), text));
            AbortFurtherProcessing();
            m_renewals.erase(job);
            // The run is abandoned: the next one can start.
            if (m_state >= R2A_STATE_DOWNLOAD)
                OnFinishedTransaction(false, nullptr);
            // Overrides the client-file-body exception made above, so the job is released in this
            // case whatever its options were.
            freeJob = true;
            finish();
            return;
        } else if (parser.GetErrorMessages(errors)) {
            CallOutput(R2A_OUT_ERROR, job,
                       wxString::Format(_("[%d] Message could not be parsed: %s"), (int)job,
                                        wxString::FromUTF8(errors)));
            wxLogError("%s", wxString::FromUTF8(errors) + "\n" + R2AJsonParser::MaskSecrets(text));
        } else {
            CallOutput(R2A_OUT_ERROR, job,
                       wxString::Format(
                               _("Message did not contain \"response\" object or could not be "
                                 "parsed.\n %s"),
                               text));
        }
        RequestFailed(job, record->taskType, subId);
        finish();
        return;
    }
    // The connect answer of a renewal can arrive in the middle of a run, where the table has no
    // entry for it (100100 is listed for state 1 only), so it is taken out before the lookup.
    if (m_renewals.count(job)) {
        FinishRenewal(job, parser.GetRoot());
        finish();
        return;
    }
    // When no renewal is started, the refused answer falls through to the normal dispatch below
    // and is reported there.
    if (SaysSessionLost(parser.GetRoot()) && RenewSession(job, record)) {
        finish();
        return;
    }
    int id = parser.GetMsgId();
    if (id == -1) {
        if (!HandleErrorMsg(job, parser.GetRoot()))
            CallOutput(R2A_OUT_WARNING, job,
                       wxString::Format(_("[%u] Unhandled server error message: "), job) + text);
        finish();
        return;
    }
    if (!SelectRespHandler(id)) {
        CallOutput(R2A_OUT_WARNING, job,
                   wxString::Format(_("Received a message from the server with id %d, the client "
                                      "has not defined a handler for this message in state %d."),
                                    id, m_state));
        wxLogWarning("%s",
                     wxString::Format("No handler for msg %d in state %d. Message:\n", id, m_state)
                             + R2AJsonParser::MaskSecrets(text));
        finish();
        return;
    }
    // Handler objects are reused from answer to answer, so job and sub id have to be set before
    // each Init.
    R2ARespHandler *handler = m_currentHandler;
    handler->m_job = job;
    handler->m_subId = subId;
    // A handler never lets an exception out: a wrong type in an answer reads as absent, and
    // anything else that escapes is reported as the answer's error.
    int before = m_state;
    bool done = false;
    try {
        // DoIt runs only when Init has accepted the answer, and done needs both. An exception
        // leaves done false and its text in m_errorText, from where GetError can pick it up.
        done = handler->Init(this, parser.GetRoot()) && handler->DoIt();
    } catch (const std::exception &error) {
        handler->m_errorText =
                wxString::Format(_("[%u] The answer could not be handled: %s"), job, error.what());
    }
    wxString error;
    bool failed = handler->GetError(error);
    // A transaction whose answer left an error is closed with the error reason below, not
    // with the ordinary close of the follow-up.
    bool inTransaction = before == R2A_STATE_OPENING || before == R2A_STATE_TRANSACTION;
    // A look-up or listing answered while a close is on its way is reported as in state 3;
    // the close's own answer still ends the transaction.
    bool besideClose = before == R2A_STATE_CLOSING && (id == 100101 || id == 600100);
    // Through FollowUp, a listing answered in the closing state would reach the closing case and
    // report the transaction closed before the service had answered the close. Here it only gives
    // a status call.
    if (done && besideClose)
        CallStatus(m_state, job, handler->GetResultString());
    else if (done && !(failed && inTransaction))
        FollowUp(job, subId, handler->GetResultString());
    else if (done && before == R2A_STATE_OPENING)
        // The first page was taken: the transaction is reported begun, then closed below.
        CallTransactionCB(R2A_OK, job, handler->GetResultString());
    if (failed) {
        CallOutput(R2A_OUT_ERROR, job, error);
        // The state is read anew because the handler or FollowUp may have changed it. Example: a
        // first page that is done but has an error skips FollowUp, the state is still opening, and
        // the close goes out with the error reason.
        if (m_state == R2A_STATE_DOWNLOAD) {
            m_state = R2A_STATE_READY;
            DeleteFileList();
        } else if (m_state == R2A_STATE_OPENING || m_state == R2A_STATE_TRANSACTION) {
            CloseOrGiveUp(R2A_REASON_ERROR, subId, job);
        }
    }
    finish();
}

// Picks the reaction from the task type for PUT jobs and from the request's message id otherwise.
// It has to run while the job's text is still in m_requests, so OnReady calls it before finish.
// Message ids without a branch change nothing here.
void Rudi2Vez::RequestFailed(uint32_t job, int taskType, long subId)
{
    if (m_renewals.count(job)) {
        RenewalFailed(job, false);
        return;
    }
    R2AJsonParser request;
    int messageId = request.DoParse(GetSendMsg(job))
            ? JsonHelper::getInt(request.GetRoot(), "message_id", 0)
            : 0;
    FileItem *item = m_fileList ? m_fileList->ItemByJob(job) : nullptr;
    if (taskType == TT_PUT || taskType == TT_PUTBUF) {
        // A PUT that failed in the engine: the file failed, the run can still close.
        if (item) {
            Json::Value record(Json::objectValue);
            record["action"] = "add";
            record["path"] = std::string(item->relPath.utf8_str());
            record["name"] = std::string(item->GetFullName().utf8_str());
            record["size"] = (Json::UInt64)item->GetSize();
            record["date"] = (Json::Int)item->GetModificationTime();
            record["cloudberth_account"] = m_sync.accountId;
            record["status"] = "failed";
            // The error is set before the items are counted, so m_filesLeft is taken from the list
            // with this failure already noted.
            item->SetError(-1);
            m_filesLeft = (int)m_fileList->GetCount(true);
            CallStatus(m_state, job, wxString::FromUTF8(JsonHelper::WriteJsonToString(record)));
        }
        // The owner has already had the failed record as a status, hence no second report. The
        // call is still needed, as this may have been the last open item and the transaction then
        // has to be closed.
        if (m_state == R2A_STATE_TRANSACTION)
            FollowUp(job, subId, wxString(), false);
        return;
    }
    if (messageId == 200000 && (m_state == R2A_STATE_OPENING || m_state == R2A_STATE_TRANSACTION)) {
        // A failed manifest page ends the transaction.
        if (m_fileList)
            m_fileList->UpdateStateAndError(job, R2A_ITEM_ANSWERED, -1);
        CloseOrGiveUp(R2A_REASON_ERROR, subId, job);
        return;
    }
    // No second close is tried: a service that cannot be reached would otherwise keep the client
    // in the closing state.
    if (messageId == 400000 && m_state == R2A_STATE_CLOSING) {
        // The close did not get through: the transaction is given up so the next run starts.
        OnFinishedTransaction(false, nullptr);
        CallOnFinishedCB(R2A_DIALOG_ENDED, job, _("Transaction could not be closed as requested."));
        return;
    }
    if (messageId == 700000 && item) {
        item->SetError(-1);
        m_filesLeft = (int)m_fileList->GetCount(true);
        // FollowUp ends the download when this was the last open file; otherwise the run goes on
        // with the others.
        if (m_state == R2A_STATE_DOWNLOAD)
            FollowUp(job, subId, wxString(), false);
        return;
    }
    if (messageId == 210000 && m_state == R2A_STATE_DOWNLOAD) {
        // The folder cannot be listed: the run ends.
        m_state = R2A_STATE_READY;
        DeleteFileList();
    }
}

// Moves the client on after an answer, by the state it is in now. With report false only the
// generic status calls are left out; state changes and the connect and transaction callbacks still
// happen.
void Rudi2Vez::FollowUp(uint32_t job, long subId, const wxString &result, bool report)
{
    switch (m_state) {
    case R2A_STATE_LOGGED_IN:
        m_state = R2A_STATE_READY;
        CallConnectCB(R2A_OK, job, result);
        break;
    case R2A_STATE_DOWNLOAD:
        if (m_fileList && m_fileList->GetCount(true) > 0)
            break;
        // Without a list the end of the run has been dealt with already, so the finished report is
        // made once per list.
        if (m_fileList) {
            DeleteFileList();
            m_filesLeft = 0;
            // Set to the total so that the progress ends complete, even when some files failed and
            // added no bytes.
            m_totalBytesDone = m_totalBytes.load();
            CallOutputCB(R2A_OUT_RUN_FINISHED, 0);
        }
        if (m_state != R2A_STATE_CONNECTING)
            m_state = R2A_STATE_READY;
        break;
    case R2A_STATE_OPENING:
        CallTransactionCB(R2A_OK, job, result);
        // Set before CloseWhenDone, which may send the close and move the state on. Set
        // afterwards, it would overwrite the closing or ready state.
        m_state = R2A_STATE_TRANSACTION;
        CloseWhenDone(subId, job);
        break;
    case R2A_STATE_TRANSACTION:
        // Called before the status report, so the status of the last item carries the state that
        // the close has left.
        CloseWhenDone(subId, job);
        if (report)
            CallStatus(m_state, job, result);
        break;
    case R2A_STATE_CLOSING:
        // The closing answer leads back to logged in and not to ready; the next answer followed up
        // in that state makes it ready.
        m_state = R2A_STATE_LOGGED_IN;
        CallTransactionCB(R2A_TRANSACTION_CLOSED, job, result);
        break;
    default:
        if (report)
            CallStatus(m_state, job, result);
        break;
    }
}

// Called after each answer of a transaction. With two files open, the first answer leaves 1 and
// returns; the second leaves 0 and sends the close. A missing list counts as 0, so the transaction
// is closed then too.
void Rudi2Vez::CloseWhenDone(long subId, uint32_t job)
{
    unsigned left = m_fileList ? m_fileList->GetCount(true) : 0;
    wxLogMessage("Number of files left to upload: %d.", (int)left);
    if (left > 0)
        return;
    DeleteFileList();
    // The reason tells the service whether the run only compared digests or was an ordinary one.
    // CloseOrGiveUp deletes the list again, so DeleteFileList has to cope with there being none.
    CloseOrGiveUp((m_sync.flags & R2A_SYNC_DIGEST) ? R2A_REASON_DIGEST_CHECKED : R2A_REASON_DONE,
                  subId, job);
}
