#include "SocializeController.h"

#include "AppConfig.h"
#include "EncodeHelper.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "SocialNotificationsDelegate.h"

#include <QNetworkInterface>

namespace {
const int kDisplayAlert = 17100;
const char *const kProduct = "Postwright";
} // namespace

SocializeController::SocializeController(SocialNotificationsDelegate *dialog,
                                         DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_dialog(dialog)
    , m_siteUrl(AppConfig::instance().shareSiteUrl())
{
    if (m_dialog)
        m_dialog->setDispatcher(dispatcher);
    AddHandler(SocializeMessage::IsInternetConnection, &SocializeController::IsInternetConnection);
    AddHandler(SocializeMessage::ShowSocializeDialog, &SocializeController::ShowSocializeDialog);
}

std::string SocializeController::IsInternetConnection(const std::string &)
{
    // Only the interfaces are looked at; nothing is sent over the network.
    bool connected = false;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp)
            && !flags.testFlag(QNetworkInterface::IsLoopBack)
            && !iface.addressEntries().isEmpty()) {
            connected = true;
            break;
        }
    }
    Json::Value answer(Json::objectValue);
    answer["is_internet"] = connected;
    return JsonHelper::WriteJsonToString(answer);
}

std::string SocializeController::SharingAddress(const std::string &request) const
{
    return m_siteUrl + "/socialize-and-do/?product=" + EncodeHelper::encodeUrlChars(kProduct)
            + "&request=" + EncodeHelper::encodeUrlChars(request);
}

std::string SocializeController::ShowSocializeDialog(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::has(req, "request")) {
        LogError("Missing or \"request\" param on ShowSocializeDialog");
        return std::string();
    }
    Json::Value answer(Json::objectValue);
    answer["success"] = false;
    const Json::Value check =
            JsonHelper::readObject(Route(MessageCodes::SocializeController,
                                         SocializeMessage::IsInternetConnection, std::string()));
    if (JsonHelper::getBool(check, "is_internet")) {
        answer["success"] = ShowDialog(SharingAddress(JsonHelper::getString(req, "request")));
    } else {
        Route(MessageCodes::AlertsController, kDisplayAlert,
              JsonHelper::alertText("For socializing & sharing you need an Internet connection!."));
    }
    return JsonHelper::WriteJsonToString(answer);
}

bool SocializeController::ShowDialog(const std::string &address)
{
    return m_dialog && m_dialog->showDialog(address);
}
