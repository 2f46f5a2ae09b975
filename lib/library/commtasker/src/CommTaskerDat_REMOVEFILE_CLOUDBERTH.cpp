/*
 * Sends one Delete request for the joined remote path and ends the task on the first answer. A
 * refusal leaves its reason in m_resultText, ends in ST_FAILED and adds no result. Success adds
 * one "del" result with the name of the item.
 */
#include "CommTaskerDat_REMOVEFILE_CLOUDBERTH.h"

#include "CommTasker.h"
#include "JobReadyInfo.h"
#include "RemotePath.h"
#include "Rudi2Vez.h"

int CommTaskerDat_REMOVEFILE_CLOUDBERTH::DoRequest(CommTasker *tasker, ServerInfo *,
                                                   const wxString &)
{
    Rudi2Vez *client = RequestClient(tasker);
    if (!client)
        return 0;
    int result = client->Delete(m_accountId, RemotePath::Join(m_remoteFolder, m_remoteName), true,
                                m_taskId);
    return RequestTaken(result);
}

bool CommTaskerDat_REMOVEFILE_CLOUDBERTH::IsOk()
{
    return !m_remoteName.empty() && CommTaskerDat_CLOUDBERTH::IsOk();
}

int CommTaskerDat_REMOVEFILE_CLOUDBERTH::HandleCompletedJobMsg()
{
    // One answer per request: a second report (several error lines) changes nothing.
    if (m_state > ST_PROGRESS)
        return 1;
    if (AnswerRefused()) {
        // The service's own text is preferred; the fail message stands in when the answer had
        // none.
        m_resultText = m_jobDataText.empty() ? GetFailMessage() : m_jobDataText;
        SetState(ST_FAILED);
        NotifyStatus(-1);
        return 1;
    }
    PreHandleJobMsg();
    // A state of ST_DONE or beyond that is already set by now is kept.
    if (m_state < ST_DONE)
        SetState(ST_DONE);
    m_fileList.clear();
    JobReadyInfo *info = new JobReadyInfo(m_taskId);
    info->action = "del";
    info->jobNumber = m_currentJob;
    info->itemName = m_remoteName;
    AddResult(info);
    NotifyStatus(0);
    return 1;
}
