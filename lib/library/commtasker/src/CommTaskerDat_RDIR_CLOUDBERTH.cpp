/*
 * Lists a hosted folder or, without an account and at the root, the accounts. DoRequest signs in
 * first unless the client is already connected with the same user and password. After a sign-in
 * for a folder, the first completion only sends the listing request; the next one parses the JSON
 * answer into m_fileList and adds a "dir" result. When the client returns R2A_NOVALIDSLUGID for a
 * path, the task asks for the accounts instead and moves to "/".
 */
#include "CommTaskerDat_RDIR_CLOUDBERTH.h"

#include "CommTasker.h"
#include "JobReadyInfo.h"
#include "JsonHelper.h"
#include "Rudi2Vez.h"
#include "ServerInfo.h"

#include <wx/intl.h>

namespace {
// The value -1 means no time and gives an invalid wxDateTime. The wxLongLong constructor counts
// milliseconds, hence the factor: 1700000000 becomes 1700000000000.
wxDateTime TimeOf(long long seconds)
{
    return seconds == -1 ? wxDateTime() : wxDateTime(wxLongLong(seconds) * 1000);
}
} // namespace

// Asks for the accounts in place of the folder. The message is set only when the task was not at
// "/" already, so a request for the root does not report a missing path.
void CommTaskerDat_RDIR_CLOUDBERTH::FallBackToAccount(Rudi2Vez *client)
{
    client->GetAccountInfo(m_taskId);
    if (m_remoteFolder != "/") {
        SetRemote("/", wxString());
        SetFailMessage(_("The requested path doesn't exist on the server."), 1);
    }
}

int CommTaskerDat_RDIR_CLOUDBERTH::DoRequest(CommTasker *tasker, ServerInfo *server,
                                             const wxString &)
{
    Rudi2Vez *client = RequestClient(tasker);
    if (!client)
        return 0;
    wxString user = wxString::FromUTF8(server->ServerUser);
    wxString password = wxString::FromUTF8(server->EffectivePass());
    int result;
    // A changed user or password forces a new sign-in. The password is compared with the one kept
    // in the tasker, which is why it is stored there just before Connect.
    if (!client->IsConnected() || client->UserName() != user
        || tasker->GetClientPassword() != password) {
        tasker->SetClientPassword(password);
        result =
                client->Connect(wxString::FromUTF8(server->Url), user, password, "basic", m_taskId);
    } else {
        // A length of at most 1 takes both "" and "/" as the root. With an account set, the root
        // is listed like any other folder.
        if (m_accountId < 0 && m_remoteFolder.length() <= 1)
            result = client->GetAccountInfo(m_taskId);
        else
            result = client->GetDirListing(m_accountId, m_remoteFolder, m_taskId);
    }
    // The account request sent here takes the place of the failed one, so DoRequest returns 1
    // without passing the error code to RequestTaken.
    if (result == R2A_NOVALIDSLUGID) {
        client->GetAccountInfo(m_taskId);
        SetRemote("/", wxString());
        SetFailMessage(_("The requested path doesn't exist on the server."), 1);
        return 1;
    }
    return RequestTaken(result, 2);
}

