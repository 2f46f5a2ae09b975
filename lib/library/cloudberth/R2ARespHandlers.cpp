/*
 * Acts on the parsed answers of the storage service by updating the client's file list, accounts,
 * queue and callbacks. Init comes first, storing client and answer and passing on the session id;
 * DoIt then checks the answer and does the work. Answers are tied to items by job number or item
 * id, so the file list is the shared state through which transfers advance. Session answers chain
 * requests: connect leads to account creation or account info, and creation leads to user info.
 * Failures show as a false result with m_errorText, or as an error on the item.
 */
#include "R2ARespHandlers.h"

#include "FileItem.h"
#include "FtpWorkerEngine.h"
#include "JsonHelper.h"
#include "PathUtils.h"
#include "R2AFileList.h"
#include "R2AJsonParser.h"
#include "R2AMsgFactory.h"
#include "Rudi2Vez.h"

#include <cstdlib>
#include <ctime>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

namespace {
std::string Utf8(const wxString &text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

wxString Record(const Json::Value &record)
{
    return wxString::FromUTF8(JsonHelper::WriteJsonToString(record));
}

// The code may come as a number or as text: "135" gives 135, while text without leading digits
// gives 0.
int ErrorCodeOf(const Json::Value &entry)
{
    Json::Value code = JsonHelper::getMember(entry, "error_code");
    if (code.isInt())
        return code.asInt();
    if (code.isString())
        return std::atoi(code.asCString());
    return 0;
}

SResponseError ErrorOf(const Json::Value &entry)
{
    SResponseError error;
    error.code = ErrorCodeOf(entry);
    error.severity = JsonHelper::getInt(entry, "error_severity", 0);
    error.description = JsonHelper::getString(entry, "error_description");
    error.descriptionLocale = JsonHelper::getString(entry, "error_description_locale");
    return error;
}

int64_t NowSeconds()
{
    int64_t now = (int64_t)std::time(nullptr);
    // Times that do not fit a signed 32-bit value give -1; 2147483647 itself is already refused.
    return (now < 0 || now >= 2147483647) ? -1 : now;
}

// The request sent with a job, parsed; null when it does not parse.
Json::Value SentRequest(Rudi2Vez *client, unsigned long job)
{
    R2AJsonParser parser;
    if (!parser.DoParse(client->GetSendMsg(job)))
        return Json::Value();
    return parser.GetRoot();
}
} // namespace

// ---- base ----

bool R2ARespHandler::Init(Rudi2Vez *client, const Json::Value &answer)
{
    m_errorText.clear();
    m_errors.clear();
    m_result.clear();
    m_client = client;
    m_answer = answer;
    // Tested before the session id is passed on, so an answer without one leaves the client's
    // session as it was.
    if (!JsonHelper::hasString(m_answer, "status")
        || !JsonHelper::hasString(m_answer, "session_id")) {
        m_errorText = _("The message does not contain all expected common fields.");
        return false;
    }
    client->SetSessionId(JsonHelper::getString(m_answer, "session_id"));
    return true;
}

bool R2ARespHandler::ValidateMsg()
{
    m_errors.clear();
    if (JsonHelper::getString(m_answer, "status") == "success")
        return true;
    Json::Value errors = JsonHelper::getMember(m_answer, "errors");
    if (errors.isArray()) {
        std::string text;
        for (const Json::Value &entry : errors) {
            SResponseError error = ErrorOf(entry);
            m_errors.push_back(error);
            // Each entry makes one line, such as "12 - text", and m_errors keeps the same order,
            // so its front is the first error the server listed.
            text += std::to_string(error.code) + " - " + error.description + "\n";
        }
        m_errorText = wxString::FromUTF8(text);
        return false;
    }
    m_errorText = _("The message status field reported a failure.");
    return false;
}

// Common checks, then one required top-level field; missingText becomes the error.
bool R2ARespHandler::ValidateWithField(const char *field, const wxString &missingText)
{
    // The base check is named explicitly: derived ValidateMsg methods call this one, so a call
    // that reached them from here would recurse without end.
    if (!R2ARespHandler::ValidateMsg())
        return false;
    if (!JsonHelper::has(m_answer, field)) {
        m_errorText = missingText;
        return false;
    }
    return true;
}

bool R2ARespHandler::GetError(wxString &out)
{
    // Removes the line feed that ValidateMsg leaves after the last error entry; the stored text
    // itself is trimmed, not just the copy.
    m_errorText.Trim(true);
    out = m_errorText;
    return !out.empty();
}

std::string R2ARespHandler::GetFirstServerErrorText() const
{
    return m_errors.empty() ? std::string() : m_errors.front().description;
}

bool R2ARespHandler::HasErrorCode(int code) const
{
    for (const SResponseError &error : m_errors)
        if (error.code == code)
            return true;
    return false;
}

bool R2ARespHandler::SubmitItemForUpload(unsigned long id, const std::string &url)
{
    R2AFileList *list = m_client->FileList();
    FileItem *item = list ? list->ItemById(id) : nullptr;
    if (!item) {
        m_errorText =
                wxString::Format(_("Could not locate file item with id %d in file list."), (int)id);
        return false;
    }
    // A folder has no bytes to send, so it is finished with the server's answer and leaves the
    // list without a job.
    if (item->kind == R2A_FOLDER)
        return RemoveItemFromListById(id);
    return m_client->SubmitUpload(item, url, m_subId, &m_errorText);
}

bool R2ARespHandler::RemoveItemFromListById(unsigned long id)
{
    R2AFileList *list = m_client->FileList();
    if (list && list->RemoveFileItemById(id)) {
        m_client->m_filesLeft = (int)list->GetCount(true);
        return true;
    }
    m_errorText = wxString::Format(_("Could not locate file item with id \"%u\" for deletion."),
                                   (unsigned)id);
    return false;
}

// Must run while the item is still in the list: once it has been removed, the job number finds
// nothing and no record can be built.
bool R2ARespHandler::MakeJsonFeedback(const std::string &action, Json::Value &record)
{
    R2AFileList *list = m_client->FileList();
    FileItem *item = list ? list->ItemByJob(m_job) : nullptr;
    if (!item)
        return false;
    record["action"] = action;
    record["path"] = Utf8(item->relPath);
    record["name"] = Utf8(item->GetFullName());
    record["size"] = (Json::UInt64)item->GetSize();
    record["date"] = (Json::Int)item->GetModificationTime();
    record["cloudberth_account"] = m_client->SyncParams().accountId;
    // The transaction handler stores the server's upload_name in duplicateMark. With a mark set,
    // the record also names the local source folder and the uploaded name.
    if (!item->duplicateMark.empty()) {
        record["source_path"] = Utf8(item->fileName.GetPath(wxPATH_GET_VOLUME));
        record["uploaded_name"] = item->duplicateMark;
    }
    return true;
}

// ---- session ----

bool R2ARespHandler_Connect::ValidateMsg()
{
    return ValidateWithField("actions", _("Missing \"actions\" field."));
}

bool R2ARespHandler_Connect::DoIt()
{
    if (!ValidateMsg())
        return false;
    std::map<int, std::string> actions;
    std::map<std::string, std::string> urls;
    // An action without an integer id is skipped, and for a repeated id the last entry wins. The
    // same goes for urls, whose ids are strings.
    for (const Json::Value &entry : JsonHelper::getArray(m_answer, "actions"))
        if (JsonHelper::hasInt(entry, "id"))
            actions[JsonHelper::getInt(entry, "id")] = JsonHelper::getString(entry, "url");
    for (const Json::Value &entry : JsonHelper::getArray(m_answer, "urls"))
        if (JsonHelper::hasString(entry, "id"))
            urls[JsonHelper::getString(entry, "id")] = JsonHelper::getString(entry, "path");
    m_client->ReplaceActions(actions, urls);
    // With a known user the session goes on to the account data. Without one an account is created
    // first, and the handler of that answer asks for the user info.
    if (!m_client->UserName().empty())
        return m_client->GetAccountInfo(m_subId) >= 0;
    R2AMsgFactory *factory = m_client->Factory();
    return factory
            && m_client->SendMsgBuffer(factory->MakeCreateAccountMsg(), 500000, 1, m_subId,
                                       wxString(), 1, 0)
            >= 0;
}

bool R2ARespHandler_CreateAccount::ValidateMsg()
{
    if (!R2ARespHandler::ValidateMsg())
        return false;
    if (!JsonHelper::has(m_answer, "user_account")
        || !JsonHelper::has(m_answer, "cloudberth_account")) {
        m_errorText = _("Missing \"account\" field.");
        return false;
    }
    return true;
}

bool R2ARespHandler_CreateAccount::DoIt()
{
    if (!ValidateMsg())
        return false;
    Json::Value account = JsonHelper::getObject(m_answer, "user_account");
    m_client->SetUser(wxString::FromUTF8(JsonHelper::getString(account, "email_address")),
                      wxString::FromUTF8(JsonHelper::getString(account, "password")));
    // SetUser comes first, so that the credentials read into m_result can be those of the new
    // account.
    m_client->ReadCredentials(&m_result);
    R2AMsgFactory *factory = m_client->Factory();
    return factory
            && m_client->SendMsgBuffer(factory->MakeFetchUserInfoMsg(), 100000, 1, m_subId,
                                       wxString(), 1, 0)
            > 0;
}

bool R2ARespHandler_UserInfo::ValidateMsg()
{
    return ValidateWithField("cloudberth_accounts", _("Missing \"cloudberth_accounts\" field."));
}

bool R2ARespHandler_UserInfo::DoIt()
{
    if (!ValidateMsg())
        return false;
    Json::Value user = JsonHelper::getObject(m_answer, "user_account");
    if (JsonHelper::hasInt(user, "group_id"))
        m_client->SetGroupId(JsonHelper::getInt(user, "group_id"));
    Json::Value accounts = JsonHelper::getMember(m_answer, "cloudberth_accounts");
    // ValidateMsg only proves that the field exists. When it is not an array the answer still
    // counts as handled, and accounts, result and state stay as they were.
    if (!accounts.isArray())
        return true;
    std::string text = "hosting_accounts\t";
    std::map<int, SAccountData> map;
    for (const Json::Value &entry : accounts) {
        SAccountData data;
        data.id = JsonHelper::getInt(entry, "id", 0);
        data.slug = JsonHelper::getString(entry, "slug");
        data.publishUrl = JsonHelper::getString(entry, "publish_url");
        data.streamUrl = JsonHelper::getString(entry, "stream_url");
        data.siteUrl = JsonHelper::getString(entry, "site_url");
        data.shopUrl = JsonHelper::getString(entry, "shop_url");
        data.storageUrl = JsonHelper::getString(entry, "storage_url");
        data.formsUrl = JsonHelper::getString(entry, "forms_url");
        data.albumsUrl = JsonHelper::getString(entry, "albums_url");
        data.apiUrl = JsonHelper::getString(entry, "api_url");
        data.status = JsonHelper::getString(entry, "status");
        // The map keeps one entry per id, the last one winning, while the text lists each entry. A
        // missing id counts as 0.
        map[data.id] = data;
        // Six fields per account, each ended by a tab, for example 7, url, ok, web, 0, no_stream.
        // A missing expires_on gives 0, and a stream_activated other than "y" gives no_stream.
        text += std::to_string(data.id) + "\t" + data.publishUrl + "\t" + data.status + "\t"
                + JsonHelper::getString(entry, "type") + "\t"
                + std::to_string(JsonHelper::getInt64(entry, "expires_on", 0)) + "\t"
                + (JsonHelper::getString(entry, "stream_activated") == "y" ? "stream" : "no_stream")
                + "\t";
    }
    m_client->ReplaceAccounts(map);
    if (m_client->Configuration().resultAsJson)
        m_result = Record(m_answer);
    else
        m_result = wxString::FromUTF8(text);
    // A state from 2 to 5 is kept, so user info that arrives in one of them does not move the
    // client back to 2.
    int state = m_client->GetState();
    // While a close is on its way the state stays, so that its answer is still taken.
    if (state < 2 || (state > 5 && state != R2A_STATE_CLOSING))
        m_client->SetState(2);
    return true;
}

// ---- listing and changes ----

bool R2ARespHandler_DirListing::ValidateMsg()
{
    return ValidateWithField("files", _("Missing \"files\" field."));
}

bool R2ARespHandler_DirListing::DoIt()
{
    if (!ValidateMsg())
        return false;
    Json::Value files = JsonHelper::getMember(m_answer, "files");
    if (!files.isArray()) {
        m_errorText = _("Missing \"files\" field or the field isn't an array.");
        return false;
    }
    Json::Value request = SentRequest(m_client, m_job);
    // The result is a copy of the answer with the account of the sent request added. If that
    // request no longer parses, the copy goes out without the addition.
    Json::Value result = m_answer;
    if (request.isObject())
        result["cloudberth_account"] = JsonHelper::getMember(request, "cloudberth_account");
    m_result = Record(result);
    for (const Json::Value &entry : files)
        wxLogDebug("%s", wxString::FromUTF8(JsonHelper::getString(entry, "name")));
    return true;
}

namespace {
bool ChangeRecord(Rudi2Vez *client, unsigned long job, const char *action, wxString *result)
{
    Json::Value request = SentRequest(client, job);
    // The server has already confirmed the change, so a sent request without a path only leaves
    // the result empty and does not turn success into failure.
    if (!JsonHelper::has(request, "path"))
        return true;
    Json::Value record(Json::objectValue);
    record["action"] = action;
    record["path"] = JsonHelper::getString(request, "path");
    record["cloudberth_account"] = JsonHelper::getInt(request, "cloudberth_account", 0);
    if (std::string(action) == "move")
        record["new_path"] = JsonHelper::getString(request, "new_path");
    if (std::string(action) == "mkdir")
        record["mode"] = JsonHelper::getString(request, "mode", "777");
    *result = Record(record);
    return true;
}
} // namespace

bool R2ARespHandler_Delete::DoIt()
{
    return R2ARespHandler::ValidateMsg() && ChangeRecord(m_client, m_job, "delete", &m_result);
}

bool R2ARespHandler_AfterMove::DoIt()
{
    return R2ARespHandler::ValidateMsg() && ChangeRecord(m_client, m_job, "move", &m_result);
}

bool R2ARespHandler_AfterMakeDir::DoIt()
{
    return R2ARespHandler::ValidateMsg() && ChangeRecord(m_client, m_job, "mkdir", &m_result);
}

bool R2ARespHandler_GetFile::DoIt()
{
    if (!R2ARespHandler::ValidateMsg())
        return false;
    // A JSON success answer brings no file: the item fails instead of staying pending.
    R2AFileList *list = m_client->FileList();
    if (list && list->ItemByJob(m_job)) {
        list->SetError(m_job, -1);
        m_client->m_filesLeft = (int)list->GetCount(true);
        m_client->CallOutput(R2A_OUT_ERROR, m_job,
                             _("The server answered a file request without sending the file."));
    }
    // Still true: the failure belongs to the item, which has been marked and reported, not to the
    // handling of the answer.
    return true;
}

// ---- upload transaction ----

bool R2ARespHandler_Transaction::DoIt()
{
    R2AFileList *list = m_client->FileList();
    if (!R2ARespHandler::ValidateMsg()) {
        // Code 135, or a missing list, ends with false and leaves the items untouched. Any other
        // refusal is recorded under the job number, and the queue is filled again so that the run
        // can go on.
        if (HasErrorCode(135) || !list)
            return false;
        list->UpdateStateAndError(m_job, R2A_ITEM_ANSWERED, 1);
        SResponseError first = m_errors.empty() ? SResponseError() : m_errors.front();
        list->SetReasonByJob(m_job, first.code, first.severity,
                             wxString::FromUTF8(first.description));
        m_client->FillQueue(m_subId);
        return true;
    }
    if (!list)
        return false;
    // The job's items are marked as answered before the loop, because the entries below then
    // decide each one's outcome: a stored reason, removal from the list, or submission for upload.
    list->UpdateStateAndError(m_job, R2A_ITEM_ANSWERED, 0);
    int summary = R2A_OUT_PROGRESS;
    wxString summaryText;
    bool declined = false;
    std::string submitErrors;
    for (const Json::Value &entry : JsonHelper::getArray(m_answer, "files")) {
        unsigned long id = (unsigned long)JsonHelper::getInt64(entry, "id", -1);
        bool hasCode = JsonHelper::hasInt(entry, "upload_code");
        // A missing upload_code reads as 1, and both decline branches also ask for hasCode, so an
        // entry without a code is taken as an upload.
        int code = JsonHelper::getInt(entry, "upload_code", 1);
        int severity = JsonHelper::getInt(entry, "reason_severity", 0);
        if (hasCode && code == 0 && severity != 0) {
            declined = true;
            // The worst severity of the answer decides the report, and a later warning does not
            // lower an error: severities 1, 2, 1 give R2A_OUT_ERROR.
            if (severity == 2)
                summary = R2A_OUT_ERROR;
            else if (severity == 1 && summary != R2A_OUT_ERROR)
                summary = R2A_OUT_WARNING;
            list->SetReasonById(
                    id, JsonHelper::getInt(entry, "reason_code", 0), severity,
                    wxString::FromUTF8(JsonHelper::getString(entry, "reason_description")));
            if (!summaryText.empty())
                summaryText += "\n";
            summaryText += list->GetReasonDescr(id);
        } else if (hasCode && code == 0) {
            declined = true;
            FileItem *item = list->ItemById(id);
            // Reason code 2 also sends an "add" record in folder form, with an empty name and size
            // 0. It is built before the removal below, while the item can still be found in the
            // list.
            if (JsonHelper::getInt(entry, "reason_code", 0) == 2 && item) {
                Json::Value record(Json::objectValue);
                record["action"] = "add";
                record["path"] = "/" + Utf8(item->fileName.GetFullPath(wxPATH_UNIX));
                record["name"] = "";
                record["folder"] = 1;
                record["size"] = 0;
                record["date"] = (Json::Int64)NowSeconds();
                record["cloudberth_account"] = m_client->SyncParams().accountId;
                m_client->CallOutput(R2A_OUT_FEEDBACK, (unsigned long)m_client->SyncParams().taskId,
                                     Record(record));
            }
            if (!RemoveItemFromListById(id))
                list->SetErrorById(id, -1);
            m_client->m_totalBytesDone = list->GetCumulativeUploadedCount();
            m_client->ClearCurrentFile();
        } else {
            std::string url = JsonHelper::getString(entry, "upload_url");
            // A failed SubmitItemForUpload overwrites m_errorText, so the earlier text is kept
            // here and joined with the new one below.
            wxString before = m_errorText;
            if (!SubmitItemForUpload(id, url)) {
                list->SetErrorById(id, -1);
            } else if (JsonHelper::hasString(entry, "upload_name")) {
                // Looked up again, because a successful submit of a folder has already removed its
                // item from the list.
                if (FileItem *item = list->ItemById(id))
                    item->duplicateMark = JsonHelper::getString(entry, "upload_name");
            }
            // Every refused item is reported, not only the last one.
            if (m_errorText != before && !before.empty())
                m_errorText = before + "\n" + m_errorText;
        }
    }
    // Declined items are reported once for the whole answer; if none of them had a severity, this
    // is R2A_OUT_PROGRESS with an empty text.
    if (declined)
        m_client->CallOutput(summary, m_job, summaryText);
    // The queue is filled even when single items failed. Their errors stay in the list and in
    // m_errorText, and the answer as a whole counts as handled.
    m_client->FillQueue(m_subId);
    return true;
}

bool R2ARespHandler_Upload::ValidateMsg()
{
    if (!R2ARespHandler::ValidateMsg())
        return false;
    int code = JsonHelper::getInt(m_answer, "upload_code", -1);
    if (!JsonHelper::hasInt(m_answer, "upload_code") || code < 0 || code > 1) {
        m_errorText = _("Missing \"upload_code\" field or code is outof range.");
        return false;
    }
    // Only code 1 needs an address, since code 0 removes the item instead of sending it.
    if (code == 1 && !JsonHelper::has(m_answer, "upload_url")) {
        m_errorText = _("Missing \"upload_url\" field.");
        return false;
    }
    return true;
}

bool R2ARespHandler_Upload::DoIt()
{
    if (!ValidateMsg())
        return false;
    if (JsonHelper::getInt(m_answer, "upload_code") == 1)
        return SubmitItemForUpload((unsigned long)JsonHelper::getInt64(m_answer, "id", -1),
                                   JsonHelper::getString(m_answer, "upload_url"));
    return RemoveItemFromList();
}

bool R2ARespHandler_Upload::RemoveItemFromList()
{
    // Finds the item by job number, so a declined answer needs no id; the accepting branch of DoIt
    // reads the id from the answer instead.
    R2AFileList *list = m_client->FileList();
    if (list && list->RemoveFileItemByJob(m_job)) {
        m_client->m_filesLeft = (int)list->GetCount(true);
        m_client->ClearCurrentFile();
        return true;
    }
    m_errorText = wxString::Format(
            _("Could not locate file item associated with job number \"%u\" for deletion."),
            (unsigned)m_job);
    return false;
}

bool R2ARespHandler_AfterUpload::ValidateMsg()
{
    return R2ARespHandler::ValidateMsg();
}

// Does not stop at ValidateMsg, because a failed upload must also be recorded on its item and
// reported. The record is built first, while the item is still in the list, since success removes
// it. An item that cannot be found gives false before anything changes.
bool R2ARespHandler_AfterUpload::DoIt()
{
    Json::Value record(Json::objectValue);
    if (!MakeJsonFeedback("add", record))
        return false;
    R2AFileList *list = m_client->FileList();
    if (JsonHelper::getString(m_answer, "status") == "success") {
        record["status"] = "success";
        if (!list->RemoveFileItemByJob(m_job)) {
            m_errorText = wxString::Format(
                    _("Could not locate file item associated with job number \"%u\" for "
                      "deletion."),
                    (unsigned)m_job);
            // The record is handed out all the same, so the finished upload can be reported
            // although removing its item failed.
            m_result = Record(record);
            return false;
        }
    } else {
        record["status"] = "failed";
        Json::Value errors = JsonHelper::getArray(m_answer, "errors");
        if (!errors.empty()) {
            SResponseError first = ErrorOf(errors[0]);
            list->SetReasonByJob(m_job, first.code, first.severity,
                                 wxString::FromUTF8(first.description));
            record["error_code"] = first.code;
            record["error_description"] = first.description;
        }
        // A failed upload never stays pending, with or without an error entry.
        if (FileItem *item = list->ItemByJob(m_job))
            if (item->IsPending())
                list->SetError(m_job, -1);
    }
    m_result = Record(record);
    m_client->m_filesLeft = (int)list->GetCount(true);
    m_client->ClearCurrentFile();
    return true;
}

bool R2ARespHandler_TransactionClose::ValidateMsg()
{
    if (R2ARespHandler::ValidateMsg())
        return true;
    wxString text;
    GetError(text);
    // Sent from within the check, so the listener gets the server's reason before DoIt ends the
    // transaction on this side.
    m_client->CallOnFinishedCB(
            R2A_DIALOG_ENDED, m_job,
            wxString(_("Transaction could not be closed as requested. The server reported:")) + "\n"
                    + text);
    return false;
}

bool R2ARespHandler_TransactionClose::DoIt()
{
    if (!ValidateMsg()) {
        // A refused close ends the transaction on this side all the same: the next run starts.
        m_client->OnFinishedTransaction(false, this);
        return false;
    }
    // The notice goes out before OnFinishedTransaction, so the listener hears of this close before
    // a next run can start.
    m_client->CallOnFinishedCB(R2A_TRANSACTION_CLOSED, m_job,
                               _("Transaction close request acknowledged."));
    m_client->OnFinishedTransaction(true, this);
    return true;
}

// ---- folder download ----

bool R2ARespHandler_FolderDownload::ValidateMsg()
{
    return ValidateWithField("files", _("Missing \"files\" field."));
}

bool R2ARespHandler_FolderDownload::CreateFolder(const wxString &path)
{
    // An existing folder counts as success. Mkdir without its full-path flag makes a single level,
    // so QueuePage builds nested paths one component at a time.
    return wxFileName::DirExists(path) || wxFileName::Mkdir(path, 0777);
}

bool R2ARespHandler_FolderDownload::DoIt()
{
    if (!ValidateMsg())
        return false;
    SSyncData &run = m_client->SyncParams();
    R2AFileList *list = m_client->FileList();
    if (!list)
        return false;
    wxFileName target = wxFileName::DirName(run.targetPath);
    if (!CreateFolder(target.GetPath())) {
        m_errorText = wxString(_("Failed to create the target folder on the local machine: "))
                + run.targetPath;
        return false;
    }
    // Without an item for this job the answer is taken to be for the run's source folder itself,
    // and relative stays empty.
    FileItem *folderItem = list->ItemByJob(m_job);
    wxString relative;
    if (folderItem) {
        wxArrayString source = wxFileName::DirName(run.sourcePath, wxPATH_UNIX).GetDirs();
        wxArrayString dirs = folderItem->fileName.GetDirs();
        // The directory parts beyond the source path form relative: source /a/b and item folder
        // /a/b/c/d give c/d.
        for (size_t i = source.size(); i < dirs.size(); ++i)
            relative += (relative.empty() ? "" : "/") + dirs[i];
    }
    // The page's entries are named below the folder that was asked for.
    list->FillList(m_client->AnswerText(), relative);
    m_client->m_totalBytes = (int64_t)list->ByteTotal();
    m_client->m_fileCount = (int)list->GetCount(false);
    m_client->m_filesLeft = (int)list->GetCount(false);
    m_client->CallOutputCB(R2A_OUT_RUN_FINISHED, 0);
    // Held to the end of the method, so that choosing the page's items, queueing them and giving
    // the folder item its next job are one step for other threads that take this lock.
    std::lock_guard<std::recursive_mutex> lock(list->Mutex());
    if (!QueuePage(relative))
        return false;
    // Paging of this folder.
    Json::Value pagination = JsonHelper::getObject(m_answer, "pagination");
    int page = JsonHelper::getInt(pagination, "page", 0);
    int total = JsonHelper::getInt(pagination, "total_pages", 0);
    // QueuePage may have removed items since the first lookup, so the pointer is fetched again.
    folderItem = list->ItemByJob(m_job);
    // Page 1 of 3 asks for page 2, and page 3 of 3 asks for nothing. If both numbers are missing
    // they read as 0 and the paging ends.
    if (JsonHelper::has(m_answer, "pagination") && page < total) {
        wxString remote =
                folderItem ? folderItem->fileName.GetPath(0, wxPATH_UNIX) : run.sourcePath;
        int job = m_client->SendFolderRequest(remote, page + 1, 0);
        if (job < 0) {
            m_errorText = _(
                    "Failed to submit a job to get the next page of the folder download manifest.");
            return false;
        }
        // The folder item moves on to the new job, so that the next page's answer finds it through
        // ItemByJob and computes the same relative path. It leaves the list after the last page.
        if (folderItem)
            folderItem->jobNumber = (uint32_t)job;
    } else if (folderItem) {
        list->RemoveFileItemByJob(m_job);
    }
    return true;
}

bool R2ARespHandler_FolderDownload::QueuePage(const wxString &relative)
{
    SSyncData &run = m_client->SyncParams();
    R2AFileList *list = m_client->FileList();
    // Ids are gathered first, because the loop below removes items and would disturb a walk over
    // Items(). Only pending items without a job qualify, so files queued by an earlier page are
    // not queued twice.
    std::vector<unsigned long> ids;
    for (FileItem *item : list->Items())
        if (item && item->jobNumber == 0 && item->IsPending()
            && (item->kind == R2A_FILE || item->kind == R2A_FOLDER || item->kind == R2A_BUFFER))
            ids.push_back(item->id);
    wxFileName local = wxFileName::DirName(run.targetPath);
    // With nothing to fetch, the folder itself is the result: its path is created level by level,
    // a/b as a and then b, and reported with an empty name and folder 1.
    if (ids.empty()) {
        wxStringTokenizer parts(relative, "/", wxTOKEN_STRTOK);
        while (parts.HasMoreTokens()) {
            local.AppendDir(parts.GetNextToken());
            if (!CreateFolder(local.GetPath())) {
                m_errorText = wxString(_("Failed to create a folder on the local machine: "))
                        + local.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
                return false;
            }
        }
        Json::Value record(Json::objectValue);
        record["action"] = "add";
        record["path"] = Utf8(local.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR));
        record["name"] = "";
        record["folder"] = 1;
        record["size"] = 0;
        record["date"] = (Json::Int64)NowSeconds();
        record["cloudberth_account"] = run.accountId;
        m_client->CallOutput(R2A_OUT_FEEDBACK, (unsigned long)run.taskId, Record(record));
        return true;
    }
    // One number for the whole page, passed to each GetFile call below; without an engine it is 0.
    int32_t group = m_client->Engine() ? m_client->Engine()->NextClientNumber() : 0;
    for (unsigned long id : ids) {
        FileItem *item = list->ItemById(id);
        if (!item)
            continue;
        if (item->kind == R2A_FOLDER) {
            wxFileName folder = wxFileName::DirName(run.targetPath);
            wxStringTokenizer parts(item->relPath, "/", wxTOKEN_STRTOK);
            // The folder's own name goes last: relPath /a/b with the name c gives a, b, c.
            wxArrayString components;
            while (parts.HasMoreTokens())
                components.push_back(parts.GetNextToken());
            components.push_back(item->GetFullName());
            for (const wxString &component : components) {
                folder.AppendDir(component);
                // The inside test comes first in the condition, so a component that it finds to
                // lead out of the target path ends the page before that folder is created.
                if (!PathUtils::isInside(Utf8(wxFileName::DirName(run.targetPath).GetPath()),
                                         Utf8(folder.GetPath()))
                    || !CreateFolder(folder.GetPath())) {
                    m_errorText = wxString(_("Failed to create a folder on the local machine: "))
                            + item->fileName.GetFullPath();
                    return false;
                }
            }
            if (!list->RemoveFileItemById(id)) {
                m_errorText = wxString::Format(
                        _("Could not locate folder-item in file list with id \"%u\" for "
                          "deletion."),
                        (unsigned)id);
                return false;
            }
            continue;
        }
        wxString localPath = m_client->LocalTargetOf(item);
        wxFileName localName(localPath);
        // Hashing reads the whole local file, so it comes last in the condition. An item without a
        // remote digest cannot be compared and goes on to GetFile.
        if (item->kind == R2A_FILE && !item->remoteDigest.empty() && localName.FileExists()
            && FileItem::CalculateMD5(localPath) == item->remoteDigest) {
            wxLogMessage("File is up-to-date: %s.", localPath);
            // Read before the removal, since the item is no longer in the list afterwards.
            int64_t size = item->GetSize();
            if (!list->RemoveFileItemById(id)) {
                m_errorText = wxString::Format(
                        _("Could not locate file-item in file list with id \"%u\" for "
                          "deletion."),
                        (unsigned)id);
                return false;
            }
            m_client->m_filesLeft = (int)list->GetCount(true);
            m_client->m_totalBytesDone += size;
            m_client->ClearCurrentFile();
            m_client->CallOutputCB(R2A_OUT_RUN_FINISHED, 0);
            continue;
        }
        wxString local;
        // A result of 0 means that an empty local file was made and only has to be announced, a
        // negative one ends the page with an error, and a positive one needs no further step here.
        int r = m_client->GetFile(id, &local, group);
        if (r == 0) {
            m_client->NotifyCreatedLocalEmptyFile(id, local);
        } else if (r < 0) {
            m_errorText = wxString::Format(_("Could not schedule download job: %d - %s"), r,
                                           Rudi2Vez::GetErrorText(r));
            return false;
        }
    }
    return true;
}
