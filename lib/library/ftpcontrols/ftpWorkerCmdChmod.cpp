/*
 * Changes the permissions of one remote entry through a quote command. The mode travels in the
 * job's localPath, and both the FTP and the SFTP builder check it before adding a line. Exec
 * checks the name first, then runs the quotes along with a listing and refreshes the listing only
 * on success.
 */
#include "ftpWorkerCmdChmod.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"

#include <wx/intl.h>

// "644" and "0755" pass; "75", "888" and "u+x" do not.
bool ftpWorkerCmdChmod::IsModeText(const wxString &mode)
{
    if (mode.length() < 3 || mode.length() > 4)
        return false;
    for (wxUniChar c : mode)
        if (c < '0' || c > '7')
            return false;
    return true;
}

bool ftpWorkerCmdChmod::CheckMode()
{
    if (IsModeText(m_job->localPath))
        return true;
    // The mode is part of a command line: only octal digits may get there.
    m_job->result = wxString::Format(_("The permission mode \"%s\" is not three or four octal "
                                       "digits."),
                                     m_job->localPath);
    m_quoteRefused = true;
    m_result = CURLE_URL_MALFORMAT;
    return false;
}

void ftpWorkerCmdChmod::BuildQuoteCommand()
{
    if (CheckMode() && AddQuoteLine("SITE", {"CHMOD", m_job->localPath, m_job->remoteName}))
        AddQuote("NOOP");
}

void ftpWorkerCmdChmod::BuildQuoteCommandSFTP()
{
    // The SFTP line carries the full path: mode "644", folder "/home/u/" and name "a.txt" give
    // chmod "644" "/home/u/a.txt".
    if (CheckMode())
        AddQuoteLine("chmod", {m_job->localPath, SftpFolder() + m_job->remoteName});
}

bool ftpWorkerCmdChmod::Exec()
{
    if (!AcceptRemoteName(m_job->remoteName))
        return false;
    if (!ftpWorkerCmdBase::Exec())
        return false;
    SetQuoteListingRun();
    m_result = m_curlInfo->Perform();
    if (m_result != CURLE_OK) {
        FTPLOG(FTL_WARNING, "Curl returned error code %d for job %u.", m_result, m_job->jobNumber);
        HeaderLogDump();
        return false;
    }
    RefreshListing();
    return true;
}
