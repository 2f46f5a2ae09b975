/*
 * Removes a remote folder, on request after emptying it. DeleteContent lists one level and hands
 * each entry to DeleteFile or RemoveFolder, and RemoveFolder calls DeleteContent again before
 * removing the emptied subfolder. Nested commands share this command's m_curlInfo but work on
 * copies of the job, while progress and the first failure are kept on the job itself. Any failure
 * or stop ends the whole walk, so a folder may be left partly emptied.
 */
#include "ftpWorkerCmdRmd.h"

#include "FolderHelper.h"
#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "ftpWorkerCmdDele.h"
#include "ftpWorkerCmdRdir.h"

#include <wx/intl.h>

void ftpWorkerCmdRmd::BuildQuoteCommand()
{
    if (m_job->remoteName.empty())
        FTPLOG(FTL_WARNING, "Assertion failed: ! m_job->remoteName.IsEmpty()");
    if (AddQuoteLine("RMD", {m_job->remoteName}))
        AddQuote("NOOP");
}

void ftpWorkerCmdRmd::BuildQuoteCommandSFTP()
{
    if (m_job->remoteName.empty())
        FTPLOG(FTL_WARNING, "Assertion failed: ! m_job->remoteName.IsEmpty()");
    // The SFTP command gets the folder path in front of the name, unlike RMD above, which sends
    // the name alone.
    AddQuoteLine("rmdir", {SftpFolder() + m_job->remoteName});
}

void ftpWorkerCmdRmd::FailOnce(const wxString &text)
{
    // Outer levels call this again with vaguer texts while the walk unwinds; the early return
    // keeps the innermost reason.
    int state = m_job->state.load();
    if (state == ST_FAILED || state == ST_CANCELLED)
        return;
    m_job->result = text;
    m_job->updateState(ST_FAILED);
}

bool ftpWorkerCmdRmd::Exec()
{
    // Checked before anything is sent: emptying ".." or "" would empty the parent folder.
    if (!AcceptRemoteName(m_job->remoteName))
        return false;
    // Progress counts items here, not bytes, and the folder itself is one. With two files and a
    // subfolder holding one file the total grows to 1 + 3 + 1 = 5, and bytesDone reaches 5 with
    // the final removal.
    m_job->totalSize = m_job->totalSize.load() + 1;
    if (m_withContent) {
        // The walk comes before this command's own setup, because the nested commands run on the
        // same m_curlInfo.
        wxString folder = AppendName(m_job->remoteUrl, m_job->remoteName);
        if (!DeleteContent(folder)) {
            FailOnce(wxString::Format(_("Failed to delete contents of folder %s"), Shown(folder)));
            m_result = CURLE_ABORTED_BY_CALLBACK;
            return false;
        }
    }
    if (!ftpWorkerCmdBase::Exec())
        return false;
    SetQuoteProbeRun();
    m_result = m_curlInfo->Perform();
    if (m_result == CURLE_OK) {
        m_job->bytesDone = m_job->bytesDone.load() + 1;
        // A stop requested here is reported as an abort although the folder is already gone.
        if (!ProgressUpdateNotifier()) {
            m_result = CURLE_ABORTED_BY_CALLBACK;
            return false;
        }
        RefreshListing();
        return true;
    }
    if (m_result == CURLE_QUOTE_ERROR)
        GetFtpErrorCodeFromHeaders(&m_job->result);
    else
        FTPLOG(FTL_WARNING, "Curl returned error code %d for job %u.", m_result, m_job->jobNumber);
    return false;
}

