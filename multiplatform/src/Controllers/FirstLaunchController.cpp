/*
 * Collects start-up signals in one bit mask and relays wizard commands to the page. ShowWizard
 * merges the sender bits, asks the preferences controller once the mask is complete, and then may
 * tell the page to open the wizard. The login check only answers with JSON, while the failure and
 * close handlers send a fixed command through callPage.
 */
#include "FirstLaunchController.h"

#include "CloudberthLoginController.h"
#include "JsonHelper.h"
#include "PreferencesController.h"
#include "WebBrowserController.h"

FirstLaunchController::FirstLaunchController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
{
    AddHandler(FirstLaunchController::ShowWizardMessage, &FirstLaunchController::ShowWizard);
    AddHandler(FirstLaunchController::CheckLoginWizardDialogMessage,
               &FirstLaunchController::CheckLoginWizardDialog);
    AddHandler(FirstLaunchController::FailLoginWizardDialogMessage,
               &FirstLaunchController::FailLoginWizardDialog);
    AddHandler(FirstLaunchController::CloseWizardDialogMessage,
               &FirstLaunchController::CloseWizardDialog);
}

// Wraps the number as {"method": n} and routes it to the browser controller; the reply is ignored.
void FirstLaunchController::callPage(int method)
{
    Json::Value request(Json::objectValue);
    request["method"] = method;
    Route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(request));
}

std::string FirstLaunchController::ShowWizard(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (JsonHelper::has(req, "sender"))
        m_senderBits |= JsonHelper::getInt(req, "sender");
    bool show = false;
    // The mask is not reset: senders 1 and 2 give 3, and a later call without a sender still finds
    // 3 and asks the preference again.
    if (m_senderBits == (PageLoaded | SplashClosed)) {
        const Json::Value answer = JsonHelper::readObject(
                Route(PreferencesController::GetShowStartupWizardMessage, std::string()));
        show = JsonHelper::getBool(answer, "show", false);
    }
    // A request with "force" needs neither the full mask nor the preference, though its sender
    // bits were still merged above.
    if (show || JsonHelper::has(req, "force"))
        callPage(WebBrowserController::ShowStartupWizard);
    return std::string();
}

std::string FirstLaunchController::CheckLoginWizardDialog(const std::string &)
{
    const Json::Value answer = JsonHelper::readObject(
            Route(CloudberthLoginController::GetCloudberthTypeAccountMessage, std::string()));
    Json::Value result(Json::objectValue);
    result["show"] = JsonHelper::getString(answer, "type") == "none";
    return JsonHelper::WriteJsonToString(result);
}

std::string FirstLaunchController::FailLoginWizardDialog(const std::string &)
{
    callPage(WebBrowserController::ShowWizardLoginFailed);
    return std::string();
}

std::string FirstLaunchController::CloseWizardDialog(const std::string &)
{
    callPage(WebBrowserController::CloseStartupWizard);
    return std::string();
}
