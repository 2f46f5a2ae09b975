/*
 * Edits one mail account record in a form, stores it, and can test it. updateFieldsContents copies
 * a record into the fields and keeps it in m_record; saveFieldsContents copies the fields back,
 * sends the record off and takes the stored answer as the new m_record. Both Save and the test go
 * through that save, so a test runs on stored settings. The default account is kept apart from the
 * record, as a reference of id, username and server that is read and written through the
 * preferences messages.
 */
#include "EmailServersDelegate.h"

#include "AppConfig.h"
#include "CustomMessageBox.h"
#include "DispatcherManager.h"
#include "EmailServersController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "PreferencesController.h"
#include "SmtpController.h"

#include <QShowEvent>

namespace {

// Used as the id of a record that has none, as the answer when no default account is known, and as
// the id written to clear the default.
const int kNoServer = -1;
const int kBoxWidth = 400;
const int kTestBoxWidth = 475;
const int kCheckLimit = 10;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string trimmed(const QLineEdit *edit)
{
    return edit->text().trimmed().toStdString();
}

} // namespace

EmailServersDelegate::EmailServersDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.setupUi(this);
    m_security << "None"
               << "STARTTLS"
               << "SSL/TLS";
    m_ui.comboBoxSecurity->insertItems(0, m_security);
    // Connected before any record is filled in, so a change of the box made by
    // updateFieldsContents also switches the login fields.
    connect(m_ui.smtpUseAuth, &QCheckBox::toggled, this,
            &EmailServersDelegate::stateSmtpAuthChanged);
    connect(m_ui.smtpEmail, &QLineEdit::editingFinished, this, &EmailServersDelegate::emailEntered);
    connect(m_ui.testConnection, &QPushButton::clicked, this, &EmailServersDelegate::testServer);
    connect(m_ui.pushButtonSave, &QPushButton::clicked, this, &EmailServersDelegate::saveServer);
    // reject is virtual, so Cancel runs the override below and not QDialog's own version.
    connect(m_ui.pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A null request goes out as empty text, not as the JSON word null. Without a dispatcher the
// answer is empty.
std::string EmailServersDelegate::ask(int type, const Json::Value &request)
{
    if (!m_dispatcher)
        return std::string();
    return m_dispatcher->Ask(
            type, request.isNull() ? std::string() : JsonHelper::WriteJsonToString(request));
}

int EmailServersDelegate::defaultServerId()
{
    const Json::Value answer = JsonHelper::readObject(
            ask(PreferencesController::GetDefaultEmailServerMessage, Json::Value()));
    return JsonHelper::getInt(answer, "id", kNoServer);
}

void EmailServersDelegate::setDefaultServer(int id, const std::string &username,
                                            const std::string &server)
{
    Json::Value reference(Json::objectValue);
    reference["id"] = id;
    reference["username"] = username;
    reference["server"] = server;
    ask(PreferencesController::SetDefaultEmailServerMessage, reference);
}

void EmailServersDelegate::showEmailServers(const std::string &record)
{
    m_record = JsonHelper::readObject(record);
    // Hands over the member itself; the address comparison in updateFieldsContents then skips the
    // assignment.
    updateFieldsContents(m_record);
    m_ui.smtpDescription->setFocus();
    exec();
}

void EmailServersDelegate::updateFieldsContents(const Json::Value &record)
{
    // The record filled in is the one stored and tested from now on.
    if (&record != &m_record)
        m_record = record;
    m_ui.smtpDescription->setText(qs(JsonHelper::getString(record, "description")));
    m_ui.smtpEmail->setText(qs(JsonHelper::getString(record, "email_address")));
    m_ui.smtpServer->setText(qs(JsonHelper::getString(record, "server")));
    m_ui.smtpPort->setValue(JsonHelper::getInt(record, "port"));

    const std::string security = JsonHelper::getString(record, "security");
    // An ssl flag outranks the security text: with ssl true and "STARTTLS" the box shows
    // "SSL/TLS". Missing or unknown text falls back to "None". The index comes from m_security,
    // the list the box was filled from, so "STARTTLS" gives 1.
    QString choice = "None";
    if (JsonHelper::getBool(record, "ssl") || security == "SSL/TLS")
        choice = "SSL/TLS";
    else if (security == "STARTTLS")
        choice = "STARTTLS";
    m_ui.comboBoxSecurity->setCurrentIndex(m_security.indexOf(choice));

    m_ui.smtpUseAuth->setChecked(JsonHelper::getBool(record, "auth"));
    m_ui.smtpUsername->setText(qs(JsonHelper::getString(record, "username")));
    m_ui.smtpPassword->setText(qs(JsonHelper::getString(record, "password")));
    m_ui.lineEditFrom->setText(qs(JsonHelper::getString(record, "from")));

    // Both sides fall back to -1, so a record without an id shows the box ticked as long as no
    // default account is set.
    m_ui.checkBoxDefaultAccount->setChecked(defaultServerId()
                                            == JsonHelper::getInt(record, "id", kNoServer));

    const std::string type = JsonHelper::getString(record, "type");
    // Only the "smtp" type shows the username, authentication and default-account parts. For other
    // types authentication is forced on, whatever the record says, because its check box is hidden
    // with them.
    const bool custom = type == "smtp";
    m_ui.smtpLabelUser->setVisible(custom);
    m_ui.frameUsername->setVisible(custom);
    m_ui.frameAuthentication->setVisible(custom);
    m_ui.frameDefaultSettings->setVisible(custom);
    if (!custom)
        m_ui.smtpUseAuth->setChecked(true);
    m_ui.labelHeaderAccount->setText(QString("Your %1 account").arg(qs(type).toUpper()));
    // Called directly because toggled is sent only when the state changes; a box that already had
    // the right state would leave the login fields as they were.
    stateSmtpAuthChanged(m_ui.smtpUseAuth->isChecked());
    // A hidden dialog is sized in showEvent instead.
    if (isVisible())
        adjustSize();
}

void EmailServersDelegate::stateSmtpAuthChanged(bool on)
{
    m_ui.smtpLabelUser->setEnabled(on);
    m_ui.smtpUsername->setEnabled(on);
    m_ui.smtpLabelPass->setEnabled(on);
    m_ui.smtpPassword->setEnabled(on);
}

// Runs when the address field is left or Return is pressed. For "smtp" a username already typed
// stays; for other types, where that field is hidden, it follows the address. The sender is filled
// only while empty: description "Shop" and address X give "Shop <X>".
void EmailServersDelegate::emailEntered()
{
    const QString address = m_ui.smtpEmail->text();
    if (address.isEmpty())
        return;
    if (m_ui.smtpUsername->text().isEmpty() || JsonHelper::getString(m_record, "type") != "smtp")
        m_ui.smtpUsername->setText(address);
    if (m_ui.lineEditFrom->text().isEmpty())
        m_ui.lineEditFrom->setText(m_ui.smtpDescription->text() + " <" + address + ">");
}

void EmailServersDelegate::showProblem(const QString &title, const QString &text,
                                       const QString &informative)
{
    CustomMessageBox box(this);
    box.setWindowTitle(title);
    box.setIcon(QMessageBox::Critical);
    box.setText(text);
    box.setInformativeText(informative);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // Added after the icon and the informative text, since setting either makes QMessageBox
    // rebuild its grid, which would drop the spacer row.
    box.setCustomWidth(kBoxWidth);
    box.exec();
}

bool EmailServersDelegate::saveFieldsContents()
{
    // A host of blanks only is no host either.
    if (m_ui.smtpServer->text().trimmed().isEmpty()) {
        showProblem("Email Server Empty", "Unable to save the SMTP server.",
                    "Please enter a valid server host.");
        return false;
    }
    // JsonCpp allows access by name only on an object or a null value, so anything else is
    // replaced before the fields are written.
    if (!m_record.isObject())
        m_record = Json::Value(Json::objectValue);
    m_record["description"] = trimmed(m_ui.smtpDescription);
    m_record["email_address"] = trimmed(m_ui.smtpEmail);
    m_record["server"] = trimmed(m_ui.smtpServer);
    m_record["port"] = m_ui.smtpPort->value();
    m_record["security"] = m_ui.comboBoxSecurity->currentText().toStdString();
    m_record["auth"] = m_ui.smtpUseAuth->isChecked();
    m_record["username"] = trimmed(m_ui.smtpUsername);
    m_record["password"] = trimmed(m_ui.smtpPassword);
    m_record["from"] = trimmed(m_ui.lineEditFrom);

    const Json::Value stored =
            JsonHelper::readObject(ask(EmailServersController::SetEmailServerMessage, m_record));
    // No stored record back means nothing was stored: closing as if saved would lose what
    // the user typed.
    if (!stored.isObject() || stored.empty()) {
        showProblem("Email Server Not Saved", "Unable to save the SMTP server.",
                    "The settings could not be stored, so nothing was saved. Please try again.");
        return false;
    }
    // From here on the stored answer counts: the id below is read from it, and testServer sends
    // it.
    m_record = stored;

    const int id = JsonHelper::getInt(m_record, "id", kNoServer);
    // An unticked box clears the default only if this account held it. With default 3, saving
    // account 5 unticked changes nothing, while saving account 3 unticked writes -1.
    if (m_ui.checkBoxDefaultAccount->isChecked())
        setDefaultServer(id, JsonHelper::getString(m_record, "username"),
                         JsonHelper::getString(m_record, "server"));
    else if (defaultServerId() == id)
        setDefaultServer(kNoServer, "", "");
    return true;
}

// After a failed save the dialog stays open with the fields as typed, so the user can correct them
// and try again.
void EmailServersDelegate::saveServer()
{
    if (saveFieldsContents())
        accept();
}

// Stores the fields first, so a later Cancel does not take back what a test has saved.
void EmailServersDelegate::testServer()
{
    if (!saveFieldsContents())
        return;
    const QString address = m_ui.smtpEmail->text();
    bool valid = false;
    // An empty address is never sent for checking; valid stays false and the same message box
    // appears as for a refused one.
    if (!address.isEmpty()) {
        Json::Value check(Json::objectValue);
        check["limit"] = kCheckLimit;
        check["emails"] = address.toStdString();
        valid = JsonHelper::getBool(
                JsonHelper::readObject(ask(SmtpController::ValidateEmailAdressesMessage, check)),
                "valid");
    }
    if (!valid) {
        showProblem("Email Address Empty", "Unable to test the SMTP server.",
                    "Please enter a valid email address.");
        return;
    }
    Json::Value test(Json::objectValue);
    test["email_server"] = m_record;
    test["email_address"] = address.toStdString();
    // The test lets events run while it waits for the server: the dialog stays drawn but
    // takes no input until the answer is in.
    m_testing = true;
    setEnabled(false);
    const Json::Value answer =
            JsonHelper::readObject(ask(SmtpController::TestEmailServerMessage, test));
    setEnabled(true);
    m_testing = false;

    CustomMessageBox box(this);
    box.setWindowTitle("Test Email Server");
    box.setIcon(JsonHelper::getBool(answer, "valid") ? QMessageBox::Information
                                                     : QMessageBox::Critical);
    box.setTextFormat(Qt::RichText);
    box.setText(qs(JsonHelper::getString(answer, "title")));
    box.setInformativeText(qs(JsonHelper::getString(answer, "message")));
    // The presence of the key alone adds the Help button; the page it opens comes from the
    // configuration, not from the answer.
    const bool help = answer.isMember("help");
    box.setStandardButtons(help ? QMessageBox::Ok | QMessageBox::Help : QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setCustomWidth(kTestBoxWidth);
    box.exec();
    if (help && box.clickedButton() == box.button(QMessageBox::Help)) {
        Json::Value open(Json::objectValue);
        open["url"] = AppConfig::instance().value("help.smtp_settings_url");
        ask(FileSystemController::OpenURLMessage, open);
    }
}

// QDialog brings Escape and the window's close button here too, so this one check covers them
// together with Cancel.
void EmailServersDelegate::reject()
{
    if (m_testing)
        return;
    QDialog::reject();
}

void EmailServersDelegate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // updateFieldsContents has shown or hidden the parts of the form by now, so the size fits the
    // account type.
    adjustSize();
}
