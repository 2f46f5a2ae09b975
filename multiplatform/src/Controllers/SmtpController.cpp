/*
 * Sends the project's e-mail over SMTP, tests server settings with a message to oneself, and
 * checks typed addresses. A send starts with an upload when an account and a web address exist, or
 * goes straight to the build step otherwise; the finished HTML then arrives in a second message,
 * which builds the mail, connects, logs in and transmits. Events keep running meanwhile, so
 * m_session marks the one client at work: further sends and tests are refused while it is set, and
 * a cancel request reaches the client through it. The m_sendPending flag ties an upload to the
 * send it was started for. Progress and failures are reported through the publish controller.
 */
#include "SmtpController.h"

#include "AppConfig.h"
#include "AppController.h"
#include "CloudberthLoginController.h"
#include "CommMessagesController.h"
#include "EmailServersController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "ListsController.h"
#include "ProfilesController.h"
#include "ProjectController.h"
#include "PublishController.h"
#include "SmtpDelegate.h"

#include "ByteBufferPool.h"
#include "EmailAddress.h"
#include "MimeHtml.h"
#include "MimeMessage.h"
#include "MimeText.h"
#include "SmtpClient.h"

#include <QDateTime>
#include <QRegularExpression>

#include <memory>
#include <vector>

namespace {

const char *const kSending = "Sending email...";
const char *const kSendError = "Error while sending email!";
const char *const kVerify = "Please verify the account settings and try again.";
const char *const kGmailNote =
        "<br/><br/>Note: this can also be caused by new default security settings. To prevent "
        "this we are updating PWT to use the oAuth2 protocol. In the meantime you can disable "
        "this requirement in the gmail control panel.";
const char *const kTestBody = "This is an e-mail message sent automatically by Postwright while "
                              "testing the settings for your account.";
// This is the address group syntax with no members: it gives the message a valid To field that
// names nobody.
const char *const kUndisclosed = "undisclosed-recipients:;";
const char *const kHandedOver = "Email handed to the server, waiting for its confirmation...";
const char *const kNotConfirmed =
        "The server did not confirm the message; it may have been delivered.";
const char *const kNotConfirmedStatus = "Email not confirmed by the server!";
const char *const kRetryQuestion =
        "The server did not confirm the last send, so the email may have reached its "
        "recipients already. Send it again? They may receive it twice.";
const char *const kCancelled = "The send was cancelled: nothing was sent.";
const char *const kCancelledStatus = "Sending cancelled.";
const int kDefaultLimit = 10;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The "ssl" flag wins over the "security" text: a record with "ssl" true and "STARTTLS" still
// connects with TLS from the start. A missing or unknown text without the flag means a plain
// connection.
SmtpClient::ConnectionType connectionKind(const Json::Value &record)
{
    const std::string security = JsonHelper::getString(record, "security");
    if (JsonHelper::getBool(record, "ssl") || security == "SSL/TLS")
        return SmtpClient::TlsOnConnect;
    if (security == "STARTTLS")
        return SmtpClient::StartTls;
    return SmtpClient::PlainTcp;
}

// Connects the client's errors to the dialog's log for as long as it lives.
class ErrorLink
{
public:
    ErrorLink(SmtpClient &client, SmtpDelegate *dialog)
    {
        // The direct connection runs the slot inside the client's emit, so an error is logged
        // while the blocking call that caused it is still on the stack. Without a dialog m_link
        // stays a default connection, which disconnect() accepts and answers with false.
        if (dialog)
            m_link = QObject::connect(&client, &SmtpClient::smtpError, dialog,
                                      &SmtpDelegate::logSmtpError, Qt::DirectConnection);
    }
    ~ErrorLink() { QObject::disconnect(m_link); }

private:
    QMetaObject::Connection m_link;
};

// Lets go of the thread's kept message buffers when a send ends: the program sends one
// message now and then, and would hold them for its whole run. Declared before the message
// and its parts, which give their buffers back when they go.
class BufferRelease
{
public:
    BufferRelease() = default;
    // Copying is ruled out because the destructor of a copy would release the buffers while the
    // message still uses them.
    BufferRelease(const BufferRelease &) = delete;
    BufferRelease &operator=(const BufferRelease &) = delete;
    ~BufferRelease() { ByteBufferPool::release(); }
};

} // namespace

