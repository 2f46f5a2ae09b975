/*
 * Sends one Move request and builds the result from the service's JSON answer. Both paths come
 * from "path" and "new_path" in that answer, not from the task's fields, and the FillMoveResult
 * shared with the engine version chooses between "chg" and "del". An error code or a refusal ends
 * the task in ST_FAILED with a -1 notification and no result.
 */
#include "CommTaskerDat_RENAME_CLOUDBERTH.h"

#include "CommTasker.h"
#include "CommTaskerDat_RENAME.h"
#include "JobReadyInfo.h"
#include "JsonHelper.h"
#include "R2AJsonParser.h"
#include "RemotePath.h"
#include "Rudi2Vez.h"

int CommTaskerDat_RENAME_CLOUDBERTH::DoRequest(CommTasker *tasker, ServerInfo *, const wxString &)
{
    Rudi2Vez *client = RequestClient(tasker);
    if (!client)
        return 0;
    // A remote path: never resolved against the local file system or environment.
    wxString newPath = RemotePath::Normalise(m_remoteFolder, m_remoteName);
    int result = client->Move(m_accountId, RemotePath::Join(m_remoteFolder, m_localName), newPath,
                              m_taskId);
    return RequestTaken(result);
}

bool CommTaskerDat_RENAME_CLOUDBERTH::IsOk()
{
    return !m_localName.empty() && !m_remoteName.empty() && CommTaskerDat_CLOUDBERTH::IsOk();
}

int CommTaskerDat_RENAME_CLOUDBERTH::HandleCompletedJobMsg()
{
    // One answer per request: a second report (several error lines) changes nothing.
    if (m_state > ST_PROGRESS)
        return 1;
    if (m_errorCode != 0 || AnswerRefused()) {
        SetState(ST_FAILED);
        NotifyStatus(-1);
        return 1;
    }
    R2AJsonParser parser;
    if (!parser.Parse(m_jobDataText))
        return 0;
    Json::Value root = parser.GetRoot();
    wxString oldPath = wxString::FromUTF8(JsonHelper::getString(root, "path"));
    wxString newPath = wxString::FromUTF8(JsonHelper::getString(root, "new_path"));
    // Created only after the answer has been parsed, so the early return above has no result
    // object to release.
    JobReadyInfo *info = new JobReadyInfo(m_taskId);
    CommTaskerDat_RENAME::FillMoveResult(info, oldPath, newPath);
    info->jobNumber = m_currentJob;
    // Moves the state past ST_PROGRESS, which is what makes the check at the top drop any later
    // report.
    SetState(ST_DONE);
    AddResult(info);
    NotifyStatus(0);
    return 1;
}
