#include "CommTaskerDat_PUTNEWDIR_CLOUDBERTH.h"

#include "CommTasker.h"
#include "JobReadyInfo.h"
#include "RemotePath.h"
#include "Rudi2Vez.h"

int CommTaskerDat_PUTNEWDIR_CLOUDBERTH::DoRequest(CommTasker *tasker, ServerInfo *,
                                                  const wxString &)
{
    SetOwner(tasker);
    Rudi2Vez *client = tasker->GetCloudberthEngine(m_serverId);
    if (!client)
        return 0;
    int result = client->MkDir(m_accountId, RemotePath::Join(m_remoteFolder, m_remoteName), true,
                               "777", m_taskId);
    if (result >= 0)
        return 1;
    m_errorCode = -4;
    SetFailMessage(Rudi2Vez::GetErrorText(result), 3);
    return 0;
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
    if (m_jobDataCode == 4 || m_severity >= 3) {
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
