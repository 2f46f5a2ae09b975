/*
 * Starts one client run that uploads either a local file or the text in m_resultText; an empty
 * m_localFolder selects the text. DoRequest returns 1 once the run has started, else 0.
 */
#include "CommTaskerDat_PUTFILE_CLOUDBERTH.h"

#include "CommTasker.h"
#include "Rudi2Vez.h"

#include <wx/filename.h>
#include <wx/intl.h>

bool CommTaskerDat_PUTFILE_CLOUDBERTH::IsOk()
{
    return !m_fileList.empty() && CommTaskerDat::IsOk();
}

int CommTaskerDat_PUTFILE_CLOUDBERTH::DoRequest(CommTasker *tasker, ServerInfo *, const wxString &)
{
    Rudi2Vez *client = ReadyClient(tasker);
    if (!client)
        return 0;
    SSyncData run;
    run.flags = m_options & FTPOPT_UTF8;
    run.fullPath = false;
    if (m_localFolder.empty()) {
        run.mode = 4; // the list text is the content
        run.listText = m_resultText;
        // Text has no file name of its own, so the target includes the remote name; the file case
        // below passes only the folder.
        run.targetPath = m_remoteFolder + m_remoteName;
    } else {
        run.mode = 2; // one local file
        run.listText = m_localName;
        run.sourcePath = m_localFolder;
        run.targetPath = m_remoteFolder;
    }
    return StartRun(client, run, 2) < 0 ? 0 : 1;
}

wxString CommTaskerDat_PUTFILE_CLOUDBERTH::GetDisplayName(bool)
{
    if (m_fileList.size() == 1)
        return wxFileName(m_fileList.front().name).GetFullName();
    return _("Batch Job");
}
