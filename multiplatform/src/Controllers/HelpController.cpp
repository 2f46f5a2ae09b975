/*
 * Shows a help note from a JSON request: the fields are checked and read on the calling thread,
 * then handed to a dialog fetched on the GUI thread.
 */
#include "HelpController.h"

#include "GuiThreadCall.h"
#include "HelpDelegate.h"
#include "JsonHelper.h"

HelpController::HelpController(LazyDialog<HelpDelegate> dialog, DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_dialog(dialog)
{
    AddHandler(HelpController::DisplayHelpDialogMessage, &HelpController::DisplayHelpDialog);
}

std::string HelpController::DisplayHelpDialog(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    // Only these two fields are required; the others are read without a check. A refused request
    // answers an empty string, an accepted one "{}".
    if (!JsonHelper::has(req, "message") || !JsonHelper::has(req, "okButton")) {
        LogError("Missing \"message\" or \"okButton\" param on DisplayHelpDialog");
        return std::string();
    }
    const std::string boldMessage = JsonHelper::getString(req, "bold_message");
    const std::string message = JsonHelper::getString(req, "message");
    const std::string okButton = JsonHelper::getString(req, "okButton");
    const std::string helpURL = JsonHelper::getString(req, "helpURL");
    const std::string helpText = JsonHelper::getString(req, "helpText");
    // The dialog is built, and shown, on the GUI thread.
    GuiThreadCall::run([&] {
        // The texts are captured by reference, so this has to run before the method returns. A
        // null dialog shows nothing and the answer stays "{}".
        if (HelpDelegate *dialog = m_dialog.get())
            dialog->showHelp(boldMessage, message, okButton, helpText, helpURL);
    });
    return "{}";
}
