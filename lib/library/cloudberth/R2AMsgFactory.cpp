/*
 * Turns client calls into the JSON text of numbered requests. Init runs first, since it stores the
 * UTF-8 application data and the configured supplement that the message constructor reads back
 * through the factory. The Make methods create a message with its id and version 1, add their own
 * members and return the text; sending is left to the caller. Manifest entries and single upload
 * requests share AddFileItem, which takes its options from the client's run parameters.
 */
#include "R2AMsgFactory.h"

#include "FileItem.h"
#include "JsonHelper.h"
#include "R2AFileList.h"
#include "R2AJsonMsg.h"
#include "R2AJsonParser.h"
#include "Rudi2Vez.h"

namespace {
std::string Utf8(const wxString &text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}
} // namespace

R2AMsgFactory::R2AMsgFactory() = default;
R2AMsgFactory::~R2AMsgFactory() = default;

void R2AMsgFactory::Init(const wxString &applicationId, const wxString &applicationVersion,
                         const wxString &platform, Rudi2Vez *client,
                         const wxString &platformVersion, const wxString &language)
{
    m_clientVersion = 1;
    m_applicationId = Utf8(applicationId);
    m_applicationVersion = Utf8(applicationVersion);
    m_platform = Utf8(platform);
    m_platformVersion = Utf8(platformVersion);
    m_language = Utf8(language);
    m_client = client;
    // Cleared first, so that a repeated Init with a null client or an unusable text leaves an
    // earlier supplement unused.
    m_supplementValid = false;
    if (client) {
        R2AJsonParser parser;
        const std::string &text = client->Configuration().supplement;
        // DoParse is used instead of Parse, so an empty or broken supplement is passed over
        // without a log warning. An array parses too, but only an object can be looked up by
        // message id.
        m_supplementValid = parser.DoParse(text) && parser.GetRoot().isObject();
        if (m_supplementValid)
            m_supplement = parser.GetRoot();
    }
}

std::string R2AMsgFactory::SessionId()
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return m_sessionId;
}

void R2AMsgFactory::SetSessionId(const std::string &id)
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    m_sessionId = id;
}

void R2AMsgFactory::AddApplicationInfo(R2AJsonMsg *message)
{
    message->root["client_version"] = m_clientVersion;
    message->root["application_version"] = m_applicationVersion;
    message->root["platform"] = m_platform;
    message->root["platform_version"] = m_platformVersion;
    message->root["language"] = m_language;
}

wxString R2AMsgFactory::AddApplicationInfo()
{
    // Both version fields are written even when empty, while the platform and language parts are
    // dropped when empty; the JSON form carries those as empty strings.
    wxString text = wxString::Format("client_version=%d&application_version=%s", m_clientVersion,
                                     wxString::FromUTF8(m_applicationVersion));
    if (!m_platform.empty())
        text += "&platform=" + wxString::FromUTF8(m_platform);
    if (!m_platformVersion.empty())
        text += "&platform_version=" + wxString::FromUTF8(m_platformVersion);
    if (!m_language.empty())
        text += "&language=" + wxString::FromUTF8(m_language);
    return text;
}

void R2AMsgFactory::AddFileItem(FileItem *item, Json::Value &entry)
{
    uint32_t flags = m_client ? m_client->SyncParams().flags : 0;
    wxString target = m_client ? m_client->SyncParams().targetPath : wxString();
    // With the copies flag, an item without a duplicate mark sends 2 and one that has a mark sends
    // 1; without the flag the member is absent.
    if (m_client && (flags & R2A_SYNC_COPIES))
        entry["copy_when_exists"] = item->duplicateMark.empty() ? 2 : 1;
    entry["id"] = (Json::UInt)item->id;
    entry["hash"] = item->GetHash(m_client ? (flags & R2A_SYNC_UTF8) != 0 : true);
    entry["name"] = Utf8(item->GetFullName());
    // relPath is appended without a separator, so one trailing slash of the target is dropped:
    // "/www/" and "/img" give "/www/img".
    if (target.EndsWith("/"))
        target.RemoveLast();
    entry["path"] = Utf8(target + item->relPath);
    entry["archive"] = (Json::UInt)((item->flags & R2A_ITEM_ARCHIVE) ? 1 : 0);
    entry["size"] = (Json::UInt64)item->GetSize();
    // Only the exact text 0666 counts as writable; 0777 gives 0.
    entry["writable"] = item->permissions == "0666" ? 1 : 0;
    int32_t modified = item->GetModificationTime();
    // A time of -1 goes out as 4294967295, the same 32 bits read as unsigned.
    entry["modified"] = (Json::UInt)(modified == -1 ? 4294967295u : (uint32_t)modified);
    entry["type"] = item->kind == R2A_RESOURCE ? "resource"
                                               : (item->kind == R2A_FOLDER ? "folder" : "file");
}

std::string R2AMsgFactory::MakeConnectMsg()
{
    R2AJsonMsg msg(100, 1, this);
    AddApplicationInfo(&msg);
    return msg.Write();
}

std::string R2AMsgFactory::MakeFetchUserInfoMsg()
{
    return R2AJsonMsg(100000, 1, this).Write();
}

