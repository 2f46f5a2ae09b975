/*
 * Drives the mail account dialog through its form fields, against neighbours that keep the stored
 * servers, the default server and the requests received. The tests fill the form, save it or test
 * the connection, and then read back the stored JSON, the request counts and the message box that
 * came up. An open box or dialog blocks the call that opened it, so the code that answers it has
 * to be set up before that call.
 */
#include "../Controllers/DialogTestSupport.h"
#include "../Controllers/SendingTestSupport.h"

#include "CustomMessageBox.h"
#include "EmailServersDelegate.h"
#include "FileSystemController.h"

#include <QAbstractButton>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace SendingTest;

namespace {

// Runs action once the active modal window is a message box; the action must close it.
void whenMessageBox(std::function<void(QMessageBox *)> action)
{
    // Polls every 10 ms, because the box opens inside the blocking call that follows and is closed
    // from its event loop. A modal window of another kind, such as the dialog itself, leaves the
    // timer running.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before action runs, so that events handled during the click cannot start action
        // a second time. The timer is inside its own signal here, hence deleteLater instead of
        // delete.
        timer->stop();
        timer->deleteLater();
        action(box);
    });
    timer->start();
}

// What recordBox copied from a box. One object can serve several boxes in turn, as each recording
// replaces all the fields.
struct Seen
{
    QString title, text, informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool help = false;
};

// Records the box and closes it with OK, or with Help when asked.
void recordBox(Seen &seen, bool pressHelp = false)
{
    // Holds seen by reference, so the object must live until the box has been answered.
    whenMessageBox([&seen, pressHelp](QMessageBox *box) {
        // Copied before the click, since the click closes the box.
        seen = {box->windowTitle(), box->text(), box->informativeText(), box->icon(),
                box->button(QMessageBox::Help) != nullptr};
        box->button(pressHelp ? QMessageBox::Help : QMessageBox::Ok)->click();
    });
}

// The stored accounts as an object keyed by the id as text; the first account is found under "1".
Json::Value storedServers(const Neighbours &n)
{
    return JsonHelper::getObject(JsonHelper::readObject(n.stored), "email_servers");
}

// The order of the members counts: dialog takes the dispatcher of n, and ui refers to the form
// inside dialog. They are destroyed in reverse, so the dialog goes before the neighbours it uses.
struct DialogTest : ::testing::Test
{
    DialogTest() { n.ask(EmailServersController::InitEmailServersMessage, Json::Value()); }
    Neighbours n;
    EmailServersDelegate dialog {&n.dispatcher, nullptr};
    Ui_EmailServers &ui = dialog.form();
};

TEST_F(DialogTest, NewProviderAccountIsSavedAsTheDefault)
{
    // Runs while showEmailServers below is blocked with the dialog open; the Save click at its end
    // is what lets that call return.
    whenModal([this](QWidget *) {
        EXPECT_EQ(ui.labelHeaderAccount->text(), "Your GMAIL account");
        EXPECT_TRUE(ui.frameUsername->isHidden());
        EXPECT_TRUE(ui.smtpLabelUser->isHidden());
        EXPECT_TRUE(ui.frameAuthentication->isHidden());
        EXPECT_TRUE(ui.frameDefaultSettings->isHidden());
        EXPECT_FALSE(ui.framePassword->isHidden());
        EXPECT_TRUE(ui.smtpUseAuth->isChecked());
        EXPECT_TRUE(ui.checkBoxDefaultAccount->isChecked());
        EXPECT_EQ(ui.comboBoxSecurity->currentText(), "SSL/TLS");
        ui.smtpDescription->setText("Work");
        // With a provider account the user name is hidden, and finishing the address edit replaces
        // whatever it held with the address. setText does not emit editingFinished, so the test
        // emits the signal itself.
        ui.smtpUsername->setText("typed-before");
        ui.smtpEmail->setText("me@mail.test");
        emit ui.smtpEmail->editingFinished();
        EXPECT_EQ(ui.smtpUsername->text(), "me@mail.test");
        EXPECT_EQ(ui.lineEditFrom->text(), "Work <me@mail.test>");
        // The blanks around the password are dropped on saving: " pw " is stored as "pw".
        ui.smtpPassword->setText(" pw ");
        ui.pushButtonSave->click();
    });
    dialog.showEmailServers(n.servers.getEmailConfig("gmail"));
    EXPECT_FALSE(dialog.isVisible());
    const Json::Value stored = storedServers(n)["1"];
    EXPECT_EQ(stored["server"].asString(), "smtp.gmail.com");
    EXPECT_EQ(stored["password"].asString(), "pw");
    EXPECT_EQ(stored["type"].asString(), "gmail");
    EXPECT_EQ(JsonHelper::readObject(n.defaultServer),
              JsonHelper::ReadStringToJson(
                      R"({"id":1,"server":"smtp.gmail.com","username":"me@mail.test"})"));
}

