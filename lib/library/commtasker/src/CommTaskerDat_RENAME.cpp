/*
 * Posts one TT_RENAME job and reports how it ended. With FTPOPT_REFRESH_LISTING the result is a
 * new "dir" listing; otherwise FillMoveResult works it out from the old and new paths. An error
 * code gives only a -1 notification.
 */
#include "CommTaskerDat_RENAME.h"

#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"
#include "RemotePath.h"

int CommTaskerDat_RENAME::DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy)
{
    NewJob(tasker, server, proxy, TT_RENAME, CT_DEFAULT);
    // Despite its name, localPath holds the old remote path here, and HandleCompletedJobMsg reads
    // it back as such. No separator is added, so the folder must bring its own.
    m_newJob->localPath = m_remoteFolder + m_localName;
    PostCreateJobMsg(tasker);
    return 1;
}

bool CommTaskerDat_RENAME::IsOk()
{
    return !m_localName.empty() && !m_remoteName.empty() && CommTaskerDat::IsOk();
}

void CommTaskerDat_RENAME::FillMoveResult(JobReadyInfo *info, const wxString &oldPath,
                                          const wxString &newPath)
{
    wxString oldFolder = RemotePath::FolderPart(oldPath);
    // From "/a/x" to "/a/y" gives "chg" with the new name "y"; from "/a/x" to "/b/x" gives "del",
    // because the item has left the old folder.
    if (oldFolder == RemotePath::FolderPart(newPath)) {
        info->action = "chg";
        info->entry.name = RemotePath::LastPart(newPath);
    } else {
        info->action = "del";
        info->path = oldFolder;
    }
    info->itemName = RemotePath::LastPart(oldPath);
}

int CommTaskerDat_RENAME::HandleCompletedJobMsg()
{
    PreHandleJobMsg();
    m_fileList.clear();
    if (m_errorCode != 0) {
        NotifyStatus(-1);
        return 1;
    }
    ftpWorkerMsg *job = myJob();
    if (!job)
        return 0;
    JobReadyInfo *info = new JobReadyInfo(m_taskId);
    if (m_options & FTPOPT_REFRESH_LISTING) {
        ParseDirListing(job);
        info->action = "dir";
    } else {
        FillMoveResult(info, job->localPath, job->remoteName);
    }
    info->jobNumber = job->jobNumber;
    AddResult(info);
    NotifyStatus(0);
    return 1;
}
