#pragma once

#include "MessageReceiver.h"

#include <QStringList>

#include <json/json.h>
#include <string>

class EmailAddress;
class MimeMessage;
class SmtpClient;
class SmtpDelegate;

// Sends the project's e-mail over SMTP as a campaign or a test, tests stored servers with a
// test message and checks e-mail addresses. A session lets events run while it waits for the
// server: one session at a time, and a send can be cancelled until its message is handed over.
class SmtpController : public MessageReceiver
{
public:
    enum MessageType {
        InitSmptControllerMessage = 38100,
        StartSendEmailMessage = 38101,
        DoSendEmailMessage = 38102,
        ValidateEmailAdressesMessage = 38103,
        TestEmailServerMessage = 38104,
        CancelSendEmailMessage = 38105,
    };

    SmtpController(SmtpDelegate *dialog, DispatcherManager *dispatcher);

    virtual std::string InitSmptController(const std::string &request);
    virtual std::string StartSendEmail(const std::string &request);
    virtual std::string DoSendEmail(const std::string &request);
    virtual std::string ValidateEmailAdresses(const std::string &request);
    virtual std::string TestEmailServer(const std::string &request);
    // Ends a running send before its message is handed over. Answers "sending" (a send runs
    // and reports its own end) and "cancelled" (it ends without the message).
    virtual std::string CancelSendEmail(const std::string &request);

    // A new address owned by the caller: "Name <a@b>" or a bare address.
    EmailAddress *stringToEmail(const std::string &text) const;

    bool sendPending() const { return m_sendPending; }
    // A send or a server test is talking to a server.
    bool sessionRunning() const { return m_session != nullptr; }

    // True when the whole text is one address of the checked form, letter case ignored.
    static bool isValidAddress(const QString &address);

    // What every message sent carries: the date, a unique id and encoded words where needed.
    static void addSendingHeaders(MimeMessage &message);

private:
    struct Server;
    class SessionScope;
    Server resolveServer(const Json::Value &reference);
    void progress(const char *notification, const char *status);
    void failSend(const char *notification);
    // The end of a send whose client failed: cancelled, unconfirmed or failed.
    void endFailedSend(const SmtpClient &client, bool timedOutAfterHandover,
                       const char *notification);
    bool collectRecipients(const Json::Value &email, QStringList &recipients);

    SmtpDelegate *m_dialog;
    bool m_sendPending = false;
    SmtpClient *m_session = nullptr;
    bool m_sendSession = false;
    bool m_cancelAsked = false;
    std::string m_testEmailHtml;
};
