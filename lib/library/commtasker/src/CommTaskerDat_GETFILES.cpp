/*
 * Turns a list of remote entries into one download job each, either into a local folder or into
 * memory. QueueEntries creates, fills and queues the jobs in list order, and the first entry it
 * cannot accept stops the loop through Refuse. Local targets come from LocalPathOf and
 * LocalFolderOf, which return an empty string for a target outside the local folder. As each job
 * completes, its remote name is looked up in the same list to build the result entry.
 */
#include "CommTaskerDat_GETFILES.h"

#include "CommTasker.h"
#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"
#include "PathUtils.h"
#include "ServerInfo.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

namespace {
wxString LinkRefusal()
{
    return _("Downloading of symbolic links is not supported. Navigate to the folder that the "
             "link is pointing to and download from there.");
}
} // namespace

bool CommTaskerDat_GETFILES::IsOk()
{
    // The local name must be empty because each target takes its name from its own list entry.
    return !m_fileList.empty() && m_localName.empty() && CommTaskerDat::IsOk();
}

int CommTaskerDat_GETFILES::Refuse(const wxString &text)
{
    m_resultText = text;
    SetFailMessage(text, 2);
    SetState(ST_FAILED);
    // The pending job was never queued, so it is still owned here. Clearing the pointer keeps
    // later code from using the deleted job.
    delete m_newJob;
    m_newJob = nullptr;
    return 0;
}

wxString CommTaskerDat_GETFILES::LocalPathOf(const FtpFileInfo &entry)
{
    if (m_localFolder.empty())
        return entry.name;
    wxFileName path = wxFileName::DirName(m_localFolder);
    if (m_localName.Contains(wxFileName::GetPathSeparator())) {
        wxString level = m_localName;
        // All separators are removed, so "/sub/" becomes the single folder level "sub".
        level.Replace(wxFileName::GetPathSeparator(), "");
        path.AppendDir(level);
    }
    // Only the last part of the remote name is used: "a/b/c.txt" is stored as "c.txt" directly in
    // the target folder.
    path.SetFullName(wxFileName(entry.name).GetFullName());
    // Names come from the remote side: the file must stay inside the local folder.
    std::string folder(m_localFolder.utf8_str());
    std::string full(path.GetFullPath().utf8_str());
    // The second test also refuses a path that is the local folder itself, as that names no file
    // in it.
    return PathUtils::isInside(folder, full) && full != PathUtils::cleanPath(folder)
            ? path.GetFullPath()
            : wxString();
}

wxString CommTaskerDat_GETFILES::LocalFolderOf(const FtpFileInfo &entry)
{
    if (m_localFolder.empty())
        return entry.name;
    // Each folder gets its own folder below the local one, named as the remote folder.
    wxString name = entry.name.AfterLast('/');
    // A trailing slash leaves an empty last part, and the dot names would lead to the local folder
    // or its parent, so none of them can name a new folder.
    if (name.empty() || name == "." || name == "..")
        return wxString();
    wxFileName path = wxFileName::DirName(m_localFolder);
    path.AppendDir(name);
    std::string folder(m_localFolder.utf8_str());
    std::string full(path.GetPath().utf8_str());
    return PathUtils::isInside(folder, full) && full != PathUtils::cleanPath(folder)
            ? path.GetPath()
            : wxString();
}

