/*
 * Shared base of the transfer commands: it prepares a libcurl handle for one job, runs the
 * command's quote builder and turns the curl outcome into the job's state and result text.
 * AutoExec shows the required order of Init, Exec, GetFeedback and CleanUp, with m_result carrying
 * the curl code from the run to the feedback. Running transfers are stopped from the progress and
 * data callbacks, which read the job's atomic state. Nested commands for listings, file details
 * and deletions borrow the same handle and reset it, so Exec sets it up again when it finds it
 * fresh.
 */
#include "ftpWorkerCmdBase.h"

#include "AutoTransferModeManager.h"
#include "FolderHelper.h"
#include "FtpCurlCommands.h"
#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"
#include "TransferUrl.h"
#include "UploadBuffer.h"
#include "ftpWorkerCmdDele.h"
#include "ftpWorkerCmdInfo.h"
#include "ftpWorkerCmdRdir.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <wx/filename.h>
#include <wx/thread.h>
#include <wx/utils.h>

namespace {
const char *const kDefaultUserAgent = "Brightfen-Agent/1.0";

// Header names whose values never reach a log line.
bool IsSecretHeader(const wxString &name)
{
    // Header names are case-insensitive, hence the lower-casing; the substring tests also catch
    // names such as X-Auth-Token.
    wxString lower = name.Lower();
    return lower == "set-cookie" || lower == "cookie" || lower == "authorization"
            || lower == "proxy-authorization" || lower.Contains("token") || lower.Contains("secret")
            || lower.Contains("pass");
}

// Lower-cased so that callers can compare directly; a text without "://" gives an empty scheme.
wxString SchemeOf(const wxString &url)
{
    size_t colon = url.find("://");
    return colon == wxString::npos ? wxString() : url.substr(0, colon).Lower();
}

// Limit for silent peers, read by each Init, so a change reaches the next run and not one already
// in progress.
std::atomic<long> g_stallSeconds {60};

std::mutex &KnownHostsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Built on first use. The reference is to shared state, so callers hold KnownHostsMutex for as
// long as they use it.
wxString &KnownHostsPath()
{
    static wxString path = wxGetHomeDir() + "/.ssh/known_hosts";
    return path;
}

// Decides whether Init needs the CA bundle. The two protocols that can run over http or https are
// judged by the URL's scheme, because the protocol value alone does not tell.
bool IsTlsJob(const ftpWorkerMsg *job)
{
    switch (job->protocol) {
    case PROT_FTP:
        return false;
    case PROT_HTTP:
    case PROT_CLOUDBERTH:
        return SchemeOf(job->remoteUrl) == "https";
    default:
        return true;
    }
}
} // namespace

ftpWorkerCmdBase::ftpWorkerCmdBase(FtpCurlInfo *curlInfo)
    : m_curlInfo(curlInfo)
{ }

ftpWorkerCmdBase::~ftpWorkerCmdBase()
{
    CleanUp();
}

CURL *ftpWorkerCmdBase::Curl()
{
    return m_curlInfo->Handle();
}

void ftpWorkerCmdBase::SetRetryDecider(RetryDecider decider, void *context)
{
    m_retryDecider = decider;
    m_retryContext = context;
}

// Runs a whole job and returns what Exec returned; the curl code itself is judged in GetFeedback.
// When the worker must end after Exec, feedback is skipped and the job is left as it is, with the
// destructor doing the clean-up.
bool ftpWorkerCmdBase::AutoExec(ftpWorkerMsg *job, MustEndCallback mustEnd, void *thread,
                                const std::string &userAgent)
{
    if (!Init(job, mustEnd, thread, userAgent))
        return false;
    bool ok = Exec();
    if (m_thread && m_mustEnd && m_mustEnd(m_thread))
        return false;
    GetFeedback();
    CleanUp();
    return ok;
}

// Resets the shared handle and sets every option a run relies on, so nothing of an earlier command
// survives. False means that there is no job or that the SFTP home lookup failed. A null job
// repeats the setup for the job already held.
bool ftpWorkerCmdBase::Init(ftpWorkerMsg *job, MustEndCallback mustEnd, void *thread,
                            const std::string &userAgent)
{
    m_thread = thread;
    m_mustEnd = mustEnd;
    m_userAgent = userAgent;
    m_curlInfo->Reset();
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_USERAGENT,
                     userAgent.empty() ? kDefaultUserAgent : userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, 3L);
    // The callback gets this object as its data pointer, so the command must outlive any transfer
    // on the handle.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ftpWorkerCmdBase::ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, StallSeconds());
    // Without this libcurl may use signals for timeouts, which does not work in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
    m_quoteBuilder = &ftpWorkerCmdBase::BuildQuoteCommand;
    // A repeated setup passes no job: m_job stays and the state is not put back to ST_STARTED.
    if (job) {
        m_job = job;
        m_file.job = job;
        job->updateState(ST_STARTED);
    }
    if (!m_job)
        return false;
    if (IsFtpFamily()) {
        // A peer that stops sending ends the run instead of holding the worker.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Together with the limit of 1 byte per second this ends a run with a timeout error after
        // StallSeconds of silence, 60 by default. HTTP jobs do not get this limit, so a slow
        // answer there is not cut off.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, StallSeconds());
    }
    bool insecure = (m_job->options.load() & FTPOPT_INSECURE) != 0;
    // Authentication is chosen only when the job has switches; otherwise libcurl's default stays.
    // "--digest" wins over "--basic", and with neither of them libcurl picks from what the server
    // offers.
    if (!m_job->switches.empty()) {
        m_switches = m_job->switches;
        if (FtpCurlCommands::HasSwitch(m_switches, "--digest"))
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, (long)CURLAUTH_DIGEST);
        else if (FtpCurlCommands::HasSwitch(m_switches, "--basic"))
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, (long)CURLAUTH_BASIC);
        else
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, (long)CURLAUTH_ANY);
        if (FtpCurlCommands::HasSwitch(m_switches, "--head"))
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        if (FtpCurlCommands::HasSwitch(m_switches, "--insecure"))
            insecure = true;
        if (FtpCurlCommands::HasSwitch(m_switches, "--ignore-content-length"))
            curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    }
    // Turns off EPSV, so passive transfers go straight to PASV.
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
    // Redirects never leave http(s) and never take credentials to another host.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    // Either the job option or the "--insecure" switch leads here. Both checks are set explicitly
    // in each branch, so the outcome never depends on a default.
    if (insecure) {
        FTPLOG(FTL_WARNING, "Certificate checks are off for job %u on explicit request.",
               m_job->jobNumber);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
        // Value 2 for the host check requires the certificate to match the host name. A missing
        // bundle is logged but does not stop Init; verification stays on.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (IsTlsJob(m_job)) {
            const wxString &bundle = m_curlInfo->m_caBundle;
            if (!bundle.empty() && wxFileName::FileExists(bundle))
                curl_easy_setopt(curl, CURLOPT_CAINFO, (const char *)bundle.utf8_str());
            else
                FTPLOG(FTL_ERROR, "CA Certificate bundle not found at: %s", bundle);
        }
    }
    // Proxy and port mode come before the SFTP home lookup, which already connects.
    curl_easy_setopt(curl, CURLOPT_PROXY,
                     m_job->proxy.empty() ? "" : (const char *)m_job->proxy.utf8_str());
    // A null port means passive mode, where the client opens the data connection. "-" means active
    // mode with the address libcurl picks by default.
    if (m_job->options.load() & FTPOPT_PASSIVE)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, (char *)nullptr);
    else
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    switch (m_job->protocol) {
    case PROT_SFTP:
        SetSftpOptions();
        m_quoteBuilder = &ftpWorkerCmdBase::BuildQuoteCommandSFTP;
        // Keeps the decoded server path beside the URL, since SFTP quote commands need plain
        // absolute paths and not URL text.
        m_sftpPath = SftpPathOf(m_job->remoteUrl);
        if (m_sftpPath.Contains("~")) {
            m_homePath = GetPwdTilde();
            // GetPwdTilde leaves its curl code in m_result. A failed lookup already means that the
            // server can't be used, so the job fails here and not later in Exec.
            if (m_result != CURLE_OK) {
                m_job->updateState(ST_FAILED);
                return false;
            }
            // The home text has no outer slashes, so "/~/docs" with home "home/bob" becomes
            // "/home/bob/docs" without a doubled slash. With no home found, the "~" stays in the
            // path.
            if (!m_homePath.empty())
                m_sftpPath.Replace("~", m_homePath);
        }
        break;
    case PROT_FTPS_EXPLICIT_SSL:
    case PROT_FTPS_EXPLICIT_TLS:
        // Requires encryption for both control and data connections; a server that refuses it
        // fails the job instead of continuing in clear text.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, (long)CURLUSESSL_ALL);
        curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH,
                         m_job->protocol == PROT_FTPS_EXPLICIT_SSL ? (long)CURLFTPAUTH_SSL
                                                                   : (long)CURLFTPAUTH_TLS);
        curl_easy_setopt(curl, CURLOPT_CERTINFO, 1L);
        break;
    case PROT_HTTP:
    case PROT_HTTPS:
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 50L);
        break;
    default:
        break;
    }
    // GetDirListing checks this, so a listing can't be started from a command whose setup did not
    // finish.
    m_initialised = true;
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    return true;
}

