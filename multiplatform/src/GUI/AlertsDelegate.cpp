#include "AlertsDelegate.h"

#include "CustomMessageBox.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "StdStringMetaType.h"

#include <QApplication>

namespace {
const int kGetDontShowAlert = 20115;
const int kSetDontShowAlert = 20116;
const int kOpenURL = 13101;
const int kAlertWidth = 400;
} // namespace

AlertsDelegate::AlertsDelegate(DispatcherManager *dispatcher)
    : QObject(nullptr)
    , m_dispatcher(dispatcher)
{
    registerStdStringMetaType();
}

std::string AlertsDelegate::route(int code, int type, const std::string &request)
{
    std::string text = request;
    if (m_dispatcher)
        m_dispatcher->RouteMessage(code, type, text);
    return text;
}

void AlertsDelegate::showMessage(const std::string &message, const std::string &okButton,
                                 const std::string &helpButton, const std::string &helpURL,
                                 const std::string &dontShowCode)
{
    (void)okButton; // the box shows Qt's standard labels
    bool offerDontShow = false;
    if (!dontShowCode.empty()) {
        Json::Value request(Json::objectValue);
        request["dontShowCode"] = dontShowCode;
        const Json::Value answer =
                JsonHelper::readObject(route(MessageCodes::PreferencesController, kGetDontShowAlert,
                                             JsonHelper::WriteJsonToString(request)));
        if (!JsonHelper::getBool(answer, "show", true))
            return;
        offerDontShow = true;
    }

    CustomMessageBox box(QApplication::activeWindow());
    // QMessageBox rebuilds its grid when the icon changes, so the icon and text come before
    // the rows added for the width and the check box.
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromUtf8(message.c_str()));
    box.setCustomWidth(kAlertWidth);
    box.setWindowTitle(QStringLiteral("Warning"));
    const bool withHelp = !helpButton.empty() && !helpURL.empty();
    box.setStandardButtons(withHelp ? (QMessageBox::Ok | QMessageBox::Help) : QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    if (offerDontShow)
        box.showDontShowAgainButton();

    if (box.exec() == QMessageBox::Help) {
        Json::Value request(Json::objectValue);
        request["url"] = helpURL;
        route(MessageCodes::FileSystemController, kOpenURL, JsonHelper::WriteJsonToString(request));
    }
    if (offerDontShow && box.getDontShowAgainButtonState()) {
        Json::Value request(Json::objectValue);
        request["show"] = false;
        request["dontShowCode"] = dontShowCode;
        route(MessageCodes::PreferencesController, kSetDontShowAlert,
              JsonHelper::WriteJsonToString(request));
    }
}