TEST_F(DialogTest, CustomAccountAndTheDefaultMark)
{
    // The default and the edited record share id 1, which is why the mark is shown ticked. The
    // record has "ssl":true and no "security", and the dialog shows that as SSL/TLS.
    n.defaultServer = R"({"id":1,"server":"old.test","username":"keep"})";
    dialog.updateFieldsContents(JsonHelper::ReadStringToJson(
            R"({"id":1,"type":"smtp","ssl":true,"server":"old.test","username":"keep","port":25})"));
    EXPECT_EQ(ui.labelHeaderAccount->text(), "Your SMTP account");
    EXPECT_FALSE(ui.frameDefaultSettings->isHidden());
    EXPECT_EQ(ui.comboBoxSecurity->currentText(), "SSL/TLS");
    EXPECT_TRUE(ui.checkBoxDefaultAccount->isChecked());
    EXPECT_FALSE(ui.smtpUsername->isEnabled());
    // The record says nothing about authentication, so the user name stays locked until this box
    // is ticked.
    ui.smtpUseAuth->setChecked(true);
    EXPECT_TRUE(ui.smtpUsername->isEnabled());
    ui.smtpEmail->setText("new@x.test");
    emit ui.smtpEmail->editingFinished();
    // Unlike a provider account, an SMTP account keeps its own user name when the address changes.
    EXPECT_EQ(ui.smtpUsername->text(), "keep");

    // Unticking the default account's mark clears the default; another account's does not.
    ui.checkBoxDefaultAccount->setChecked(false);
    ASSERT_TRUE(dialog.saveFieldsContents());
    // The old "ssl" flag comes out of a save as a named "security" value.
    EXPECT_EQ(dialog.record()["security"].asString(), "SSL/TLS");
    // A cleared default is a record with id -1 and empty texts, not a missing one.
    EXPECT_EQ(JsonHelper::readObject(n.defaultServer),
              JsonHelper::ReadStringToJson(R"({"id":-1,"server":"","username":""})"));
    // Id 9 is not the edited account, so saving with the mark still unticked must leave it alone.
    n.defaultServer = R"({"id":9,"server":"s","username":"u"})";
    ASSERT_TRUE(dialog.saveFieldsContents());
    EXPECT_EQ(JsonHelper::getInt(JsonHelper::readObject(n.defaultServer), "id"), 9);
}

TEST_F(DialogTest, BlankHostAndMissingAddressAreRefused)
{
    Seen seen;
    dialog.updateFieldsContents(JsonHelper::readObject(n.servers.getEmailConfig("smtp")));
    // Three blanks count as an empty host. The refusal comes before anything is sent to the
    // preferences, hence the count of 0 below.
    ui.smtpServer->setText("   ");
    recordBox(seen);
    EXPECT_FALSE(dialog.saveFieldsContents());
    EXPECT_EQ(seen.title, "Email Server Empty");
    EXPECT_EQ(seen.text, "Unable to save the SMTP server.");
    EXPECT_EQ(seen.informative, "Please enter a valid server host.");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(n.prefs.count(PreferencesController::SetEmailServersInfoMessage), 0);

    // A test with no address: refused, but the account is stored all the same.
    ui.smtpServer->setText("mail.x.test");
    recordBox(seen);
    dialog.testServer();
    EXPECT_EQ(seen.title, "Email Address Empty");
    EXPECT_EQ(seen.informative, "Please enter a valid email address.");
    EXPECT_EQ(storedServers(n).size(), 1u);
}

