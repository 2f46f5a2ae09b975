#include "ftpWorkerCmdRdir.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"

#include <wx/intl.h>

bool ftpWorkerCmdRdir::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    // The arguments go onto the command line: a line break would start a command of its own.
    if (!IsSafeQuoteText(m_extraArgs)) {
        FTPLOG(FTL_ERROR, "Listing arguments with a line break refused for job %u.",
               m_job->jobNumber);
        m_result = CURLE_URL_MALFORMAT;
        return false;
    }
    CURL *curl = Curl();
    SetRequestUrl(m_job->remoteUrl, wxString());
    MemoryClass memory(m_job);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteMemoryCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &memory);
    bool hidden = (m_job->options.load() & FTPOPT_HIDDEN) != 0;
    wxString request = "LIST ";
    if (hidden)
        request += "-a ";
    request += m_extraArgs;
    // Servers read a final blank as part of a path argument.
    request.Trim(true);
    // SFTP lists by its own protocol; a custom command only exists for FTP.
    if (request.length() > 4 && !IsSftp())
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, (const char *)request.utf8_str());
    m_result = m_curlInfo->Perform();
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, (const char *)nullptr);
    if (m_result != CURLE_OK) {
        FTPLOG(FTL_ERROR, "Failed RDIR in job %d with error %d on remoteUrl: %s",
               (int)m_job->jobNumber, m_result, GetEffectiveCurlUrl());
        HeaderLogDump();
        return false;
    }
    auto greeting = m_replies.find(220);
    if (memory.size == 0 && hidden && greeting != m_replies.end()
        && greeting->second.Contains("tnftpd")) {
        m_job->result = _("Received an empty directory listing. May be the server does not "
                          "support listings of hidden files.\nDisable the \"Show Hidden Files\" "
                          "option in the View menu and try again.");
        m_result = -1;
        return false;
    }
    wxString text;
    memory.GetBuffer(&text);
    *(m_output ? m_output : &m_job->result) = text;
    return true;
}
