#include "FirstLaunchController.h"

#include "JsonHelper.h"
#include "MessageCodes.h"

namespace {
const int kSendMessage = 14100;
const int kShowStartupWizard = 14250;
const int kCloseStartupWizard = 14251;
const int kShowWizardLoginFailed = 14252;
const int kGetShowStartupWizard = 20137;
const int kLoggedInType = 16102;
} // namespace

FirstLaunchController::FirstLaunchController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
{
    AddHandler(FirstLaunchMessage::ShowWizard, &FirstLaunchController::ShowWizard);
    AddHandler(FirstLaunchMessage::CheckLoginWizardDialog,
               &FirstLaunchController::CheckLoginWizardDialog);
    AddHandler(FirstLaunchMessage::FailLoginWizardDialog,
               &FirstLaunchController::FailLoginWizardDialog);
    AddHandler(FirstLaunchMessage::CloseWizardDialog, &FirstLaunchController::CloseWizardDialog);
}

void FirstLaunchController::callPage(int method)
{
    Json::Value request(Json::objectValue);
    request["method"] = method;
    Route(MessageCodes::WebBrowserController, kSendMessage, JsonHelper::WriteJsonToString(request));
}

std::string FirstLaunchController::ShowWizard(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (JsonHelper::has(req, "sender"))
        m_senderBits |= JsonHelper::getInt(req, "sender");
    bool show = false;
    if (m_senderBits == (PageLoaded | SplashClosed)) {
        const Json::Value answer = JsonHelper::readObject(
                Route(MessageCodes::PreferencesController, kGetShowStartupWizard, std::string()));
        show = JsonHelper::getBool(answer, "show", false);
    }
    if (show || JsonHelper::has(req, "force"))
        callPage(kShowStartupWizard);
    return std::string();
}

std::string FirstLaunchController::CheckLoginWizardDialog(const std::string &)
{
    const Json::Value answer = JsonHelper::readObject(
            Route(MessageCodes::CloudberthLoginController, kLoggedInType, std::string()));
    Json::Value result(Json::objectValue);
    result["show"] = JsonHelper::getString(answer, "type") == "none";
    return JsonHelper::WriteJsonToString(result);
}

std::string FirstLaunchController::FailLoginWizardDialog(const std::string &)
{
    callPage(kShowWizardLoginFailed);
    return std::string();
}

std::string FirstLaunchController::CloseWizardDialog(const std::string &)
{
    callPage(kCloseStartupWizard);
    return std::string();
}
