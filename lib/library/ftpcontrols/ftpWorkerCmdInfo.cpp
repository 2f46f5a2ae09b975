/*
 * Finds out whether a remote name exists and, where possible, its size and time. Exec asks
 * directly first: Probe lets libcurl fetch the size, and on FTP AskTime adds the time with MDTM.
 * If that gives no clear answer, GetInfoFromListing looks the name up in a folder listing. The
 * outcome is kept in m_state: 1 undecided, 2 absent, 3 present, 4 present with details. Probe and
 * Ask share the curl handle and m_replies, and each clears the replies of the one before.
 */
#include "ftpWorkerCmdInfo.h"

#include "FolderHelper.h"
#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

// The targets are written only when the details are found, so the caller should preset them. The
// listing lookup receives just the time target, so size can stay untouched even when the state is
// 4.
int ftpWorkerCmdInfo::GetInfo(bool update, int64_t *size, wxDateTime *time)
{
    m_update = update;
    m_sizeTarget = size;
    m_timeTarget = time;
    Exec();
    return m_state;
}

// Goes straight to the listing without a direct question. As m_update is false, the result is 1
// for a failed listing, 2 for a missing name and 3 for a found one.
int ftpWorkerCmdInfo::ExistsFolder()
{
    m_update = false;
    m_sizeTarget = nullptr;
    m_timeTarget = nullptr;
    GetInfoFromListing();
    return m_state;
}

bool ftpWorkerCmdInfo::Exec()
{
    // Set before the first early return, so that a refused name or a failed setup reads as
    // undecided and not as absent.
    m_state = 1;
    // A check never leaves the job's folder.
    if (!AcceptRemoteName(m_job->remoteName))
        return false;
    if (!ftpWorkerCmdBase::Exec())
        return false;
    GetInfoDirect();
    if (m_state >= 2) {
        if (m_curlInfo->m_tempNameUpload && m_state >= 3)
            m_job->resumePos = m_tempSize;
        return true;
    }
    // A listing would need the same login, so it is not tried.
    if (m_result == CURLE_LOGIN_DENIED) {
        m_job->errorCode = CURLE_LOGIN_DENIED;
        return false;
    }
    // The listing may change m_result, so the code of the direct question is kept and put back
    // afterwards.
    int direct = m_result;
    GetInfoFromListing();
    m_result = direct;
    m_job->errorCode = direct;
    // Absent counts as success too: the check has its answer, and only an undecided state fails.
    return m_state != 1;
}

// Returns -1 for a failed setup or request and also when the server gave no size, so 0 really
// means an empty file.
int64_t ftpWorkerCmdInfo::SizeOf(const wxString &name)
{
    if (!ftpWorkerCmdBase::Exec())
        return -1;
    int64_t size = -1, seconds = -1;
    return Probe(name, false, &size, &seconds) == CURLE_OK ? size : -1;
}

// Asks about one name without transferring its content. Both outputs are written on every path,
// with -1 for a value that is not known.
CURLcode ftpWorkerCmdInfo::Probe(const wxString &name, bool time, int64_t *size, int64_t *seconds)
{
    CURL *curl = Curl();
    m_replies.clear();
    SetRequestUrl(m_job->remoteUrl, name);
    CaptureReplies();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::BlackholeCallback);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(curl, CURLOPT_FILETIME, time ? 1L : 0L);
    CURLcode rc = m_curlInfo->Perform();
    curl_off_t length = -1, stamp = -1;
    if (rc == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        curl_easy_getinfo(curl, CURLINFO_FILETIME_T, &stamp);
    }
    // The handle is used again for later requests, which would otherwise inherit the run without a
    // body.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_FILETIME, 0L);
    *size = length;
    *seconds = stamp;
    return rc;
}

