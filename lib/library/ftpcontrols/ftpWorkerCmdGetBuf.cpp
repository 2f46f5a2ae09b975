/*
 * Downloads one remote file into a memory block and hands it on when the transfer is complete.
 * Exec picks the receiver by task type: the job's result text for TT_GETBUF, otherwise the job's
 * output stream. Nothing reaches the stream from a failed run, because the data is appended only
 * after Perform has returned CURLE_OK.
 */
#include "ftpWorkerCmdGetBuf.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"
#include "StreamObject.h"
#include "TransferUrl.h"

#include <wx/intl.h>

bool ftpWorkerCmdGetBuf::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    // Checked before the transfer, as the other task types have nowhere else to deliver their
    // data.
    if (m_job->taskType != TT_GETBUF && !m_job->stream) {
        m_job->result = _("No output stream for the downloaded data.");
        m_result = CURLE_FAILED_INIT;
        return false;
    }
    CURL *curl = Curl();
    SetRequestUrl(m_job->remoteUrl, m_job->remoteName);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteMemoryCallback);
    MemoryClass *memory = NewJobMemory();
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, memory);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, GetTransferMode() == TRANSFER_ASCII ? 1L : 0L);
    m_job->startTime = wxDateTime::UNow();
    m_result = m_curlInfo->Perform();
    if (m_result != CURLE_OK) {
        m_job->result.clear();
        FTPLOG(FTL_WARNING, "Curl returned error code %d for job %u.", m_result, m_job->jobNumber);
        HeaderLogDump();
        return false;
    }
    if (m_job->taskType == TT_GETBUF) {
        // With FTPOPT_KEEP_RAW the bytes are not turned into text here and the result stays as it
        // was.
        if (!(m_job->options.load() & FTPOPT_KEEP_RAW))
            memory->GetBuffer(&m_job->result);
        return true;
    }
    // Zip children carry their name relative to the zipped folder; a plain stream download
    // gets the remote path without any credential.
    wxString name = !m_job->targetName.empty()
            ? m_job->targetName
            : TransferUrl::ForDisplay(FolderUrl() + m_job->remoteName);
    // The block goes over in one piece under one name, so the stream never sees half a file.
    m_job->stream->AppendData(name, memory->buffer, (unsigned long)memory->size);
    return true;
}

bool ftpWorkerCmdGetBuf::GetFeedback()
{
    RecordDownloadFigures();
    return ftpWorkerCmdBase::GetFeedback();
}
