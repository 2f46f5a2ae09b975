#include "ftpWorkerCmdHttpGet.h"

#include "FtpCurlCommands.h"
#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"

bool ftpWorkerCmdHttpGet::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    CURL *curl = Curl();
    SetUrl(BuildUrl(m_job->remoteUrl));
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteMemoryCallback);
    delete m_job->memory;
    m_job->memory = new MemoryClass(m_job);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, m_job->memory);
    // The status is read from libcurl; answer headers are collected only for the log.
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ftpWorkerCmdBaseHttp::WriteHttpHeaderCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &m_headers);
    if (m_authKind == 1)
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, (long)CURLAUTH_BASIC);
    else if (m_authKind == 2)
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, (long)CURLAUTH_DIGEST);
    if (FtpCurlCommands::HasSwitch(m_switches, "--ignore-content-length"))
        curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    m_job->result.clear();
    m_job->startTime = wxDateTime::UNow();
    m_result = m_curlInfo->Perform();
    if (m_result != CURLE_OK) {
        FTPLOG(FTL_WARNING, "Curl returned error code %d for job %u.", m_result, m_job->jobNumber);
        HeaderLogDump();
        return false;
    }
    double size = 0, speed = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD, &size);
    curl_easy_getinfo(curl, CURLINFO_SPEED_DOWNLOAD, &speed);
    m_job->transferSize = size;
    m_job->bytesDone = size;
    m_job->speed = speed;
    return FinishBody();
}