CURLcode ftpWorkerCmdInfo::Ask(const wxString &verb, const wxString &name)
{
    CURL *curl = Curl();
    m_replies.clear();
    // The list of the previous question must go first, or its command would be sent again with the
    // new one.
    if (m_quotes) {
        curl_slist_free_all(m_quotes);
        m_quotes = nullptr;
    }
    if (!AddQuoteLine(verb, {name}))
        return CURLE_URL_MALFORMAT;
    SetRequestUrl(m_job->remoteUrl, wxString());
    CaptureReplies();
    // PREQUOTE runs after libcurl has changed into the URL's folder, so the bare name is enough.
    // It is reset after the run because the next call frees the list.
    curl_easy_setopt(curl, CURLOPT_PREQUOTE, m_quotes);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    CURLcode rc = m_curlInfo->Perform();
    curl_easy_setopt(curl, CURLOPT_PREQUOTE, (curl_slist *)nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    return rc;
}

void ftpWorkerCmdInfo::GetInfoDirect()
{
    // Zero remains if the request succeeds but brings no size; Exec treats it like 1 and turns to
    // the listing.
    m_state = 0;
    int64_t size = -1, seconds = -1;
    // FTP: libcurl's TYPE I and SIZE (a refusal keeps the connection, which a refused quote
    // command would not), then MDTM below. SFTP: libcurl stats the file.
    m_result = Probe(m_job->remoteName, IsSftp(), &size, &seconds);
    bool answered = m_result == CURLE_OK || m_result == CURLE_REMOTE_FILE_NOT_FOUND;
    if (!answered) {
        FTPLOG(FTL_ERROR, "Curl error %d: %s", m_result, wxString::FromUTF8(m_errorBuffer));
        HeaderLogDump();
        m_state = 1;
        return;
    }
    // Must be read before TempSize or AskTime, which clear the replies. A 550 whose text contains
    // "regular file" gives state 3 for a download, while any other 550 gives 2.
    auto refused = m_replies.find(550);
    if (refused != m_replies.end() || m_result == CURLE_REMOTE_FILE_NOT_FOUND) {
        // A refusal is an answer: absent, or a name that is no plain file (downloads only).
        bool exists = m_job->taskType != TT_PUT && refused != m_replies.end()
                && refused->second.Contains("regular file");
        if (m_update)
            m_job->conflict = exists ? 3 : 2;
        m_state = exists ? 3 : 2;
        // The job's code for a refused SIZE (its user text), as a refused command gives it.
        m_result = CURLE_QUOTE_ERROR;
        return;
    }
    if (size >= 0) {
        // For uploads under a temporary name, the size of the part already there is fetched as
        // well; Exec makes it the resume position. A missing part gives -1, which becomes 0.
        if (m_curlInfo->m_tempNameUpload)
            m_tempSize = std::max<int64_t>(TempSize(), 0);
        if (!IsSftp())
            seconds = AskTime();
        if (seconds < 0) {
            // Size known, time refused: the name exists; the job is left as it was.
            m_state = 3;
        } else {
            wxDateTime time((time_t)seconds);
            if (m_update) {
                m_job->remoteSize = (uint64_t)size;
                m_job->remoteTime = time;
                m_job->conflict = 4;
            }
            if (m_sizeTarget)
                *m_sizeTarget = size;
            if (m_timeTarget)
                *m_timeTarget = time;
            m_state = 4;
        }
    }
    // These are the replies of the latest request, on FTP normally MDTM. A 500 there withdraws
    // state 3, so Exec goes on to the listing.
    if (m_replies.count(500))
        m_state = 1;
}

int64_t ftpWorkerCmdInfo::TempSize()
{
    int64_t size = -1, unused = -1;
    return Probe(".#bf#" + m_job->remoteName, false, &size, &unused) == CURLE_OK ? size : -1;
}

int64_t ftpWorkerCmdInfo::AskTime()
{
    if (Ask("MDTM", m_job->remoteName) != CURLE_OK)
        return -1;
    auto reply = m_replies.find(213);
    if (reply == m_replies.end())
        return -1;
    // YYYYMMDDHHMMSS[.fff], UTC as the FTP extensions define it.
    wxString text = reply->second.BeforeFirst('.');
    text.Trim(true).Trim(false);
    struct tm parts = {};
    // Length and digits are checked first because sscanf alone would accept blanks or signs inside
    // the two-digit fields.
    if (text.length() != 14 || !text.IsNumber()
        || sscanf(text.utf8_str(), "%4d%2d%2d%2d%2d%2d", &parts.tm_year, &parts.tm_mon,
                  &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec)
                != 6)
        return -1;
    // struct tm counts years from 1900 and months from 0: year 2000 becomes 100 and December 11.
    // timegm then reads the parts as UTC, whatever the local time zone.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    time_t seconds = timegm(&parts);
    return seconds < 0 ? -1 : (int64_t)seconds;
}

void ftpWorkerCmdInfo::GetInfoFromListing()
{
    wxString listing;
    if (!GetDirListing(&listing, IsSftp() ? wxString() : m_job->remoteName)) {
        FTPLOG(FTL_WARNING, "Failed to get a directory listing due to a Curl error.");
        m_state = 1;
        return;
    }
    // From here the listing is readable, so a name that is not found in it counts as absent.
    m_state = 2;
    bool hidden = (m_job->options.load() & FTPOPT_HIDDEN) != 0;
    if (FolderHelper::GetInstance()->findFileName(m_job, listing, m_update, m_timeTarget, hidden))
        m_state = m_update ? 4 : 3;
}
