/*
 * Runs the dialog that closes an e-mail export, turning its buttons and its link into clipboard
 * content or dispatcher requests. The folder and the HTML are stored by setSuccessData and read
 * only when a button is clicked, so they have to be set before the user can act. Each showing asks
 * for the account type again and fits the height to the answer. Without a dispatcher the dialog
 * still opens and copies, but the requests are left out.
 */
#include "PublishSuccessDelegate.h"

#include "AppConfig.h"
#include "CloudberthLoginController.h"
#include "DispatcherManager.h"
#include "ExportController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"

#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QMimeData>
#include <QTimer>

namespace {

const char kCopyIcon[] = ":/App/images/icons/export-images-copy-code.png";
const char kCopiedIcon[] = ":/App/images/icons/export-images-copied-code.png";
const char kProviderUrlKey[] = "help.email_service_provider_url";
const char kDefaultProviderUrl[] = "https://cloudberth.example/help/email-service-providers";
// Milliseconds for which the copy button keeps its "Copied" look.
const int kCopiedInterval = 2000;
const int kLoggedInShrink = 60;

} // namespace

PublishSuccessDelegate::PublishSuccessDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.setupUi(this);
    // Addresses from settings are opened only over https.
    std::string url = AppConfig::instance().value(kProviderUrlKey, kDefaultProviderUrl);
    if (url.compare(0, 8, "https://") != 0)
        url = kDefaultProviderUrl;
    m_ui.label_2->setText(serviceProviderText(QString::fromStdString(url)));
    connect(m_ui.toolButtonCopyCode, &QToolButton::clicked, this,
            &PublishSuccessDelegate::copyHtml);
    connect(m_ui.toolButtonGetHtml, &QToolButton::clicked, this,
            &PublishSuccessDelegate::openExportFolder);
    connect(m_ui.toolButtonSendTest, &QToolButton::clicked, this,
            &PublishSuccessDelegate::sendTest);
    connect(m_ui.pushButtonOk, &QPushButton::clicked, this, &PublishSuccessDelegate::close);
    connect(m_ui.label_2, &QLabel::linkActivated, this, &PublishSuccessDelegate::openLink);
}

QString PublishSuccessDelegate::serviceProviderText(const QString &url)
{
    // The address is escaped because it stands inside a quoted attribute: a quote in it would end
    // the href early. An address ending in "?a=1&b=2" is written as "?a=1&amp;b=2", and the label
    // turns it back when it reads the link.
    return QString("You can connect PWT to your personal or business email accounts and send "
                   "beautiful HTML emails with a single click. Send directly to small groups or "
                   "individuals, or perform tests to check the message and view the design in "
                   "actual email clients. For large newsletter campaigns, we recommend sending "
                   "through an <a href=\"%1\" style=\"color: rgb(54,143,235); text-decoration: "
                   "none;\">Email Marketing Service Provider</a>.")
            .arg(url.toHtmlEscaped());
}

void PublishSuccessDelegate::setSuccessData(const std::string &path, const std::string &html)
{
    m_path = path;
    m_html = html;
}

void PublishSuccessDelegate::CheckIfNeedToBeShown()
{
    if (isVisible())
        QTimer::singleShot(0, this, &PublishSuccessDelegate::doShowAgain);
}

void PublishSuccessDelegate::showEvent(QShowEvent *event)
{
    // The size is taken once, on the first showing, with -1 meaning not yet taken. Measuring on
    // each showing would subtract from an already reduced height: 400 would become 340, then 280.
    if (m_naturalHeight < 0) {
        m_naturalHeight = height();
        m_naturalWidth = width();
    }
    // A missing dispatcher and an answer without a type both leave "none", which counts as logged
    // out: the hint stays visible and the dialog keeps its full height.
    std::string type = "none";
    if (m_dispatcher) {
        type = JsonHelper::getString(
                JsonHelper::readObject(m_dispatcher->Ask(
                        CloudberthLoginController::GetCloudberthTypeAccountMessage)),
                "type", "none");
    }
    const bool loggedIn = type != "none";
    m_ui.labelSubText->setVisible(!loggedIn);
    setFixedSize(m_naturalWidth, loggedIn ? m_naturalHeight - kLoggedInShrink : m_naturalHeight);
    QDialog::showEvent(event);
}

void PublishSuccessDelegate::copyHtml()
{
    // The clipboard takes ownership of the data, so it must not be deleted here. The HTML is set
    // as plain text, which makes a paste insert the source code and not the rendered mail.
    auto *data = new QMimeData;
    data->setText(QString::fromStdString(m_html));
    QApplication::clipboard()->setMimeData(data);
    m_ui.toolButtonCopyCode->setText("Copied");
    m_ui.toolButtonCopyCode->setIcon(QIcon(kCopiedIcon));
    // The timer is bound to this dialog, so nothing runs if the dialog is destroyed before the
    // interval ends.
    QTimer::singleShot(kCopiedInterval, this, &PublishSuccessDelegate::resetCopiedButton);
}

void PublishSuccessDelegate::resetCopiedButton()
{
    m_ui.toolButtonCopyCode->setText("Copy Code");
    m_ui.toolButtonCopyCode->setIcon(QIcon(kCopyIcon));
}

void PublishSuccessDelegate::openExportFolder()
{
    if (m_dispatcher)
        m_dispatcher->Ask(FileSystemController::OpenFileMessage, JsonHelper::pathText(m_path));
}

void PublishSuccessDelegate::sendTest()
{
    // The dialog closes before the request is sent, so it is out of the way of whatever the test
    // send shows. It closes even when there is no dispatcher to ask.
    close();
    if (!m_dispatcher)
        return;
    Json::Value request(Json::objectValue);
    request["html"] = m_html;
    m_dispatcher->Ask(ExportController::SendTestExportEmailMessage,
                      JsonHelper::WriteJsonToString(request));
}

void PublishSuccessDelegate::doShowAgain()
{
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    activateWindow();
}

void PublishSuccessDelegate::openLink(const QString &url)
{
    if (!m_dispatcher)
        return;
    Json::Value request(Json::objectValue);
    request["url"] = url.toStdString();
    m_dispatcher->Ask(FileSystemController::OpenURLMessage, JsonHelper::WriteJsonToString(request));
}
