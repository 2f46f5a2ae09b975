#include "CommTaskerDat_REMOVEFILE.h"

#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"

int CommTaskerDat_REMOVEFILE::DoRequest(CommTasker *tasker, ServerInfo *server,
                                        const wxString &proxy)
{
    SetOwner(tasker);
    PreCreateJobMsg(NewJobNumber(), server, proxy);
    m_newJob->taskType = TT_DELE;
    m_newJob->remoteName = m_remoteName;
    m_newJob->confirm.store(CT_NONE);
    PostCreateJobMsg(tasker);
    return 1;
}

bool CommTaskerDat_REMOVEFILE::IsOk()
{
    return !m_remoteName.empty() && CommTaskerDat::IsOk();
}

int CommTaskerDat_REMOVEFILE::HandleCompletedJobMsg()
{
    PreHandleJobMsg();
    ftpWorkerMsg *job = myJob();
    if (!job)
        return 0;
    if (m_errorCode != 0) {
        NotifyStatus(-1);
        return 1;
    }
    JobReadyInfo *info = new JobReadyInfo(m_taskId);
    info->action = "del";
    info->jobNumber = job->jobNumber;
    info->itemName = job->remoteName;
    AddResult(info);
    NotifyStatus(0);
    return 1;
}
