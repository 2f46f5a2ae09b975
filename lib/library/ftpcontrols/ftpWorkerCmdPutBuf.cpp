#include "ftpWorkerCmdPutBuf.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"

bool ftpWorkerCmdPutBuf::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    SetRequestUrl(m_job->remoteUrl, m_job->remoteName);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 1L);
    // The text is kept from the first run: a retry sends the same bytes although the result
    // text may hold an error by then.
    if (!m_job->uploadSourceSet) {
        m_job->uploadSource = m_job->result;
        m_job->uploadSourceSet = true;
    }
    if (!m_upload.setBuffer(m_job->uploadSource, m_job)) {
        m_result = -1;
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ftpWorkerCmdBase::ReadMemoryCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &m_upload);
    m_job->startTime = wxDateTime::UNow();
    m_result = m_curlInfo->Perform();
    if (m_result != CURLE_OK) {
        FTPLOG(FTL_WARNING, "Curl returned error code %d for job %u.", m_result, m_job->jobNumber);
        m_job->result.clear();
        return false;
    }
    return true;
}

bool ftpWorkerCmdPutBuf::GetFeedback()
{
    return GetUploadFeedback();
}
