/*
 * Turns the file list into engine jobs, a folder job or a file job for each entry, all posted
 * under one task. DoRequest returns how many it posted. When a job completes, its entry is found
 * again by comparing local paths, so DoRequest keeps the list and the jobs on the same path text.
 * Each match adds one "add" result.
 */
#include "CommTaskerDat_PUTFILES.h"

#include "CommTasker.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"
#include "ServerInfo.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

bool CommTaskerDat_PUTFILES::IsOk()
{
    // The remote name must be empty, since each job takes its own from the last part of its local
    // path.
    return !m_fileList.empty() && CommTaskerDat::IsOk() && m_remoteName.empty();
}

int CommTaskerDat_PUTFILES::DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy)
{
    if (m_fileList.empty())
        return 0;
    SetOwner(tasker);
    for (FtpFileInfo &entry : m_fileList) {
        PreCreateJobMsg(NewJobNumber(), server, proxy);
        m_newJob->confirm.store(server->Protocol == PROT_HTTP ? CT_NONE : CT_DEFAULT);
        wxString path = entry.name;
        // The joined path is written back to the list because HandleCompletedJobMsg compares
        // entry.name with the job's localPath; without this no entry would match.
        if (!m_localFolder.empty()) {
            path = wxFileName(m_localFolder, entry.name).GetFullPath();
            entry.name = path;
        }
        if (entry.isDir) {
            m_newJob->taskType = TT_PUTFOLDER;
            wxFileName folder = wxFileName::DirName(path);
            // Last() needs a non-empty array, so a bare root gives an empty name; "/home/docs"
            // gives "docs".
            m_newJob->remoteName = folder.GetDirCount() ? folder.GetDirs().Last() : wxString();
        } else {
            m_newJob->taskType = TT_PUT;
            m_newJob->remoteSize = entry.size;
            m_newJob->remoteName = path.AfterLast(wxFileName::GetPathSeparator());
        }
        m_newJob->localPath = path;
        PostCreateJobMsg(tasker);
    }
    return static_cast<int>(m_fileList.size());
}

int CommTaskerDat_PUTFILES::HandleCompletedJobMsg()
{
    PreHandleMultiJobMsg();
    ftpWorkerMsg *job = myJob();
    if (!job)
        return 0;
    for (const FtpFileInfo &entry : m_fileList) {
        if (entry.name != job->localPath)
            continue;
        JobReadyInfo *info = new JobReadyInfo(m_taskId);
        info->action = "add";
        info->entry.name = job->remoteName;
        info->jobNumber = job->jobNumber;
        info->entry.size = static_cast<uint64_t>(job->totalSize.load());
        info->path = m_remoteName;
        if (job->taskType == TT_PUTFOLDER)
            info->entry.SetPerms("d---------");
        NotifyStatus(static_cast<int>(AddResult(info)));
        return 1;
    }
    // Reached when no list entry has the job's path: nothing is added, and -1 is notified only
    // once the task is past ST_PROGRESS.
    if (m_state > ST_PROGRESS)
        NotifyStatus(-1);
    return 1;
}

int CommTaskerDat_PUTFILES::HandleProgressFtpJobMsg()
{
    return NotifyMultiJobProgress("PUTFILES");
}

wxString CommTaskerDat_PUTFILES::GetDisplayName(bool)
{
    return m_remoteFolder;
}

bool CommTaskerDat_PUTFILES::GetDisplayName(unsigned long job, wxString &text)
{
    return RemoteNameOfJob(job, text);
}