// Marks the controller's one session while a client talks to a server.
class SmtpController::SessionScope
{
public:
    // Stores a bare pointer to the client, so the scope has to be declared after the client: it is
    // then destroyed first, and m_session does not outlive what it points to.
    SessionScope(SmtpController &owner, SmtpClient &client, bool send)
        : m_owner(owner)
    {
        m_owner.m_session = &client;
        m_owner.m_sendSession = send;
        // Cleared at the start of a session so that an earlier user's cancel is not taken for the
        // reason this one ended.
        m_owner.m_cancelAsked = false;
    }
    ~SessionScope() { end(); }
    // May be called ahead of the destructor, which then just repeats the same assignments.
    void end()
    {
        m_owner.m_session = nullptr;
        m_owner.m_sendSession = false;
    }

private:
    SmtpController &m_owner;
};

// Connection settings taken out of a stored server record. The record itself is kept too, since
// TestEmailServer reads the provider type from it.
struct SmtpController::Server
{
    Json::Value record;
    QString host;
    int port = 0;
    SmtpClient::ConnectionType kind = SmtpClient::PlainTcp;
    bool auth = false;
    QString username;
    QString password;
};

SmtpController::SmtpController(SmtpDelegate *dialog, DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_dialog(dialog)
{
    using C = SmtpController;
    AddHandler(InitSmptControllerMessage, &C::InitSmptController);
    AddHandler(StartSendEmailMessage, &C::StartSendEmail);
    AddHandler(DoSendEmailMessage, &C::DoSendEmail);
    AddHandler(ValidateEmailAdressesMessage, &C::ValidateEmailAdresses);
    AddHandler(TestEmailServerMessage, &C::TestEmailServer);
    AddHandler(CancelSendEmailMessage, &C::CancelSendEmail);
}

bool SmtpController::isValidAddress(const QString &address)
{
    static const QRegularExpression pattern(
            QRegularExpression::anchoredPattern("[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]+"),
            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(address).hasMatch();
}

EmailAddress *SmtpController::stringToEmail(const std::string &text) const
{
    const QString value = qs(text);
    const int open = value.indexOf('<');
    // Text without an opening bracket is taken whole as the address, with no name.
    if (open < 0)
        return new EmailAddress(value.trimmed());
    const int close = value.indexOf('>');
    // When the closing bracket is missing or stands before the opening one, everything after the
    // opening bracket counts as the address.
    const QString address =
            close > open ? value.mid(open + 1, close - open - 1) : value.mid(open + 1);
    return new EmailAddress(address.trimmed(), value.left(open).trimmed());
}

std::string SmtpController::InitSmptController(const std::string &)
{
    Json::Value request(Json::objectValue);
    request["path_id"] = FileSystemController::AppResourcesPath;
    Json::Value file = JsonHelper::readObject(
            Route(FileSystemController::PathToMessage, JsonHelper::WriteJsonToString(request)));
    // The answer with the resources path is extended with the file name and reused as the request
    // for the file's contents.
    file["path"] = JsonHelper::getString(file, "path") + "/test-email.html";
    const Json::Value answer = JsonHelper::readObject(Route(
            FileSystemController::GetFileContentsMessage, JsonHelper::WriteJsonToString(file)));
    // If this stays empty, because the file could not be read or this message was not sent,
    // TestEmailServer uses a short plain text instead.
    m_testEmailHtml = JsonHelper::getString(answer, "content");
    return std::string();
}

std::string SmtpController::StartSendEmail(const std::string &)
{
    // The session lets events run: a second send never starts in the middle of it.
    if (m_session) {
        LogError("An email is being sent: StartSendEmail refused");
        return std::string();
    }
    const Json::Value login = JsonHelper::readObject(
            Route(CloudberthLoginController::GetCloudberthTypeAccountMessage, std::string()));
    // An answer without a type counts as "none", which leads to the send without an upload.
    const std::string type = JsonHelper::getString(login, "type", "none");
    if (type != "none") {
        const Json::Value project =
                JsonHelper::readObject(Route(ProjectController::GetProjectDataMessage, ""));
        if (!JsonHelper::getString(project, "slug_id").empty()) {
            // Has to be set before the upload is started: DoSendEmail arrives while Route is still
            // running and, unless forced, is accepted on the strength of this flag.
            m_sendPending = true;
            Json::Value request(Json::objectValue);
            request["action"] = AppController::SendEmailActionMessage;
            Route(PublishController::StartUploadMessage, JsonHelper::WriteJsonToString(request));
            // The upload and the send it leads to run inside the transfer dialog's modal
            // loop; a failed or cancelled upload must not leave a send waiting.
            m_sendPending = false;
            return std::string();
        }
    }
    // With no account or no web address there is nothing to upload to, so the step that follows a
    // successful upload is triggered directly, with an empty URL and the same action.
    Json::Value start(Json::objectValue);
    start["need_success"] = false;
    Route(CommMessagesController::StartCommunicationMessage, JsonHelper::WriteJsonToString(start));
    Json::Value build(Json::objectValue);
    build["url"] = "";
    build["action"] = AppController::SendEmailActionMessage;
    build["force"] = true;
    Route(PublishController::SuccessUploadUIMessage, JsonHelper::WriteJsonToString(build));
    return std::string();
}

// Turns a reference to a server into its stored settings. The host is trimmed, but the user name
// and password are taken literally, as a space may belong to them.
SmtpController::Server SmtpController::resolveServer(const Json::Value &reference)
{
    Server server;
    server.record =
            JsonHelper::readObject(Route(EmailServersController::FindEmailServerSettingsMessage,
                                         JsonHelper::WriteJsonToString(reference)));
    server.host = qs(JsonHelper::getString(server.record, "server")).trimmed();
    server.port = JsonHelper::getInt(server.record, "port");
    server.kind = connectionKind(server.record);
    server.auth = JsonHelper::getBool(server.record, "auth");
    server.username = qs(JsonHelper::getString(server.record, "username"));
    server.password = qs(JsonHelper::getString(server.record, "password"));
    return server;
}

void SmtpController::progress(const char *notification, const char *status)
{
    Json::Value request(Json::objectValue);
    request["notification"] = notification;
    request["progress"] = status;
    Route(PublishController::RefreshUploadUIMessage, JsonHelper::WriteJsonToString(request));
}

// The text is shown first and the dialog is put into its error state after that; the empty request
// means that no retry question is asked.
void SmtpController::failSend(const char *notification)
{
    progress(notification, kSendError);
    Route(PublishController::ErrorUploadUIMessage, std::string());
}

// Sorts a failed send into three endings, and the order matters: a cancelled client is handled
// first, then a timeout after the message was handed over, and what remains is a plain failure
// with the caller's text.
void SmtpController::endFailedSend(const SmtpClient &client, bool timedOutAfterHandover,
                                   const char *notification)
{
    if (client.isCancelled()) {
        // Not asked for: the program is ending, and nothing is shown any more.
        if (!m_cancelAsked) {
            // The client was cancelled but m_cancelAsked is false, so CancelSendEmail did not do
            // it; a log entry is all that is left behind.
            LogError("The email send ended with the program");
            return;
        }
        progress(kCancelled, kCancelledStatus);
        Route(PublishController::ErrorUploadUIMessage, std::string());
        return;
    }
    // The server may hold the message: a new send is asked for, never made unasked.
    if (timedOutAfterHandover) {
        progress(kNotConfirmed, kNotConfirmedStatus);
        Json::Value error(Json::objectValue);
        error["retry_question"] = kRetryQuestion;
        Route(PublishController::ErrorUploadUIMessage, JsonHelper::WriteJsonToString(error));
        return;
    }
    failSend(notification);
}

// The return value tells the kind of send, not success: true for typed addresses, which appear in
// the To field, and false for a stored list, whose members are added as Bcc.
bool SmtpController::collectRecipients(const Json::Value &email, QStringList &recipients)
{
    if (JsonHelper::getString(email, "type") == "single") {
        recipients = qs(JsonHelper::getString(email, "to")).split(',');
        return true;
    }
    Json::Value request(Json::objectValue);
    request["id"] = JsonHelper::getInt(email, "list");
    const Json::Value list = JsonHelper::readObject(
            Route(ListsController::GetListMessage, JsonHelper::WriteJsonToString(request)));
    const Json::Value ids = JsonHelper::getArray(list, "profiles");
    for (const Json::Value &id : ids) {
        // Entries of the list that are not whole numbers cannot be profile ids and are passed
        // over, as are profiles without an address below.
        if (!id.isIntegral())
            continue;
        Json::Value ask(Json::objectValue);
        ask["id"] = id;
        const Json::Value profile = JsonHelper::readObject(
                Route(ProfilesController::GetProfileMessage, JsonHelper::WriteJsonToString(ask)));
        const std::string address = JsonHelper::getString(profile, "email");
        if (!address.empty())
            recipients << qs(JsonHelper::getString(profile, "name") + "<" + address + ">");
    }
    return false;
}

// What servers and mail programs expect of every message sent: the date with the local
// offset, a unique id in the sender's domain, and non-ASCII names and subjects as encoded
// words (raw UTF-8 header bytes are garbled or refused without SMTPUTF8).
void SmtpController::addSendingHeaders(MimeMessage &message)
{
    message.setEncodedWordsWhenNeeded(true);
    message.setDate(QDateTime::currentDateTime());
    // The sender supplies the domain of the message id, so setSender has to come before this call;
    // without a sender the id is made from an empty address.
    const EmailAddress *sender = message.getSender();
    message.setMessageId(MimeMessage::newMessageId(sender ? sender->getAddress() : QString()));
}

std::string SmtpController::DoSendEmail(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    const Json::Value reference = JsonHelper::getMember(req, "email_server");
    const Json::Value email = JsonHelper::getMember(req, "email");
    // The HTML has to be present as a string but may be empty; both objects are needed to find the
    // server and the recipients.
    if (!reference.isObject() || !email.isObject() || !JsonHelper::hasString(req, "html")) {
        LogError("Missing param \"email_server\" or \"email\" or \"html\" on DoSendEmail");
        return std::string();
    }
    // Neither forced nor expected: this leaves quietly, without a log entry, because no send is
    // waiting for this HTML.
    if (!JsonHelper::getBool(req, "force") && !m_sendPending)
        return std::string();
    if (m_session) {
        LogError("An email is being sent: DoSendEmail refused");
        return std::string();
    }
    // The permission is used up here, so one upload leads to one send even if this message arrives
    // again.
    m_sendPending = false;
    const BufferRelease release;

    const Server server = resolveServer(reference);
    QStringList recipients;
    const bool single = collectRecipients(email, recipients);

    // Parts and addresses outlive the message that points at them.
    MimeHtml html(qs(JsonHelper::getString(req, "html")));
    // Quoted-printable turns the HTML into short ASCII lines, which fits SMTP's limits on line
    // length whatever the page contains.
    html.setEncoding(MimePart::QuotedPrintableTransfer);
    // The message holds plain pointers to these addresses. Each is a separate heap object, so
    // growing the vector or moving the unique_ptr into it leaves those pointers valid.
    std::vector<std::unique_ptr<EmailAddress>> addresses;
    std::unique_ptr<EmailAddress> sender(stringToEmail(JsonHelper::getString(email, "from")));
    // The sender comes first in this list so that the validation loop below covers it together
    // with the recipients.
    QStringList envelope {sender->getAddress()};
    MimeMessage message(true);
    message.setSender(sender.get());
    message.setSubject(qs(JsonHelper::getString(email, "subject")));
    for (const QString &text : recipients) {
        std::unique_ptr<EmailAddress> address(stringToEmail(text.toStdString()));
        // An empty piece of the typed addresses names nobody.
        if (address->getAddress().isEmpty())
            continue;
        envelope << address->getAddress();
        // A list's members never see each other: envelope recipients only.
        message.addRecipient(address.get(),
                             single ? MimeMessage::ToRecipient : MimeMessage::BccRecipient);
        addresses.push_back(std::move(address));
    }
    if (!single)
        message.setToGroup(kUndisclosed);
    // All addresses are checked before a connection is opened: a single bad one stops the whole
    // send, so a list is not served in part because of it.
    for (const QString &address : envelope) {
        if (!isValidAddress(address)) {
            LogError("Invalid email address on DoSendEmail: " + address.toStdString());
            failSend("Unable to send email...");
            return std::string();
        }
    }
    message.addPart(&html);
    addSendingHeaders(message);

    // Declared before the client because the lambda below writes to it by reference while the
    // client lives.
    bool timedOutAfterHandover = false;
    SmtpClient client(server.host, server.port, server.kind);
    ErrorLink link(client, m_dialog);
    QObject::connect(
            &client, &SmtpClient::smtpError, &client,
            [&client, &timedOutAfterHandover](SmtpClient::SmtpError error) {
                // A timeout after the whole message was transmitted leaves its fate open. Any
                // other error, or a timeout before that point, is treated as a plain failure that
                // can be retried without a question.
                if (client.isMessageTransmitted()
                    && (error == SmtpClient::ResponseTimedOut || error == SmtpClient::SendTimedOut))
                    timedOutAfterHandover = true;
            });
    // From here on the send runs to the server's reply: it can no longer be cancelled.
    QObject::connect(&client, &SmtpClient::messageTransmitted, &client, [this]() {
        Json::Value handedOver(Json::objectValue);
        handedOver["notification"] = kHandedOver;
        handedOver["progress"] = kSending;
        handedOver["can_cancel"] = false;
        Route(PublishController::RefreshUploadUIMessage, JsonHelper::WriteJsonToString(handedOver));
    });
    // Cancelling becomes possible from here on, as CancelSendEmail finds the client through this
    // scope. An early return below ends it after endFailedSend has read m_cancelAsked.
    SessionScope session(*this, client, true);
    progress("Connecting to email server...", kSending);
    if (!client.connectToHost()) {
        endFailedSend(client, timedOutAfterHandover, "Unable to connect to email server...");
        return std::string();
    }
    progress("Connected to email server...", kSending);
    // Servers without the "auth" setting are used without logging in; their user name and password
    // are ignored.
    if (server.auth) {
        if (!client.login(server.username, server.password, SmtpClient::AuthLoginMethod)) {
            endFailedSend(client, timedOutAfterHandover, "Unable to login to email server...");
            return std::string();
        }
        progress("Login to email server..", kSending);
    }
    if (!client.sendMail(message)) {
        endFailedSend(client, timedOutAfterHandover, "Unable to send email...");
        return std::string();
    }
    client.quit();
    // The session is over before the success is announced, so that a send or test started while
    // those messages and the dialog are being handled is not refused as a second one.
    session.end();
    Json::Value done(Json::objectValue);
    done["success"] = true;
    Route(PublishController::FinishedProgressUIMessage, JsonHelper::WriteJsonToString(done));
    if (m_dialog)
        m_dialog->showSuccessSmtp();
    // An empty object marks success; the refused and failed paths return an empty string.
    return "{}";
}

std::string SmtpController::ValidateEmailAdresses(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "emails")) {
        LogError("Missing param \"emails\" on ValidateEmailAdresses");
        return std::string();
    }
    const std::string emails = JsonHelper::getString(req, "emails");
    const int limit = JsonHelper::getInt(req, "limit", kDefaultLimit);
    QStringList candidates;
    if (JsonHelper::getBool(req, "strict")) {
        candidates << qs(emails);
    } else {
        for (const QString &entry : qs(emails).split(',')) {
            std::unique_ptr<EmailAddress> address(stringToEmail(entry.toStdString()));
            candidates << address->getAddress().toLower();
        }
    }
    QStringList bad;
    for (const QString &candidate : candidates) {
        // Empty pieces are not counted as bad, so a trailing comma does no harm and an entirely
        // empty text is reported as valid.
        if (candidate.isEmpty() || isValidAddress(candidate))
            continue;
        bad << candidate;
        // The limit is tested after an address was added, so a limit of 0 or less still reports
        // one bad address. With the default, the search ends at the tenth.
        if (bad.size() >= limit)
            break;
    }
    Json::Value answer(Json::objectValue);
    answer["valid"] = bad.isEmpty();
    answer["bad_emails"] = bad.join('\n').toStdString();
    return JsonHelper::WriteJsonToString(answer);
}

