/*
 * Renames or moves a remote file by sending quote commands along with a listing run. Exec first
 * checks both names and, for SFTP, resolves "~". Only then does the base class prepare the run,
 * with one of the two quote builders filling the command list. If an FTP server refuses with a 550
 * reply that holds a path, Exec builds the list anew and tries once more from inside the folder. A
 * successful rename ends with a refresh of the listing.
 */
#include "ftpWorkerCmdRename.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"

// "docs/a.txt" becomes "/docs/a.txt", while a plain "a.txt" stays relative to the folder of the
// run.
wxString ftpWorkerCmdRename::FtpTarget(const wxString &target)
{
    if (target.Contains("/") && !target.StartsWith("/"))
        return "/" + target;
    return target;
}

wxString ftpWorkerCmdRename::SftpTarget(const wxString &path, const wxString &home)
{
    wxString out = path;
    // The first "~" is replaced wherever it stands: "~/a.txt" with home "/home/u" gives
    // "/home/u/a.txt".
    size_t tilde = out.find('~');
    if (tilde != wxString::npos)
        out = out.substr(0, tilde) + home + out.substr(tilde + 1);
    if (!out.StartsWith("/"))
        out = "/" + out;
    return out;
}

void ftpWorkerCmdRename::LogQuotes(const wxString &remove, const wxString &from, const wxString &to)
{
    wxString text = "Quote: ";
    if (!remove.empty())
        text += remove + " | ";
    text += from;
    if (!to.empty())
        text += " | " + to;
    FTPLOG(FTL_VERBOSE, "%s", text);
}

void ftpWorkerCmdRename::BuildQuoteCommand()
{
    const wxString &source = m_job->localPath;
    const wxString &target = m_job->remoteName;
    wxString remove;
    // The old target must go before the rename; if its delete line is refused, no rename is queued
    // either.
    if (m_job->conflict == 3) {
        remove = BuildQuote("DELE", {target}, false);
        if (!AddQuoteLine("DELE", {target}))
            return;
    }
    // Only the last part of the source is sent, so "/pub/a.txt" is renamed as "a.txt" within the
    // current folder.
    wxString from = BuildQuote("RNFR", {source.AfterLast('/')}, false);
    wxString to = BuildQuote("RNTO", {FtpTarget(target)}, false);
    if (AddQuoteLine("RNFR", {source.AfterLast('/')}) && AddQuoteLine("RNTO", {FtpTarget(target)}))
        AddQuote("NOOP");
    LogQuotes(remove, from, to);
}

void ftpWorkerCmdRename::BuildQuoteCommandSFTP()
{
    wxString source = SftpTarget(m_job->localPath, m_homePath);
    wxString target = SftpTarget(m_job->remoteName, m_homePath);
    wxString remove;
    if (m_job->conflict == 3) {
        remove = BuildQuote("rm", {target}, true);
        if (!AddQuoteLine("rm", {target}))
            return;
    }
    wxString rename = BuildQuote("rename", {source, target}, true);
    AddQuoteLine("rename", {source, target});
    LogQuotes(remove, rename, wxString());
}

bool ftpWorkerCmdRename::FindHome()
{
    if (!m_homePath.empty()
        || (!m_job->localPath.Contains("~") && !m_job->remoteName.Contains("~")))
        return true;
    // The home folder is asked at the server's root URL.
    wxString saved = m_job->remoteUrl;
    size_t start = saved.find("://");
    size_t slash = saved.find('/', start == wxString::npos ? 0 : start + 3);
    m_job->remoteUrl = (slash == wxString::npos ? saved : saved.substr(0, slash)) + "/~/";
    m_homePath = GetPwdTilde();
    // Restored before the result is judged, so a failed lookup leaves the job's URL as it was.
    m_job->remoteUrl = saved;
    return m_result == CURLE_OK;
}

bool ftpWorkerCmdRename::Exec()
{
    // Source and target may be paths, but every part of them a single name.
    if (!AcceptRemoteName(m_job->localPath, true) || !AcceptRemoteName(m_job->remoteName, true))
        return false;
    if (IsSftp() && !FindHome())
        return false;
    if (!ftpWorkerCmdBase::Exec())
        return false;
    SetQuoteListingRun();
    CURL *curl = Curl();
    m_result = m_curlInfo->Perform();
    auto refused = m_replies.find(550);
    if (m_result != CURLE_OK && !IsSftp() && refused != m_replies.end()
        && refused->second.Contains("/")) {
        // A second attempt from inside the folder with the whole source path.
        curl_slist_free_all(m_quotes);
        // The freed list must not be extended; a null pointer starts a new one.
        m_quotes = nullptr;
        // Otherwise the 550 of the first attempt would still be there after the second.
        m_replies.clear();
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, (long)CURLFTPMETHOD_MULTICWD);
        wxString target = m_job->remoteName.AfterLast('/');
        if (AddQuoteLine("RNFR", {m_job->localPath}) && AddQuoteLine("RNTO", {target})
            && AddQuote("NOOP")) {
            curl_easy_setopt(curl, CURLOPT_POSTQUOTE, m_quotes);
            m_result = m_curlInfo->Perform();
        }
    }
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