int CommTaskerDat_GETFILES::QueueEntries(CommTasker *tasker, ServerInfo *server,
                                         const wxString &proxy, bool buffers)
{
    // An incomplete task is only logged and processing goes on; an empty list then queues nothing
    // and returns 0.
    if (!IsOk())
        wxLogDebug("CommTaskerDat_GETFILES::DoRequest: task is not complete");
    SetOwner(tasker);
    int confirm = server->Protocol == PROT_HTTP ? CT_NONE : CT_DEFAULT;
    // Each job is queued before the next entry is looked at, so a refusal partway leaves the
    // earlier jobs in the queue.
    for (const FtpFileInfo &entry : m_fileList) {
        PreCreateJobMsg(NewJobNumber(), server, proxy);
        if (entry.isDir && buffers)
            return Refuse(_("Downloading of folders is not yet supported. Navigate to the folder "
                            "and download from there."));
        // The folder test comes before the link test, so an entry flagged as both is handled as a
        // folder.
        if (entry.isDir) {
            m_newJob->taskType = TT_GETFOLDER;
            m_newJob->confirm.store(CT_NONE);
            // Empty parts are skipped, so "pub/docs/" still gives "docs" as the remote name.
            wxArrayString parts = wxStringTokenize(entry.name, "/", wxTOKEN_STRTOK);
            m_newJob->remoteName = parts.empty() ? wxString() : parts.Last();
            if (parts.size() > 1) {
                wxString parents;
                for (size_t i = 0; i + 1 < parts.size(); ++i)
                    parents += parts[i] + "/";
                m_newJob->remoteUrl += parents + "/";
            }
        } else if (entry.isLink) {
            return Refuse(LinkRefusal());
        } else {
            m_newJob->taskType = buffers ? TT_GETBUF : TT_GET;
            m_newJob->confirm.store(confirm);
            m_newJob->remoteSize = entry.size;
            m_newJob->remoteName = entry.name.AfterLast('/');
            if (buffers && entry.isRaw)
                m_newJob->options |= FTPOPT_KEEP_RAW;
        }
        if (!buffers) {
            wxString local = entry.isDir ? LocalFolderOf(entry) : LocalPathOf(entry);
            // An empty target means the entry was rejected. This must be checked before
            // PostCreateJobMsg, while the job can still be dropped.
            if (local.empty())
                return Refuse(wxString::Format(_("The file \"%s\" would be written outside the "
                                                 "local folder."),
                                               entry.name));
            m_newJob->localPath = local;
        }
        PostCreateJobMsg(tasker);
    }
    return static_cast<int>(m_fileList.size());
}

int CommTaskerDat_GETFILES::DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy)
{
    return QueueEntries(tasker, server, proxy, false);
}

int CommTaskerDat_GETFILES::HandleQueuedFtpJobMsg()
{
    RegisterJobNumber(m_currentJob);
    return 1;
}

int CommTaskerDat_GETFILES::HandleProgressFtpJobMsg()
{
    return NotifyMultiJobProgress("GETFILES");
}

int CommTaskerDat_GETFILES::HandleCompletedJobMsg()
{
    PreHandleMultiJobMsg();
    ftpWorkerMsg *job = myJob();
    if (!job)
        return 0;
    // Only an entry whose name equals the job's remote name yields a result. Without a match, a
    // status goes out only once the state is past ST_PROGRESS.
    for (const FtpFileInfo &entry : m_fileList) {
        if (entry.name != job->remoteName)
            continue;
        JobReadyInfo *info = new JobReadyInfo(m_taskId);
        info->action = "add";
        info->entry.name = job->remoteName;
        info->jobNumber = job->jobNumber;
        // A folder job has no size of its own to show, so the leading "d" in the permissions marks
        // the entry as a folder.
        if (job->taskType == TT_GETFOLDER)
            info->entry.SetPerms("d---------");
        else
            info->entry.size = static_cast<uint64_t>(job->totalSize.load());
        info->path = wxFileName(job->localPath).GetPath(wxPATH_GET_VOLUME);
        NotifyStatus(static_cast<int>(AddResult(info)));
        return 1;
    }
    if (m_state > ST_PROGRESS)
        NotifyStatus(-1);
    return 1;
}

wxString CommTaskerDat_GETFILES::GetDisplayName(bool full)
{
    ftpWorkerMsg *job = myJob();
    if (!job)
        return _("Batch Job");
    return full ? m_remoteFolder + job->remoteName : job->remoteName;
}

bool CommTaskerDat_GETFILES::GetDisplayName(unsigned long job, wxString &text)
{
    ftpWorkerMsg *record = OwnJob(job, text);
    if (!record)
        return false;
    // A memory job has no local path, so its remote name is shown instead.
    text = record->taskType == TT_GETBUF
            ? record->remoteName
            : record->localPath.AfterLast(wxFileName::GetPathSeparator());
    return true;
}
