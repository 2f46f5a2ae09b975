/*
 * Sends one MkDir request and turns the service's answer into one "add" result for the folder. A
 * refusal still adds that result, with an error code and the fail message, and ends the task in
 * ST_FAILED. Once m_state is past ST_PROGRESS, further reports are ignored.
 */
#include "CommTaskerDat_PUTNEWDIR_CLOUDBERTH.h"

#include "CommTasker.h"
#include "JobReadyInfo.h"
#include "RemotePath.h"
#include "Rudi2Vez.h"

int CommTaskerDat_PUTNEWDIR_CLOUDBERTH::DoRequest(CommTasker *tasker, ServerInfo *,
                                                  const wxString &)
{
    Rudi2Vez *client = RequestClient(tasker);
    if (!client)
        return 0;
    int result = client->MkDir(m_accountId, RemotePath::Join(m_remoteFolder, m_remoteName), true,
                               "777", m_taskId);
    return RequestTaken(result);
}

bool CommTaskerDat_PUTNEWDIR_CLOUDBERTH::IsOk()
{
    return !m_remoteName.empty() && CommTaskerDat_CLOUDBERTH::IsOk();
}

int CommTaskerDat_PUTNEWDIR_CLOUDBERTH::HandleCompletedJobMsg()
{
    // One answer per request: a second report (several error lines) changes nothing.
    if (m_state > ST_PROGRESS)
        return 1;
    JobReadyInfo *info = new JobReadyInfo(m_taskId);
    info->action = "add";
    info->jobNumber = m_currentJob;
    info->entry.name = m_remoteName;
    info->entry.SetPerms("d---------");
    // An answer can be refused while m_errorCode is 0; the result then carries -1, so that it does
    // not read as a success.
    if (AnswerRefused()) {
        // The service refused: the task fails and its result says why.
        info->errorCode = m_errorCode != 0 ? m_errorCode : -1;
        info->errorDescription = GetFailMessage();
        SetState(ST_FAILED);
    } else {
        SetState(ST_DONE);
    }
    AddResult(info);
    NotifyStatus(0);
    return 1;
}
