/*
 * Runs the common side of tasks on the hosted service: it obtains the queue's client, starts work
 * on it and turns its reports into counts, speed, results and an end state. ReadyClient and
 * RequestClient record the owner, and Client() gives null without one, so a task goes through them
 * before it starts. UpdateMyStats copies the client's counters, so progress describes the client's
 * run and not this task's job list. A completion carries either a parsable result, which joins the
 * result list, or an error code, which decides the state.
 */
#include "CommTaskerDat_CLOUDBERTH.h"

#include "CommTasker.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"
#include "Rudi2Vez.h"

#include <algorithm>
#include <ctime>
#include <wx/filename.h>
#include <wx/intl.h>

Rudi2Vez *CommTaskerDat_CLOUDBERTH::Client()
{
    return m_owner ? m_owner->GetCloudberthEngine(-1) : nullptr;
}

Rudi2Vez *CommTaskerDat_CLOUDBERTH::ReadyClient(CommTasker *tasker, bool setResultText)
{
    Rudi2Vez *client = RequestClient(tasker);
    if (client && client->IsConnected())
        return client;
    // A client that exists but is not connected may just be inside a transaction, so its state
    // picks the reason shown to the user.
    bool busy = client && client->GetState() == R2A_STATE_TRANSACTION;
    wxString reason = busy ? _("A Transaction is in progress, wait or cancel it.")
                           : _("The Cloudberth system is not initialized.");
    if (setResultText)
        m_resultText = reason;
    SetFailMessage(reason, 2);
    m_errorCode = -5;
    return nullptr;
}

int CommTaskerDat_CLOUDBERTH::StartRun(Rudi2Vez *client, SSyncData &run, COMMTAS_RESCODE severity)
{
    run.accountId = m_accountId;
    run.taskId = m_taskId;
    int result = client->StartSync(&run);
    // Only a negative answer is a refusal. Zero and above pass through unchanged, and a caller may
    // use them as a job number.
    if (result < 0) {
        m_errorCode = result;
        SetFailMessage(Rudi2Vez::GetErrorText(result), severity);
    }
    return result;
}

Rudi2Vez *CommTaskerDat_CLOUDBERTH::RequestClient(CommTasker *tasker)
{
    SetOwner(tasker);
    return tasker->GetCloudberthEngine(m_serverId);
}

int CommTaskerDat_CLOUDBERTH::RequestTaken(int result, COMMTAS_RESCODE severity)
{
    if (result >= 0)
        return 1;
    m_errorCode = -4;
    SetFailMessage(Rudi2Vez::GetErrorText(result), severity);
    return 0;
}

int CommTaskerDat_CLOUDBERTH::CancelTransfer(unsigned long)
{
    Rudi2Vez *client = Client();
    if (!client)
        return 0;
    // The rollback is an argument, so it has finished before StopCurrentSync is entered. Task
    // types above TT_PUTBUF leave the current run alone and are only marked as cancelled.
    if (m_taskType <= TT_PUTBUF)
        client->StopCurrentSync(m_owner->RollbackCloudberthTransaction(), m_taskId);
    SetState(ST_CANCELLED);
    return 1;
}

void CommTaskerDat_CLOUDBERTH::RegisterJobNumber(unsigned long job)
{
    // Unknown jobs and jobs without the file body option are dropped here, so they do not raise
    // the registered count.
    ftpWorkerMsg *record = KnownJob(job);
    if (record && (record->options.load() & FTPOPT_CLIENT_FILE_BODY))
        CommTaskerDat::RegisterJobNumber(job);
}

int CommTaskerDat_CLOUDBERTH::GetActiveJobCount()
{
    Rudi2Vez *client = Client();
    return client ? client->m_fileCount.load() : 0;
}

int CommTaskerDat_CLOUDBERTH::GetFinishedJobCount()
{
    // The job list and the client's count can differ, so the larger one wins: 3 finished jobs and
    // 5 finished items give 5.
    return std::max(static_cast<int>(m_finishedJobs.size()), m_finishedItems);
}

int CommTaskerDat_CLOUDBERTH::GetTotalJobCount()
{
    return std::max(static_cast<int>(m_registeredJobs.size()), m_finishedItems);
}

void CommTaskerDat_CLOUDBERTH::UpdateMyStats(int kind)
{
    Rudi2Vez *client = Client();
    if (!client)
        return;
    m_bytesDone = static_cast<double>(client->m_totalBytesDone.load());
    m_totalBytes = static_cast<double>(client->m_totalBytes.load());
    // With 10 files in the run and 4 left, 6 are finished.
    m_finishedItems = client->m_fileCount.load() - client->m_filesLeft.load();
    if (kind == 2) {
        // The final speed must be computed before m_startTime is cleared, because GetTaskSpeed
        // returns the stored value once the start time is 0.
        GetTaskSpeed();
        m_startTime = 0;
    } else if (kind == 1) {
        m_startTime = std::time(nullptr);
        m_speed = 0;
    }
}

