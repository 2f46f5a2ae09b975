/*
 * Walks a remote folder tree and queues one memory download for each file, with the results meant
 * for the job's output stream. Exec works out the top folder's URL and its name inside the
 * archive; GetContent announces each folder to the stream, recurses into subfolders and queues the
 * files. URL and relative path grow side by side, one to fetch from and one to name the entry.
 * Nothing is written to local disk here.
 */
#include "ftpWorkerCmdGetFolderZip.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "StreamObject.h"
#include "TransferUrl.h"

#include <wx/intl.h>

bool ftpWorkerCmdGetFolderZip::Exec()
{
    m_job->totalSize = m_job->totalSize.load() + 1;
    m_job->confirm = CT_NONE;
    if (!m_job->stream) {
        FailWalk(_("No output stream for the downloaded data."), CURLE_FAILED_INIT);
        return false;
    }
    wxString root = m_job->remoteUrl;
    wxString name = m_job->remoteName;
    if (name.empty()) {
        // The zipped folder's own name: the last part of the folder URL's path.
        wxString path = TransferUrl::Decode(TransferUrl::ForDisplay(root));
        size_t start = path.find("://");
        path = path.Mid(start == wxString::npos ? 0 : start + 3).AfterFirst('/');
        while (path.EndsWith("/"))
            path.RemoveLast();
        name = path.AfterLast('/');
    } else {
        root = AppendName(root, name);
    }
    return GetContent(root, name);
}

bool ftpWorkerCmdGetFolderZip::GetContent(const wxString &folderUrl, const wxString &relative)
{
    FileInfoList entries;
    if (!ListRemoteLevel(folderUrl, entries,
                         _("Failed to parse directory listing for remote folder ")))
        return false;
    // The announcement comes before any child is queued, so the folder precedes its files. An
    // empty name means the server's root, which gets no folder entry.
    if (!relative.empty())
        m_job->stream->AppendFolder(relative);
    if (entries.empty()) {
        FTPLOG(FTL_VERBOSE, "Folder %s is empty, nothing to do here.", Shown(folderUrl));
        return true;
    }
    // Raised before the children are queued, so the total already covers this level when they
    // begin to report.
    m_job->totalSize = m_job->totalSize.load() + (double)entries.size();
    if (!ProgressUpdateNotifier()) {
        m_result = CURLE_ABORTED_BY_CALLBACK;
        return false;
    }
    for (const FtpFileInfo &entry : entries) {
        if (MustEnd() || m_job->state.load() == ST_CANCELLED) {
            FTPLOG(FTL_MESSAGE, "Aborting job due to a KILL command.");
            m_result = CURLE_ABORTED_BY_CALLBACK;
            return false;
        }
        if (entry.isLink || entry.name.Contains(" -> ")) {
            FTPLOG(FTL_VERBOSE, "Link %s is not followed.", entry.name);
            continue;
        }
        // With relative data and entry a.txt the path is data/a.txt; with an empty relative it is
        // just a.txt, without a leading slash.
        wxString path = relative.empty() ? entry.name : relative + "/" + entry.name;
        if (entry.isDir) {
            wxString sub = AppendName(folderUrl, entry.name);
            // The subfolder's URL and archive path go down together; a failure there stops the
            // whole walk.
            if (!GetContent(sub, path)) {
                FTPLOG(FTL_WARNING, "Failed to get contents of %s", Shown(sub));
                FailWalk(wxString::Format(_("Failed to get contents of folder %s"), Shown(sub)),
                         CURLE_WEIRD_SERVER_REPLY);
                return false;
            }
            continue;
        }
        ftpWorkerMsg *child = new ftpWorkerMsg(m_job);
        child->setRemoteUrl(folderUrl);
        child->remoteName = entry.name;
        child->taskType = TT_GETBUF_ZIPCHILD;
        child->state = ST_QUEUED;
        child->conflict = 0;
        child->resumePos = 0;
        child->remoteSize = entry.size;
        // ftpWorkerCmdGetBuf uses targetName as the entry's name in the stream and falls back to
        // the remote path only when it is empty.
        child->targetName = path;
        m_engine->AddJob(child, true, false);
    }
    return true;
}
