// Saves pictures of the e-mail server dialog (a custom server, a provider account, and the
// reason shown when the store saved nothing) and the send result dialog into the folder given as
// the first argument. Run under xvfb-run.
#include "../Controllers/DialogTestSupport.h"

#include "EmailServersController.h"
#include "EmailServersDelegate.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "ScreenshotProgram.h"
#include "SmtpDelegate.h"

#include <QMessageBox>

int main(int argc, char **argv)
{
    ScreenshotProgram program(argc, argv, "sending_screenshots");
    if (!program.started())
        return 2;
    const QString out = program.folder();
    DispatcherManager &dispatcher = program.dispatcher();
    RecordingReceiver prefs(&dispatcher, MessageCodes::PreferencesController);
    prefs.answer(PreferencesController::GetDefaultEmailServerMessage,
                 "{\"id\":-1,\"server\":\"\",\"username\":\"\"}");
    EmailServersController servers(nullptr, &dispatcher);
    bool ok = true;

    EmailServersDelegate dialog(&dispatcher, nullptr);
    Json::Value custom = JsonHelper::readObject(servers.getEmailConfig("smtp"));
    custom["description"] = "Brightfen newsletters";
    custom["email_address"] = "news@brightfen.test";
    custom["username"] = "news@brightfen.test";
    custom["password"] = "not a real password";
    custom["from"] = "Brightfen Software <news@brightfen.test>";
    custom["server"] = "smtp.brightfen.test";
    custom["port"] = 587;
    custom["security"] = "STARTTLS";
    dialog.updateFieldsContents(custom);
    dialog.show();
    ok &= saveScreenshot(&dialog, out + "/email-server-dialog.png");
    dialog.hide();

    // A record whose id is text: the servers controller stores nothing and answers "".
    dispatcher.AttachReceiver(MessageCodes::EmailServersController, &servers);
    Json::Value unstorable = custom;
    unstorable["id"] = "2";
    dialog.updateFieldsContents(unstorable);
    dialog.show();
    whenModalIs<QMessageBox>([&ok, &out](QMessageBox *box) {
        ok &= saveScreenshot(box, out + "/email-server-not-saved.png");
        box->accept();
    });
    ok &= !dialog.saveFieldsContents();
    dialog.hide();
    dispatcher.DeAttachReceiver(MessageCodes::EmailServersController);

    Json::Value gmail = JsonHelper::readObject(servers.getEmailConfig("gmail"));
    gmail["description"] = "My Gmail";
    gmail["email_address"] = "someone@gmail.test";
    dialog.updateFieldsContents(gmail);
    dialog.show();
    ok &= saveScreenshot(&dialog, out + "/email-server-dialog-provider.png");
    dialog.hide();

    SmtpDelegate sent(&dispatcher, nullptr);
    sent.show();
    ok &= saveScreenshot(&sent, out + "/send-result-dialog.png");
    sent.hide();
    return ok ? 0 : 1;
}