// Prepares a run: header capture, text or binary mode and the quote commands. It does not perform
// the transfer itself. Derived commands must stop when it returns false, because m_result then
// already holds the reason.
bool ftpWorkerCmdBase::Exec()
{
    // A nested run reset the handle: set it up again, keeping the run's stop checks.
    if (m_curlInfo->m_fresh)
        Init(nullptr, m_mustEnd, m_thread, m_userAgent);
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ftpWorkerCmdBase::WriteHeaderCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &m_replies);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, GetTransferMode() == TRANSFER_ASCII ? 1L : 0L);
    m_replies.clear();
    // Quotes of an earlier run are freed before the builder starts, or they would be sent a second
    // time.
    if (m_quotes) {
        curl_slist_free_all(m_quotes);
        m_quotes = nullptr;
    }
    m_quoteRefused = false;
    (this->*m_quoteBuilder)();
    // A refused quote leaves the run with code 3; the command must not perform.
    return !m_quoteRefused;
}

// Quote commands are sent as lines, so a CR or LF inside a name would end the command early and
// turn the rest into another one. A NUL would cut the text when it is passed on as a C string.
bool ftpWorkerCmdBase::IsSafeQuoteText(const wxString &text)
{
    for (wxUniChar c : text)
        if (c == '\r' || c == '\n' || c.GetValue() == 0)
            return false;
    return true;
}

// Appends one finished command line. A refusal sets m_quoteRefused and m_result, which makes Exec
// return false, so a builder may simply stop when it gets false.
bool ftpWorkerCmdBase::AddQuote(const wxString &command)
{
    if (command.empty() || !IsSafeQuoteText(command)) {
        FTPLOG(FTL_ERROR, "Quote command with a line break refused for job %u.",
               m_job ? m_job->jobNumber : 0u);
        m_quoteRefused = true;
        m_result = CURLE_URL_MALFORMAT;
        return false;
    }
    // curl_slist_append copies the text, so the temporary may go. On failure it returns null and
    // leaves the old list intact, which is why m_quotes is replaced only after the check.
    curl_slist *list = curl_slist_append(m_quotes, (const char *)command.utf8_str());
    if (!list) {
        m_quoteRefused = true;
        m_result = CURLE_OUT_OF_MEMORY;
        return false;
    }
    m_quotes = list;
    return true;
}

// Joins a verb and its arguments into one line; an empty result means refusal. FTP arguments are
// added as they are, while SFTP arguments are quoted, because libcurl splits those lines at
// blanks.
wxString ftpWorkerCmdBase::BuildQuote(const wxString &verb, const std::vector<wxString> &arguments,
                                      bool sftp)
{
    if (verb.empty() || verb.Contains(" ") || !IsSafeQuoteText(verb))
        return wxString();
    wxString line = verb;
    for (const wxString &argument : arguments) {
        if (!IsSafeQuoteText(argument))
            return wxString();
        if (!sftp) {
            line += " " + argument;
            continue;
        }
        wxString escaped = argument;
        // Backslashes are doubled before the quotes are escaped; the other way round, the
        // backslashes added for the quotes would be doubled too. The name a"b ends up as "a\"b".
        escaped.Replace("\\", "\\\\");
        escaped.Replace("\"", "\\\"");
        line += " \"" + escaped + "\"";
    }
    return line;
}

// Takes everything after the host as a decoded absolute path: a path part of docs/a%20b gives
// "/docs/a b". A URL with no slash after the host gives "/".
wxString ftpWorkerCmdBase::SftpPathOf(const wxString &url)
{
    size_t schemeEnd = url.find("://");
    size_t from = schemeEnd == wxString::npos ? 0 : schemeEnd + 3;
    size_t slash = url.find('/', from);
    if (slash == wxString::npos)
        return "/";
    return "/" + TransferUrl::Decode(url.substr(slash + 1));
}

// Extracts the folder between the first and the last double quote, so quotes inside the name
// survive. The reply "/home/bob/" is current directory gives home/bob. With no quote or a single
// one the result is empty.
wxString ftpWorkerCmdBase::HomeFromPwdReply(const wxString &reply)
{
    size_t open = reply.find('"');
    size_t close = reply.rfind('"');
    if (open == wxString::npos || close == open)
        return wxString();
    wxString folder = reply.substr(open + 1, close - open - 1);
    // Outer slashes go because the result replaces "~" in a path that already has slashes around
    // it.
    if (folder.StartsWith("/"))
        folder.Remove(0, 1);
    if (folder.EndsWith("/"))
        folder.RemoveLast();
    return folder;
}

// Zero and negative values fall back to 60 seconds, since libcurl would not treat them as a usable
// limit.
void ftpWorkerCmdBase::SetStallSeconds(long seconds)
{
    g_stallSeconds = seconds > 0 ? seconds : 60;
}

