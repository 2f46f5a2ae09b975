/*
 * Shows help texts in one form that showHelp refills and then runs until it is closed. Link clicks
 * come back to openLink through a signal, because the label is told not to open links by itself.
 * openLink passes web and mail addresses to the dispatcher as a JSON request and sends a log
 * message for others; with a null dispatcher a click has no effect.
 */
#include "HelpDelegate.h"

#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "StdStringMetaType.h"

#include <QUrl>

namespace {

// An empty text also hides the label, so a note without a link leaves no gap where the link would
// be.
void setLabel(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
    label->updateGeometry();
}
} // namespace

HelpDelegate::HelpDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    registerStdStringMetaType();
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui.setupUi(this);
    ui.linkLabel->setOpenExternalLinks(false);
    connect(ui.linkLabel, &QLabel::linkActivated, this, &HelpDelegate::openLink);
    ui.okButton->setFocus();
}

bool HelpDelegate::isOpenableAddress(const QString &address)
{
    // The scheme decides: HTTPS in capitals passes, while a file address or a bare host name
    // without a scheme is refused.
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto");
}

void HelpDelegate::showHelp(const std::string &boldMessage, const std::string &message,
                            const std::string &okButton, const std::string &helpText,
                            const std::string &helpURL)
{
    (void)okButton; // the form's own "OK" is shown
    setLabel(ui.boldMessageLabel, QString::fromUtf8(boldMessage.c_str()));
    setLabel(ui.messageLabel, QString::fromUtf8(message.c_str()));
    const QString url = QString::fromUtf8(helpURL.c_str());
    const QString text = QString::fromUtf8(helpText.c_str());
    // A link needs both address and text. Both go into a single arg call: in chained calls a %20
    // in the address would itself be taken for a place marker.
    if (!url.isEmpty() && !text.isEmpty()) {
        // The address is an attribute value: quotes in it must not end the attribute.
        setLabel(ui.linkLabel, QString("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text));
    } else {
        setLabel(ui.linkLabel, QString());
    }
    updateGeometry();
    exec();
}

void HelpDelegate::showEvent(QShowEvent *event)
{
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setFixedSize(width(), height());
    QDialog::showEvent(event);
}

void HelpDelegate::openLink(const QString &link)
{
    if (!m_dispatcher)
        return;
    if (!isOpenableAddress(link)) {
        std::string log = JsonHelper::messageText(
                "Help link refused: only http, https and mailto addresses are opened");
        m_dispatcher->RouteMessage(LoggerController::LogErrorMessagesMessage, log);
        return;
    }
    Json::Value request(Json::objectValue);
    request["url"] = link.toUtf8().constData();
    std::string text = JsonHelper::WriteJsonToString(request);
    m_dispatcher->RouteMessage(FileSystemController::OpenURLMessage, text);
}
