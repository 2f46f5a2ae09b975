/*
 * Signs a user in to the hosted service and uploads a project to it, turning the outcome into
 * messages for other controllers. Requests arrive as JSON through the dispatcher, are checked
 * here, and go to the task runner m_tasker with a ServerInfo record. Results come back through the
 * receiver callbacks set in the constructor. A successful look-up stores the account in the
 * preferences and the password in the session credentials; an upload later reads both. The service
 * address is judged when it is set, and both network paths refuse to start while it is not
 * accepted. m_uploadRoad marks an upload in progress even when no task is running.
 */
#include "NetworkController.h"

#include "AlertsController.h"
#include "AppConfig.h"
#include "AppController.h"
#include "CloudberthLoginController.h"
#include "CommMessagesController.h"
#include "FirstLaunchController.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MyCommTasker.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "PublishController.h"
#include "ServerInfo.h"
#include "SessionCredentials.h"

#include <QHostAddress>
#include <QUrl>
#include <cctype>

namespace {
// Used only when the configuration has no "hosted.api_base"; it passes through the same check as a
// configured address.
const char *const kDefaultApiBase = "https://cloudberth.example/api/cloudberth/";
const int kHostedProtocol = 7;
// Shown for every failed look-up, including empty credentials and a refused service address; the
// precise cause of a refused address goes only to the log.
const char *const kLoginFailed =
        "Please check that you've entered the correct information and try logging in again, or "
        "go to the Brightfen website to manage your account details.";
const char *const kUploadProgressError = "Error while connecting to your Brightfen account.";
const char *const kRefusedAddress =
        "The address of the hosted service is not accepted: it must be an https address.";
const char *const kInvalidWebAddress = "The web address chosen for this project is not valid.";
const char *const kRefusedStorage =
        "The storage address sent by the hosted service is not accepted: it must be an https "
        "address.";

// https with a host; http only to 127.0.0.0/8 when allowed.
bool AcceptedApiBase(const std::string &text, bool allowLoopbackHttp)
{
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https")
        return true;
    if (scheme != "http" || !allowLoopbackHttp)
        return false;
    const QHostAddress host(url.host());
    return host.protocol() == QAbstractSocket::IPv4Protocol
            && host.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8);
}

// The storage address goes into every hosted image address of the e-mail: an absolute
// address as the service address must be, and nothing that could end an HTML attribute.
bool AcceptedStorageUrl(const std::string &text, bool allowLoopbackHttp)
{
    // The bytes are read as unsigned, because with a signed char the bytes of a UTF-8 letter would
    // be negative and fall under the 0x20 limit.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '`' || c == '<' || c == '>')
            return false;
    }
    return AcceptedApiBase(text, allowLoopbackHttp);
}

// A web address id names one folder of the account's storage: letters, digits, - and _.
bool ValidSlug(const std::string &slug)
{
    if (slug.empty())
        return false;
    // std::isalnum is undefined for negative values, hence unsigned char. Slashes and dots are
    // refused, so "my-page_2" passes but "a/b" and ".." do not, and an id cannot lead into another
    // folder.
    for (unsigned char c : slug) {
        if (!std::isalnum(c) && c != '-' && c != '_')
            return false;
    }
    return true;
}

// The account reply {"user_name", "password", "response": answer}. The task queue hands the
// service's answer with the credentials beside its members; they are moved under "response".
// The answer's session id is dropped: the reply is stored and replayed, never a credential.
Json::Value AccountReply(const Json::Value &received)
{
    Json::Value reply(Json::objectValue);
    Json::Value answer;
    // A reply that already has "response" keeps its shape. Otherwise {"user_name": u, "password":
    // p, "user_account": a} becomes {"user_name": u, "password": p, "response": {"user_account":
    // a}}, so the credentials do not stay inside the answer.
    if (JsonHelper::has(received, "response")) {
        reply = received;
        answer = JsonHelper::getMember(received, "response");
    } else {
        answer = received;
        for (const char *key : {"user_name", "password"}) {
            if (JsonHelper::has(received, key)) {
                reply[key] = received[key];
                answer.removeMember(key);
            }
        }
    }
    // removeMember may only be called on an object or null. An answer of another type is passed on
    // unchanged, and ApplyCloudberthAccountInfo then refuses it.
    if (answer.isObject())
        answer.removeMember("session_id");
    reply["response"] = answer;
    return reply;
}

// The comparison is exact: "True", "on" and an empty value all count as false.
bool ConfigFlag(const std::string &value)
{
    return value == "true" || value == "1" || value == "yes";
}
} // namespace

