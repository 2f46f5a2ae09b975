#include "SmtpDelegate.h"

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "PublishController.h"
#include "SmtpController.h"

#include <QAbstractButton>
#include <QIcon>

SmtpDelegate::SmtpDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.setupUi(this);
    // The flat button look of the application's dialogs has no platform icons.
    for (QAbstractButton *button : m_ui.buttonBox->buttons())
        button->setIcon(QIcon());
}

void SmtpDelegate::showSuccessSmtp()
{
    exec();
    if (m_dispatcher)
        m_dispatcher->Ask(PublishController::CheckSuccessNeedToBeShownMessage, std::string());
}

QString SmtpDelegate::errorLine(SmtpClient::SmtpError error)
{
    const char *what = "";
    switch (error) {
    case SmtpClient::ConnectTimedOut:
        what = "a connection timeout error";
        break;
    case SmtpClient::ResponseTimedOut:
        what = "a response timeout error";
        break;
    case SmtpClient::SendTimedOut:
        what = "a send data timeout error";
        break;
    case SmtpClient::AuthFailed:
        what = "an authentication error";
        break;
    case SmtpClient::ServerReplyError:
        what = "a server error (4xx smtp error)";
        break;
    case SmtpClient::ClientReplyError:
        what = "a client error (5xx smtp error)";
        break;
    }
    return QString("SmtpClient error: There has been %1 on the smtp connection.\n").arg(what);
}

void SmtpDelegate::logSmtpError(SmtpClient::SmtpError error)
{
    QString text = errorLine(error);
    // Only the server's reply goes to the log, never a line the client sent.
    if (auto *client = qobject_cast<SmtpClient *>(sender())) {
        text += QString("Smtp Response Code: %1\nSmtp Response: %2\n")
                        .arg(client->getResponseCode())
                        .arg(client->getResponseText());
    }
    if (m_dispatcher)
        m_dispatcher->Ask(LoggerController::LogErrorMessagesMessage,
                          JsonHelper::messageText(text.toStdString()));
}
