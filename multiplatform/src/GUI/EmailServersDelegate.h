#pragma once

#include "ui_EmailServers.h"

#include <QDialog>
#include <QStringList>

#include <json/json.h>
#include <string>

class DispatcherManager;
class QShowEvent;

// The "E-mail Servers" dialog: enters or edits one SMTP account, stores it through the
// servers controller, makes it the default account and tests it with a test message.
class EmailServersDelegate : public QDialog
{
    Q_OBJECT

public:
    EmailServersDelegate(DispatcherManager *dispatcher, QWidget *parent);

    // Fills the dialog from a server record and runs it until it closes.
    void showEmailServers(const std::string &record);
    void updateFieldsContents(const Json::Value &record);
    // Copies the fields into the record and stores it; false when nothing was stored.
    bool saveFieldsContents();

    Ui_EmailServers &form() { return m_ui; }
    const Json::Value &record() const { return m_record; }

public slots:
    void saveServer();
    void emailEntered();
    void stateSmtpAuthChanged(bool on);
    void testServer();
    // Ignored while a test talks to the server: the test answers in a box of this dialog.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::string ask(int type, const Json::Value &request);
    int defaultServerId();
    void setDefaultServer(int id, const std::string &username, const std::string &server);
    void showProblem(const QString &title, const QString &text, const QString &informative);

    Ui_EmailServers m_ui;
    Json::Value m_record;
    QStringList m_security;
    DispatcherManager *m_dispatcher;
    bool m_testing = false;
};
