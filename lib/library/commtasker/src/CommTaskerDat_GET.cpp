/*
 * Downloads one remote file through a single queued job. An existing local path makes it a file
 * download; without one the job goes into memory. The outcome is reported by status alone, with no
 * result entry.
 */
#include "CommTaskerDat_GET.h"

#include "CommTasker.h"
#include "FtpWorkerMessages.h"
#include "ServerInfo.h"

#include <wx/filename.h>

bool CommTaskerDat_GET::IsOk()
{
    return !m_remoteName.empty() && CommTaskerDat::IsOk();
}

int CommTaskerDat_GET::DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy)
{
    SetOwner(tasker);
    PreCreateJobMsg(NewJobNumber(), server, proxy);
    m_newJob->taskType = TT_GET;
    // Without a local name the folder alone becomes the target. Only when both are empty is the
    // path empty, which selects the memory download below.
    m_newJob->localPath = m_localName.empty()
            ? m_localFolder
            : wxFileName(m_localFolder, m_localName).GetFullPath();
    int confirm = m_confirm;
    if (m_newJob->localPath.empty()) {
        m_newJob->taskType = TT_GETBUF; // into memory, for an editor
        confirm = CT_NONE;
    }
    m_newJob->confirm.store(confirm);
    // Resuming needs a local file to append to, so a memory download never gets this position.
    if (confirm == CT_RESUME && m_newJob->taskType == TT_GET)
        m_newJob->resumePos = -1; // append to the local file
    m_newJob->remoteSize = m_itemSize;
    m_newJob->remoteTime = m_itemTime;
    PostCreateJobMsg(tasker);
    return 1;
}

int CommTaskerDat_GET::HandleCompletedJobMsg()
{
    PreHandleJobMsg();
    NotifyStatus(-1);
    return 0;
}

wxString CommTaskerDat_GET::GetBatchText()
{
    return wxString::Format(" Edit %ld", m_taskId);
}

wxString CommTaskerDat_GET::GetDisplayName(bool full)
{
    return full ? m_remoteFolder + m_remoteName : m_remoteName;
}

bool CommTaskerDat_GET::GetDisplayName(unsigned long job, wxString &text)
{
    return RemoteNameOfJob(job, text);
}
