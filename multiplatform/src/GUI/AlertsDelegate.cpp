#include "AlertsDelegate.h"

#include "CustomMessageBox.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "StdStringMetaType.h"

#include <QApplication>

namespace {
const int kAlertWidth = 400;
} // namespace

AlertsDelegate::AlertsDelegate(DispatcherManager *dispatcher, QWidget *window)
    : QObject(nullptr)
    , m_dispatcher(dispatcher)
    , m_window(window)
{
    registerStdStringMetaType();
}

QWidget *AlertsDelegate::boxParent() const
{
    // Right after a file dialog closes no window is active yet, so the active window alone
    // would leave the box without a parent, free to fall behind the main window.
    return m_window ? m_window.data() : QApplication::activeWindow();
}

std::string AlertsDelegate::route(int type, const std::string &request)
{
    std::string text = request;
    if (m_dispatcher)
        m_dispatcher->RouteMessage(type, text);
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
                JsonHelper::readObject(route(PreferencesController::GetDontShowAlertMessage,
                                             JsonHelper::WriteJsonToString(request)));
        if (!JsonHelper::getBool(answer, "show", true))
            return;
        offerDontShow = true;
    }

    CustomMessageBox box(boxParent());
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
        route(FileSystemController::OpenURLMessage, JsonHelper::WriteJsonToString(request));
    }
    if (offerDontShow && box.getDontShowAgainButtonState()) {
        Json::Value request(Json::objectValue);
        request["show"] = false;
        request["dontShowCode"] = dontShowCode;
        route(PreferencesController::SetDontShowAlertMessage,
              JsonHelper::WriteJsonToString(request));
    }
}
