#include "ftpWorkerCmdGet.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

bool ftpWorkerCmdGet::Exec()
{
    // A name is a single name; without one the URL itself names the file.
    if (IsFtpFamily() && (!m_job->remoteName.empty() || m_job->remoteUrl.EndsWith("/"))
        && !AcceptRemoteName(m_job->remoteName))
        return false;
    if (!ftpWorkerCmdBase::Exec())
        return false;
    CURL *curl = Curl();
    SetRequestUrl(m_job->remoteUrl, m_job->remoteName);
    m_file.Close();
    m_file.name = m_job->localPath;
    m_file.job = m_job;
    FTPLOG(FTL_VERBOSE, "Download target: %s", m_job->localPath);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteFileCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &m_file);
    ETransferType mode = GetTransferMode();
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, mode == TRANSFER_ASCII ? 1L : 0L);
    if (m_job->options.load() & FTPOPT_KEEP_REMOTE_TIME)
        curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
    int64_t resume = 0;
    if (mode == TRANSFER_BINARY && m_job->resumePos != 0) {
        PrepareResume();
        resume = m_job->resumePos;
    }
    m_job->startTime = wxDateTime::UNow();
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, (curl_off_t)resume);
    m_result = m_curlInfo->Perform();
    if (m_file.IsOpened()) {
        KeepPausedPart(mode);
        m_file.Close();
    } else if (m_result == CURLE_OK && m_job->totalSize.load() == 0 && resume == 0) {
        // An empty remote file: no data arrived, so the local file is made here.
        if (m_file.Open("wb"))
            m_file.Close();
    }
    if (m_result == CURLE_OK) {
        if (m_job->options.load() & FTPOPT_KEEP_REMOTE_TIME)
            SetModTime();
    } else if (m_result == CURLE_ABORTED_BY_CALLBACK) {
        // A cancel removes the partial file; over the FTP family a pause (or the end of the
        // worker) keeps it for the run that continues it.
        if (m_job->getState() == ST_CANCELLED || !IsFtpFamily())
            ::unlink(m_job->localPath.utf8_str());
    } else {
        FTPLOG(FTL_WARNING, "Curl returned error code %d for job %u.", m_result, m_job->jobNumber);
        HeaderLogDump();
    }
    return m_result == CURLE_OK;
}

void ftpWorkerCmdGet::KeepPausedPart(ETransferType mode)
{
    // A pause ends the run with 42 (progress) or 23 (the write function refused the data).
    int state = m_job->getState();
    bool stopped = state == ST_PAUSED || PausedAndResumed()
            || (m_result == CURLE_ABORTED_BY_CALLBACK && state != ST_CANCELLED);
    if (!stopped || !IsFtpFamily() || mode != TRANSFER_BINARY || std::fflush(m_file.file) != 0)
        return;
    // The next run continues after the bytes this file holds from the remote file's start.
    off_t written = ftello(m_file.file);
    if (written > 0)
        m_job->resumePos = (int64_t)written;
}

void ftpWorkerCmdGet::PrepareResume()
{
    if (m_job->resumePos == -1) {
        if (!m_file.Open("ab")) {
            m_job->resumePos = 0;
            return;
        }
        std::fseek(m_file.file, 0, SEEK_END);
        m_job->resumePos = (int64_t)ftello(m_file.file);
        FTPLOG(FTL_VERBOSE,
               "GET opened \"%s\" in append mode, resuming ftp from %lld, file "
               "position %lld",
               m_job->localPath, (long long)m_job->resumePos, (long long)m_job->resumePos);
    } else {
        // Opened for writing without truncation: the bytes before the position stay.
        struct stat info;
        if (::stat(m_job->localPath.utf8_str(), &info) != 0) {
            // No earlier part on disk: the whole file is transferred.
            m_job->resumePos = 0;
            return;
        }
        if (!m_file.Open("r+b")) {
            m_job->resumePos = 0;
            return;
        }
        if (fseeko(m_file.file, (off_t)m_job->resumePos, SEEK_SET) != 0
            || m_job->resumePos > (int64_t)info.st_size) {
            std::fseek(m_file.file, 0, SEEK_END);
            m_job->resumePos = (int64_t)ftello(m_file.file);
        }
        FTPLOG(FTL_VERBOSE, "GET opened \"%s\" at file position %lld, resumed ftp from %lld",
               m_job->localPath, (long long)ftello(m_file.file), (long long)m_job->resumePos);
    }
    m_job->bytesDone = 0;
}

void ftpWorkerCmdGet::SetModTime()
{
    curl_off_t seconds = -1;
    curl_easy_getinfo(Curl(), CURLINFO_FILETIME_T, &seconds);
    if (seconds < 0)
        return;
    wxDateTime time((time_t)seconds);
    FTPLOG(FTL_VERBOSE,
           "Update timestamp in job %d (get): remote=%s UTC, server timezone=%d, local time=%s",
           (int)m_job->jobNumber, time.Format("%c", wxDateTime::UTC), m_job->serverTimeZone,
           time.Format("%c"));
}

bool ftpWorkerCmdGet::GetFeedback()
{
    if (m_result == CURLE_OK)
        RecordDownloadFigures();
    return ftpWorkerCmdBase::GetFeedback();
}