std::string SmtpController::TestEmailServer(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    const Json::Value reference = JsonHelper::getMember(req, "email_server");
    if (!reference.isObject() || !JsonHelper::hasString(req, "email_address")) {
        LogError("Missing param \"email_server\" or \"email_address\" on TestEmailServer");
        return std::string();
    }
    const Server server = resolveServer(reference);
    // The answer starts out as a success and is overwritten by the first step that fails.
    Json::Value answer(Json::objectValue);
    answer["valid"] = true;
    answer["title"] = "Awesome!";
    answer["message"] = "Test connection was successful! ";
    // Works on the shared answer by reference, so a caller may ignore the returned text, change
    // single fields and write the answer again, as two of the cases below do.
    auto fail = [&answer](const char *title) {
        answer["valid"] = false;
        answer["title"] = title;
        answer["message"] = kVerify;
        return JsonHelper::WriteJsonToString(answer);
    };
    // An empty host also covers a reference for which no stored server was found, as its fields
    // read as empty then.
    if (server.host.isEmpty())
        return fail("Invalid server name.");
    if (m_session) {
        fail("Another email is being sent.");
        answer["message"] = "Please try again once it has been sent.";
        return JsonHelper::WriteJsonToString(answer);
    }

    const BufferRelease release;
    SmtpClient client(server.host, server.port, server.kind);
    ErrorLink link(client, m_dialog);
    // Marked as a session that is not a send: real sends are refused meanwhile, but
    // CancelSendEmail reports nothing to cancel and leaves the test running.
    const SessionScope session(*this, client, false);
    if (!client.connectToHost())
        return fail("Unable to connect to the SMTP server.");
    if (server.auth
        && !client.login(server.username, server.password, SmtpClient::AuthLoginMethod)) {
        fail("Uh, oh, PWT was not able to connect to this account.");
        // Gmail accounts get a longer explanation and a help address, both in place of or beside
        // the general text that fail() has just set.
        if (JsonHelper::getString(server.record, "type") == "gmail") {
            answer["message"] = std::string(kVerify) + kGmailNote;
            answer["help"] = AppConfig::instance().value("help.smtp_settings_url");
        }
        return JsonHelper::WriteJsonToString(answer);
    }
    // The same address object is both sender and recipient, so the test mail goes back to the
    // person who asked for it. It is declared before the message, which keeps pointers to it.
    const std::unique_ptr<EmailAddress> address(
            stringToEmail(JsonHelper::getString(req, "email_address")));
    std::unique_ptr<MimeText> body;
    if (!m_testEmailHtml.empty()) {
        // The raw pointer is needed to set the encoding as MimeHtml; ownership passes to body
        // right after.
        auto *html = new MimeHtml(qs(m_testEmailHtml));
        html->setEncoding(MimePart::QuotedPrintableTransfer);
        body.reset(html);
    } else {
        body.reset(new MimeText(kTestBody));
    }
    MimeMessage message(true);
    message.setSender(address.get());
    message.addRecipient(address.get());
    message.setSubject("Postwright Test Message");
    message.addPart(body.get());
    addSendingHeaders(message);
    if (!client.sendMail(message))
        return fail("Unable to send test message.");
    client.quit();
    return JsonHelper::WriteJsonToString(answer);
}

// Runs from the event handling of a send that is still on the stack below. It asks the client to
// stop and returns; DoSendEmail then sees its current step fail and ends through endFailedSend.
std::string SmtpController::CancelSendEmail(const std::string &)
{
    const bool sending = m_session && m_sendSession;
    Json::Value answer(Json::objectValue);
    answer["sending"] = sending;
    answer["cancelled"] = false;
    // The client may decline, in which case "sending" is true and "cancelled" false. The flag is
    // set after cancel() agrees, which is early enough because the interrupted send cannot go on
    // before this handler returns.
    if (sending && m_session->cancel()) {
        m_cancelAsked = true;
        answer["cancelled"] = true;
    }
    return JsonHelper::WriteJsonToString(answer);
}
