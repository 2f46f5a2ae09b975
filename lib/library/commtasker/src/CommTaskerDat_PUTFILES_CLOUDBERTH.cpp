/*
 * Hands the whole file list to the client as a single run instead of one job per entry. DoRequest
 * joins the names into one text, adds the source and target folders and starts the run. It returns
 * the number of entries, or 0 when no client is ready or the run does not start.
 */
#include "CommTaskerDat_PUTFILES_CLOUDBERTH.h"

#include "CommTasker.h"
#include "FtpWorkerMessages.h"
#include "Rudi2Vez.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

bool CommTaskerDat_PUTFILES_CLOUDBERTH::IsOk()
{
    return !m_fileList.empty() && CommTaskerDat::IsOk() && m_remoteName.empty();
}

int CommTaskerDat_PUTFILES_CLOUDBERTH::DoRequest(CommTasker *tasker, ServerInfo *, const wxString &)
{
    if (!IsOk())
        wxLogDebug("CommTaskerDat_PUTFILES_CLOUDBERTH::DoRequest: task is not complete");
    Rudi2Vez *client = ReadyClient(tasker, false);
    if (!client)
        return 0;
    SSyncData run;
    run.flags = (m_options & 0x10000) ? 4 : 0;
    run.mode = 3;
    // Each name is followed by a tab, the last one too: "a" and "b" become "a", tab, "b", tab.
    for (const FtpFileInfo &entry : m_fileList)
        run.listText += entry.name + "\t";
    run.fullPath = (m_options & FTPOPT_FULL_PATHS) != 0;
    run.sourcePath = m_localFolder;
    run.targetPath = m_remoteFolder;
    if (StartRun(client, run, 3) < 0)
        return 0;
    return static_cast<int>(m_fileList.size());
}

wxString CommTaskerDat_PUTFILES_CLOUDBERTH::GetDisplayName(bool)
{
    if (m_fileList.size() == 1)
        return wxFileName(m_fileList.front().name).GetFullName();
    return _("Batch Job");
}

bool CommTaskerDat_PUTFILES_CLOUDBERTH::GetDisplayName(unsigned long job, wxString &text)
{
    ftpWorkerMsg *record = OwnJob(job, text);
    if (!record)
        return false;
    // The name comes from the job's record and not from the list, because one task covers several
    // files.
    text = wxFileName(record->localPath).GetFullName();
    return true;
}