std::string R2AMsgFactory::MakeManifestMsg(R2AFileList *list, unsigned long maxEntries, int account,
                                           long long bytesTotal)
{
    R2AJsonMsg msg(200000, 1, this);
    msg.root["cloudberth_account"] = account;
    msg.root["bytes_total"] = std::to_string(bytesTotal);
    allAnnounced = true;
    // The lock covers the whole walk, so that choosing an item and marking it as in a page is one
    // step for other threads that take it.
    std::lock_guard<std::recursive_mutex> lock(list->Mutex());
    unsigned long count = 0;
    bool full = false;
    Json::Value files(Json::arrayValue);
    for (FileItem *item : list->Items()) {
        // Items put in an earlier page are no longer in the created state, so repeated calls page
        // through the list without keeping a position.
        if (!item || item->state != R2A_ITEM_CREATED)
            continue;
        Json::Value entry(Json::objectValue);
        AddFileItem(item, entry);
        files.append(entry);
        item->SetState(R2A_ITEM_IN_PAGE, 0);
        // With maxEntries 2 and three new items, the first call takes two and writes last 0, the
        // second takes one and writes last 1. With exactly two items, the second message has no
        // files and carries last 1. A maxEntries of 0 sets no limit.
        if (++count == maxEntries) {
            allAnnounced = false;
            full = true;
            break;
        }
    }
    if (!files.empty())
        msg.root["files"] = files;
    msg.root["last"] = full ? 0 : 1;
    return msg.Write();
}

std::string R2AMsgFactory::MakeDownloadFolderMsg(int account, const wxString &path, bool hash,
                                                 int page)
{
    R2AJsonMsg msg(210000, 1, this);
    msg.root["cloudberth_account"] = account;
    if (page != -1)
        msg.root["page"] = page;
    msg.root["hash"] = hash ? 1 : 0;
    msg.root["path"] = Utf8(path);
    return msg.Write();
}

std::string R2AMsgFactory::MakeRequestUploadMsg(FileItem *item, bool uploadCode,
                                                const wxString &site)
{
    R2AJsonMsg msg(300000, 1, this);
    msg.root["upload_code"] = uploadCode ? 1 : 0;
    if (!site.empty())
        msg.root["site"] = Utf8(site);
    Json::Value entry(Json::objectValue);
    AddFileItem(item, entry);
    msg.root["file"] = entry;
    return msg.Write();
}

std::string R2AMsgFactory::MakeCloseSessionMsg(int reason)
{
    R2AJsonMsg msg(400000, 1, this);
    msg.root["reason_code"] = reason;
    return msg.Write();
}

std::string R2AMsgFactory::MakeCreateAccountMsg()
{
    R2AJsonMsg msg(500000, 1, this);
    AddApplicationInfo(&msg);
    return msg.Write();
}

std::string R2AMsgFactory::MakeFetchDirListingMsg(int account, const std::string &path)
{
    R2AJsonMsg msg(600000, 1, this);
    msg.root["cloudberth_account"] = account;
    msg.root["path"] = path;
    return msg.Write();
}

std::string R2AMsgFactory::MakeGetFileMsg(int account, const std::string &path)
{
    R2AJsonMsg msg(700000, 1, this);
    msg.root["cloudberth_account"] = account;
    msg.root["path"] = path;
    return msg.Write();
}

std::string R2AMsgFactory::MakeDeleteMsg(int account, const std::string &path, bool recursive)
{
    R2AJsonMsg msg(800000, 1, this);
    msg.root["cloudberth_account"] = account;
    msg.root["path"] = path;
    msg.root["recursive"] = recursive ? 1 : 0;
    return msg.Write();
}

std::string R2AMsgFactory::MakeMoveMsg(int account, const std::string &path,
                                       const std::string &newPath)
{
    R2AJsonMsg msg(810000, 1, this);
    msg.root["cloudberth_account"] = account;
    msg.root["path"] = path;
    msg.root["new_path"] = newPath;
    return msg.Write();
}

std::string R2AMsgFactory::MakeCreateDirMsg(int account, const std::string &path, bool recursive,
                                            const std::string &mode)
{
    R2AJsonMsg msg(820000, 1, this);
    msg.root["cloudberth_account"] = account;
    msg.root["path"] = path;
    msg.root["recursive"] = recursive ? 1 : 0;
    msg.root["mode"] = mode;
    return msg.Write();
}

bool R2AMsgFactory::MakeCommandMsg(int account, int messageId, const std::string &json,
                                   std::string &out)
{
    // Members copied from the JSON overwrite what is already there, including the account, the
    // message id and supplement values. Text that does not parse gives false and leaves out
    // unchanged; empty text adds nothing to the common members and the account.
    R2AJsonMsg msg(messageId, 1, this);
    msg.root["cloudberth_account"] = account;
    if (!json.empty()) {
        R2AJsonParser parser;
        if (!parser.Parse(json))
            return false;
        Json::Value value = parser.GetRoot();
        // Only an object carries members to copy; any other value adds nothing.
        if (value.isObject())
            for (const std::string &name : value.getMemberNames())
                msg.root[name] = value[name];
    }
    out = msg.Write();
    return true;
}
