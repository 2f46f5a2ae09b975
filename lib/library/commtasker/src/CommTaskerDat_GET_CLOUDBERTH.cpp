/*
 * Downloads one file of the hosted service as a client run, to a local folder or into memory.
 * DoRequest takes the client's answer as the job number and links that job to the task. Completion
 * only passes on the status and adds no result entry.
 */
#include "CommTaskerDat_GET_CLOUDBERTH.h"

#include "CommTasker.h"
#include "FtpWorkerMessages.h"
#include "Rudi2Vez.h"

bool CommTaskerDat_GET_CLOUDBERTH::IsOk()
{
    // Local folder and name must be given together or both left empty; one without the other is
    // incomplete.
    return !m_remoteName.empty() && !m_remoteFolder.empty()
            && m_localFolder.empty() == m_localName.empty() && CommTaskerDat::IsOk();
}

int CommTaskerDat_GET_CLOUDBERTH::DoRequest(CommTasker *tasker, ServerInfo *, const wxString &)
{
    // Refused with its reason (not silently): the queue reports the fail text.
    Rudi2Vez *client = ReadyClient(tasker);
    if (!client)
        return 0;
    SSyncData run;
    // CT_NONE adds the lowest bit, so the flags are 3 with it and 2 otherwise.
    run.flags = 2 | (m_confirm == CT_NONE ? 1 : 0);
    run.mode = 2;
    run.listText = m_remoteName;
    run.fullPath = false;
    run.sourcePath = m_remoteFolder;
    run.targetPath = m_localFolder;
    int result = StartRun(client, run, 3);
    if (result < 0)
        return 0;
    // An answer without a job record is still a successful start; only the size and the
    // registration are skipped.
    if (ftpWorkerMsg *record = KnownJob(static_cast<unsigned long>(result))) {
        m_itemSize = record->remoteSize;
        RegisterJobNumber(static_cast<unsigned long>(result));
    }
    return 1;
}

int CommTaskerDat_GET_CLOUDBERTH::HandleCompletedJobMsg()
{
    PreHandleJobMsg();
    NotifyStatus(-1);
    return 0;
}

wxString CommTaskerDat_GET_CLOUDBERTH::GetBatchText()
{
    return wxString::Format(" Edit %ld", m_taskId);
}

wxString CommTaskerDat_GET_CLOUDBERTH::GetDisplayName(bool)
{
    return "Cloudberth:/" + m_remoteFolder + m_remoteName;
}

bool CommTaskerDat_GET_CLOUDBERTH::GetDisplayName(unsigned long job, wxString &text)
{
    return RemoteNameOfJob(job, text);
}