NetworkController::NetworkController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_sessionCredentials(std::make_shared<SessionCredentials>())
{
    using N = NetworkController;
    AddHandler(N::CloudberthStartGetAccountInfoMessage, &N::CloudberthStartGetAccountInfo);
    AddHandler(N::ApplyCloudberthAccountInfoMessage, &N::ApplyCloudberthAccountInfo);
    AddHandler(N::ErrorCloudberthAccountInfoMessage, &N::ErrorCloudberthAccountInfo);
    AddHandler(N::UploadToCloudberthMessage, &N::UploadToCloudberth);
    AddHandler(N::CancelTransferMessage, &N::CancelTransfer);
    AddHandler(N::IsConnectedMessage, &N::IsConnected);

    // The tasker has to exist before SetApiBase is called, since that method passes the loopback
    // setting on to it.
    m_tasker = new MyCommTasker(this, false);
    const AppConfig &config = AppConfig::instance();
    SetApiBase(config.value("hosted.api_base", kDefaultApiBase),
               ConfigFlag(config.value("hosted.allow_loopback_http", "false")));

    // These callbacks capture this, so the destructor replaces them with an empty receiver before
    // it deletes the tasker. They call the methods directly, without going through the dispatcher.
    MyCommTasker::Receiver receiver;
    receiver.successUpload = [this](const std::string &text) { SuccessUpload(text); };
    receiver.errorCloudberthAccountInfo = [this](const std::string &text) {
        ErrorCloudberthAccountInfo(text);
    };
    receiver.errorUpload = [this](const std::string &text) { ErrorUpload(text); };
    receiver.applyCloudberthAccountInfo = [this](const std::string &text) {
        ApplyCloudberthAccountInfo(text);
    };
    m_tasker->SetReceiver(receiver);
}

NetworkController::~NetworkController()
{
    // Results still on their way are dropped by the queue from now on.
    m_tasker->SetReceiver(MyCommTasker::Receiver());
    delete m_tasker;
    m_tasker = nullptr;
    m_handlers.clear();
}

// The address is kept even when it is refused; m_apiBaseAccepted is what stops look-ups and
// uploads from using it. The loopback flag is kept as well, because SuccessUpload judges the
// storage address by the same rule.
bool NetworkController::SetApiBase(const std::string &url, bool allowLoopbackHttp)
{
    m_apiBase = url;
    m_apiBaseAccepted = AcceptedApiBase(url, allowLoopbackHttp);
    m_allowLoopbackHttp = allowLoopbackHttp;
    m_tasker->SetAllowLoopbackHttp(allowLoopbackHttp);
    return m_apiBaseAccepted;
}

void NetworkController::SetTransferSettings(const std::string &appId, const std::string &caBundle)
{
    m_tasker->SetTransferSettings(appId, caBundle);
}

// A null pointer is ignored, so m_sessionCredentials always points to an object. Sharing one
// object lets its other holders see the passwords remembered here.
void NetworkController::SetSessionCredentials(std::shared_ptr<SessionCredentials> credentials)
{
    if (credentials)
        m_sessionCredentials = std::move(credentials);
}

// Builds the record for one request from the current service address. The id is -1 when the
// preferences gave none.
ServerInfo NetworkController::HostedRecord(int id, const std::string &name, const std::string &user,
                                           const std::string &password) const
{
    ServerInfo server;
    server.IDServer = id;
    server.ServerName = name;
    server.Url = m_apiBase;
    server.ServerUser = user;
    server.ServerPass = password;
    server.Protocol = kHostedProtocol;
    return server;
}

// A missing or unreadable answer counts as no, so the password is then not written to the
// preferences.
bool NetworkController::RememberCredentials()
{
    const Json::Value answer = JsonHelper::readObject(
            Route(PreferencesController::GetRememberCloudberthLastUserInfoMessage, ""));
    return JsonHelper::getBool(answer, "remember_cloudberth", false);
}

// Accounts are looked up with the e-mail address as "server_name". The answer is returned as raw
// JSON text, which the callers parse.
std::string NetworkController::StoredAccount(const std::string &email)
{
    Json::Value request(Json::objectValue);
    request["server_name"] = email;
    return Route(PreferencesController::GetCloudberthServerInfoMessage,
                 JsonHelper::WriteJsonToString(request));
}

