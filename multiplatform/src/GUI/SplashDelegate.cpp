#include "SplashDelegate.h"

#include "DispatcherManager.h"
#include "FirstLaunchController.h"
#include "MessageCodes.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

namespace {
const char *const kVersion = "1.1";
const char *const kBuild = "845";
const QSize kPictureSize(800, 400);
const char *const kSplashPicture = ":/App/images/splash.png";
} // namespace

SplashDelegate::SplashDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    m_splashPicture = std::async(std::launch::async, [] { return QImage(kSplashPicture); });
    // Flags before the form exists: changing them on a built form re-styles all of it. Both
    // modes show the window frameless.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    // The picture label gets its picture from the mode shown: decoding one before that is a
    // start-up cost for a picture nobody sees yet.
    ui.setupUi(this);
    ui.labelVersionAndBuild->setText(QString("Version %1, Build %2").arg(kVersion, kBuild));
    setWindowTitle(QStringLiteral("Postwright"));
    connect(ui.pushButtonOk, &QPushButton::clicked, this, &QDialog::close);
    ui.pushButtonOk->installEventFilter(this);
    m_pressOnButton = false;
}

void SplashDelegate::showPicture(const QString &path)
{
    if (path == kSplashPicture && m_splashPicture.valid()) {
        const QImage picture = m_splashPicture.get();
        // The same picture an icon of that size gives: the file is exactly that size.
        if (picture.size() == kPictureSize) {
            ui.labelImage->setPixmap(QPixmap::fromImage(picture));
            return;
        }
    }
    ui.labelImage->setPixmap(QIcon(path).pixmap(kPictureSize));
}

void SplashDelegate::showSplashMode(const int &interval)
{
    ui.labelVersionAndBuild->setGeometry(255, 275, 411, 31);
    ui.labelVersionAndBuild->setStyleSheet(
            "color: rgb(122, 24, 0); font-size: 14px; font-weight: 200; ");
    showPicture(kSplashPicture);
    m_splashMode = true;
    ui.pushButtonOk->hide();
    show();
    QTimer::singleShot(interval, this, &SplashDelegate::closeWindowAndRepaintParent);
}

void SplashDelegate::showAboutMode()
{
    ui.labelVersionAndBuild->setGeometry(255, 72, 411, 31);
    ui.labelVersionAndBuild->setStyleSheet(
            "color: rgb(153, 153, 153); font-size: 14px; font-weight: 200; ");
    showPicture(":/App/images/about.png");
    ui.pushButtonOk->setIcon(QIcon(":/App/images/thanks_close_button.png"));
    m_splashMode = false;
    ui.pushButtonOk->show();
    show();
}

void SplashDelegate::closeWindowAndRepaintParent()
{
    // A splash already closed by a click must not report its closing a second time.
    if (!m_splashMode || !isVisible())
        return;
    close();
    if (parentWidget())
        parentWidget()->update();
}

void SplashDelegate::closeEvent(QCloseEvent *event)
{
    if (m_splashMode && m_dispatcher) {
        std::string text = "{\"sender\":2}";
        m_dispatcher->RouteMessage(FirstLaunchController::ShowWizardMessage, text);
    }
    QDialog::closeEvent(event);
}

void SplashDelegate::mousePressEvent(QMouseEvent *event)
{
    if (m_splashMode) {
        close();
        return;
    }
    m_pressOnButton = false;
    m_pressPosition = event->localPos().toPoint();
}

bool SplashDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.pushButtonOk && event->type() == QEvent::MouseButtonPress)
        m_pressOnButton = true;
    return QDialog::eventFilter(watched, event);
}

void SplashDelegate::mouseMoveEvent(QMouseEvent *event)
{
    if (m_splashMode || m_pressOnButton)
        return;
    move(event->globalPos() - m_pressPosition);
}
