// Saves pictures of the publishing dialogs (transfer dialog running and failed, cancel
// confirmation, success dialog with and without a log-in) into the folder given as the first
// argument. Run under xvfb-run.
#include "../Controllers/DialogTestSupport.h"

#include "CloudberthLoginController.h"
#include "MessageCodes.h"
#include "PublishCancelTransferDelegate.h"
#include "PublishController.h"
#include "PublishSuccessDelegate.h"
#include "PublishTransferDelegate.h"
#include "ScreenshotProgram.h"

#include <QCursor>

namespace {

// Sends one upload step through the dispatcher, as a publishing run would report it. With a null
// progressText the key is left out, so the message carries only a notification.
void progress(DispatcherManager &dispatcher, const char *progressText, const char *notification)
{
    Json::Value message(Json::objectValue);
    if (progressText)
        message["progress"] = progressText;
    message["notification"] = notification;
    dispatcher.Ask(PublishController::RefreshUploadUIMessage,
                   JsonHelper::WriteJsonToString(message));
}

} // namespace

// Returns 0 when every picture was saved, 1 when at least one failed, and 2 when the program could
// not start.
int main(int argc, char **argv)
{
    ScreenshotProgram program(argc, argv, "publish_screenshots");
    if (!program.started())
        return 2;
    const QString out = program.folder();
    DispatcherManager &dispatcher = program.dispatcher();
    RecordingReceiver login(&dispatcher, MessageCodes::CloudberthLoginController);
    login.answer(CloudberthLoginController::GetCloudberthTypeAccountMessage, "{\"type\":\"none\"}");
    RecordingReceiver others(&dispatcher, MessageCodes::CommMessagesController);

    PublishCancelTransferDelegate cancel(&dispatcher, nullptr);
    PublishTransferDelegate transfer(&dispatcher, &cancel, nullptr, nullptr);
    // The two dialogs refer to each other, so the cancel dialog is built first without its partner
    // and is given it here.
    cancel.setTransferDelegate(&transfer);
    PublishSuccessDelegate success(&dispatcher, nullptr);
    QCursor::setPos(0, 0); // no button under the pointer
    PublishController publish(&dispatcher, &transfer, &success, &cancel);
    // The progress messages are addressed to this code, so the controller must be attached before
    // the first of them.
    dispatcher.AttachReceiver(MessageCodes::PublishController, &publish);
    bool ok = true;

    // A campaign send under way: the paced texts of the first logged-in script.
    const char *const rows[] = {"Connecting to Brightfen",
                                "    Validating scripts",
                                "    Checking compatibility",
                                "Scanning for updates",
                                "    Reading recipe",
                                "    Got it!",
                                "    Preparing for deployment...",
                                "Inlining all styles",
                                "    Finding styles"};
    for (const char *row : rows)
        progress(dispatcher, "Communicating with your Brightfen account.", row);
    // The &= operator evaluates its right side even when ok is already false, so one failed
    // picture does not prevent the later ones.
    ok &= saveScreenshot(&transfer, out + "/publish-transfer-dialog.png");

    // Shown with show(), which returns at once; a blocking call would keep the picture from being
    // taken.
    cancel.show();
    ok &= saveScreenshot(&cancel, out + "/publish-cancel-dialog.png");
    cancel.hide();

    // The longest kind of failure text: wrapped over rows as tall as it needs.
    progress(dispatcher, "Error while connecting to your Brightfen account.",
             "There was a problem connecting to your host or proxy. Please check your server "
             "settings and try again. If you are sure you have entered the correct information, "
             "please contact your network administrator or the server administrator.");
    // The text was delivered as an ordinary refresh; this separate message then reports the
    // failure, so the picture must come after both.
    dispatcher.Ask(PublishController::ErrorUploadUIMessage);
    ok &= saveScreenshot(&transfer, out + "/publish-transfer-failed.png");
    transfer.close();

    // Set once before the first showing; the second showing reuses the same data.
    success.setSuccessData("/tmp/Spring news_exported", "<html></html>");
    success.show();
    ok &= saveScreenshot(&success, out + "/publish-success-dialog.png");
    success.hide();
    login.answer(CloudberthLoginController::GetCloudberthTypeAccountMessage,
                 "{\"type\":\"cloudberth\"}");
    // The dialog asks for the account type whenever it is shown, so it had to be hidden and shown
    // again for the new answer to count.
    success.show();
    ok &= saveScreenshot(&success, out + "/publish-success-dialog-logged-in.png");
    success.hide();

    // The controller was attached by hand and is destroyed when main returns, before the
    // dispatcher, which belongs to program. Detaching it keeps the dispatcher from holding a dead
    // pointer.
    dispatcher.DeAttachReceiver(MessageCodes::PublishController);
    return ok ? 0 : 1;
}
