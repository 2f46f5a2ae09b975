/*
 * Copies a remote folder tree to disk by walking it and queueing a download job for each file.
 * GetContent lists one level, makes the local folder, then recurses into subfolders and gives
 * files to the engine, so a folder exists before the jobs that write into it are queued. When the
 * whole walk has succeeded, Exec makes one more run of its own and refreshes the listing. Job
 * state and m_result carry a cancel or an error up through the recursion.
 */
#include "ftpWorkerCmdGetFolder.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"

#include <sys/stat.h>
#include <wx/intl.h>

bool ftpWorkerCmdGetFolder::Exec()
{
    // One unit stands for the folder job itself and is matched by the bytesDone step after the
    // final run. A folder with 3 entries therefore raises the total by 1 + 3 = 4.
    m_job->totalSize = m_job->totalSize.load() + 1;
    wxString root = m_job->remoteName.empty() ? m_job->remoteUrl
                                              : AppendName(m_job->remoteUrl, m_job->remoteName);
    // The walk comes first: if it fails, the closing run is not made. Children queued up to then
    // are not taken back here.
    if (!GetContent(root, m_job->localPath, true))
        return false;
    if (!ftpWorkerCmdBase::Exec())
        return false;
    SetQuoteProbeRun();
    m_result = m_curlInfo->Perform();
    if (m_result == CURLE_QUOTE_ERROR) {
        GetFtpErrorCodeFromHeaders(&m_job->result);
        return false;
    }
    if (m_result != CURLE_OK) {
        FTPLOG(FTL_WARNING, "Curl returned error code %d for job %u.", m_result, m_job->jobNumber);
        return false;
    }
    m_job->bytesDone = m_job->bytesDone.load() + 1;
    if (!ProgressUpdateNotifier()) {
        m_result = CURLE_ABORTED_BY_CALLBACK;
        return false;
    }
    RefreshListing();
    return true;
}

bool ftpWorkerCmdGetFolder::GetContent(const wxString &folderUrl, const wxString &localFolder,
                                       bool top)
{
    FileInfoList entries;
    if (!ListRemoteLevel(folderUrl, entries,
                         _("Failed to get directory listing of remote folder ")))
        return false;
    struct stat info;
    const wxScopedCharBuffer local = localFolder.utf8_str();
    // Below the target folder only real folders are written into: a link could lead outside.
    bool exists = (top ? ::stat(local, &info) : ::lstat(local, &info)) == 0;
    if (exists && !S_ISDIR(info.st_mode)) {
        FTPLOG(FTL_WARNING, "Could not create target folder %s.", localFolder);
        FailWalk(wxString::Format(_("Failed to create local folder %s"), localFolder),
                 CURLE_WRITE_ERROR);
        return false;
    }
    // The local folder is made only after its remote level could be listed, so an unreadable
    // remote folder leaves no empty one behind. An existing folder is reused, and an empty remote
    // folder is still created.
    if (!exists && ::mkdir(local, 0777) != 0) {
        FTPLOG(FTL_WARNING, "Could not create target folder %s.", localFolder);
        FailWalk(wxString::Format(_("Failed to create local folder %s"), localFolder),
                 CURLE_WRITE_ERROR);
        return false;
    }
    if (entries.empty()) {
        FTPLOG(FTL_VERBOSE, "Folder %s is empty, nothing to do here.", Shown(folderUrl));
        return true;
    }
    m_job->totalSize = m_job->totalSize.load() + (double)entries.size();
    if (!ProgressUpdateNotifier()) {
        m_result = CURLE_ABORTED_BY_CALLBACK;
        return false;
    }
    for (const FtpFileInfo &entry : entries) {
        // Tested for each entry, so a cancel during a long level stops the queueing at the next
        // entry.
        if (MustEnd() || m_job->state.load() == ST_CANCELLED) {
            FTPLOG(FTL_MESSAGE, "Aborting job due to a KILL command.");
            m_result = CURLE_ABORTED_BY_CALLBACK;
            return false;
        }
        // Skipping links also keeps the recursion finite, since a link to a parent folder would
        // lead round in a circle. They still count in totalSize, which was raised by the full
        // number of entries.
        if (entry.isLink || entry.name.Contains(" -> ")) {
            FTPLOG(FTL_VERBOSE, "Link %s is not followed.", entry.name);
            continue;
        }
        wxString localPath = localFolder + (localFolder.EndsWith("/") ? "" : "/") + entry.name;
        if (entry.isDir) {
            wxString sub = AppendName(folderUrl, entry.name);
            // Depth first: the whole subtree is handled before the next entry. A failure below
            // ends this level too, and each level on the way up reports its own folder.
            if (!GetContent(sub, localPath, false)) {
                FTPLOG(FTL_WARNING, "Failed to get contents of %s", Shown(sub));
                FailWalk(wxString::Format(_("Failed to get contents of folder %s"), Shown(sub)),
                         CURLE_WEIRD_SERVER_REPLY);
                return false;
            }
            continue;
        }
        // The child starts from this job's data; everything that belongs to the single file is
        // then replaced before the engine gets it.
        ftpWorkerMsg *child = new ftpWorkerMsg(m_job);
        child->setRemoteUrl(folderUrl);
        child->remoteName = entry.name;
        child->localPath = localPath;
        child->taskType = TT_GET;
        child->confirm = CT_DEFAULT;
        child->state = ST_QUEUED;
        child->conflict = 0;
        // Zero makes ftpWorkerCmdGet load the file from its start; another value would make it
        // continue a partial file.
        child->resumePos = 0;
        child->remoteSize = entry.size;
        child->remoteTime = entry.modified;
        m_engine->AddJob(child, true, false);
    }
    return true;
}
