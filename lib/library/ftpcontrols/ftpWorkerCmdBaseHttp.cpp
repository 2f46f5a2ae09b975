/*
 * Collects the headers and body of an HTTP answer and turns them into the job's result. During the
 * transfer the header callback fills m_headers, while a write callback puts the body into the
 * job's memory buffer or, for an attachment answer, into its local file. FinishBody belongs after
 * the transfer: it decodes the buffered body and has the status checked. The curl handle holds
 * plain pointers to the header map and the buffer, so both must outlive the transfer.
 */
#include "ftpWorkerCmdBaseHttp.h"

#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"

#include <cstring>
#include <strings.h>
#include <wx/filename.h>

namespace {
// Looks for fragments as well as whole names, so "X-Auth-Token" is masked in the log too.
bool IsSecretHeader(const std::string &name)
{
    std::string lower;
    for (char c : name)
        lower += (char)std::tolower((unsigned char)c);
    return lower == "set-cookie" || lower == "cookie" || lower == "authorization"
            || lower == "proxy-authorization" || lower.find("token") != std::string::npos
            || lower.find("secret") != std::string::npos || lower.find("pass") != std::string::npos;
}
} // namespace

ftpWorkerCmdBaseHttp::ftpWorkerCmdBaseHttp(FtpCurlInfo *curlInfo)
    : ftpWorkerCmdBase(curlInfo)
{ }

ftpWorkerCmdBaseHttp::~ftpWorkerCmdBaseHttp()
{
    // A subclass that closes the file itself must also null m_attachment, or it is closed twice
    // here.
    if (m_attachment)
        std::fclose(m_attachment);
    m_headers.clear();
}

// Returns the full length even for lines it skips, as libcurl takes a different count for an error
// and aborts. A status line without a colon stores nothing; "Content-Type: text/html" with CR LF
// gives the key "Content-Type" and the value "text/html". A name repeated in the same spelling
// keeps its last value.
size_t ftpWorkerCmdBaseHttp::WriteHttpHeaderCallback(char *data, size_t size, size_t count,
                                                     void *map)
{
    size_t length = size * count;
    if (length < 3)
        return length;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 > line.size())
        return length;
    size_t start = colon + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    auto *headers = static_cast<std::map<std::string, std::string> *>(map);
    (*headers)[line.substr(0, colon)] = line.substr(start);
    return length;
}

// Names are stored as received, so spellings that differ in case are separate entries; the last
// match in map order wins. Without a match, value stays untouched.
bool ftpWorkerCmdBaseHttp::FindHeader(const std::string &name, std::string *value) const
{
    const std::string *found = nullptr;
    for (const auto &header : m_headers)
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
            found = &header.second;
    if (found && value)
        *value = *found;
    return found != nullptr;
}

bool ftpWorkerCmdBaseHttp::IsAttachment(const std::string &disposition)
{
    return strncasecmp(disposition.c_str(), "attachment", 10) == 0;
}

size_t ftpWorkerCmdBaseHttp::AttachmentWrite(char *data, size_t size, size_t count, void *c)
{
    auto *cmd = static_cast<ftpWorkerCmdBaseHttp *>(c);
    ftpWorkerMsg *job = cmd->m_job;
    size_t length = size * count;
    // A return that differs from length makes libcurl abort the transfer: a pause returns 0, or 1
    // for an empty block, where 0 would mean success.
    if (job->state.load() == ST_PAUSED)
        return length == 0 ? 1 : 0;
    std::string disposition;
    if (cmd->FindHeader("Content-Disposition", &disposition) && IsAttachment(disposition)) {
        // Opened for the first block only, since "wb" empties the file; later blocks continue in
        // the same stream.
        if (!cmd->m_attachment) {
            wxFileName target(job->localPath);
            if (!target.DirExists())
                wxFileName::Mkdir(target.GetPath(), 0777, wxPATH_MKDIR_FULL);
            cmd->m_attachment = std::fopen(job->localPath.utf8_str(), "wb");
            if (!cmd->m_attachment) {
                FTPLOG(FTL_ERROR, "Failed to open file for writing attachment.");
                return (size_t)-1;
            }
        }
        // fwrite counts items, which equals bytes because libcurl passes a size of 1.
        return std::fwrite(data, size, count, cmd->m_attachment);
    }
    if (!job->memory) {
        FTPLOG(FTL_ERROR, "Failed to get memory buffer.");
        return (size_t)-1;
    }
    return ftpWorkerCmdBase::WriteMemoryCallback(data, size, count, job->memory);
}

void ftpWorkerCmdBaseHttp::HttpHeaderLogDump()
{
    if (m_headers.empty()) {
        FTPLOG(FTL_WARNING, "No HTTP headers in buffer.");
        return;
    }
    wxString text = "\n";
    for (const auto &header : m_headers) {
        std::string value = IsSecretHeader(header.first) ? std::string("***") : header.second;
        text += wxString::FromUTF8(header.first) + "  " + wxString::FromUTF8(value) + "\n";
    }
    FTPLOG(FTL_MESSAGE, "%s", text);
}

bool ftpWorkerCmdBaseHttp::FinishBody(bool rawAllowed)
{
    // Stays 0 when no answer arrived, which passes the check for a status below 400.
    long status = 0;
    curl_easy_getinfo(Curl(), CURLINFO_RESPONSE_CODE, &status);
    // A download that keeps the answer raw (option 0x2000) leaves its bytes untouched in the
    // memory buffer; an error answer still becomes text, as it is part of the error text.
    if (rawAllowed && (m_job->options.load() & FTPOPT_KEEP_RAW) && m_job->memory && status < 400)
        return CheckHttpStatus(wxString());
    // Decoded straight into the result text: the body is not copied again.
    if (m_job->memory)
        m_job->memory->GetBuffer(&m_job->result);
    else
        m_job->result.clear();
    return CheckHttpStatus(m_job->result);
}

void ftpWorkerCmdBaseHttp::ReceiveAnswerInMemory()
{
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteMemoryCallback);
    // The old buffer is freed here, so CURLOPT_WRITEDATA has to be set again or the handle would
    // keep a dangling pointer.
    delete m_job->memory;
    m_job->memory = new MemoryClass(m_job);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, m_job->memory);
    CollectAnswerHeaders();
}

void ftpWorkerCmdBaseHttp::CollectAnswerHeaders()
{
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ftpWorkerCmdBaseHttp::WriteHttpHeaderCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &m_headers);
}

void ftpWorkerCmdBaseHttp::SetHttpAuth()
{
    CURL *curl = Curl();
    // Other values leave the handle's setting alone. The cast matters because curl_easy_setopt is
    // variadic and reads a long here.
    if (m_authKind == 1)
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, (long)CURLAUTH_BASIC);
    else if (m_authKind == 2)
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, (long)CURLAUTH_DIGEST);
}