long ftpWorkerCmdBase::StallSeconds()
{
    return g_stallSeconds.load();
}

void ftpWorkerCmdBase::SetKnownHostsFile(const wxString &path)
{
    std::lock_guard<std::mutex> lock(KnownHostsMutex());
    KnownHostsPath() = path;
}

// Returns a copy made under the lock, so a later change of the path can't disturb a caller that is
// still using the text.
wxString ftpWorkerCmdBase::KnownHostsFile()
{
    std::lock_guard<std::mutex> lock(KnownHostsMutex());
    return KnownHostsPath();
}

// Only a key that matches the known hosts file is accepted. Unknown and changed keys are both
// refused, nothing is added to the file, and the job's option for skipping certificate checks has
// no influence here.
int ftpWorkerCmdBase::SshKeyCallback(CURL *, const struct curl_khkey *, const struct curl_khkey *,
                                     enum curl_khmatch match, void *data)
{
    if (match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    auto *cmd = static_cast<ftpWorkerCmdBase *>(data);
    FTPLOG(FTL_ERROR, "Host key of the server %s for job %u; connection refused.",
           match == CURLKHMATCH_MISMATCH ? "has changed" : "is unknown",
           cmd && cmd->m_job ? cmd->m_job->jobNumber : 0u);
    return CURLKHSTAT_REJECT;
}

// Leaves the choice of login method to libcurl and the server, and ties host keys to the known
// hosts file. The callback data is this command, which SshKeyCallback needs for the job number in
// its log line.
void ftpWorkerCmdBase::SetSftpOptions()
{
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, (long)CURLSSH_AUTH_ANY);
    curl_easy_setopt(curl, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS, (const char *)KnownHostsFile().utf8_str());
    curl_easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, &ftpWorkerCmdBase::SshKeyCallback);
    curl_easy_setopt(curl, CURLOPT_SSH_KEYDATA, this);
}

// Asks the server for the home folder by running "pwd" as a quote in a transfer of its own. This
// happens inside Init, so the handle must already have its proxy, login and host key settings.
// Returns an empty text when the run fails or brings no path; m_result tells the two apart.
wxString ftpWorkerCmdBase::GetPwdTilde()
{
    CURL *curl = Curl();
    if (m_quotes)
        curl_slist_free_all(m_quotes);
    m_quotes = curl_slist_append(nullptr, "pwd");
    wxString url = m_job->remoteUrl;
    // The home folder itself is listed (into nothing); "/~/" is what libcurl expands.
    url = url.substr(0, url.find('~')) + "~/";
    SetUrl(BuildUrl(url));
    // A local map keeps these replies out of m_replies, which belongs to the command's own run.
    std::map<int, wxString> replies;
    curl_easy_setopt(curl, CURLOPT_QUOTE, m_quotes);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ftpWorkerCmdBase::WriteHeaderCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &replies);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::BlackholeCallback);
    m_result = m_curlInfo->Perform();
    wxString home;
    if (m_result != CURLE_OK) {
        FTPLOG(FTL_WARNING, "Curl error %d for job %u: %s.", m_result, m_job->jobNumber,
               m_job->result);
        m_job->errorCode = m_result;
        m_job->result = m_result == CURLE_PEER_FAILED_VERIFICATION
                ? FtpWorkerEngine::ErrorMessage(m_result)
                : wxString::FromUTF8(m_errorBuffer);
    } else if (replies.count(257)) {
        // libcurl reports the SFTP "pwd" answer as a header line in FTP style with code 257, so
        // WriteHeaderCallback files it under that number.
        home = HomeFromPwdReply(replies[257]);
    } else {
        FTPLOG(FTL_WARNING,
               "Could not find path associated with '~', some SFTP commands may not work.");
    }
    // The handle keeps bare pointers to the quote list and to the local map. Both are about to
    // disappear, so the options are cleared here, and NOBODY too, or the command's real transfer
    // would bring no data.
    curl_slist_free_all(m_quotes);
    m_quotes = nullptr;
    curl_easy_setopt(curl, CURLOPT_QUOTE, (curl_slist *)nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, (void *)nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, (void *)nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, (void *)nullptr);
    return home;
}

void ftpWorkerCmdBase::BuildQuoteCommandSFTP()
{
    BuildQuoteCommand();
}

// Adds nothing by default, so a command without quote commands passes Exec with an empty list.
void ftpWorkerCmdBase::BuildQuoteCommand() { }

// Recognises a job that was paused and resumed before this run had stopped: it is queued again and
// flagged for the worker. Such a job must not be marked as done or failed by the run that is
// ending.
bool ftpWorkerCmdBase::PausedAndResumed() const
{
    return m_job->getState() == ST_QUEUED && m_job->requeueWhenIdle.load();
}

// Without a thread or a callback the answer is false, as in nested commands before FollowStopsOf
// has been called.
bool ftpWorkerCmdBase::MustEnd()
{
    return m_thread && m_mustEnd && m_mustEnd(m_thread);
}

// Resolves TRANSFER_AUTO once and stores the answer in the job, so later calls for the same job
// return the same mode. Downloads are judged by the last part of the URL, uploads by the remote
// name. All other tasks use ASCII.
ETransferType ftpWorkerCmdBase::GetTransferMode()
{
    switch (m_job->taskType) {
    case TT_GET:
    case TT_GETBUF:
    case TT_GETBUF_STREAM:
    case TT_GETBUF_ZIPCHILD:
        if (m_job->transferType == TRANSFER_AUTO) {
            wxString name = m_job->remoteUrl.AfterLast('/');
            // A URL that ends in "/" has no file name to judge by, so binary is used, which
            // changes no bytes.
            ETransferType mode = name.empty()
                    ? TRANSFER_BINARY
                    : CAutoTransferModeManager::GetInstance()->GetTransferMode(name, false);
            FTPLOG(FTL_MESSAGE, "Switch transfer mode from AUTO to %d for job %u", (int)mode,
                   m_job->jobNumber);
            m_job->transferType = mode;
        }
        return m_job->transferType;
    case TT_PUT:
    case TT_PUTBUF:
        if (m_job->transferType == TRANSFER_AUTO) {
            ETransferType mode = CAutoTransferModeManager::GetInstance()->GetTransferMode(
                    m_job->remoteName, false);
            m_job->transferType = mode;
            FTPLOG(FTL_MESSAGE, "Switched transfer mode from AUTO to %d for job %u", (int)mode,
                   m_job->jobNumber);
        }
        return m_job->transferType;
    default:
        return TRANSFER_ASCII;
    }
}

// The figures are read before the common feedback, which may report the job as finished or start a
// nested run that resets the handle.
bool ftpWorkerCmdBase::GetUploadFeedback()
{
    double speed = 0, size = 0;
    curl_easy_getinfo(Curl(), CURLINFO_SPEED_UPLOAD, &speed);
    curl_easy_getinfo(Curl(), CURLINFO_SIZE_UPLOAD, &size);
    m_job->speed = speed;
    m_job->transferSize = size;
    // The qualified call runs this class's version even where a derived command has a GetFeedback
    // of its own.
    return ftpWorkerCmdBase::GetFeedback();
}

