#include "ftpWorkerCmdInfo.h"

#include "FolderHelper.h"
#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"

int ftpWorkerCmdInfo::GetInfo(bool update, int64_t *size, wxDateTime *time)
{
    m_update = update;
    m_sizeTarget = size;
    m_timeTarget = time;
    Exec();
    return m_state;
}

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
    m_state = 1;
    if (!ftpWorkerCmdBase::Exec())
        return false;
    // A check never leaves the job's folder.
    if (!IsContainedName(m_job->remoteName)) {
        FTPLOG(FTL_ERROR, "Remote name refused for job %u.", m_job->jobNumber);
        m_result = CURLE_URL_MALFORMAT;
        return false;
    }
    GetInfoDirect();
    if (m_state >= 2) {
        if (m_curlInfo->m_tempNameUpload && m_state >= 3)
            m_job->resumePos = m_tempSize;
        return true;
    }
    if (m_result == CURLE_LOGIN_DENIED) {
        m_job->errorCode = CURLE_LOGIN_DENIED;
        return false;
    }
    int direct = m_result;
    GetInfoFromListing();
    m_result = direct;
    m_job->errorCode = direct;
    return m_state != 1;
}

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
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_FILETIME, 0L);
    *size = length;
    *seconds = stamp;
    return rc;
}

void ftpWorkerCmdInfo::GetInfoDirect()
{
    m_state = 0;
    int64_t size = -1, seconds = -1;
    m_result = Probe(m_job->remoteName, true, &size, &seconds);
    if (m_result == CURLE_REMOTE_FILE_NOT_FOUND) {
        // A refusal is an answer: absent, or a name that is no plain file (downloads only).
        auto refused = m_replies.find(550);
        bool exists = m_job->taskType != TT_PUT && refused != m_replies.end()
                && refused->second.Contains("regular file");
        if (m_update)
            m_job->conflict = exists ? 3 : 2;
        m_state = exists ? 3 : 2;
        return;
    }
    if (m_result != CURLE_OK) {
        FTPLOG(FTL_ERROR, "Curl error %d: %s", m_result, wxString::FromUTF8(m_errorBuffer));
        HeaderLogDump();
        m_state = 1;
        return;
    }
    if (size >= 0) {
        if (m_curlInfo->m_tempNameUpload) {
            int64_t tempSize = -1, unused = -1;
            CURLcode rc = Probe(".#bf#" + m_job->remoteName, false, &tempSize, &unused);
            m_tempSize = rc == CURLE_OK && tempSize > 0 ? tempSize : 0;
        }
        if (seconds < 0) {
            // Size known, time refused: the name exists; the job is left as it was.
            m_state = 3;
        } else {
            // libcurl reads the MDTM reply as UTC, as the FTP extensions define it.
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
    if (m_replies.count(500))
        m_state = 1;
}

void ftpWorkerCmdInfo::GetInfoFromListing()
{
    wxString listing;
    if (!GetDirListing(&listing, IsSftp() ? wxString() : m_job->remoteName)) {
        FTPLOG(FTL_WARNING, "Failed to get a directory listing due to a Curl error.");
        m_state = 1;
        return;
    }
    m_state = 2;
    bool hidden = (m_job->options.load() & FTPOPT_HIDDEN) != 0;
    if (FolderHelper::GetInstance()->findFileName(m_job, listing, m_update, m_timeTarget, hidden))
        m_state = m_update ? 4 : 3;
}
