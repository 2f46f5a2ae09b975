/*
 * Sends the job's fields as a form body and sorts the answer by its headers. Exec builds the body,
 * chooses a file or memory as the target for the answer and runs the request. Only afterwards does
 * Content-Disposition tell whether the answer is an attachment: a plain answer goes to FinishBody,
 * an attachment is reported by a header summary or read from memory. The HTTP status is checked
 * last on the attachment paths.
 */
#include "ftpWorkerCmdPost.h"

#include "CPostParametersList.h"
#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"

// Joins the fields with "&" and percent-encodes the values: a = "x y" and b = "1" give
// "a=x%20y&b=1". A job without parameters gives an empty body.
std::string ftpWorkerCmdPost::MakeParameterList()
{
    std::string body;
    if (!m_job->postParameters)
        return body;
    CURL *curl = Curl();
    for (const auto &field : m_job->postParameters->Fields()) {
        if (!body.empty())
            body += "&";
        const wxScopedCharBuffer name = field.first.utf8_str();
        body.append(name.data(), name.length());
        body += "=";
        const std::string &value = field.second.GetBytes();
        char *escaped = curl_easy_escape(curl, value.data(), (int)value.size());
        if (escaped) {
            body += escaped;
            curl_free(escaped);
        }
    }
    return body;
}

// Renders the answer's headers as JSON text and, as a side effect, fills an empty remoteName from
// the first filename it meets.
wxString ftpWorkerCmdPost::HeadersSummary()
{
    wxString text = "{\"headers\":{";
    bool first = true;
    for (const auto &header : m_headers) {
        if (!first)
            text += ",";
        first = false;
        wxString value = wxString::FromUTF8(header.second);
        value.Replace("\"", "\\\"");
        text += "\"" + wxString::FromUTF8(header.first) + "\":\"" + value + "\"";
        if (m_job->remoteName.empty()) {
            int at = text.Find("filename=\\\"");
            if (at != wxNOT_FOUND) {
                // The search runs on text whose quotes are already escaped, so the marker
                // filename=\" is 11 characters long. From filename=\"a.pdf\" the rest starts at
                // "a" and is cut at the next \", which leaves a.pdf.
                wxString rest = text.Mid(at + 11);
                int end = rest.Find("\\\"");
                m_job->remoteName = end == wxNOT_FOUND ? rest : rest.Left(end);
            }
        }
    }
    text += "}}";
    return text;
}

bool ftpWorkerCmdPost::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    CURL *curl = Curl();
    m_body = MakeParameterList();
    // libcurl keeps only the pointer for this option, so the body is a member that outlives the
    // request.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_body.c_str());
    SetUrl(BuildUrl(m_job->remoteUrl));
    CollectAnswerHeaders();
    SetHttpAuth();
    m_job->result.clear();
    delete m_job->memory;
    m_job->memory = new MemoryClass(m_job);
    m_job->startTime = wxDateTime::UNow();
    if (!m_job->localPath.empty()) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBaseHttp::AttachmentWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        // Set before the transfer, when the kind of answer is still unknown, and taken back below
        // if no attachment arrived.
        m_job->options |= FTPOPT_POST_TO_FILE;
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteMemoryCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, m_job->memory);
    }
    m_result = m_curlInfo->Perform();
    // Closed before the result is examined, so the failure path releases the file too.
    if (m_attachment) {
        std::fclose(m_attachment);
        m_attachment = nullptr;
    }
    if (m_result != CURLE_OK) {
        FTPLOG(FTL_WARNING, "Curl returned error code %d for job %u.", m_result, m_job->jobNumber);
        HttpHeaderLogDump();
        return false;
    }
    std::string disposition;
    bool attachment = FindHeader("Content-Disposition", &disposition) && IsAttachment(disposition);
    if (!attachment) {
        m_job->options &= ~(uint32_t)FTPOPT_POST_TO_FILE;
        return FinishBody();
    }
    if (!m_job->localPath.empty()) {
        m_job->result = HeadersSummary();
        return CheckHttpStatus(wxString());
    }
    m_job->options |= FTPOPT_POST_ATTACHMENT;
    // Raw answers stay in memory and are counted in bytes; the others are converted to text and
    // counted in characters.
    if (m_job->options.load() & FTPOPT_KEEP_RAW) {
        m_job->transferSize = (double)m_job->memory->size;
    } else {
        m_job->memory->GetBuffer(&m_job->result);
        m_job->transferSize = (double)m_job->result.length();
    }
    wxString value = wxString::FromUTF8(disposition);
    int quote = value.Find('"');
    if (quote == wxNOT_FOUND) {
        m_job->remoteName = value;
    } else {
        // The name is what stands between the first two quotes: attachment; filename="r.csv" gives
        // r.csv.
        wxString rest = value.Mid(quote + 1);
        int end = rest.Find('"');
        m_job->remoteName = end == wxNOT_FOUND ? rest : rest.Left(end);
    }
    return CheckHttpStatus(m_job->result);
}