void ftpWorkerCmdBase::RecordDownloadFigures()
{
    double speed = 0, size = 0;
    curl_easy_getinfo(Curl(), CURLINFO_SPEED_DOWNLOAD, &speed);
    curl_easy_getinfo(Curl(), CURLINFO_SIZE_DOWNLOAD, &size);
    m_job->speed = speed;
    m_job->transferSize = size;
}

// Sets up a folder listing that carries the quotes along as commands to run after it; the listing
// itself is discarded. libcurl doesn't copy the list, so m_quotes must stay alive until the
// transfer has ended.
void ftpWorkerCmdBase::SetQuoteListingRun()
{
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, m_quotes);
    SetRequestUrl(m_job->remoteUrl, wxString());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::BlackholeCallback);
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, NewJobMemory());
}

// Like the listing run, but without a body: only the server's replies matter. m_replies is emptied
// first, so that it holds nothing but the answers of this run.
void ftpWorkerCmdBase::SetQuoteProbeRun()
{
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, m_quotes);
    SetRequestUrl(m_job->remoteUrl, wxString());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    m_replies.clear();
    CaptureReplies();
}

// Turns m_result into the job's final state and texts. Certificates and the error text are read
// first, since the branches below may run a nested command on the same handle. False means that
// the worker must end and the job was not touched.
bool ftpWorkerCmdBase::GetFeedback()
{
    if (MustEnd())
        return false;
    m_job->errorCode = m_result;
    if (m_job->startTime.IsValid() && m_job->startTime.GetTicks() != 0)
        m_job->elapsed = (wxDateTime::UNow() - m_job->startTime).GetMilliseconds().GetValue();
    struct curl_certinfo *certs = nullptr;
    if (curl_easy_getinfo(Curl(), CURLINFO_CERTINFO, &certs) == CURLE_OK && certs
        && certs->num_of_certs > 0) {
        FTPLOG(FTL_VERBOSE, "Security Certificates found: %d", certs->num_of_certs);
        // Every certificate line of the chain is added to one text, each followed by a tab.
        for (int i = 0; i < certs->num_of_certs; ++i)
            for (curl_slist *line = certs->certinfo[i]; line; line = line->next)
                m_job->certificates += wxString::FromUTF8(line->data) + "\t";
    }
    wxString errorText = wxString::FromUTF8(m_errorBuffer);
    // A paused job stops its run; it keeps state 0 and its texts until it is resumed.
    if (m_job->getState() == ST_PAUSED) {
        m_job->setState(ST_PAUSED);
        return true;
    }
    // Paused and already resumed while this run stopped: the worker queues it again.
    if (PausedAndResumed())
        return true;
    switch (m_result) {
    case CURLE_OK: {
        double dns = 0, connect = 0, pre = 0, start = 0, total = 0;
        CURL *curl = Curl();
        curl_easy_getinfo(curl, CURLINFO_NAMELOOKUP_TIME, &dns);
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME, &connect);
        curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME, &pre);
        curl_easy_getinfo(curl, CURLINFO_STARTTRANSFER_TIME, &start);
        curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME, &total);
        FTPLOG(FTL_MESSAGE,
               "Job %d statistics: dns %.3fs, connect %.3fs, pre_transfer %.3fs, start_transfer "
               "%.3fs, total %.3fs, bytes %f",
               (int)m_job->jobNumber, dns, connect, pre, start, total, m_job->totalSize.load());
        m_job->updateState(ST_DONE);
        break;
    }
    case CURLE_ABORTED_BY_CALLBACK:
        FTPLOG(FTL_MESSAGE, "Aborted by callback");
        // libcurl reports a cancel and any other callback abort with the same code, so the job's
        // state decides. After a cancelled upload to an FTP or SFTP server the incomplete file is
        // deleted, while HTTP uploads leave nothing to delete this way.
        if (m_job->getState() == ST_CANCELLED) {
            if ((m_job->taskType == TT_PUT || m_job->taskType == TT_PUTBUF) && IsFtpFamily())
                RemovePartialUpload();
            m_job->setState(ST_CANCELLED);
        } else {
            // Aborted although nobody cancelled (e.g. an unreadable source): the job must
            // still end.
            FailureRule(errorText);
        }
        break;
    case CURLE_FTP_COULDNT_RETR_FILE:
        DotFileRule(errorText);
        break;
    case CURLE_SSL_CACERT:
        // The fixed text is set before FailureRule, which keeps a result that is already there for
        // tasks other than TT_PUTBUF.
        m_job->result = FtpWorkerEngine::ErrorMessage(CURLE_SSL_CACERT);
        FailureRule(wxString());
        break;
    case -1:
        m_job->result = _("Internal error, failed to convert the data to a format that the server "
                          "is able to process. May be the file or text contains unexpected "
                          "characters.");
        break;
    default:
        FailureRule(errorText);
        break;
    }
    return true;
}

// Writes the failure text and marks the job as failed, unless the retry decider takes over. A more
// precise text set earlier is kept, except for TT_PUTBUF jobs, whose result is always replaced
// here if no HTTP status failure was noted.
void ftpWorkerCmdBase::FailureRule(const wxString &errorText)
{
    FTPLOG(FTL_ERROR, "Transfer failed for job %d on url %s with code %d - \"%s\"",
           (int)m_job->jobNumber, GetEffectiveCurlUrl(), m_result, errorText);
    if (!m_statusFailure && (m_job->result.empty() || m_job->taskType == TT_PUTBUF)) {
        m_job->result = FtpWorkerEngine::ErrorMessage(m_result);
        if (!errorText.empty()) {
            m_job->result += wxString::Format(_(" Additional information: %s."), errorText);
            wxString reply;
            // Adds the server's own words when a reply of 400 or above was captured in m_replies.
            if (GetFtpErrorCodeFromHeaders(&reply) != -1)
                m_job->result += wxString::Format(_("\n Server has replied: %s."), reply);
        }
    }
    // When the decider answers true the state stays as it is, so whoever installed it is
    // responsible for what happens to the job next.
    if (m_retryDecider && m_retryDecider(m_retryContext, m_result))
        return;
    m_job->updateState(ST_FAILED);
}

// libcurl counts an HTTP error page as a successful transfer, so the status is checked here. A 404
// becomes a failure with the text "HTTP 404", a line break and the body. A status of 0, when no
// answer was received, passes.
bool ftpWorkerCmdBase::CheckHttpStatus(const wxString &body)
{
    long status = 0;
    curl_easy_getinfo(Curl(), CURLINFO_RESPONSE_CODE, &status);
    m_job->httpStatus = (int)status;
    if (status < 400)
        return true;
    // A body that starts with "{" may be kept as a normal result if the job asks for it, so the
    // caller can read the error details itself.
    if (m_job->keepJsonErrorBodies && body.StartsWith("{"))
        return true;
    m_result = CURLE_HTTP_RETURNED_ERROR;
    // Tells FailureRule to leave the text with the status and body alone.
    m_statusFailure = true;
    m_job->result = wxString::Format("HTTP %ld\n", status) + body;
    return false;
}

