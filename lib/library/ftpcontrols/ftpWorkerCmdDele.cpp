/*
 * Deletes one remote file with a quote command that libcurl sends in a run without a body. The
 * BuildQuoteCommand variants put the protocol's own delete command into m_quotes, and Exec hands
 * that list over as POSTQUOTE. A failed run takes its text from the server's reply headers, and a
 * successful one ends in RefreshListing.
 */
#include "ftpWorkerCmdDele.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"

#include <wx/intl.h>

void ftpWorkerCmdDele::BuildQuoteCommand()
{
    if (AddQuoteLine("DELE", {m_job->remoteName}))
        AddQuote("NOOP");
}

void ftpWorkerCmdDele::BuildQuoteCommandSFTP()
{
    // SFTP quote commands do not start from the URL's folder, so the path is spelled out; the FTP
    // variant runs after libcurl has changed into that folder and needs the bare name.
    AddQuoteLine("rm", {SftpFolder() + m_job->remoteName});
}

bool ftpWorkerCmdDele::Exec()
{
    // The base result is kept until the name has been checked, so that an empty name ends with its
    // own message and code.
    bool built = ftpWorkerCmdBase::Exec();
    m_job->remoteName.Trim(true).Trim(false);
    if (m_job->remoteName.empty()) {
        // Nothing is sent; the job must not look as if a file had been deleted.
        wxString text = wxString::Format(
                _("Can't delete a file with no name for job %u and remote path: %s."),
                m_job->jobNumber, Shown(m_job->remoteUrl));
        FTPLOG(FTL_WARNING, "%s", text);
        m_job->result = text;
        m_job->updateState(ST_FAILED);
        m_result = CURLE_URL_MALFORMAT;
        return false;
    }
    if (!AcceptRemoteName(m_job->remoteName))
        return false;
    if (!built)
        return false;
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, m_quotes);
    SetRequestUrl(m_job->remoteUrl, wxString());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    m_result = m_curlInfo->Perform();
    if (m_result != CURLE_OK) {
        GetFtpErrorCodeFromHeaders(&m_job->result);
        FTPLOG(FTL_WARNING, "Curl error %d for job %u: %s.", m_result, m_job->jobNumber,
               m_job->result);
        HeaderLogDump();
        return false;
    }
    RefreshListing();
    return true;
}
