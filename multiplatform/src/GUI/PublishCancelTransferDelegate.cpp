#include "PublishCancelTransferDelegate.h"

#include "CommMessagesController.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "NetworkController.h"
#include "PublishController.h"
#include "PublishTransferDelegate.h"
#include "SmtpController.h"

PublishCancelTransferDelegate::PublishCancelTransferDelegate(DispatcherManager *dispatcher,
                                                             QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.setupUi(this);
    // The form connects Yes to accept(); the road ends after the confirmation has closed.
    connect(m_ui.pushButtonYes, &QPushButton::clicked, this,
            &PublishCancelTransferDelegate::cancelTransfer);
}

void PublishCancelTransferDelegate::setTransferDelegate(PublishTransferDelegate *transfer)
{
    m_transfer = transfer;
}

void PublishCancelTransferDelegate::showEvent(QShowEvent *event)
{
    setFixedSize(width(), height());
    QDialog::showEvent(event);
}

void PublishCancelTransferDelegate::cancelTransfer()
{
    bool sending = false;
    if (m_dispatcher) {
        // A running send ends itself and tells the outcome in the transfer dialog, which
        // stays; one whose message the server already holds runs to the server's reply.
        const Json::Value send = m_dispatcher->HasReceiver(MessageCodes::SmtpController)
                ? JsonHelper::readObject(m_dispatcher->Ask(SmtpController::CancelSendEmailMessage))
                : Json::Value(Json::objectValue);
        sending = JsonHelper::getBool(send, "sending");
        if (sending && !JsonHelper::getBool(send, "cancelled"))
            return;
        Json::Value finished(Json::objectValue);
        finished["success"] = false;
        m_dispatcher->Ask(PublishController::FinishedProgressUIMessage,
                          JsonHelper::WriteJsonToString(finished));
        m_dispatcher->Ask(NetworkController::CancelTransferMessage);
        m_dispatcher->Ask(CommMessagesController::StopCommunicationMessage);
    }
    if (m_transfer && !sending)
        m_transfer->close();
}