// Called by libcurl during a transfer, also while no data flows. Any return value other than 0
// aborts the run with CURLE_ABORTED_BY_CALLBACK, which GetFeedback then sorts out by job state.
// The stop checks come before the listener check, so jobs without listeners can be stopped too.
int ftpWorkerCmdBase::ProgressCallback(void *data, curl_off_t dltotal, curl_off_t dlnow,
                                       curl_off_t ultotal, curl_off_t ulnow)
{
    ftpWorkerCmdBase *cmd = static_cast<ftpWorkerCmdBase *>(data);
    ftpWorkerMsg *job = cmd->m_job;
    int state = job->state.load();
    // A nested run ends when the job it works for is cancelled.
    if (cmd->m_outerJob && cmd->m_outerJob->state.load() == ST_CANCELLED)
        state = ST_CANCELLED;
    if (cmd->MustEnd() || state == ST_CANCELLED) {
        FTPLOG(FTL_MESSAGE, "Transfer of job %d has been KILLED", (int)job->jobNumber);
        return 1;
    }
    // A pause stops the running transfer at once; the job is queued again on resume.
    if (state == ST_PAUSED)
        return 1;
    if (!job->eventHandler.load() && !job->callback.load())
        return 0;
    double total = 0, now = 0;
    bool figures = false;
    switch (job->taskType) {
    case TT_GET:
    case TT_GETBUF:
    case TT_GETBUF_STREAM:
    case TT_GETBUF_ZIPCHILD:
    case TT_POST:
        total = (double)dltotal;
        now = (double)dlnow;
        figures = true;
        break;
    case TT_PUT:
        total = (double)ultotal;
        now = (double)ulnow;
        figures = true;
        break;
    // These tasks report progress without figures from here; for a buffer upload
    // ReadMemoryCallback counts the bytes.
    case TT_PUTBUF:
    case TT_RENAME:
        break;
    case TT_GETFOLDER:
    case TT_PUTFOLDER:
    case TT_MKD:
    case TT_DELE:
    case TT_RMD:
    case TT_RMD_RECURSIVE:
    case TT_CHMOD:
    case TT_RDIR:
    case TT_HTTPGET:
        return 0;
    default:
        FTPLOG(FTL_WARNING, "Job:%d has unrecognized task-type: %d", (int)job->jobNumber,
               (int)job->taskType);
        return 0;
    }
    if (figures) {
        // The total may still be 0 in early calls, so it is taken over until a positive value is
        // stored and then left alone.
        if (job->totalSize.load() <= 0)
            job->totalSize = total;
        if (job->transferSize.load() <= 0)
            job->transferSize = total;
        job->bytesDone = now;
    }
    if (job->startTime.GetTicks() != 0)
        job->elapsed = (wxDateTime::UNow() - job->startTime).GetMilliseconds().GetValue();
    cmd->ProgressUpdateNotifier();
    return 0;
}

// Reports progress at most about every 300 ms, but at once on the first call or when the job is
// not yet in ST_PROGRESS. Calls at 0, 100, 250 and 310 ms lead to reports at 0 and 310. False
// means that the work should stop.
bool ftpWorkerCmdBase::ProgressUpdateNotifier()
{
    int state = m_job->state.load();
    if (state == ST_PAUSED)
        return true;
    if (state == ST_CANCELLED) {
        FTPLOG(FTL_MESSAGE, "Stop processing, because job %d was set to KILLED.",
               (int)m_job->jobNumber);
        return false;
    }
    wxDateTime now = wxDateTime::UNow();
    if (state != ST_PROGRESS || !m_lastProgress.IsValid()
        || (now - m_lastProgress).GetMilliseconds() >= 300) {
        m_lastProgress = now;
        m_job->updateState(ST_PROGRESS);
    }
    if (MustEnd())
        return false;
    wxThread::Yield();
    return true;
}

// Handles a refused download. A 550 reply that mentions "-a" points to the option for hidden
// files, and that text is set first so that FailureRule keeps it. A file whose name starts with
// "." is skipped instead of failed, so the job doesn't count as an error.
void ftpWorkerCmdBase::DotFileRule(const wxString &errorText)
{
    auto refused = m_replies.find(550);
    if ((m_job->options.load() & FTPOPT_HIDDEN) && refused != m_replies.end()
        && refused->second.Contains("-a")) {
        m_job->result = _("Server does not recognize the command to list hidden files. Retry the "
                          "command without the option to include hidden files.");
        FailureRule(errorText);
    } else if (m_job->remoteUrl.AfterLast('/').StartsWith(".")) {
        FTPLOG(FTL_WARNING,
               "FTP transfer failed for job %d with code %d, may be the server does not allow "
               "downloads of hidden files.",
               (int)m_job->jobNumber, m_result);
        m_job->result = FtpWorkerEngine::ErrorMessage(CURLE_FTP_COULDNT_RETR_FILE);
        m_job->updateState(ST_SKIPPED);
    } else {
        FailureRule(errorText);
    }
}

// SFTP belongs here as well: everything but the three HTTP kinds counts as FTP family.
bool ftpWorkerCmdBase::IsFtpFamily() const
{
    switch (m_job->protocol) {
    case PROT_HTTP:
    case PROT_HTTPS:
    case PROT_CLOUDBERTH:
        return false;
    default:
        return true;
    }
}

wxString ftpWorkerCmdBase::FolderUrl() const
{
    wxString url = m_job->remoteUrl;
    if (!url.EndsWith("/"))
        url += "/";
    return url;
}

// Runs a listing command for the same job on the same handle. This command's own options are lost
// by that, so it must go through Exec again before another transfer.
bool ftpWorkerCmdBase::GetDirListing(wxString *destination, const wxString &extraArgs)
{
    // HTTP jobs have no listings to refresh.
    if (!m_initialised || !m_job || !IsFtpFamily())
        return false;
    ftpWorkerCmdRdir lister(m_curlInfo);
    if (!lister.Init(m_job, nullptr, nullptr, std::string()))
        return false;
    // Must follow Init, which has just overwritten the stop callback and thread with null.
    lister.FollowStopsOf(*this);
    lister.SetListing(extraArgs, destination);
    return lister.Exec();
}

