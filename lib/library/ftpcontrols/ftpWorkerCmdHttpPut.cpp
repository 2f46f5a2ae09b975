/*
 * Uploads a local file as the body of an HTTP PUT. Exec sets up the request, opens the file, lets
 * libcurl pull the data through the read callback and leaves the server's answer to FinishBody.
 * The file is open only around the transfer, and GetFeedback passes on to the shared upload
 * feedback.
 */
#include "ftpWorkerCmdHttpPut.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"

#include <sys/stat.h>

bool ftpWorkerCmdHttpPut::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    CURL *curl = Curl();
    SetCurlUrl(m_job->remoteUrl, m_job->remoteName);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Together with the next option this ends an upload that stays below 1 byte per second for 30
    // seconds, instead of letting it hang.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    ReceiveAnswerInMemory();
    m_file.name = m_job->localPath;
    struct stat info;
    // The size is taken from the opened file rather than from its path, so it belongs to the very
    // file that is sent.
    if (!m_file.Open("rb") || fstat(fileno(m_file.file), &info) != 0) {
        FTPLOG(FTL_ERROR, "CURL upload failed: source file \"%s\" cannot be opened",
               m_job->localPath);
        m_result = CURLE_READ_ERROR;
        // No request has been made yet, so the error text and the failed state are set here.
        m_job->result = FtpWorkerEngine::ErrorMessage(CURLE_READ_ERROR);
        m_job->updateState(ST_FAILED);
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ftpWorkerCmdBase::ReadFileCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &m_file);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, (curl_off_t)info.st_size);
    m_job->startTime = wxDateTime::UNow();
    m_result = m_curlInfo->Perform();
    m_file.Close();
    if (m_result != CURLE_OK) {
        // Any part of an answer received before the failure must not pass for a result.
        m_job->result.clear();
        FTPLOG(FTL_ERROR, "CURL upload final result is failed with code %d.", m_result);
        HttpHeaderLogDump();
        return false;
    }
    return FinishBody();
}

bool ftpWorkerCmdHttpPut::GetFeedback()
{
    return GetUploadFeedback();
}
