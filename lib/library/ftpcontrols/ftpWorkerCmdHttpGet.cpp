#include "ftpWorkerCmdHttpGet.h"

#include "FtpCurlCommands.h"
#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"

size_t ftpWorkerCmdHttpGet::WriteBodyCallback(char *data, size_t size, size_t count, void *cmd)
{
    auto *self = static_cast<ftpWorkerCmdHttpGet *>(cmd);
    MemoryClass *memory = self->m_job->memory;
    if (!memory->buffer) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(self->Curl(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK
            && length > 0)
            memory->reserve((uint64_t)length + 1);
    }
    return ftpWorkerCmdBase::WriteMemoryCallback(data, size, count, memory);
}

bool ftpWorkerCmdHttpGet::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    CURL *curl = Curl();
    SetUrl(BuildUrl(m_job->remoteUrl));
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Larger reads, as curl's own tool makes: a big body arrives in fewer, larger appends.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 128L * 1024);
    // The status is read from libcurl; answer headers are collected only for the log.
    ReceiveAnswerInMemory();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdHttpGet::WriteBodyCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    SetHttpAuth();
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
    // The caller asked for text unless it keeps the bytes raw (option 0x2000).
    return FinishBody(true);
}
