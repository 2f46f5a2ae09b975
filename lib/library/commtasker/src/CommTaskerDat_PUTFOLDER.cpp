#include "CommTaskerDat_PUTFOLDER.h"

#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"

#include <wx/filename.h>

int CommTaskerDat_PUTFOLDER::DoRequest(CommTasker *tasker, ServerInfo *server,
                                       const wxString &proxy)
{
    NewJob(tasker, server, proxy, TT_PUTFOLDER, CT_NONE);
    wxString folder = m_localFolder;
    while (folder.length() > 1 && folder.EndsWith(wxFileName::GetPathSeparator()))
        folder.RemoveLast();
    m_newJob->localPath = folder;
    m_newJob->remoteName = folder.AfterLast(wxFileName::GetPathSeparator());
    PostCreateJobMsg(tasker);
    return 1;
}

bool CommTaskerDat_PUTFOLDER::IsOk()
{
    return !m_localFolder.empty() && CommTaskerDat::IsOk();
}

int CommTaskerDat_PUTFOLDER::HandleCompletedJobMsg()
{
    PreHandleJobMsg();
    // The folder job queues one upload job per file: the task ends with the last of them,
    // failed when any of them failed.
    if (GetActiveJobCount() != 0)
        SetState(ST_PROGRESS);
    else if (m_severity >= 3 && m_state < ST_FAILED)
        SetState(ST_FAILED);
    JobReadyInfo *info = new JobReadyInfo(m_taskId);
    info->action = "add";
    info->jobNumber = m_currentJob;
    NotifyStatus(static_cast<int>(AddResult(info)));
    return 1;
}
