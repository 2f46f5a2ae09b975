/*
 * Creates one folder on the server, but probes for it first, so a folder that is already there
 * ends the job as a success. The builder that sets up the create command also chooses the matching
 * probe through m_exists, which Exec then calls. The create command runs as a post-quote, after a
 * listing of the parent folder, and m_replies and that listing are used to interpret a failure.
 * Both probes borrow the job's handle and must put the parent URL back, because the create command
 * runs relative to it.
 */
#include "ftpWorkerCmdMkd.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"

#include <wx/intl.h>

void ftpWorkerCmdMkd::BuildQuoteCommand()
{
    // A list that is already built is kept, so a repeated call does not queue the create command
    // twice.
    if (m_quotes)
        return;
    if (AddQuoteLine("MKD", {m_job->remoteName}))
        AddQuote("NOOP");
    m_exists = &ftpWorkerCmdMkd::TestFolderExists;
}

void ftpWorkerCmdMkd::BuildQuoteCommandSFTP()
{
    if (m_quotes)
        return;
    AddQuoteLine("mkdir", {SftpFolder() + m_job->remoteName});
    m_exists = &ftpWorkerCmdMkd::TestFolderExistsSFTP;
}

bool ftpWorkerCmdMkd::TestFolderExists()
{
    // On the job's own connection (a server may allow one per client): libcurl changes into
    // the folder itself, so it knows the connection's folder afterwards, and a refused change
    // keeps the connection.
    CURL *curl = Curl();
    // The trailing slash makes the URL a folder, so success means the change into it worked. The
    // post-quote list is cleared so that the probe cannot create the folder it is looking for.
    SetRequestUrl(AppendName(m_job->remoteUrl, m_job->remoteName) + "/", wxString());
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, (curl_slist *)nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    bool exists = m_curlInfo->Perform() == CURLE_OK;
    if (exists)
        FTPLOG(FTL_MESSAGE, "Remote directory \"%s\" already exists.", m_job->remoteName);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    SetRequestUrl(m_job->remoteUrl, wxString());
    return exists;
}

bool ftpWorkerCmdMkd::TestFolderExistsSFTP()
{
    CURL *curl = Curl();
    // libcurl does not copy the list, so it has to live through Perform, and the option is reset
    // before the list is freed.
    curl_slist *list = curl_slist_append(nullptr, "pwd");
    SetRequestUrl(AppendName(m_job->remoteUrl, m_job->remoteName) + "/", wxString());
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::BlackholeCallback);
    bool exists = m_curlInfo->Perform() == CURLE_OK;
    if (exists)
        FTPLOG(FTL_MESSAGE, "Remote directory \"%s\" already exists.", m_job->remoteName);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, (curl_slist *)nullptr);
    curl_slist_free_all(list);
    SetRequestUrl(m_job->remoteUrl, wxString());
    return exists;
}

bool ftpWorkerCmdMkd::Exec()
{
    if (!AcceptRemoteName(m_job->remoteName))
        return false;
    if (!ftpWorkerCmdBase::Exec())
        return false;
    CURL *curl = Curl();
    SetRequestUrl(m_job->remoteUrl, wxString());
    if ((this->*m_exists)()) {
        // Marks the target as existing; the upload builders read a conflict above 2 the same way.
        m_job->conflict = 3;
        m_job->result =
                wxString::Format(_("Remote directory \"%s\" already exists."), m_job->remoteName);
        return true;
    }
    // The probe of an absent folder usually leaves a 550 of its own. Without this clearing, the
    // tests below would take it for the answer to the create command.
    m_replies.clear();
    MemoryClass *memory = NewJobMemory();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteMemoryCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, memory);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, m_quotes);
    m_result = m_curlInfo->Perform();
    if (m_result == CURLE_OK) {
        FTPLOG(FTL_VERBOSE, "Remote directory \"%s\" successfully created.", m_job->remoteName);
        return true;
    }
    if (m_result == CURLE_QUOTE_ERROR && m_replies.count(550))
        return OnRefusal();
    if (m_result == CURLE_QUOTE_ERROR) {
        wxString listing;
        memory->GetBuffer(&listing);
        // The listing was fetched before the create command ran, so a name found there existed
        // beforehand. The line breaks on both sides demand a whole line: "doc" does not match an
        // entry "docs".
        if (listing.Contains("\n" + m_job->remoteName + "\n")) {
            FTPLOG(FTL_MESSAGE, "Remote directory \"%s\" is present in directory listing.",
                   m_job->remoteName);
            m_result = CURLE_OK;
            return true;
        }
    } else if (m_result == CURLE_FTP_COULDNT_RETR_FILE) {
        // 226 tells that the server closed the listing properly; without it the transfer really
        // failed and the job ends here.
        if (!m_replies.count(226))
            return false;
        // The listing step failed on an empty folder: only the commands are sent again.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, (void *)nullptr);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, (void *)nullptr);
        m_replies.clear();
        m_result = m_curlInfo->Perform();
        if (m_result == CURLE_QUOTE_ERROR && m_replies.count(550))
            return OnRefusal();
        return m_result == CURLE_OK;
    }
    FTPLOG(FTL_WARNING, "Curl returned error code %d for job %u (%s).", m_result, m_job->jobNumber,
           wxString::FromUTF8(m_errorBuffer));
    HeaderLogDump();
    return false;
}

// Interprets a 550, which servers send for several causes. A text that mentions permission fails
// at once; otherwise a new probe decides, and only a folder found there turns m_result into
// success.
bool ftpWorkerCmdMkd::OnRefusal()
{
    wxString reply = m_replies[550];
    reply.Trim(true);
    m_job->result = wxString::Format(_("Ftp response 550 on Create Directory \"%s\"- %s."),
                                     m_job->remoteName, reply);
    FTPLOG(FTL_MESSAGE, "%s", m_job->result);
    if (reply.Lower().Contains("permission"))
        return false;
    // Only a folder that is there now counts: a 550 can also mean a missing parent.
    if (!TestFolderExists())
        return false;
    m_result = CURLE_OK;
    return true;
}
