/*
 * Posts one TT_DELE job and, when it completes without an error code, adds a "del" result with the
 * name of the file. With an error code it adds no result and only notifies -1.
 */
#include "CommTaskerDat_REMOVEFILE.h"

#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"

int CommTaskerDat_REMOVEFILE::DoRequest(CommTasker *tasker, ServerInfo *server,
                                        const wxString &proxy)
{
    NewJob(tasker, server, proxy, TT_DELE, CT_NONE);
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
    // This is the task's error code, which this method does not load itself, so PreHandleJobMsg
    // has to run before the test.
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