// A store that answers with no stored record keeps the dialog open and says why; neither
// the default-account mark nor a test follows.
TEST_F(DialogTest, AStoreThatStoredNothingKeepsTheDialogOpen)
{
    Seen saved, tested;
    bool openAfterSave = false;
    whenModal([&](QWidget *) {
        // Each recorder is set up just before its own click, because it takes the first message
        // box that becomes active.
        recordBox(tested);
        ui.testConnection->click();
        recordBox(saved);
        ui.pushButtonSave->click();
        // Read before Cancel, which closes the dialog and would hide the difference.
        openAfterSave = dialog.isVisible();
        ui.pushButtonCancel->click();
    });
    // A hand-edited record whose id is text: the servers controller stores nothing.
    dialog.showEmailServers(
            R"({"id":"2","type":"smtp","server":"mail.x.test","username":"u","email_address":"me@x.test"})");
    EXPECT_TRUE(openAfterSave);
    // Saving and testing are refused with the same box.
    for (const Seen *seen : {&saved, &tested}) {
        EXPECT_EQ(seen->title, "Email Server Not Saved");
        EXPECT_EQ(seen->text, "Unable to save the SMTP server.");
        EXPECT_EQ(seen->informative,
                  "The settings could not be stored, so nothing was saved. Please try again.");
        EXPECT_EQ(seen->icon, QMessageBox::Critical);
    }
    EXPECT_EQ(n.prefs.count(PreferencesController::SetEmailServersInfoMessage), 0);
    EXPECT_EQ(n.prefs.count(PreferencesController::SetDefaultEmailServerMessage), 0);
    EXPECT_EQ(n.defaultServer, R"({"id":-1,"server":"","username":""})");
}

TEST_F(DialogTest, TestThenSaveStoresOneAccount)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start("plain")) << peer.peer.errors().toStdString();
    dialog.updateFieldsContents(JsonHelper::readObject(n.servers.getEmailConfig("smtp")));
    // Host, port and security point the dialog at the local peer, so no outside mail server is
    // contacted.
    ui.smtpServer->setText("127.0.0.1");
    ui.smtpPort->setValue(peer.port());
    ui.comboBoxSecurity->setCurrentText("None");
    ui.smtpEmail->setText("me@x.test");
    ui.smtpUsername->setText("u");
    ui.smtpPassword->setText("secret pass");
    Seen seen;
    recordBox(seen);
    dialog.testServer();
    EXPECT_EQ(seen.title, "Test Email Server");
    EXPECT_EQ(seen.text, "Awesome!");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_FALSE(seen.help);
    // testServer has already stored this account; saving must reuse its id, so one account remains
    // rather than two.
    ASSERT_TRUE(dialog.saveFieldsContents());
    EXPECT_EQ(storedServers(n).size(), 1u);
    EXPECT_EQ(peer.messages().size(), 1u);

    // A refused gmail login offers Help, which opens the help article and keeps the dialog.
    Json::Value gmail = JsonHelper::readObject(n.servers.getEmailConfig("gmail"));
    dialog.updateFieldsContents(gmail);
    ui.smtpServer->setText("127.0.0.1");
    ui.smtpPort->setValue(peer.port());
    ui.comboBoxSecurity->setCurrentText("None");
    ui.smtpEmail->setText("me@x.test");
    emit ui.smtpEmail->editingFinished();
    ui.smtpPassword->setText("wrong");
    recordBox(seen, true);
    dialog.testServer();
    EXPECT_TRUE(seen.help);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    const auto opened = n.files.requests(FileSystemController::OpenURLMessage);
    ASSERT_EQ(opened.size(), 1u);
    // rfind with start position 0 can match at the very beginning only, which makes this a "starts
    // with" check.
    EXPECT_EQ(JsonHelper::getString(JsonHelper::readObject(opened[0]), "url").rfind("https://", 0),
              0u);
}

} // namespace
