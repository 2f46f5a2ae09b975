/*
 * Removes a remote folder through one TT_RMD_RECURSIVE job and tracks it to its end. Progress
 * messages copy the job's counters into the task and raise it to ST_PROGRESS. The completed
 * message settles the end state and then adds a "del" result, which carries an error code and text
 * if the removal failed. The display methods build their text from the same state, job counts and
 * fail message.
 */
#include "CommTaskerDat_REMOVEDIRWITHCONTENT.h"

#include "FolderHelper.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"
#include "TransferUrl.h"

#include <wx/intl.h>

int CommTaskerDat_REMOVEDIRWITHCONTENT::DoRequest(CommTasker *tasker, ServerInfo *server,
                                                  const wxString &proxy)
{
    NewJob(tasker, server, proxy, TT_RMD_RECURSIVE, CT_NONE);
    PostCreateJobMsg(tasker);
    return 1;
}

bool CommTaskerDat_REMOVEDIRWITHCONTENT::IsOk()
{
    // The folder to empty is one name in its parent: "", "." or ".." would empty the parent.
    return FolderHelper::IsSafeEntryName(m_remoteName) && CommTaskerDat::IsOk();
}

int CommTaskerDat_REMOVEDIRWITHCONTENT::HandleCompletedJobMsg()
{
    ftpWorkerMsg *job = myJob();
    if (!job)
        return 0;
    // This handler does not use PreHandleJobMsg: it takes the error code, the state and the
    // counters from the job itself.
    m_errorCode = job->errorCode.load();
    int jobState = job->getState();
    wxString reason;
    // The reason stays empty on success and decides below whether the result carries an error. A
    // job that ended in a state above ST_FAILED without an error code passes that state on but
    // gives no reason.
    if (m_errorCode != 0 || jobState == ST_FAILED) {
        reason = job->result.empty() ? FtpWorkerEngine::ErrorMessage(m_errorCode)
                                     : TransferUrl::ForDisplay(job->result);
        SetFailMessage(reason, 3);
    }
    // The job has to leave the active ones before they are counted, or it would count itself and
    // hold the task in ST_PROGRESS. Its record is still read afterwards.
    MoveToFinished(m_currentJob);
    if (GetActiveJobCount() != 0)
        SetState(ST_PROGRESS);
    else if (jobState >= ST_FAILED)
        SetState(static_cast<StateType>(jobState));
    else
        // A folder that could not be removed is a failure, not a completion.
        SetState(m_errorCode != 0 ? ST_FAILED : ST_DONE);
    m_totalBytes = job->totalSize.load();
    m_bytesDone = job->bytesDone.load();
    JobReadyInfo *info = new JobReadyInfo(m_taskId);
    info->action = "del";
    info->jobNumber = job->jobNumber;
    info->itemName = job->remoteName;
    info->entry.SetPerms("d---------");
    if (!reason.empty()) {
        // A failed job need not carry a transfer code: the result still reads as failed.
        info->errorCode = m_errorCode != 0 ? m_errorCode : -1;
        info->errorDescription = reason;
    }
    NotifyStatus(static_cast<int>(AddResult(info)));
    return 1;
}

int CommTaskerDat_REMOVEDIRWITHCONTENT::HandleProgressFtpJobMsg()
{
    ftpWorkerMsg *job = myJob();
    if (!job)
        return 0;
    m_totalBytes = job->totalSize.load();
    m_bytesDone = job->bytesDone.load();
    // The state is only raised, so a late progress message cannot reopen a task that has ended.
    if (m_state < ST_PROGRESS)
        SetState(ST_PROGRESS);
    NotifyProgress();
    return 1;
}

wxString CommTaskerDat_REMOVEDIRWITHCONTENT::GetDisplayName(bool)
{
    return m_remoteName;
}

bool CommTaskerDat_REMOVEDIRWITHCONTENT::GetDisplayName(unsigned long job, wxString &text)
{
    return RemoteNameOfJob(job, text);
}

// Describes the whole task, so the job number is ignored. A state without a case leaves the text
// as the caller passed it, and the method still returns true.
bool CommTaskerDat_REMOVEDIRWITHCONTENT::GetDisplayDetails(unsigned long, wxString &text)
{
    int active = GetActiveJobCount();
    int total = GetTotalJobCount();
    switch (m_state) {
    case ST_PAUSED:
        text = wxString::Format(_("Paused at %d of %d"), active, total);
        break;
    case ST_QUEUED:
        text = _("Waiting in queue.");
        break;
    case ST_STARTED:
    case ST_PROGRESS:
        text = wxString::Format(_("%d of %d"), active, total);
        break;
    case ST_DONE:
        text = wxString::Format(_("%d completed"), total);
        break;
    case ST_FAILED:
        text = _("Failed") + " (" + GetFailMessage() + ")";
        break;
    case ST_CANCELLED:
        text = _("Cancelled");
        break;
    case ST_SKIPPED:
        text = _("Skipped");
        break;
    default:
        break;
    }
    return true;
}

void CommTaskerDat_REMOVEDIRWITHCONTENT::UpdateMyStats(int)
{
    // These fields count jobs here, while the message handlers fill them from the job's own
    // counters: 3 finished and 1 active jobs give 3 of 4.
    m_totalBytes = static_cast<double>(GetFinishedJobCount() + GetActiveJobCount());
    m_bytesDone = static_cast<double>(GetFinishedJobCount());
    if (ftpWorkerMsg *job = myJob())
        SetRemote(wxString(), job->remoteName);
}
