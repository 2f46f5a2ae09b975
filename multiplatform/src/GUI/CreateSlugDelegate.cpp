/*
 * Offers a web page for adding an address and lets the user go on without it. The constructor
 * leads both the label's link and the create button to openCreatePage; the button also closes the
 * dialog. setCreateLocationUrl stores the address and rebuilds the label around it. The address is
 * checked only when it is about to be opened, so an unsuitable one can be set and shown but ends
 * as a logged error instead of a request to open it.
 */
#include "CreateSlugDelegate.h"

#include "AppConfig.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "LoggerController.h"

#include <QApplication>
#include <QShowEvent>
#include <QUrl>

namespace {
const char *const kDefaultCreateLocationUrl = "https://cloudberth.example/account/locations/new";
const char *const kLinkStyle = "color: rgb(54,143,235); text-decoration: none;";

// Strict parsing reports a malformed address as invalid instead of repairing it. An empty text,
// another scheme or a missing host fails as well.
bool IsHttps(const std::string &text)
{
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    return url.isValid() && url.scheme().toLower() == "https" && !url.host().isEmpty();
}
} // namespace

CreateSlugDelegate::CreateSlugDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.setupUi(this);
    // Kept because each setCreateLocationUrl replaces the label's text; building on the label
    // itself would escape the old link and add a second one.
    m_intro = m_ui.label->text();
    // The label's link goes through the same checked road as the button.
    m_ui.label->setOpenExternalLinks(false);
    connect(m_ui.label, &QLabel::linkActivated, this, &CreateSlugDelegate::openCreatePage);
    connect(m_ui.pushButtonCreateLocation, &QPushButton::clicked, this,
            &CreateSlugDelegate::createClicked);
    connect(m_ui.pushButtonContinue, &QPushButton::clicked, this, &QDialog::accept);
    setCreateLocationUrl(
            AppConfig::instance().value("hosted.create_location_url", kDefaultCreateLocationUrl));
}

void CreateSlugDelegate::setCreateLocationUrl(const std::string &url)
{
    m_url = url;
    // Escaped for the href attribute, where a quote would end the value early; m_url keeps the raw
    // text for opening.
    const QString href = QString::fromStdString(url).toHtmlEscaped();
    m_ui.label->setText(m_intro.toHtmlEscaped() + " <a href=\"" + href + "\" style=\"" + kLinkStyle
                        + "\">You can create one here.</a>");
}

void CreateSlugDelegate::showWindow()
{
    // A sheet of the active window: on X11 a window-modal child of it. The dialog returns to
    // its own parent afterwards, so it never goes with a short-lived window.
    QPointer<QWidget> home = parentWidget();
    QWidget *active = QApplication::activeWindow();
    const Qt::WindowFlags flags = windowFlags() & ~Qt::WindowContextHelpButtonHint;
    // The flags are passed along because setParent without them resets the window flags, and the
    // dialog would become an embedded child.
    if (active && active != this && active != home.data())
        setParent(active, flags);
    setWindowFlags(flags);
    setWindowModality(Qt::WindowModal);
    exec();
    if (parentWidget() != home.data())
        setParent(home.data(), flags);
}

void CreateSlugDelegate::createClicked()
{
    openCreatePage();
    accept();
}

void CreateSlugDelegate::openCreatePage()
{
    if (!m_dispatcher)
        return;
    if (!IsHttps(m_url)) {
        std::string error = JsonHelper::messageText(
                "The page for adding a web address is not an https address; it was not opened.");
        m_dispatcher->RouteMessage(LoggerController::LogErrorMessagesMessage, error);
        return;
    }
    Json::Value request(Json::objectValue);
    request["url"] = m_url;
    m_dispatcher->Ask(FileSystemController::OpenURLMessage, JsonHelper::WriteJsonToString(request));
}

void CreateSlugDelegate::showEvent(QShowEvent *event)
{
    setFixedSize(width(), height());
    QDialog::showEvent(event);
}
