/*
 * Answers whether the computer has a usable network interface, and shows the sharing page in a
 * dialog once that check passes. A show request is parsed, the check is routed through the
 * dispatcher, and then either the page's address goes to the dialog or an alert is routed. The
 * dialog is handed over ready-made or comes from a builder at first use; either way it gets the
 * dispatcher before it is shown.
 */
#include "SocializeController.h"

#include "AlertsController.h"
#include "AppConfig.h"
#include "EncodeHelper.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "SocialNotificationsDelegate.h"

#include <QNetworkInterface>

namespace {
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
    AddHandler(SocializeController::IsInternetConnectionMessage,
               &SocializeController::IsInternetConnection);
    AddHandler(SocializeController::ShowSocializeDialogMessage,
               &SocializeController::ShowSocializeDialog);
}

SocializeController::SocializeController(std::function<SocialNotificationsDelegate *()> makeDialog,
                                         DispatcherManager *dispatcher)
    : SocializeController(static_cast<SocialNotificationsDelegate *>(nullptr), dispatcher)
{
    // The delegated constructor ran with a null dialog, so it registered the handlers but made no
    // setDispatcher call; dialog() makes up for that later.
    m_makeDialog = std::move(makeDialog);
}

SocialNotificationsDelegate *SocializeController::dialog()
{
    if (!m_dialog && m_makeDialog) {
        m_dialog = m_makeDialog();
        // The builder is dropped after one run, so if it returned null it is not tried again and
        // later calls give null too.
        m_makeDialog = nullptr;
        if (m_dialog)
            m_dialog->setDispatcher(dispatcher());
    }
    return m_dialog;
}

std::string SocializeController::IsInternetConnection(const std::string &)
{
    // Only the interfaces are looked at; nothing is sent over the network.
    bool connected = false;
    // One interface that is up, is not loopback and holds an address is enough, so true does not
    // mean that a server can be reached.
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
    // The request is encoded because a raw '#', as in "#share", would begin the URL fragment and
    // never reach the server.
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
    // False remains the answer when there is no connection or no dialog could be shown.
    answer["success"] = false;
    const Json::Value check = JsonHelper::readObject(
            Route(SocializeController::IsInternetConnectionMessage, std::string()));
    if (JsonHelper::getBool(check, "is_internet")) {
        answer["success"] = ShowDialog(SharingAddress(JsonHelper::getString(req, "request")));
    } else {
        Route(AlertsController::DisplayEditorAlertDialogMessage,
              JsonHelper::alertText("For socializing & sharing you need an Internet connection!."));
    }
    return JsonHelper::WriteJsonToString(answer);
}

bool SocializeController::ShowDialog(const std::string &address)
{
    SocialNotificationsDelegate *shown = dialog();
    return shown && shown->showDialog(address);
}