// Returns "{}" once the look-up is handed to the tasker and an empty string when it is not.
// Success continues in ApplyCloudberthAccountInfo and failure in ErrorCloudberthAccountInfo.
std::string NetworkController::CloudberthStartGetAccountInfo(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "userEmail") || !JsonHelper::hasString(req, "userPassword")) {
        LogError("Missing param on CloudberthStartGetAccountInfo");
        return std::string();
    }
    const std::string email = JsonHelper::getString(req, "userEmail");
    const std::string password = JsonHelper::getString(req, "userPassword");
    if (email.empty() || password.empty()) {
        // Nothing to look up: the user is told as for refused credentials; nothing is stored.
        ErrorCloudberthAccountInfo(std::string());
        return std::string();
    }
    // Checked before the password is put into a record, so it is never handed over for a refused
    // address.
    if (!m_apiBaseAccepted) {
        LogError(kRefusedAddress);
        ErrorCloudberthAccountInfo(std::string());
        return std::string();
    }

    // A stored account keeps its reply and password until a look-up succeeds; a new one is
    // recorded without either.
    int id = JsonHelper::getInt(JsonHelper::readObject(StoredAccount(email)), "server_id", -1);
    // -1 means that no stored account was found. The new record has an empty password: the one
    // just typed travels only in the ServerInfo until the service has accepted it. If storing
    // yields no id, the look-up still goes ahead with -1.
    if (id == -1) {
        Json::Value record(Json::objectValue);
        record["server_name"] = email;
        record["user_name"] = email;
        record["password"] = "";
        record["slugs"] = "";
        const Json::Value answer =
                JsonHelper::readObject(Route(PreferencesController::SetCloudberthServerInfoMessage,
                                             JsonHelper::WriteJsonToString(record)));
        id = JsonHelper::getInt(answer, "id", -1);
    }

    ServerInfo server = HostedRecord(id, email, email, password);
    m_tasker->GetCloudberthAccounts(&server);
    return "{}";
}

// Runs both as a message handler and as the tasker's success callback. The reply is first brought
// into one shape by AccountReply, and everything below works on that shape rather than on the
// received text.
std::string NetworkController::ApplyCloudberthAccountInfo(const std::string &received)
{
    const Json::Value req = AccountReply(JsonHelper::readObject(received));
    const std::string request = JsonHelper::WriteJsonToString(req);
    const Json::Value response = JsonHelper::getMember(req, "response");
    const Json::Value account = JsonHelper::getObject(response, "user_account");
    // All parts are checked before anything is remembered or stored, so an incomplete reply leaves
    // the session and the preferences as they were.
    if (!JsonHelper::hasString(req, "user_name") || !JsonHelper::hasString(req, "password")
        || !response.isObject() || !JsonHelper::hasString(account, "email_address")
        || !JsonHelper::getMember(response, "cloudberth_accounts").isArray()) {
        LogError("Missing param on ApplyCloudberthAccountInfo");
        return std::string();
    }
    const std::string user = JsonHelper::getString(req, "user_name");
    const std::string password = JsonHelper::getString(req, "password");
    // Done whatever the user's remember setting is. With the setting off, this is the only place
    // from which UploadToCloudberth can take the password.
    m_sessionCredentials->remember(user, password);

    Json::Value slugs(Json::objectValue);
    // Only the answer is wrapped again, without the outer "user_name" and "password", so the
    // stored "slugs" text does not carry the password past the remember setting.
    slugs["response"] = response;
    Json::Value record(Json::objectValue);
    record["server_name"] = user;
    record["user_name"] = user;
    record["password"] = RememberCredentials() ? password : std::string();
    record["slugs"] = JsonHelper::WriteJsonToString(slugs);
    Route(PreferencesController::SetCloudberthServerInfoMessage,
          JsonHelper::WriteJsonToString(record));

    Json::Value lastUser(Json::objectValue);
    lastUser["server_name"] = user;
    Route(PreferencesController::SetCloudberthLastUserInfoMessage,
          JsonHelper::WriteJsonToString(lastUser));
    // The login controller receives the reshaped reply, which still has the credentials but no
    // session id.
    Route(CloudberthLoginController::RefreshCloudberthAccountMessage, request);
    Route(FirstLaunchController::CloseWizardDialogMessage, "");
    Json::Value project(Json::objectValue);
    project["user_email"] = user;
    Route(ProjectController::SetProjectDataMessage, JsonHelper::WriteJsonToString(project));
    return "{}";
}

// The argument is ignored: each failure gives the same alert. Callers in this class use it before
// a look-up has started too, so it must not rely on a task existing.
std::string NetworkController::ErrorCloudberthAccountInfo(const std::string &)
{
    Route(AppController::DoFinishProjectActionMessage, "");
    Route(AlertsController::DisplayEditorAlertDialogMessage, JsonHelper::alertText(kLoginFailed));
    Route(FirstLaunchController::FailLoginWizardDialogMessage, "");
    return std::string();
}

