#include "ftpWorkerCmdHttpPutBuf.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"

bool ftpWorkerCmdHttpPutBuf::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    CURL *curl = Curl();
    SetCurlUrl(m_job->remoteUrl, m_job->remoteName);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // The bytes go as they are: HTTP has no text mode, and libcurl's line-end conversion would
    // change the body after the chunk sizes were written.
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    // The text to send is taken (not copied) before the result text is replaced by the answer.
    if (!m_job->uploadSourceSet) {
        m_job->uploadSource.swap(m_job->result);
        m_job->result.clear();
        m_job->uploadSourceSet = true;
    }
    if (!m_upload.setBuffer(m_job->uploadSource, m_job)) {
        // A text that cannot be converted is not sent as an empty body.
        m_result = -1;
        return false;
    }
    ReceiveAnswerInMemory();
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ftpWorkerCmdBase::ReadMemoryCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &m_upload);
    m_job->startTime = wxDateTime::UNow();
    m_result = m_curlInfo->Perform();
    if (m_result != CURLE_OK) {
        FTPLOG(FTL_WARNING, "Curl returned error code %d for job %u.", m_result, m_job->jobNumber);
        m_job->result.clear();
        return false;
    }
    return FinishBody();
}

bool ftpWorkerCmdHttpPutBuf::GetFeedback()
{
    return GetUploadFeedback();
}
