#pragma once

#include "MessageReceiver.h"

#include <QStringList>

#include <json/json.h>
#include <string>

class EmailAddress;
class MimeMessage;
class SmtpDelegate;

// Sends the project's e-mail over SMTP as a campaign or a test, tests stored servers with a
// test message and checks e-mail addresses.
class SmtpController : public MessageReceiver
{
public:
    enum MessageType {
        InitSmptControllerMessage = 38100,
        StartSendEmailMessage = 38101,
        DoSendEmailMessage = 38102,
        ValidateEmailAdressesMessage = 38103,
        TestEmailServerMessage = 38104,
    };

    SmtpController(SmtpDelegate *dialog, DispatcherManager *dispatcher);

    virtual std::string InitSmptController(const std::string &request);
    virtual std::string StartSendEmail(const std::string &request);
    virtual std::string DoSendEmail(const std::string &request);
    virtual std::string ValidateEmailAdresses(const std::string &request);
    virtual std::string TestEmailServer(const std::string &request);

    // A new address owned by the caller: "Name <a@b>" or a bare address.
    EmailAddress *stringToEmail(const std::string &text) const;

    bool sendPending() const { return m_sendPending; }

    // True when the whole text is one address of the checked form, letter case ignored.
    static bool isValidAddress(const QString &address);

    // What every message sent carries: the date, a unique id and encoded words where needed.
    static void addSendingHeaders(MimeMessage &message);

private:
    struct Server;
    Server resolveServer(const Json::Value &reference);
    void progress(const char *notification, const char *status);
    void failSend(const char *notification);
    bool collectRecipients(const Json::Value &email, QStringList &recipients);

    SmtpDelegate *m_dialog;
    bool m_sendPending = false;
    std::string m_testEmailHtml;
};