bool ftpWorkerCmdRmd::DeleteContent(const wxString &folderUrl)
{
    wxString shown = Shown(folderUrl);
    // The listing goes into the copy's result, so it never overwrites the text the job reports.
    ftpWorkerMsg copy(m_job);
    copy.setRemoteUrl(folderUrl);
    copy.confirm = CT_NONE;
    copy.eventHandler = nullptr;
    FileInfoList entries;
    {
        // The inner block ends the lister before the deletions start on the same m_curlInfo; only
        // the parsed entries outlive it.
        ftpWorkerCmdRdir lister(m_curlInfo);
        bool initialised = lister.Init(&copy, nullptr, nullptr, std::string());
        lister.FollowStopsOf(*this);
        if (!initialised) {
            FTPLOG(FTL_WARNING, "Could not initiate ftpWorkerCmdRdir for %s.", shown);
            return false;
        }
        // A listing that failed is no empty folder.
        if (!lister.Exec()) {
            FailOnce(_("Failed to get directory listing of remote folder ") + shown);
            return false;
        }
        bool hidden = (m_job->options.load() & FTPOPT_HIDDEN) != 0;
        if (!FolderHelper::GetInstance()->parseFtp(copy.result, entries, hidden)) {
            FTPLOG(FTL_WARNING, "Could not parse folder content of %s.", shown);
            return false;
        }
    }
    if (entries.empty()) {
        FTPLOG(FTL_VERBOSE, "Folder %s is empty, nothing to do here.", shown);
        return true;
    }
    // The total grows level by level as folders are listed, before the first entry of the level is
    // removed.
    m_job->totalSize = m_job->totalSize.load() + (double)entries.size();
    if (!ProgressUpdateNotifier())
        return false;
    for (const FtpFileInfo &entry : entries) {
        if (MustEnd() || m_job->state.load() == ST_CANCELLED) {
            FTPLOG(FTL_MESSAGE, "Aborting job due to a KILL command.");
            return false;
        }
        // The arrow alone also marks a link: "current -> /srv/data" is cut to "current".
        bool link = entry.isLink || entry.name.Contains(" -> ");
        // A link is removed as the link itself, never followed.
        wxString name = entry.name;
        int arrow = name.Find(" -> ");
        if (link && arrow != wxNOT_FOUND)
            name = name.Left(arrow);
        // The name comes from the server's listing and is about to be joined to a path, so a
        // refused one ends the walk instead of being skipped.
        if (!FolderHelper::IsSafeEntryName(name)) {
            FailOnce(wxString::Format(_("Failed to delete contents of folder %s"), shown));
            return false;
        }
        // A link to a folder goes to DeleteFile too; RemoveFolder would empty the folder it points
        // to.
        bool ok =
                entry.isDir && !link ? RemoveFolder(folderUrl, name) : DeleteFile(folderUrl, name);
        if (!ok)
            return false;
        m_job->bytesDone = m_job->bytesDone.load() + 1;
        if (!ProgressUpdateNotifier())
            return false;
    }
    return true;
}

bool ftpWorkerCmdRmd::RemoveFolder(const wxString &folderUrl, const wxString &name)
{
    wxString sub = AppendName(folderUrl, name);
    if (!DeleteContent(sub)) {
        FTPLOG(FTL_WARNING, "Failed to delete contents of %s", Shown(sub));
        FailOnce(wxString::Format(_("Failed to delete contents of folder %s"), Shown(folderUrl)));
        return false;
    }
    ftpWorkerMsg copy(m_job);
    copy.setRemoteUrl(folderUrl);
    copy.remoteName = name;
    copy.confirm = CT_NONE;
    copy.eventHandler = nullptr;
    // Passing false keeps the nested command from walking the folder again, since its content was
    // removed just above on this job's counters.
    ftpWorkerCmdRmd remover(m_curlInfo, false);
    bool initialised = remover.Init(&copy, nullptr, nullptr, std::string());
    remover.FollowStopsOf(*this);
    if (initialised && remover.Exec())
        return true;
    // A text left by the nested command says more than the general one, so it is preferred.
    FailOnce(copy.result.empty() ? wxString::Format(_("Failed to delete contents of folder %s"),
                                                    Shown(folderUrl))
                                 : copy.result);
    return false;
}

bool ftpWorkerCmdRmd::DeleteFile(const wxString &folderUrl, const wxString &name)
{
    ftpWorkerMsg copy(m_job);
    copy.setRemoteUrl(folderUrl);
    copy.remoteName = name;
    copy.confirm = CT_NONE;
    copy.eventHandler = nullptr;
    ftpWorkerCmdDele remover(m_curlInfo);
    bool initialised = remover.Init(&copy, nullptr, nullptr, std::string());
    remover.FollowStopsOf(*this);
    if (!initialised) {
        FTPLOG(FTL_WARNING, "Failed to initialize ftpWorkerCmdDele for %s/%s.", Shown(folderUrl),
               name);
        return false;
    }
    if (remover.Exec())
        return true;
    // The nested command's result code goes into both the log and the job's failure text, as this
    // command's own m_result doesn't hold it.
    FTPLOG(FTL_WARNING, "Failed to delete with error code %d: %s/%s.", remover.Result(),
           Shown(folderUrl), name);
    FailOnce(wxString::Format(_("Failed to delete (%d) %s/%s"), remover.Result(), Shown(folderUrl),
                              name));
    return false;
}