// Deletes what a cancelled upload left on the server, using a copy of the job with the task
// changed to TT_DELE. FollowStopsOf is deliberately absent: the outer job is cancelled, so
// following it would abort the deletion at once. A failure is only logged.
void ftpWorkerCmdBase::RemovePartialUpload()
{
    ftpWorkerMsg copy(m_job);
    // The copy is internal: nothing of its run is reported to the job's listeners, and it runs
    // although the job itself is cancelled.
    copy.callback = nullptr;
    copy.eventHandler = nullptr;
    copy.state = ST_QUEUED;
    copy.confirm = CT_NONE;
    copy.taskType = TT_DELE;
    // With this flag set the file on the server has a prefixed name: report.txt is deleted as
    // .#bf#report.txt.
    if (m_curlInfo->m_tempNameUpload)
        copy.remoteName = ".#bf#" + m_job->remoteName;
    ftpWorkerCmdDele remover(m_curlInfo);
    if (remover.Init(&copy, nullptr, nullptr, std::string()) && !remover.Exec())
        FTPLOG(FTL_WARNING, "Removing the partial upload of job %u failed with code %d.",
               m_job->jobNumber, remover.Result());
}

// Returns 0 when there is no job, for HTTP jobs and when the setup fails; otherwise the nested
// command's answer is passed on.
int ftpWorkerCmdBase::RemoteFileInfo(bool update)
{
    if (!m_job || !IsFtpFamily())
        return 0;
    ftpWorkerCmdInfo info(m_curlInfo);
    if (!info.Init(m_job, m_mustEnd, m_thread, std::string()))
        return 0;
    info.FollowStopsOf(*this);
    return info.GetInfo(update, nullptr, nullptr);
}

// Works on a copy of the job, so its changed name doesn't reach the real one. Returns -1 when the
// nested command can't be set up, which keeps a failure distinct from an empty file of size 0.
int64_t ftpWorkerCmdBase::RemoteSizeOf(const wxString &name)
{
    ftpWorkerMsg copy(m_job);
    // An internal run: nothing of it is reported to the job's listeners.
    copy.callback = nullptr;
    copy.eventHandler = nullptr;
    copy.confirm = CT_NONE;
    copy.remoteName = name;
    ftpWorkerCmdInfo info(m_curlInfo);
    if (!info.Init(&copy, nullptr, nullptr, std::string()))
        return -1;
    info.FollowStopsOf(*this);
    return info.SizeOf(name);
}

// Lets a nested command stop together with the outer one. The outermost job is passed down the
// chain: if A runs B and B runs C, then C watches A's job and a cancel reaches it directly.
void ftpWorkerCmdBase::FollowStopsOf(const ftpWorkerCmdBase &outer)
{
    m_mustEnd = outer.m_mustEnd;
    m_thread = outer.m_thread;
    m_outerJob = outer.m_outerJob ? outer.m_outerJob : outer.m_job;
}

// Refuses a bad name before anything is sent and fails the job with a text. With path set, several
// parts separated by "/" are allowed. Exec clears m_quoteRefused before it calls the quote
// builder, so the refusal stops Exec only when this is called from within the builder.
bool ftpWorkerCmdBase::AcceptRemoteName(const wxString &name, bool path)
{
    if (path ? FolderHelper::IsSafeRemotePath(name) : FolderHelper::IsSafeEntryName(name))
        return true;
    FTPLOG(FTL_ERROR, "Remote name of job %u refused: empty, \".\", \"..\" or not a single name.",
           m_job->jobNumber);
    m_job->result = path ? _("The remote path is empty or holds an empty, \".\" or \"..\" part; "
                             "nothing was sent to the server.")
                         : _("The remote name is empty, \".\" or \"..\", or holds a \"/\"; "
                             "nothing was sent to the server.");
    m_result = CURLE_URL_MALFORMAT;
    m_quoteRefused = true;
    m_job->updateState(ST_FAILED);
    return false;
}

// The closing slash makes libcurl treat the last part as a folder and not as a file to fetch. With
// an empty name the URL stands for the folder itself.
void ftpWorkerCmdBase::SetRequestUrl(const wxString &folderUrl, const wxString &name)
{
    wxString folder = folderUrl;
    if (!folder.EndsWith("/"))
        folder += "/";
    SetCurlUrl(BuildUrl(folder), name);
}

// Collects the replies in m_replies, where GetFtpErrorCodeFromHeaders and DotFileRule look for
// them.
void ftpWorkerCmdBase::CaptureReplies()
{
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ftpWorkerCmdBase::WriteHeaderCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &m_replies);
}

// The job owns the buffer. The previous one is deleted here, so pointers to it from an earlier run
// must no longer be used, including the one given to libcurl as write data.
MemoryClass *ftpWorkerCmdBase::NewJobMemory()
{
    delete m_job->memory;
    m_job->memory = new MemoryClass(m_job);
    return m_job->memory;
}

bool ftpWorkerCmdBase::AddQuoteLine(const wxString &verb, const std::vector<wxString> &arguments)
{
    wxString line = BuildQuote(verb, arguments, IsSftp());
    // BuildQuote signals an unsafe verb or argument with an empty line. It is refused here, where
    // the log can still name the verb.
    if (line.empty()) {
        FTPLOG(FTL_ERROR, "Quote command %s with an unsafe name refused for job %u.", verb,
               m_job ? m_job->jobNumber : 0u);
        m_quoteRefused = true;
        m_result = CURLE_URL_MALFORMAT;
        return false;
    }
    return AddQuote(line);
}

// An empty path counts as the root, and the closing slash lets callers append an entry name
// directly.
wxString ftpWorkerCmdBase::SftpFolder() const
{
    wxString folder = m_sftpPath.empty() ? wxString("/") : m_sftpPath;
    if (!folder.EndsWith("/"))
        folder += "/";
    return folder;
}

void ftpWorkerCmdBase::RefreshListing()
{
    // A listing is refreshed only when someone listens and the job asks for it. Its return value
    // is ignored, so a failed refresh doesn't change this command's m_result.
    if (m_job->eventHandler.load() && (m_job->options.load() & FTPOPT_REFRESH_LISTING))
        GetDirListing(nullptr, wxString());
}

bool ftpWorkerCmdBase::IsSftp() const
{
    return m_job && m_job->protocol == PROT_SFTP;
}

// Expects an encoded URL and a plain name: the name "b c" is added as b%20c. A "/" in the name
// stays and therefore adds further levels.
wxString ftpWorkerCmdBase::AppendName(const wxString &url, const wxString &name)
{
    wxString out = url;
    if (!out.EndsWith("/"))
        out += "/";
    return out + wxString::FromUTF8(TransferUrl::EncodePath(name));
}