double CommTaskerDat_CLOUDBERTH::GetTaskSpeed()
{
    if (m_startTime == 0)
        return m_speed;
    time_t elapsed = std::time(nullptr) - m_startTime;
    // Within the first second the bytes so far count as one second's work.
    m_speed = m_bytesDone / static_cast<double>(elapsed > 0 ? elapsed : 1);
    return m_speed;
}

int CommTaskerDat_CLOUDBERTH::HandleQueuedFtpJobMsg()
{
    RegisterJobNumber(m_currentJob);
    UpdateMyStats(0);
    return 1;
}

int CommTaskerDat_CLOUDBERTH::HandleProgressFtpJobMsg()
{
    UpdateMyStats(0);
    // The state only moves forward: a late progress report must not pull a finished or cancelled
    // task back.
    if (m_state <= ST_STARTED)
        SetState(ST_PROGRESS);
    NotifyProgress();
    return 1;
}

// Drops the first part of remoteFolder, then strips the leading parts that both paths share. For
// "/acct/a/b" and "/a/b/c.txt", "a/b" is compared with "a/b/c.txt" and "c.txt" remains. Whole
// parts are compared, so "a" does not match "ab".
wxString CommTaskerDat_CLOUDBERTH::RelativePath(const wxString &remoteFolder, const wxString &path)
{
    wxString folder = remoteFolder.Mid(1);
    folder = folder.Contains("/") ? folder.AfterFirst('/') : wxString();
    wxString rest = path.Mid(1);
    while (!folder.empty() && !rest.empty() && folder.BeforeFirst('/') == rest.BeforeFirst('/')) {
        folder = folder.AfterFirst('/');
        rest = rest.AfterFirst('/');
    }
    return rest;
}

void CommTaskerDat_CLOUDBERTH::UpdateFileListEntry(JobReadyInfo *info)
{
    if (!info || info->uploadedName.empty())
        return;
    // List entries are matched by full local path, rebuilt from the source folder and the name.
    // Without a match the list stays as it is.
    wxFileName full(info->sourcePath, info->entry.name);
    wxString wanted = full.GetFullPath();
    for (FtpFileInfo &entry : m_fileList) {
        if (entry.name == wanted) {
            entry.owner = info->uploadedName; // the entry's second text
            return;
        }
    }
}

int CommTaskerDat_CLOUDBERTH::HandleCompletedJobMsg()
{
    JobReadyInfo *info = nullptr;
    if (!m_jobDataText.empty()) {
        info = new JobReadyInfo(m_jobDataText);
        if (!info->parsed) {
            // Text that does not parse is still kept in m_jobDataText, where the switch below can
            // use it as the failure text.
            delete info;
            info = nullptr;
        }
    }
    if (info) {
        info->path = RelativePath(m_remoteFolder, info->path);
        UpdateFileListEntry(info);
        size_t index = AddResult(info);
        MoveToFinished(m_currentJob);
        // The result is still read after AddResult, so the list must keep the object alive.
        if (info->errorCode != 0)
            SetFailMessage(info->errorDescription, 3);
        NotifyStatus(static_cast<int>(index));
        return 1;
    }
    switch (m_errorCode) {
    // Without an error code the severity decides, and one below 2 leaves the state unchanged.
    case 0:
        if (m_severity == 2)
            SetState(ST_UNUSED_5);
        else if (m_severity == 3)
            SetState(ST_FAILED);
        break;
    case 1:
        if (m_state <= ST_PROGRESS)
            SetState(ST_DONE);
        break;
    case 3:
        SetState(ST_UNUSED_5);
        SetFailMessage(m_jobDataText, 2);
        break;
    case 4:
    case 5:
        SetFailMessage(m_jobDataText, 3);
        SetState(ST_FAILED);
        break;
    default:
        SetState(ST_FAILED);
        break;
    }
    NotifyStatus(-1);
    return 1;
}

wxString CommTaskerDat_CLOUDBERTH::GetFailMessage()
{
    if (m_errorCode == -10)
        return _("The program failed to connect to your Cloudberth account. Please verify the "
                 "user name and password that you have entered. Click on the link below if you "
                 "forgot your password.");
    return CommTaskerDat::GetFailMessage();
}