std::string NetworkController::UploadToCloudberth(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "userEmail") || !JsonHelper::hasString(req, "path")
        || !JsonHelper::hasString(req, "slug_id")) {
        LogError("Missing param on UploadToCloudberth");
        return std::string();
    }
    const std::string email = JsonHelper::getString(req, "userEmail");
    const std::string slug = JsonHelper::getString(req, "slug_id");
    // Set before the checks below, so a refusal ends the road through ErrorUpload like any later
    // failure. A request with missing parameters returns earlier and leaves the flag alone.
    m_uploadRoad = true;
    if (!m_apiBaseAccepted || !ValidSlug(slug)) {
        if (!m_apiBaseAccepted)
            LogError(kRefusedAddress);
        // When both the address and the id are bad, the address is the one reported.
        ErrorUpload(
                JsonHelper::messageText(m_apiBaseAccepted ? kInvalidWebAddress : kRefusedAddress));
        return std::string();
    }

    const Json::Value stored = JsonHelper::readObject(StoredAccount(email));
    std::string password = JsonHelper::getString(stored, "password");
    // The stored password is empty when the user chose not to have it remembered; the one from
    // this session's login is used then.
    if (password.empty())
        password = m_sessionCredentials->password(email);
    ServerInfo server = HostedRecord(JsonHelper::getInt(stored, "server_id", -1),
                                     JsonHelper::getString(stored, "server_name", email),
                                     JsonHelper::getString(stored, "user_name"), password);
    m_tasker->Upload(&server, JsonHelper::getString(req, "path"), slug);
    return "{}";
}

// Ends the road as well as the task, since a cancel can come while no upload task is running.
// IsConnected may still answer true afterwards if the current task's state has not yet passed
// ST_PROGRESS.
std::string NetworkController::CancelTransfer(const std::string &)
{
    EndUploadRoad();
    m_tasker->CancelUpload();
    return std::string();
}

std::string NetworkController::IsConnected(const std::string &)
{
    // A task still running, or an upload road between its look-up and its upload task.
    bool connected = m_uploadRoad;
    if (!connected) {
        std::shared_ptr<CommTaskerDat> task = m_tasker->GetTask(m_tasker->GetCurrentTaskId());
        if (task) {
            // The state is read under the task's own mutex, and the shared pointer keeps the task
            // alive meanwhile. States up to and including ST_PROGRESS count as connected; having
            // no task counts as not connected.
            std::lock_guard<std::recursive_mutex> lock(task->Mutex());
            connected = task->GetState() <= ST_PROGRESS;
        }
    }
    Json::Value answer(Json::objectValue);
    answer["connected"] = connected;
    return JsonHelper::WriteJsonToString(answer);
}

// The common end of every failed upload, whether refused here or reported by the tasker. It
// expects text like {"message": "X"}: the log gets it unchanged, while the publish controller gets
// {"notification": "X", "progress": kUploadProgressError}.
std::string NetworkController::ErrorUpload(const std::string &text)
{
    EndUploadRoad();
    Route(LoggerController::LogErrorMessagesMessage, text);
    Route(CommMessagesController::StopCommunicationMessage, "");
    Json::Value progress(Json::objectValue);
    progress["notification"] = JsonHelper::getString(JsonHelper::readObject(text), "message");
    progress["progress"] = kUploadProgressError;
    const std::string message = JsonHelper::WriteJsonToString(progress);
    Route(PublishController::RefreshUploadUIMessage, message);
    Route(PublishController::ErrorUploadUIMessage, message);
    return std::string();
}

std::string NetworkController::SuccessUpload(const std::string &text)
{
    const Json::Value success = JsonHelper::readObject(text);
    if (!JsonHelper::hasString(success, "url")) {
        // A success without its address cannot go on: the road ends as a failure.
        const std::string missing = "Missing param \"url\" on SuccessUpload";
        LogError(missing);
        ErrorUpload(JsonHelper::messageText(missing));
        return std::string();
    }
    // The address comes from the service's answer, so it is checked before the text reaches the
    // publish controller. Plain http passes only for a loopback address and only when the setting
    // allows it.
    if (!AcceptedStorageUrl(JsonHelper::getString(success, "url"), m_allowLoopbackHttp)) {
        LogError(kRefusedStorage);
        ErrorUpload(JsonHelper::messageText(kRefusedStorage));
        return std::string();
    }
    // Reached only after both checks; the failing branches leave this step to ErrorUpload.
    EndUploadRoad();
    Route(LoggerController::LogInfoMessagesMessage, text);
    Route(PublishController::SuccessUploadUIMessage, text);
    return std::string();
}

// The log gets a single "message", with "notification" preferred: {"notification": "A",
// "progress": "B"} is logged as {"message": "A"}, and with neither member an empty object is
// logged. The publish controller receives the original text.
std::string NetworkController::RefreshUploadWithMessage(const std::string &text)
{
    const Json::Value progress = JsonHelper::readObject(text);
    Json::Value logged(Json::objectValue);
    if (JsonHelper::has(progress, "notification"))
        logged["message"] = JsonHelper::getMember(progress, "notification");
    else if (JsonHelper::has(progress, "progress"))
        logged["message"] = JsonHelper::getMember(progress, "progress");
    Route(LoggerController::LogInfoMessagesMessage, JsonHelper::WriteJsonToString(logged));
    Route(PublishController::RefreshUploadUIMessage, text);
    return std::string();
}
