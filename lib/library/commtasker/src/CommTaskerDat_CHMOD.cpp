/*
 * Queues one permission change and, when its job is done, adds a result entry that carries the new
 * mode as text.
 */
#include "CommTaskerDat_CHMOD.h"

#include "CommTasker.h"
#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"

int CommTaskerDat_CHMOD::DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy)
{
    NewJob(tasker, server, proxy, TT_CHMOD, CT_NONE);
    // The mode travels in the job's localPath, as no local file is involved.
    m_newJob->localPath = m_operationText;
    PostCreateJobMsg(tasker);
    return 1;
}

bool CommTaskerDat_CHMOD::IsOk()
{
    return !m_remoteName.empty() && !m_operationText.empty() && CommTaskerDat::IsOk();
}

int CommTaskerDat_CHMOD::HandleCompletedJobMsg()
{
    PreHandleJobMsg();
    ftpWorkerMsg *job = myJob();
    if (!job)
        return 0;
    // A job in any other state adds no result, so the status goes out with index -1.
    if (job->getState() != ST_DONE) {
        NotifyStatus(-1);
        return 1;
    }
    JobReadyInfo *info = new JobReadyInfo(m_taskId);
    info->entry.Init(job->remoteName, 0, wxDateTime::Now(), true, false, -1, false);
    info->action = "chg";
    info->jobNumber = job->jobNumber;
    info->entry.modeText = CommTasker::PermHex2Str(m_operationText);
    AddResult(info);
    NotifyStatus(0);
    return 1;
}