// Lists one folder for commands that walk a tree. The listing runs on a copy of the job, so its
// text lands in copy.result and not in the real job's result, and is then parsed into entries. On
// failure FailWalk has already recorded the reason and the caller only has to stop.
bool ftpWorkerCmdBase::ListRemoteLevel(const wxString &folderUrl, FileInfoList &entries,
                                       const wxString &parseFailure)
{
    wxString shown = Shown(folderUrl);
    ftpWorkerMsg copy(m_job);
    copy.setRemoteUrl(folderUrl);
    copy.eventHandler = nullptr;
    copy.confirm = CT_NONE;
    ftpWorkerCmdRdir lister(m_curlInfo);
    bool ok = lister.Init(&copy, nullptr, nullptr, std::string());
    lister.FollowStopsOf(*this);
    if (!ok)
        FTPLOG(FTL_WARNING, "Could not initiate ftpWorkerCmdRdir for %s.", shown);
    else
        ok = lister.Exec();
    if (!ok) {
        int code = lister.Result();
        wxString text = _("Failed to get directory listing of remote folder ") + shown;
        if (code == -1 && !copy.result.empty())
            text += "\n" + copy.result;
        // The abort code is passed on only for a real stop. Otherwise the code must say failure:
        // 28 stays 28, while 0 after a failed Init, -1 or an unexplained abort becomes
        // CURLE_WEIRD_SERVER_REPLY.
        if (code == CURLE_ABORTED_BY_CALLBACK && (MustEnd() || m_job->getState() == ST_CANCELLED))
            FailWalk(text, code);
        else
            FailWalk(text,
                     code > 0 && code != CURLE_ABORTED_BY_CALLBACK ? code
                                                                   : CURLE_WEIRD_SERVER_REPLY);
        return false;
    }
    bool hidden = (m_job->options.load() & FTPOPT_HIDDEN) != 0;
    if (!FolderHelper::GetInstance()->parseFtp(copy.result, entries, hidden)) {
        FTPLOG(FTL_WARNING, "Could not parse folder content of %s.", shown);
        FailWalk(parseFailure + shown, CURLE_WEIRD_SERVER_REPLY);
        return false;
    }
    return true;
}

// The first error wins: a code already in m_result stays, and a job that has failed or been
// cancelled keeps its state and text. This lets every level of a walk call it on the way out.
void ftpWorkerCmdBase::FailWalk(const wxString &text, int code)
{
    if (m_result == CURLE_OK)
        m_result = code;
    int state = m_job->state.load();
    if (state == ST_FAILED || state == ST_CANCELLED)
        return;
    m_job->result = text;
    m_job->updateState(ST_FAILED);
}

// The credentials are removed before decoding, because a decoded %40 would become another "@" and
// blur where the user part ends.
wxString ftpWorkerCmdBase::Shown(const wxString &url)
{
    return TransferUrl::Decode(TransferUrl::ForDisplay(url));
}

// May run twice, from AutoExec and from the destructor: the list pointer is cleared after it is
// freed. The handle is reset before the list it may still point to goes away.
void ftpWorkerCmdBase::CleanUp()
{
    m_curlInfo->Reset();
    m_replies.clear();
    m_file.Close();
    if (m_quotes) {
        curl_slist_free_all(m_quotes);
        m_quotes = nullptr;
    }
}

// ---- URLs ----

wxString ftpWorkerCmdBase::BuildUrl(const wxString &url)
{
    // Brings a URL into one encoded form. A fragment is dropped, a query is kept as it is, and
    // only the path is decoded and encoded again, so "a b%20c#top" becomes "a%20b%20c". A "#" or
    // "?" that belongs to a name must therefore arrive escaped. Text without "://" is returned
    // unchanged.
    size_t schemeEnd = url.find("://");
    if (schemeEnd == wxString::npos)
        return url;
    wxString scheme = url.substr(0, schemeEnd);
    size_t pathStart = url.find('/', schemeEnd + 3);
    wxString authority =
            url.substr(schemeEnd + 3,
                       pathStart == wxString::npos ? wxString::npos : pathStart - schemeEnd - 3);
    wxString rest = pathStart == wxString::npos ? wxString() : url.substr(pathStart + 1);
    rest = rest.BeforeFirst('#');
    wxString query;
    bool hasQuery = false;
    if (rest.Find('?') != wxNOT_FOUND) {
        query = rest.AfterFirst('?');
        rest = rest.BeforeFirst('?');
        hasQuery = true;
    }
    wxString out = scheme + "://" + authority + "/";
    // Existing escapes are decoded first, so every path is encoded exactly once.
    out += wxString::FromUTF8(TransferUrl::EncodePath(TransferUrl::Decode(rest)));
    if (hasQuery && !scheme.Lower().StartsWith("http"))
        out += "?" + query;
    else if (hasQuery)
        out += "?" + query;
    return out;
}

// Hands the URL to libcurl without its user part and passes user and password as separate options,
// so the effective URL in log lines doesn't carry them. libcurl copies these strings, which lets
// the temporaries end with each call.
void ftpWorkerCmdBase::SetUrl(const wxString &url)
{
    wxString user, password, bare;
    bool credentials = TransferUrl::SplitCredentials(url, &user, &password, &bare);
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_URL, (const char *)bare.utf8_str());
    if (credentials) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, (const char *)user.utf8_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, (const char *)password.utf8_str());
    }
    // Only the scheme the job's protocol family allows may run.
    wxString scheme = SchemeOf(bare);
    wxString allowed;
    switch (m_job ? m_job->protocol : PROT_HTTP) {
    case PROT_HTTP:
    case PROT_HTTPS:
    case PROT_CLOUDBERTH:
        // A URL with a foreign scheme gets a permitted scheme it doesn't have, so libcurl refuses
        // the transfer: an SFTP job with an ftp URL never connects.
        allowed = (scheme == "http" || scheme == "https") ? scheme : wxString("https");
        break;
    case PROT_SFTP:
        allowed = "sftp";
        break;
    default:
        allowed = (scheme == "ftp" || scheme == "ftps") ? scheme : wxString("ftp");
        break;
    }
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, (const char *)allowed.utf8_str());
}

// The base must already be encoded and the path must be plain text, since only the path is encoded
// here.
void ftpWorkerCmdBase::SetCurlUrl(const wxString &base, const wxString &path)
{
    SetUrl(base + wxString::FromUTF8(TransferUrl::EncodePath(path)));
}

// libcurl owns the returned text, so it is copied at once; a null pointer gives an empty text.
wxString ftpWorkerCmdBase::GetEffectiveCurlUrl()
{
    char *effective = nullptr;
    curl_easy_getinfo(Curl(), CURLINFO_EFFECTIVE_URL, &effective);
    return TransferUrl::MaskEffective(effective ? wxString::FromUTF8(effective) : wxString());
}

wxString ftpWorkerCmdBase::UrlEncodePath(const wxString &text)
{
    return wxString::FromUTF8(TransferUrl::EncodePath(text));
}

wxString ftpWorkerCmdBase::UrlEncodeText(const wxString &text)
{
    return wxString::FromUTF8(TransferUrl::EncodeText(text));
}

wxString ftpWorkerCmdBase::UrlEncodeCredential(const wxString &text)
{
    return TransferUrl::EncodeCredential(text);
}

// ---- replies ----

