/*
 * Declares the request builder, which keeps the application data, session id and supplement that
 * go into messages. Init fills it, the Make methods then return finished text, and the session id
 * can be replaced between them as answers arrive. The session id has a mutex and allAnnounced is
 * atomic, while the other fields are plain members, so Init must not overlap with message building
 * on another thread.
 */
#pragma once

#include "R2ATypes.h"

#include <atomic>
#include <mutex>
#include <string>
#include <wx/string.h>

#include <json/json.h>

class FileItem;
class R2AFileList;
class R2AJsonMsg;
class Rudi2Vez;

// Builds the JSON text of every request of the hosted-storage client.
class R2AMsgFactory
{
public:
    R2AMsgFactory();
    ~R2AMsgFactory();

    void Init(const wxString &applicationId, const wxString &applicationVersion,
              const wxString &platform, Rudi2Vez *client, const wxString &platformVersion,
              const wxString &language);

    std::string MakeConnectMsg();
    std::string MakeFetchUserInfoMsg();
    std::string MakeManifestMsg(R2AFileList *list, unsigned long maxEntries, int account,
                                long long bytesTotal);
    std::string MakeDownloadFolderMsg(int account, const wxString &path, bool hash, int page);
    std::string MakeRequestUploadMsg(FileItem *item, bool uploadCode, const wxString &site);
    std::string MakeCloseSessionMsg(int reason);
    std::string MakeCreateAccountMsg();
    std::string MakeFetchDirListingMsg(int account, const std::string &path);
    std::string MakeGetFileMsg(int account, const std::string &path);
    std::string MakeDeleteMsg(int account, const std::string &path, bool recursive);
    std::string MakeMoveMsg(int account, const std::string &path, const std::string &newPath);
    std::string MakeCreateDirMsg(int account, const std::string &path, bool recursive,
                                 const std::string &mode);
    // The one builder that can fail, so its text comes back through out.
    bool MakeCommandMsg(int account, int messageId, const std::string &json, std::string &out);

    void AddApplicationInfo(R2AJsonMsg *message);
    void AddFileItem(FileItem *item, Json::Value &entry);
    wxString AddApplicationInfo();

    // Returns a copy, because a reference would be read after the lock is released.
    std::string SessionId();
    void SetSessionId(const std::string &id);
    const std::string &ApplicationId() const { return m_applicationId; }
    bool SupplementValid() const { return m_supplementValid; }
    const Json::Value &Supplement() const { return m_supplement; }

    // True after a manifest that stayed below its entry limit, false after one that reached it,
    // even if no new items remain.
    std::atomic<bool> allAnnounced {false};

private:
    // Not owned. When null, file entries are built with zero flags and an empty target path.
    Rudi2Vez *m_client = nullptr;
    int m_clientVersion = 1;
    std::mutex m_sessionMutex;
    std::string m_sessionId;
    std::string m_applicationId;
    std::string m_applicationVersion;
    std::string m_platform;
    std::string m_platformVersion;
    std::string m_language;
    Json::Value m_supplement;
    bool m_supplementValid = false;
};
