#pragma once

#include "ui_SmtpDialog.h"

#include "SmtpClient.h"

#include <QDialog>

class DispatcherManager;

// Tells the user that an e-mail has gone out, and turns the SMTP client's error signal into
// log lines with the server's last reply.
class SmtpDelegate : public QDialog
{
    Q_OBJECT

public:
    SmtpDelegate(DispatcherManager *dispatcher, QWidget *parent);

    // Runs the dialog modally, then asks the publishing side to raise its own dialog again.
    void showSuccessSmtp();

    // The log line of an error, without the reply detail.
    static QString errorLine(SmtpClient::SmtpError error);

    Ui_SmtpDialog &form() { return m_ui; }

public slots:
    void logSmtpError(SmtpClient::SmtpError error);

private:
    Ui_SmtpDialog m_ui;
    DispatcherManager *m_dispatcher;
};
