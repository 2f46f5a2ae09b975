/*
 * Takes alert requests as JSON text, checks for the required fields and passes the values on to
 * the dialog's showMessage.
 */
#include "AlertsController.h"

#include "AlertsDelegate.h"
#include "GuiThreadCall.h"
#include "JsonHelper.h"
#include "StdStringMetaType.h"

AlertsController::AlertsController(AlertsDelegate *dialog, DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_dialog(dialog)
{
    // Queued and blocking calls need std::string known to Qt's meta-type system, so this precedes
    // any request.
    registerStdStringMetaType();
    AddHandler(AlertsController::DisplayEditorAlertDialogMessage,
               &AlertsController::DisplayEditorAlertDialog);
}

std::string AlertsController::DisplayEditorAlertDialog(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    // Just these two fields are required; without either, no box appears and the reply is empty
    // instead of "{}".
    if (!JsonHelper::has(req, "message") || !JsonHelper::has(req, "okButton")) {
        LogError("Missing \"message\" or \"okButton\" param on DisplayEditorAlertDialog");
        return std::string();
    }
    const std::string message = JsonHelper::getString(req, "message");
    const std::string okButton = JsonHelper::getString(req, "okButton");
    const std::string helpURL = JsonHelper::getString(req, "helpURL");
    const std::string helpButton = JsonHelper::getString(req, "helpButton");
    const std::string dontShowCode = JsonHelper::getString(req, "dontShowCode");
    // showMessage is looked up by name at run time, so its name, argument types and their order
    // must match the delegate's declaration; the compiler does not check them.
    QMetaObject::invokeMethod(m_dialog, "showMessage", GuiThreadCall::connectionType(),
                              Q_ARG(std::string, message), Q_ARG(std::string, okButton),
                              Q_ARG(std::string, helpButton), Q_ARG(std::string, helpURL),
                              Q_ARG(std::string, dontShowCode));
    return "{}";
}