size_t ftpWorkerCmdBase::WriteHeaderCallback(char *data, size_t size, size_t count, void *map)
{
    // Receives one header line per call. The full length must be returned even for lines that are
    // ignored, such as the blank line that ends HTTP headers, because any other value makes
    // libcurl abort.
    size_t length = size * count;
    if (length < 5)
        return length;
    auto *replies = static_cast<std::map<int, wxString> *>(map);
    int code = 0;
    // Leading digits form the key, so "230-Welcome" and "230 Ready" are joined under 230. Lines
    // that start with a letter, such as HTTP headers, are gathered under 0.
    for (size_t i = 0; i < length && data[i] >= '0' && data[i] <= '9'; ++i)
        code = code * 10 + (data[i] - '0');
    // Each byte is a valid ISO 8859-1 character, so a reply in an unknown encoding is never lost
    // in the conversion.
    wxString text(data + 4, wxConvISO8859_1, length - 4);
    (*replies)[code] += text;
    if (FtpTrace::DebugEnabled()) {
        wxString line(data, wxConvISO8859_1, length);
        wxString name = line.BeforeFirst(':');
        // Trim also shortens name itself, so the masked line is built from the cleaned header
        // name.
        if (code == 0 && line.Contains(":") && IsSecretHeader(name.Trim()))
            line = name + ": ***";
        FTPDEBUG("Incoming FTP header: [%d] %s", code, line);
    }
    return length;
}

int ftpWorkerCmdBase::GetFtpErrorCodeFromHeaders(wxString *out)
{
    // The map is sorted by code, so the lowest error is returned and not the latest: with 425 and
    // 550 present the answer is 425. Returns -1 when no code of 400 or above was received.
    for (auto &reply : m_replies) {
        if (reply.first >= 400) {
            if (out) {
                reply.second.Trim(true);
                *out = wxString::Format("[%d] %s", reply.first, reply.second);
            }
            return reply.first;
        }
    }
    return -1;
}

void ftpWorkerCmdBase::HeaderLogDump()
{
    if (m_replies.empty()) {
        FTPLOG(FTL_WARNING, "No FTP headers in buffer.");
        return;
    }
    wxString text = "\n";
    for (auto &reply : m_replies) {
        // This changes the stored replies too: their line breaks are gone for anyone who reads
        // m_replies later.
        reply.second.Replace("\r\n", " ");
        text += wxString::Format("%d  %s\n", reply.first, reply.second);
    }
    FTPLOG(FTL_MESSAGE, "%s", text);
}

// Searches a text that need not end in NUL, such as libcurl's debug data, so length sets the
// limit. Returns the start index, -1 for no match, -2 for a missing or empty text and -3 for a
// length below 1. With "ab" in "xab" the match ends at index 2, giving 2 - 2 + 1 = 1.
int mStrnstr(const char *needle, const char *text, int length)
{
    if (!needle || !*needle || !text || !*text)
        return -2;
    if (length <= 0)
        return -3;
    size_t matched = 0;
    size_t needleLength = std::strlen(needle);
    for (int i = 0; i < length && text[i]; ++i) {
        if (text[i] == needle[matched]) {
            ++matched;
            if (matched == needleLength)
                return i - (int)needleLength + 1;
        } else {
            matched = 0;
        }
    }
    return -1;
}

// State between two debug calls: seen is set by the block that holds the marker, and the block
// after it is stored in text.
struct VerboseCollector
{
    std::string marker;
    std::string text;
    bool seen = false;
};

int ftpWorkerCmdBase::WriteVerboseCallback(CURL *, curl_infotype, char *data, size_t size,
                                           void *collector)
{
    auto *c = static_cast<VerboseCollector *>(collector);
    // The wanted data comes in the call after the marker, so it is copied before seen is cleared.
    // A later match replaces the text.
    if (c->seen) {
        c->text.assign(data, size);
        c->seen = false;
    } else if (mStrnstr(c->marker.c_str(), data, (int)size) >= 0) {
        c->seen = true;
    }
    return 0;
}

// ---- data functions ----

size_t ftpWorkerCmdBase::WriteFileCallback(char *data, size_t size, size_t count, void *f)
{
    FtpFile *file = static_cast<FtpFile *>(f);
    // Any return value other than the byte count ends the transfer with a write error. That is 0
    // normally, and 1 for an empty block, where 0 would mean success.
    if (file->job && file->job->state.load() == ST_PAUSED)
        return size * count == 0 ? 1 : 0;
    // The file is opened with the first data, so a download that fails before that neither creates
    // nor empties a local file.
    if (!file->IsOpened() && !file->Open("wb")) {
        FTPLOG(FTL_ERROR, "Failed to open file %s for writing.", file->name);
        return CURL_READFUNC_ABORT;
    }
    return std::fwrite(data, size, count, file->file);
}

// Returns the number of bytes read, and 0 tells libcurl that the source has ended. An abort value
// leads to CURLE_ABORTED_BY_CALLBACK, which GetFeedback treats as a failure unless the job was
// cancelled, paused or already resumed.
size_t ftpWorkerCmdBase::ReadFileCallback(char *buffer, size_t size, size_t count, void *f)
{
    FtpFile *file = static_cast<FtpFile *>(f);
    if (file->job && file->job->state.load() == ST_PAUSED)
        return CURL_READFUNC_ABORT;
    if (!file->IsOpened() && !file->Open("rb")) {
        FTPLOG(FTL_ERROR, "Failed to open file %s for reading.", file->name);
        return CURL_READFUNC_ABORT;
    }
    return std::fread(buffer, size, count, file->file) * size;
}

// Collects the answer in memory. One byte more than the data is requested for a closing NUL that
// size doesn't count: with 10 bytes held and 5 arriving, room for 16 is needed.
size_t ftpWorkerCmdBase::WriteMemoryCallback(char *data, size_t size, size_t count, void *m)
{
    MemoryClass *memory = static_cast<MemoryClass *>(m);
    size_t length = size * count;
    if (memory->job && memory->job->state.load() == ST_PAUSED)
        return length == 0 ? 1 : 0;
    // A buffer that cannot grow ends the transfer with a write error; what it held stays valid.
    if (!memory->myAlloc(memory->size + length + 1))
        return 0;
    std::memcpy(memory->buffer + memory->size, data, length);
    memory->size += length;
    memory->buffer[memory->size] = 0;
    return length;
}

// Claims to have taken all bytes. Without a write function libcurl would print the data to
// standard output.
size_t ftpWorkerCmdBase::BlackholeCallback(char *, size_t size, size_t count, void *)
{
    return size * count;
}

size_t ftpWorkerCmdBase::ReadMemoryCallback(char *buffer, size_t size, size_t count, void *u)
{
    UploadBuffer *upload = static_cast<UploadBuffer *>(u);
    ftpWorkerMsg *job = upload->job;
    if (job && job->state.load() == ST_PAUSED)
        return CURL_READFUNC_ABORT;
    if (job) {
        if (job->totalSize.load() <= 0)
            job->totalSize = (double)upload->left;
        // Counts what earlier calls handed over, so the figure is one block behind. For 100 bytes
        // and a 64-byte buffer the calls report 0, 64 and 100 and return 64, 36 and 0, the last
        // one ending the upload.
        job->bytesDone = job->totalSize.load() - (double)upload->left;
        FTPDEBUG("PutBuffer %f/%f", job->bytesDone.load(), job->totalSize.load());
    }
    size_t n = std::min<uint64_t>(size * count, upload->left);
    std::memcpy(buffer, upload->position, n);
    upload->position += n;
    upload->left -= n;
    return n;
}
