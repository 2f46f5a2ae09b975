/*
 * Posts one TT_MKD job and turns its end into one result. An existing folder gives the action
 * "warning", other outcomes give "add". The result is added even when the folder was not made, so
 * its error fields, and not the action alone, tell success from failure.
 */
#include "CommTaskerDat_PUTNEWDIR.h"

#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"
#include "TransferUrl.h"

#include <wx/intl.h>

int CommTaskerDat_PUTNEWDIR::DoRequest(CommTasker *tasker, ServerInfo *server,
                                       const wxString &proxy)
{
    NewJob(tasker, server, proxy, TT_MKD, CT_NONE);
    PostCreateJobMsg(tasker);
    return 1;
}

bool CommTaskerDat_PUTNEWDIR::IsOk()
{
    return !m_remoteName.empty() && CommTaskerDat::IsOk();
}

int CommTaskerDat_PUTNEWDIR::HandleCompletedJobMsg()
{
    PreHandleJobMsg();
    ftpWorkerMsg *job = myJob();
    if (!job)
        return 0;
    JobReadyInfo *info = new JobReadyInfo(m_taskId);
    info->entry.Init(job->remoteName, 0, wxDateTime::Now(), true, false, -1, false);
    info->jobNumber = job->jobNumber;
    if (job->conflict == 3) {
        info->action = "warning";
        SetFailMessage(_("Directory already exists."), 2);
        SetState(ST_UNUSED_5);
    } else {
        info->action = "add";
    }
    // Looks at the job's own state and not at m_state, so the state set for an existing folder
    // does not by itself count as an error here.
    if (m_errorCode != 0 || job->getState() >= ST_FAILED) {
        // The result of a folder that was not made says so.
        info->errorCode = m_errorCode;
        info->errorDescription = job->result.empty() ? FtpWorkerEngine::ErrorMessage(m_errorCode)
                                                     : TransferUrl::ForDisplay(job->result);
    }
    AddResult(info);
    NotifyStatus(0);
    return 1;
}
