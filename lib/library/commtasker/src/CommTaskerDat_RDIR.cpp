/*
 * Posts one TT_RDIR job and, when it completes, has ParseDirListing read it and adds a "dir"
 * result for the remote folder. The file list is cleared before the job is examined, so a failed
 * listing leaves no old entries behind; its result has an error code and text but no action.
 */
#include "CommTaskerDat_RDIR.h"

#include "CommTasker.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"
#include "TransferUrl.h"

int CommTaskerDat_RDIR::DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy)
{
    NewJob(tasker, server, proxy, TT_RDIR, CT_NONE);
    PostCreateJobMsg(tasker);
    return 1;
}

int CommTaskerDat_RDIR::HandleCompletedJobMsg()
{
    PreHandleJobMsg();
    m_fileList.clear();
    ftpWorkerMsg *job = myJob();
    if (!job)
        return 0;
    JobReadyInfo *info = new JobReadyInfo(m_taskId);
    if (m_errorCode != 0) {
        info->errorCode = m_errorCode;
        info->errorDescription = TransferUrl::ForDisplay(job->result);
    } else {
        ParseDirListing(job);
        info->action = "dir";
        info->jobNumber = job->jobNumber;
        info->path = m_remoteFolder;
    }
    NotifyStatus(static_cast<int>(AddResult(info)));
    return 1;
}
