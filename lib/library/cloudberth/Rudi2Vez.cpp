/*
 * Runs the client side of a hosted-storage session: it builds the request URLs, posts messages as
 * jobs of a transfer engine and follows the jobs until they end. SendMsgBuffer records each
 * request in m_requests under its job number; the engine reports back through OnFtpFeedbackCB,
 * which leads to HandleJobEvent under the client lock. Callbacks to the user are queued in
 * m_pending and run by Unlock once the mutex is released. SetCallbacks has to come before Connect,
 * and Connect before any request, because it prepares the engine, the message factory and
 * m_fullUrl.
 */
#include "Rudi2Vez.h"

#include "R2AClientLock.h"

#include "CPostParametersList.h"
#include "FileItem.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "R2AFileList.h"
#include "R2AFtpWorker.h"
#include "R2AJsonParser.h"
#include "R2AMsgFactory.h"
#include "R2ARespHandlers.h"
#include "TransferUrl.h"

#include <ctime>
#include <wx/log.h>

namespace {
// The named buffer keeps the bytes alive until they are copied, and copying by length keeps
// embedded zero characters.
std::string Utf8(const wxString &text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

// Login and port are cut off and IPv6 brackets removed: user@[::1]:8080 has its closing bracket at
// index 4, so Mid(1, 3) gives ::1. Without a closing bracket the authority is returned whole.
wxString HostOf(const wxString &url)
{
    wxString authority = TransferUrl::Authority(url, nullptr, nullptr);
    authority = authority.AfterLast('@');
    if (authority.StartsWith("[")) {
        int close = authority.Find(']');
        return close == wxNOT_FOUND ? authority : authority.Mid(1, close - 1);
    }
    return authority.BeforeFirst(':');
}

// scheme://host:port in lower case with the default port filled in.
wxString OriginOf(const wxString &url)
{
    size_t end = url.find("://");
    // Without a scheme there is no origin; MayReceiveCredentials treats the empty result as no
    // match.
    if (end == wxString::npos)
        return wxString();
    wxString scheme = url.Left(end).Lower();
    wxString authority = TransferUrl::Authority(url, nullptr, nullptr).AfterLast('@').Lower();
    wxString port;
    int close = authority.Find(']');
    int colon = authority.Find(':', true);
    // A colon counts as the port separator only behind a closing bracket. In [::1] the last colon
    // is at 2 and the bracket at 4, so there is no port; without brackets close is -1 and any
    // colon qualifies.
    if (colon != wxNOT_FOUND && colon > close)
        port = authority.Mid(colon + 1);
    if (port.empty())
        port = scheme == "https" ? "443" : "80";
    // For comparison only: HostOf has dropped the IPv6 brackets, so this is not a usable URL.
    return scheme + "://" + HostOf(url).Lower() + ":" + port;
}

bool IsLoopbackHost(const wxString &host)
{
    wxString lower = host.Lower();
    return lower == "localhost" || lower == "::1" || lower.StartsWith("127.");
}
} // namespace

Rudi2Vez::Rudi2Vez()
{
    // Connect sends message 100 before the server has supplied any action map, so this one script
    // name must be known from the start.
    m_actions[100] = "index.json";
    BuildHandlerTable();
}

Rudi2Vez::~Rudi2Vez()
{
    {
        // The jobs carry this object as their callback client, so they are cancelled before it
        // goes away, the ignored ones included. Clearing m_pending after the cancelling also drops
        // calls queued meanwhile.
        R2AClientLock lock(this);
        if (m_engine) {
            for (const auto &entry : m_requests)
                m_engine->CancelJob(entry.first, true);
            for (uint32_t job : m_ignored)
                m_engine->CancelJob(job, true);
        }
        m_requests.clear();
        m_pending.clear();
        // From here on OnFtpFeedbackCB finds no engine and returns at once.
        m_callbackEngine = nullptr;
    }
    // Only an engine created by Connect is deleted; one handed in through SetFtpWorker stays with
    // its owner.
    if (m_ownsEngine)
        delete m_engine;
    m_engine = nullptr;
    delete m_fileList;
    delete m_nextList;
    delete m_factory;
    for (R2ARespHandler *handler : m_handlers)
        delete handler;
}

// ---- lock and deferred calls ----

void Rudi2Vez::Lock()
{
    m_mutex.lock();
    // Changed only while the mutex is held. Unlock uses the depth to recognise the outermost
    // release.
    ++m_lockDepth;
}

// Releases one level. The outermost release also runs the queued callbacks, without the mutex, so
// that a callback may use the client again. It then handles jobs that ended while the client was
// busy and goes round again, since handling them can queue further callbacks.
void Rudi2Vez::Unlock()
{
    if (--m_lockDepth > 0) {
        m_mutex.unlock();
        return;
    }
    for (;;) {
        std::vector<PendingCall> calls;
        // Taken over while the mutex is still held; calls queued by another thread from now on
        // belong to a later round or to that thread's own release.
        calls.swap(m_pending);
        m_mutex.unlock();
        for (PendingCall &call : calls)
            call.call();
        {
            std::lock_guard<std::mutex> finished(m_finishedMutex);
            if (m_finishedJobs.empty())
                return;
        }
        // Ended jobs that found the client busy: whoever holds it next handles them.
        if (!m_mutex.try_lock())
            return;
        // The depth must be 1 while the jobs are handled. At 0, a nested lock inside
        // HandleJobEvent would look like the outermost one and run callbacks in the middle of the
        // handling.
        ++m_lockDepth;
        std::vector<uint32_t> jobs;
        {
            std::lock_guard<std::mutex> finished(m_finishedMutex);
            // Another thread may have emptied the list since the check above; the loop then has
            // nothing to do.
            jobs.swap(m_finishedJobs);
        }
        for (uint32_t job : jobs)
            HandleJobEvent(job);
        // Only the depth is reduced: the mutex stays locked for the top of the loop, which swaps
        // m_pending and then unlocks.
        --m_lockDepth;
    }
}

// The call runs when the outermost lock level is released. If the caller holds no lock, that is
// before Defer returns.
void Rudi2Vez::Defer(std::function<void()> call)
{
    R2AClientLock lock(this);
    m_pending.push_back(PendingCall {std::move(call)});
}

void Rudi2Vez::CallConnectCB(R2A_RESULTCODE code, unsigned long job, const wxString &text)
{
    // Function, user data and text are copied at queueing time, so a later SetCallbacks does not
    // change calls already waiting.
    ResultCallback cb = m_connectCB;
    void *data = m_userData;
    if (cb)
        Defer([=] { cb(code, job, text, data); });
}

void Rudi2Vez::CallTransactionCB(R2A_RESULTCODE code, unsigned long job, const wxString &text)
{
    ResultCallback cb = m_transactionCB;
    void *data = m_userData;
    if (cb)
        Defer([=] { cb(code, job, text, data); });
}

void Rudi2Vez::CallOnFinishedCB(R2A_RESULTCODE code, unsigned long job, const wxString &text)
{
    ResultCallback cb = m_finishedCB;
    void *data = m_userData;
    if (cb)
        Defer([=] { cb(code, job, text, data); });
}

void Rudi2Vez::CallOutput(R2A_RESULTCODE code, unsigned long job, const wxString &text)
{
    ResultCallback cb = m_outputCB;
    void *data = m_userData;
    if (cb)
        Defer([=] { cb(code, job, text, data); });
}

void Rudi2Vez::CallStatus(int code, unsigned long job, const wxString &text)
{
    StatusCallback cb = m_statusCB;
    void *data = m_userData;
    if (cb)
        Defer([=] { cb(code, job, text, data); });
}

void Rudi2Vez::CallOutputCB(R2A_RESULTCODE code, unsigned long job)
{
    // The text is the task number of the current run in decimal: task 12 gives "12", and "0"
    // stands for a run without one.
    CallOutput(code, job, wxString::Format("%ld", m_sync.taskId));
}

// ---- set-up ----

void Rudi2Vez::SetFtpWorker(FtpWorkerEngine *engine, const wxString &applicationId)
{
    R2AClientLock lock(this);
    // The first engine stays: a second one is only logged, not taken, while the application id is
    // replaced in either case.
    if (m_engine)
        wxLogWarning("Assertion failed: m_ftpworker == 0");
    else
        m_engine = engine;
    // m_callbackEngine is the copy OnFtpFeedbackCB reads without the client lock, so it has to
    // follow each change of m_engine.
    m_callbackEngine = m_engine;
    m_applicationId = applicationId;
}

void Rudi2Vez::ClearFtpWorker()
{
    R2AClientLock lock(this);
    // An engine of the client's own is kept, because dropping the pointer would leave nobody to
    // delete it.
    if (!m_ownsEngine)
        m_engine = nullptr;
    m_callbackEngine = m_engine;
}

void Rudi2Vez::Config(const R2AConfig &config)
{
    R2AClientLock lock(this);
    m_config = config;
}

void Rudi2Vez::SetCallbacks(ResultCallback connect, ResultCallback transaction,
                            ResultCallback finished, void *userData, ResultCallback output,
                            StatusCallback status)
{
    R2AClientLock lock(this);
    m_connectCB = connect;
    m_transactionCB = transaction;
    m_finishedCB = finished;
    m_userData = userData;
    m_outputCB = output;
    m_statusCB = status;
}

void Rudi2Vez::SetUser(const wxString &user, const wxString &password)
{
    R2AClientLock lock(this);
    m_user = user;
    m_user.Trim(true).Trim(false);
    m_password = password;
    m_password.Trim(true).Trim(false);
    // The login is part of m_fullUrl, so a URL built with the old one must be made anew.
    if (!m_baseUrl.empty())
        m_fullUrl = BuildUrl(m_baseUrl, wxString(), true);
}

void Rudi2Vez::ReadCredentials(wxString *out) const
{
    *out = "user_account\t" + m_user;
}

// ---- session ----

int Rudi2Vez::Connect(const wxString &url, const wxString &user, const wxString &password,
                      const wxString &authType, long task)
{
    R2AClientLock lock(this);
    // Changed credentials end the old session. Without the reset to not connected, the other
    // overload would refuse any state above logged in with R2A_ERR_IN_TRANSACTION.
    if (m_user.length() != user.length() || m_user != user
        || m_password.length() != password.length() || m_password != password) {
        // States 4 to 6 are a download, an opening or a running transaction; their jobs are
        // cancelled before the state is reset.
        if (m_state >= R2A_STATE_DOWNLOAD && m_state <= R2A_STATE_TRANSACTION)
            AbortFurtherProcessing();
        m_state = R2A_STATE_NOT_CONNECTED;
    }
    SetUser(user, password);
    m_authType = authType;
    return Connect(url, task);
}

int Rudi2Vez::Connect(const wxString &url, long task)
{
    R2AClientLock lock(this);
    if (!m_finishedCB || !m_transactionCB || !m_connectCB)
        return R2A_ERR_NO_CALLBACKS;
    m_baseUrl = url;
    // Engine and factory are created before the state and URL checks, which SetSessionId relies
    // on.
    if (!m_engine) {
        m_engine = new R2AFtpWorker(&Rudi2Vez::OnFtpFeedbackCB);
        m_ownsEngine = true;
        m_callbackEngine = m_engine;
    }
    m_switches = "--head";
    if (m_authType == "digest")
        m_switches += " --digest";
    else if (m_authType == "basic")
        m_switches += " --basic";
    {
        // The user agent belongs to the engine and is written under the engine's own mutex. It is
        // taken inside the client lock, in the order client before engine, and released at the end
        // of this block.
        wxMutexLocker engineLock(m_engine->m_mutex);
        m_engine->m_userAgent = "Brightfen-" + Utf8(m_applicationId) + "/1.0";
    }
    if (!m_factory) {
        m_factory = new R2AMsgFactory;
        m_factory->Init(m_applicationId, "0.1", wxString(), this, wxString(), wxString());
    }
    if (m_state > R2A_STATE_LOGGED_IN)
        return R2A_ERR_IN_TRANSACTION;
    if (url.empty())
        return R2A_ERR_EMPTY_URL;
    m_fullUrl = BuildUrl(m_baseUrl, wxString(), true);
    m_timeoutReported = false;
    // With action URLs known from an earlier answer the connect message is skipped and the account
    // data is requested directly.
    if (!m_urls.empty()) {
        m_state = R2A_STATE_CONNECTING;
        return GetAccountInfo(task);
    }
    return SendMsgBuffer(m_factory->MakeConnectMsg(), 100, 1, task, wxString(), 1, 0);
}

bool Rudi2Vez::IsConnected()
{
    R2AClientLock lock(this);
    // False during a transaction although a session exists: the same condition decides whether
    // PassthroughCommand takes a request.
    return m_state >= 2 && m_state != R2A_STATE_TRANSACTION;
}

R2A_CLIENT_STATE Rudi2Vez::GetState()
{
    R2AClientLock lock(this);
    return m_state;
}

void Rudi2Vez::SetSessionId(const std::string &id)
{
    R2AClientLock lock(this);
    // Connect with an empty URL is refused, but creates the factory first. Without callbacks it
    // returns even earlier, hence the second test.
    if (!m_factory)
        Connect(wxString(), 0);
    if (m_factory)
        m_factory->SetSessionId(id);
}

void Rudi2Vez::SetState(R2A_CLIENT_STATE next)
{
    R2AClientLock lock(this);
    // While connecting, states above logged in are ignored, so a late result of an earlier run
    // cannot skip the login: 1 to 3 is dropped, 1 to 2 is taken.
    if (m_state == R2A_STATE_CONNECTING && next > 2)
        return;
    m_state = next;
}

// Cancels the jobs in m_requests and forgets the current run. The state is left as it is, so the
// caller has to set it. m_requests is the list of jobs to cancel and may be cleared only
// afterwards; GetSendMsg then answers with an empty text for these jobs.
void Rudi2Vez::AbortFurtherProcessing()
{
    R2AClientLock lock(this);
    if (m_engine)
        for (const auto &entry : m_requests)
            m_engine->CancelJob(entry.first, true);
    m_requests.clear();
    m_currentFileName.clear();
    m_totalBytesDone = 0;
    m_totalBytes = 0;
    m_filesLeft = 0;
    m_fileCount = 0;
    DeleteFileList();
}

void Rudi2Vez::DeleteFileList()
{
    R2AClientLock lock(this);
    delete m_fileList;
    // A null list means that no run is active; OnStarted and OnProgress test for it.
    m_fileList = nullptr;
}

std::string Rudi2Vez::GetVersionString()
{
    return "1.0.2983";
}

wxString Rudi2Vez::GetErrorText(int code)
{
    // The cases are the negative values of R2A_RESULTCODE. A new code without a case here gets the
    // default text.
    switch (code) {
    case -1:
        return _("Callback functions have not been set, call SetCallbacks() first.");
    case -2:
        return _("Can't connect when a transaction is in progress.");
    case -3:
        return _("Can't connect when the url is empty.");
    case -4:
        return _("Can't send an empty message to a server.");
    case -5:
        return _("The list of action urls doesn't contain an entry for the message id to send.");
    case -6:
        return _("No instance of internal object MessageFactory available.");
    case -7:
        return _("Account ID is not set.");
    case -8:
        return _("Account ID is not found in the list of valid account ID that the server sent "
                 "us.");
    case -9:
        return _("Can't start new transaction when previous transaction is in progress.");
    case -10:
        return _("Action can not complete because there is no connection established.");
    case -11:
        return _("Action can't complete because there is no valid account id selected.");
    case -12:
        return _("No files selected for a sync operation.");
    case -13:
        return _("No response recieved from the server on a file or folder download manifest "
                 "request.");
    case -14:
        return _("Cloudberth doesn't allow the requested operation on the file or folder you "
                 "have selected.");
    case -15:
        return _("The selected account has \"Suspended\" status.");
    default:
        return _("No error description available.");
    }
}

// ---- requests ----

int Rudi2Vez::PassthroughCommand(int account, int messageId, const std::string &json, long task)
{
    R2AClientLock lock(this);
    if (m_state < 2 || m_state == R2A_STATE_TRANSACTION)
        return R2A_ERR_NOT_CONNECTED;
    if (!m_factory)
        return R2A_ERR_NO_FACTORY;
    std::string request;
    if (!m_factory->MakeCommandMsg(account, messageId, json, request))
        return R2A_ERR_EMPTY_MESSAGE;
    return PassthroughCommand(messageId, request, task);
}

int Rudi2Vez::PassthroughCommand(int messageId, const std::string &request, long task)
{
    R2AClientLock lock(this);
    int job = SendMsgBuffer(request, messageId, 0, task, wxString(), 1, 0);
    // Errors come back negative, so only a job that was really handed over is remembered for
    // IsPassthroughJob.
    if (job > 0)
        m_passthrough.push_back((uint32_t)job);
    return job;
}

int Rudi2Vez::SendMsgBuffer(const std::string &request, int messageId, R2A_CLIENT_STATE next,
                            long task, const wxString &localPath, int confirm, uint32_t options,
                            const wxString &remoteName, int32_t clientId)
{
    // Returns the job number, or a negative R2A_RESULTCODE if a check fails. The checks come
    // before the job is created, so a refused request leaves state and m_requests unchanged.
    R2AClientLock lock(this);
    if (m_fullUrl.empty() || !IsAcceptedScheme(m_fullUrl)) {
        if (!m_fullUrl.empty())
            wxLogWarning("Refused to send a request over plain http to %s.",
                         TransferUrl::ForDisplay(m_fullUrl));
        CallConnectCB(-10, 0, _("Not Connected, invalid URL."));
        return R2A_ERR_EMPTY_URL;
    }
    if (request.empty()) {
        CallConnectCB(R2A_DIALOG_ENDED, 0, _("No message buffer."));
        return R2A_ERR_EMPTY_MESSAGE;
    }
    // Id 0 posts to m_fullUrl itself and needs no entry. For other ids the test must come first,
    // since the lookup in UrlAppendScript would insert an empty script name.
    if (messageId != 0 && !m_actions.count(messageId)) {
        CallConnectCB(R2A_DIALOG_ENDED, 0,
                      wxString::Format(_("No url for message id %u in action-map."),
                                       (unsigned)messageId));
        return R2A_ERR_NO_ACTION_URL;
    }
    if (!m_engine)
        return R2A_ERR_NOT_CONNECTED;
    uint32_t number = m_engine->NextJobNumber();
    // 0 cannot serve as a job number because callers take only positive results as success, so
    // another number is drawn.
    if (number == 0)
        number = m_engine->NextJobNumber();
    if (messageId == 700000 && !m_config.clientFreesFileJobs)
        options |= FTPOPT_CLIENT_FILE_BODY;
    ftpWorkerMsg *job = new ftpWorkerMsg(number, nullptr, options);
    wxString url = messageId == 0 ? m_fullUrl : UrlAppendScript(messageId);
    job->setRemoteUrl(url);
    job->remoteName = remoteName;
    job->switches = m_switches;
    job->setCallback(&Rudi2Vez::OnFtpFeedbackCB, this);
    job->clientSubId = (int32_t)task;
    job->client_id = clientId;
    job->postParameters = new CPostParametersList;
    job->postParameters->AddParameter("message", request);
    job->localPath = localPath;
    job->protocol = PROT_HTTP;
    job->taskType = TT_POST;
    job->serverId = m_config.serverId;
    // A confirm value of 1 holds only with a local file: Connect passes 1 with an empty path and
    // the job gets 0. Other values go through unchanged.
    job->confirm = confirm == 1 ? (localPath.empty() ? 0 : 1) : confirm;
    job->keepJsonErrorBodies = true;
    // A next state of 0 keeps the current one; while connecting, the rule of SetState applies. The
    // state is set before AddJob because the engine may report the job during that call.
    if (next != 0 && (m_state != R2A_STATE_CONNECTING || next <= 2))
        m_state = next;
    // Recorded before AddJob as well: on a queued report HandleJobEvent would otherwise enter an
    // empty text for this job.
    m_requests[number] = request;
    m_engine->AddJob(job, true, false);
    // The engine may have given the job another number; the request must be filed under the one
    // that later reports will carry.
    if (job->jobNumber != number) {
        m_requests.erase(number);
        number = job->jobNumber;
        m_requests[number] = request;
    }
    // m_fullUrl can contain user and password, so the trace shows the URL without them and the
    // message with its secrets masked.
    CallOutput(R2A_OUT_REQUEST_TRACE, number,
               TransferUrl::StripUserInfo(job->remoteUrl) + wxString::Format("\n[%u] ", number)
                       + R2AJsonParser::MaskSecrets(wxString::FromUTF8(request)));
    return (int)number;
}

bool Rudi2Vez::IsAcceptedScheme(const wxString &url)
{
    wxString scheme = url.BeforeFirst(':').Lower();
    if (scheme == "https")
        return true;
    // HostOf removes login and port first, so user@localhost:8080 is still recognised as
    // localhost.
    return scheme == "http" && m_config.allowLoopbackHttp && IsLoopbackHost(HostOf(url));
}

bool Rudi2Vez::MayReceiveCredentials(const wxString &url)
{
    if (!IsAcceptedScheme(url))
        return false;
    wxString origin = OriginOf(url);
    // Two URLs without a scheme would both yield an empty origin and compare as equal.
    if (origin.empty())
        return false;
    // Scheme, host and port must all agree. An https address with port 443 written out matches one
    // without a port; port 8443 does not.
    if (origin == OriginOf(m_baseUrl))
        return true;
    // The API addresses of the user's accounts may receive the login too; accounts without one are
    // skipped.
    for (const auto &account : m_accounts)
        if (!account.second.apiUrl.empty()
            && origin == OriginOf(wxString::FromUTF8(account.second.apiUrl)))
            return true;
    return false;
}

wxString Rudi2Vez::BuildUrl(const wxString &url, const wxString &path, bool encodePath)
{
    size_t sep = url.find("://");
    // The empty result is later refused by SendMsgBuffer as an invalid URL.
    if (sep == wxString::npos)
        return wxString();
    wxString credentials = "://";
    // For a foreign origin the URL is still built, only without the login. A password is added
    // only together with a user name.
    if (!m_user.empty() && MayReceiveCredentials(url)) {
        credentials += TransferUrl::EncodeCredential(m_user);
        if (!m_password.empty())
            credentials += ":" + TransferUrl::EncodeCredential(m_password);
        credentials += "@";
    }
    wxString scheme = url.Left(sep);
    wxString rest = url.Mid(sep + 3);
    wxString query;
    int mark = rest.Find('?', true);
    // The query is set aside so that the path encoding below does not touch it.
    if (mark != wxNOT_FOUND) {
        query = rest.Mid(mark);
        rest = rest.Left(mark);
    }
    if (encodePath) {
        // Only the path is encoded, each character once; host, port and query stay.
        int slash = rest.Find('/');
        // Decoding first keeps an encoded path stable: %20 becomes a space and then %20 again, not
        // %2520.
        if (slash != wxNOT_FOUND)
            rest = rest.Left(slash)
                    + wxString::FromUTF8(
                            TransferUrl::EncodePath(TransferUrl::Decode(rest.Mid(slash))));
    }
    wxString result = scheme + credentials + rest + query;
    // The extra path is added as given, since the encoding above does not reach it.
    if (!path.empty()) {
        if (!result.EndsWith("/"))
            result += "/";
        result += path;
    }
    return result;
}

wxString Rudi2Vez::BuildUrl(int messageId)
{
    R2AClientLock lock(this);
    // Built afresh from m_baseUrl, while UrlAppendScript extends the stored m_fullUrl.
    wxString url = BuildUrl(m_baseUrl, wxString(), true);
    if (!url.EndsWith("/"))
        url += "/";
    return url + wxString::FromUTF8(m_actions[messageId]);
}

wxString Rudi2Vez::UrlAppendScript(int messageId)
{
    R2AClientLock lock(this);
    wxString url = m_fullUrl;
    if (!url.EndsWith("/"))
        url += "/";
    return url + wxString::FromUTF8(m_actions[messageId]);
}

bool Rudi2Vez::UrlMapGet(std::string &out)
{
    R2AClientLock lock(this);
    if (m_state < 2 || m_state > 6 || m_urls.empty())
        return false;
    out.clear();
    // The std::map copy puts the entries in order of their ids. Each one is written as URL, tab,
    // id, tab, so the text ends with a tab.
    std::map<std::string, std::string> byId(m_urls.begin(), m_urls.end());
    for (const auto &entry : byId)
        out += entry.second + "\t" + entry.first + "\t";
    return true;
}

std::string Rudi2Vez::UrlMapGetKey(const std::string &id)
{
    R2AClientLock lock(this);
    auto it = m_urls.find(id);
    return it == m_urls.end() ? std::string() : it->second;
}

void Rudi2Vez::ReplaceActions(const std::map<int, std::string> &actions,
                              const std::map<std::string, std::string> &urls)
{
    R2AClientLock lock(this);
    // Both maps are replaced as a whole, including the entry for message 100 set by the
    // constructor. A non-empty URL map also makes the next Connect skip the connect message.
    m_actions = actions;
    m_urls = urls;
}

// The reference points into m_requests and is valid only until that entry is removed, so hold the
// client lock and copy the text if the job may be dropped. An unknown job yields the shared empty
// string.
const std::string &Rudi2Vez::GetSendMsg(unsigned long job)
{
    static const std::string empty;
    auto it = m_requests.find((uint32_t)job);
    return it == m_requests.end() ? empty : it->second;
}

bool Rudi2Vez::IsIgnoreJob(unsigned long job, bool remove)
{
    for (auto it = m_ignored.begin(); it != m_ignored.end(); ++it) {
        if (*it == job) {
            // Without remove a progress report can ask and leave the entry in place for the job's
            // later reports.
            if (remove)
                m_ignored.erase(it);
            return true;
        }
    }
    return false;
}

bool Rudi2Vez::IsPassthroughJob(unsigned long job)
{
    for (auto it = m_passthrough.begin(); it != m_passthrough.end(); ++it) {
        if (*it == job) {
            // Asking uses up the entry: a second call for the same job returns false, so the
            // caller has to keep the answer.
            m_passthrough.erase(it);
            return true;
        }
    }
    return false;
}

// ---- job callback ----

void Rudi2Vez::OnFtpFeedbackCB(uint32_t job, void *client)
{
    Rudi2Vez *self = static_cast<Rudi2Vez *>(client);
    if (!self)
        return;
    // Read without the client lock, which is why it is a separate atomic pointer. Null after the
    // destructor or ClearFtpWorker has cleared it; the report is then dropped.
    FtpWorkerEngine *engine = self->m_callbackEngine.load();
    if (!engine)
        return;
    bool deferred = false;
    ftpWorkerMsg *record = engine->GetMsgByNumber(job, &deferred);
    if (!record || deferred)
        return;
    // The engine may call under its own lock: never wait for the client here.
    if (IsFinalState(record->state.load())) {
        {
            // The number is stored before the lock is tried. In the other order the current holder
            // could find the list empty and leave just before the job arrives, and nobody would
            // handle its end.
            std::lock_guard<std::mutex> finished(self->m_finishedMutex);
            self->m_finishedJobs.push_back(job);
        }
        if (self->m_mutex.try_lock()) {
            // No work is done here: Unlock finds the stored job and handles it. If this thread
            // already holds the lock, only one level is given back and the outer release does it.
            ++self->m_lockDepth;
            self->Unlock();
        }
        return;
    }
    // Reports of unfinished jobs are simply dropped when the client is busy; only ends are stored.
    if (!self->m_mutex.try_lock())
        return;
    ++self->m_lockDepth;
    self->HandleJobEvent(job);
    self->Unlock();
}

// Runs with the client lock held. The record is looked up again and its state read anew, because
// time may have passed since the report was stored.
void Rudi2Vez::HandleJobEvent(uint32_t job)
{
    if (!m_engine)
        return;
    bool deferred = false;
    ftpWorkerMsg *record = m_engine->GetMsgByNumber(job, &deferred);
    if (!record || deferred)
        return;
    int state = record->state.load();
    // An ignored job leaves the list once it is past the progress state.
    if (IsIgnoreJob(job, state > ST_PROGRESS)) {
        if (state >= ST_DONE) {
            // The engine pointer is copied because m_engine may have changed by the time the
            // deferred clean-up runs, after the lock is released.
            FtpWorkerEngine *engine = m_engine;
            Defer([=] { engine->SafeCleanUp(job, false, false); });
            m_timeoutFlag = false;
        }
        return;
    }
    switch (state) {
    case ST_PROGRESS:
        OnProgress(job);
        break;
    case ST_STARTED:
        OnStarted(job);
        break;
    // A job that SendMsgBuffer did not record gets an entry with an empty text, so that the
    // cancelling loops find it too. An existing text stays.
    case ST_QUEUED:
        // Reported under the engine's lock (AddJob): the file list is not touched here, so
        // the lock order stays client, list, engine.
        if (!m_requests.count(job))
            m_requests[job] = std::string();
        break;
    default:
        // Progress comes first so that the last byte counts are in place when the end of the job
        // is handled.
        OnProgress(job);
        OnReady(job);
        break;
    }
    wxLogDebug("OnFtpFeedbackCB: %u (was %u) in state %d, previous/current byte counts %f/%f, "
               "timer %lld",
               job, m_watchJob, state, m_watchBytes, record->bytesDone.load(),
               (long long)(time(nullptr) - m_watchTime));
    CheckTimeout(job, record);
}

// Looks for a stall: the same job with the same byte count, not past progress, for 15 seconds.
// There is no timer of its own; the check runs with each handled report.
void Rudi2Vez::CheckTimeout(uint32_t job, ftpWorkerMsg *record)
{
    double bytes = record->bytesDone.load();
    int state = record->state.load();
    int64_t now = (int64_t)time(nullptr);
    if (m_watchBytes == bytes && m_watchJob == job && state <= ST_PROGRESS) {
        // m_watchTime is left alone here so that the wait adds up. If the count last changed at
        // second 100, a report at 110 returns and one at 115 raises the timeout. Connect allows a
        // new report by clearing m_timeoutReported.
        if (now - m_watchTime < 15 || m_timeoutReported)
            return;
        m_timeoutReported = true;
        m_timeoutFlag = true;
        CallOnFinishedCB(
                R2A_TIMEOUT, job,
                wxString::Format(_("Communication timeout, no network activity seen for %d "
                                   "seconds."),
                                 15));
        // The stalled run ends for good: its jobs are cancelled, no late answer is handled.
        // The cancelling waits for the report, which finds its task through the stalled job;
        // only the jobs of now are cancelled (a new road may start meanwhile).
        std::map<uint32_t, std::string> stalled;
        stalled.swap(m_requests);
        // m_requests is already empty here, so this cancels nothing yet and only resets the
        // counters and the file list.
        AbortFurtherProcessing();
        OnFinishedTransaction(false, nullptr);
        FtpWorkerEngine *engine = m_engine;
        if (engine)
            Defer([engine, stalled] {
                for (const auto &entry : stalled)
                    engine->CancelJob(entry.first, true);
            });
        return;
    }
    if (state == ST_FAILED && record->errorCode.load() == 6) {
        m_timeoutFlag = true;
        return;
    }
    // While the flag is set the watch values stay frozen. A report with bytes in the accepted
    // state range clears it, and the next report starts measuring again.
    if (m_timeoutFlag) {
        if (state >= ST_PROGRESS && state <= ST_UNUSED_5 && bytes > 0)
            m_timeoutFlag = false;
        return;
    }
    // Job, byte count or phase has changed, so the 15 seconds start anew.
    m_watchBytes = bytes;
    m_watchJob = job;
    m_watchTime = now;
}

void Rudi2Vez::OnStarted(uint32_t job)
{
    ftpWorkerMsg *record = m_engine ? m_engine->GetMsgByNumber(job) : nullptr;
    // Only jobs of the file list become the current file; a plain message leaves the display
    // values alone.
    if (!record || !m_fileList || !m_fileList->ItemByJob(job))
        return;
    m_currentFileName = record->localPath;
    m_currentFileDone = 0;
    m_currentFileTotal = (int64_t)record->totalSize.load();
}

void Rudi2Vez::OnProgress(uint32_t job)
{
    ftpWorkerMsg *record = m_engine ? m_engine->GetMsgByNumber(job) : nullptr;
    if (!m_fileList || !record)
        return;
    m_filesLeft = (int)m_fileList->GetCount(true);
    bool post = record->taskType == TT_POST;
    // Uploads are PUT jobs and POST jobs with a local file; only these have a byte count for the
    // current file.
    if (record->taskType == TT_PUT || (post && !record->localPath.empty())) {
        if (m_currentFileTotal == 0)
            m_currentFileTotal = (int64_t)record->totalSize.load();
        // 0 means not yet known. The size of this one file then stands in for the total, while a
        // total already set is kept.
        if (m_totalBytes == 0)
            m_totalBytes = (int64_t)record->totalSize.load();
        m_currentFileDone = (int64_t)record->bytesDone.load();
        // Finished files plus the part of this one: 3000 bytes done before and 500 now give 3500.
        m_totalBytesDone = m_fileList->GetCumulativeUploadedCount() + m_currentFileDone;
    } else if (post) {
        // A POST without a file is a plain message and reports no progress.
        return;
    } else {
        m_totalBytesDone = m_fileList->GetCumulativeUploadedCount();
    }
    // As a counter the text is the task number, and the receiver has to fetch the figures itself;
    // otherwise it is the job's result text.
    if (m_config.progressAsCounter)
        CallOutputCB(R2A_OUT_PROGRESS, job);
    else
        CallOutput(R2A_OUT_PROGRESS, job, record->result);
}

void Rudi2Vez::SetCurrentFileName(const wxString &name)
{
    m_currentFileName = name;
}

void Rudi2Vez::ClearCurrentFile()
{
    m_currentFileName.clear();
    m_currentFileDone = 0;
    // With the total at 0, OnProgress takes the size of the next file from its job record.
    m_currentFileTotal = 0;
}
