/*
 * Shows a web page in a modal dialog with a spinner over it while it loads. showDialog checks the
 * scheme, starts the timer, begins the load and then blocks in exec until the dialog closes. Each
 * timeout draws the next spinner frame, and the main frame's loadFinished signal ends the
 * animation through isReady. Clicked links are delegated by the page and come back to linkClicked,
 * which chooses between the web view, the desktop and a refusal. Refusals are logged only once
 * setDispatcher has supplied a dispatcher.
 */
#include "SocialNotificationsDelegate.h"

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "SocialNotificationsWebPage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWebFrame>
#include <QWebHistory>

namespace {
// Sizes at 96 dpi; the constructor scales them to the screen.
const int kDesignedWidth = 597;
const int kDesignedHeight = 703;
const int kSpinnerInterval = 20;
// Degrees per frame: at 15 degrees every 20 ms a full turn takes 24 frames, about half a second.
const int kSpinnerStep = 15;
const int kCanvas = 720;
const int kSpinnerSize = 72;
} // namespace

SocialNotificationsDelegate::SocialNotificationsDelegate(QWidget *parent)
    : QDialog(parent)
    , m_page(nullptr)
    , m_timer(new QTimer(this))
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui.setupUi(this);
    m_page = new SocialNotificationsWebPage(ui._webViewSocialNotifications);
    ui._webViewSocialNotifications->setPage(m_page);

    // The parent's resolution is preferred. At 144 dpi the scale is 1.5, so the minimum size
    // becomes 895 x 1054 (fractions cut off) and the page is zoomed by the same factor to keep its
    // layout.
    const double dpi = parent ? parent->logicalDpiX() : logicalDpiX();
    const double scale = dpi / 96.0;
    setMinimumSize(static_cast<int>(kDesignedWidth * scale),
                   static_cast<int>(kDesignedHeight * scale));
    ui._webViewSocialNotifications->setZoomFactor(scale);

    ui._webViewSocialNotifications->setContextMenuPolicy(Qt::NoContextMenu);
    // Without delegation the view would follow links itself and never emit linkClicked.
    m_page->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    m_page->history()->setMaximumItemCount(0);

    connect(ui._webViewSocialNotifications, &QWebView::linkClicked, this,
            &SocialNotificationsDelegate::linkClicked);
    connect(m_timer, &QTimer::timeout, this, &SocialNotificationsDelegate::updateLoading);
    connect(m_page->mainFrame(), &QWebFrame::loadFinished, this,
            &SocialNotificationsDelegate::isReady);
}

void SocialNotificationsDelegate::setDispatcher(DispatcherManager *dispatcher)
{
    m_dispatcher = dispatcher;
    // The page logs its own refusals, so it needs the dispatcher as well.
    m_page->setDispatcher(dispatcher);
}

bool SocialNotificationsDelegate::showDialog(const std::string &address)
{
    const QUrl url(QString::fromLatin1(address.c_str()));
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != "http" && scheme != "https")) {
        logError("Sharing dialog refused the address with the scheme \"" + scheme + "\"");
        return false;
    }
    // The spinner starts first: drawing a frame processes events, and a fast page could
    // otherwise finish loading before the spinner is up and leave it covering the page.
    startTimer();
    ui._webViewSocialNotifications->load(url);
    // From the second showing on, the window keeps its position but returns to its minimum size,
    // undoing any resizing.
    if (m_shownBefore)
        setGeometry(x(), y(), minimumWidth(), minimumHeight());
    m_shownBefore = true;
    exec();
    return true;
}

void SocialNotificationsDelegate::linkClicked(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme == "mailto") {
        QDesktopServices::openUrl(url);
        return;
    }
    if (scheme != "http" && scheme != "https") {
        logError("Sharing dialog refused a link with the scheme \"" + scheme + "\"");
        return;
    }
    ui._webViewSocialNotifications->load(url);
}

void SocialNotificationsDelegate::startTimer()
{
    m_timer->start(kSpinnerInterval);
    ui._waitingLabel->show();
    // Draws the first frame at once instead of after one interval; the timer must already run, or
    // updateLoading returns without drawing.
    updateLoading();
}

void SocialNotificationsDelegate::stopTimer()
{
    m_timer->stop();
    ui._waitingLabel->hide();
}

void SocialNotificationsDelegate::isReady(bool ok)
{
    (void)ok; // a failed page ends the spinner too
    stopTimer();
}

void SocialNotificationsDelegate::updateLoading()
{
    // Keeps a call made after stopTimer from drawing or advancing the angle.
    if (!m_timer->isActive())
        return;
    QPixmap canvas(kCanvas, kCanvas);
    canvas.fill(Qt::transparent);
    m_angle = (m_angle + kSpinnerStep) % 360;
    {
        // The inner scope ends the painter before the canvas is read for scaling.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 60 wide pen is centred on the outline, 30 to each side, so the ring fills the 720
        // canvas exactly: 30 - 30 = 0 and 690 + 30 = 720.
        const QRect rect(30, 30, 660, 660);
        QPen pen(QColor(232, 232, 232), 60);
        painter.setPen(pen);
        painter.drawEllipse(rect);
        pen.setColor(QColor(126, 126, 126));
        painter.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree; the darker arc covers a quarter of the
        // ring.
        painter.drawArc(rect, m_angle * 16, 90 * 16);
    }
    ui._waitingLabel->setPixmap(canvas.scaled(kSpinnerSize, kSpinnerSize, Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation));
    // May run isReady before it returns, so nothing after this point may rely on the spinner still
    // being active.
    QApplication::processEvents();
}

void SocialNotificationsDelegate::logError(const QString &text)
{
    if (!m_dispatcher)
        return;
    std::string message = JsonHelper::messageText(text.toUtf8().constData());
    m_dispatcher->RouteMessage(LoggerController::LogErrorMessagesMessage, message);
}