int CommTaskerDat_RDIR_CLOUDBERTH::HandleCompletedJobMsg()
{
    Rudi2Vez *client = Client();
    bool lookUp = m_accountId < 0 && m_remoteFolder.length() <= 1;
    // An account look-up skips this branch: the data that came with its sign-in is parsed below,
    // and no second request is sent.
    if (m_jobDataCode == 2 && !lookUp && client) {
        // Signed in for a listing: ask for it now; its answer completes the task.
        if (client->GetDirListing(-1, m_remoteFolder, m_taskId) == R2A_NOVALIDSLUGID)
            FallBackToAccount(client);
        return 1;
    }
    // Any one of these signs ends the task with a -1 notification and no result, before the answer
    // is parsed.
    if (m_severity == 3 || m_jobDataCode < 0 || m_errorCode == 4) {
        SetState(ST_FAILED);
        NotifyStatus(-1);
        return 1;
    }
    PreHandleJobMsg();
    if (!m_jobDataText.empty())
        m_resultText = m_jobDataText; // the service's answer
    if (m_state < ST_DONE)
        SetState(ST_DONE);
    m_fileList.clear();
    if (m_errorCode == 0)
        ParseDirListing(nullptr);
    JobReadyInfo *info = new JobReadyInfo(m_taskId);
    info->action = "dir";
    info->jobNumber = m_currentJob;
    // The perms field carries the account id here, not permissions. It is read after
    // ParseDirListing, which may have replaced m_accountId with the id in the answer.
    info->entry.perms = m_accountId;
    info->path = m_remoteFolder;
    NotifyStatus(static_cast<int>(AddResult(info)));
    return 1;
}

// Reads m_jobDataText and ignores the job argument, so callers can pass nullptr. Message 100101
// carries accounts and 600100 the files of a folder; another id leaves the list as it was. Text
// that is not a JSON object sets error code -2.
void CommTaskerDat_RDIR_CLOUDBERTH::ParseDirListing(ftpWorkerMsg *)
{
    if (m_jobDataText.empty() || m_jobDataCode == 0)
        return;
    Json::Value root;
    if (!JsonHelper::ParseJson(std::string(m_jobDataText.utf8_str()), root) || !root.isObject()) {
        m_resultText = _("Cloudberth returned a messages that can not be processed.");
        m_errorCode = -2;
        return;
    }
    int messageId = JsonHelper::getInt(root, "message_id");
    if (messageId == 100101) {
        Json::Value accounts = JsonHelper::getArray(root, "cloudberth_accounts");
        for (Json::ArrayIndex i = 0; i < accounts.size(); ++i) {
            const Json::Value &account = accounts[i];
            FtpFileInfo entry;
            // An account is stored as a list entry: its slug is the name, its quota the size and
            // its creation time the date.
            entry.Init(wxString::FromUTF8(JsonHelper::getString(account, "slug")),
                       static_cast<uint64_t>(JsonHelper::getInt64(account, "quota")),
                       TimeOf(JsonHelper::getInt64(account, "created_on")), false, false,
                       JsonHelper::getInt(account, "id"), true);
            m_fileList.push_back(entry);
        }
    } else if (messageId == 600100) {
        // Taken before the loop because each file entry below is given m_accountId.
        if (JsonHelper::has(root, "cloudberth_account"))
            m_accountId = JsonHelper::getInt(root, "cloudberth_account");
        Json::Value files = JsonHelper::getArray(root, "files");
        for (Json::ArrayIndex i = 0; i < files.size(); ++i) {
            const Json::Value &file = files[i];
            wxString name = wxString::FromUTF8(JsonHelper::getString(file, "name"));
            // These two stand for the folder itself and its parent, not for content.
            if (name == "." || name == "..")
                continue;
            FtpFileInfo entry;
            entry.Init(name, static_cast<uint64_t>(JsonHelper::getInt64(file, "size")),
                       TimeOf(JsonHelper::getInt64(file, "mtime")), false, false, m_accountId,
                       false);
            Json::Value perms = JsonHelper::getMember(file, "permissions");
            // Permissions may arrive as text or as a whole number; other types give an empty text.
            // Only the last four characters are passed on, so "100644" becomes "0644".
            wxString permText = perms.isString() ? wxString::FromUTF8(perms.asString())
                    : perms.isIntegral()         ? wxString::Format("%lld", perms.asInt64())
                                                 : wxString();
            wxString mode = CommTasker::PermHex2Str(permText.Right(4));
            // The cut to four characters drops any leading type digits, so the folder mark is set
            // from the "type" field.
            if (JsonHelper::getString(file, "type") == "dir")
                mode[0] = 'd';
            entry.SetPerms(mode);
            m_fileList.push_back(entry);
        }
    }
}
