/*
 * Filters its own events, so hovering, pressing and dragging are handled in one place before
 * QToolBar sees them. A left press records where the pointer sits in the window, and later moves
 * use that offset to place the parent window. Entering, leaving and pressing also emit the
 * activation signals around a window activation. Without a parent widget none of this happens.
 */
#include "CustomToolbar.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <cmath>

namespace {

const int kIconWidth = 71;
const int kIconHeight = 60;
// The drag keeps the window's title bar above the pointer.
const int kDragTitleOffset = 20;

const char *const kStyleSheet =
        "QToolBar { border: 0px; min-height: 60px; spacing: 0px; }"
        "QToolBar[platform=osx]:active, QToolBar[platform=osx]:!active"
        " { background-color: rgb(217,217,217); }"
        "QToolBar[platform=yosemite]:active, QToolBar[platform=yosemite]:!active"
        " { background-color: rgb(231,231,231); }"
        "QToolBar[hidpi=true] QToolButton { font-size: 9pt; }"
        "QToolBar QWidget:first { margin-left: 60px; }"
        "QToolButton, QToolButton:hover, QToolButton::menu-button"
        " { border: 0px; border-image: none; color: rgb(75, 75, 78); margin: 0px 5px; }"
        "QToolButton { padding-top: 5px; border-bottom: 2px solid transparent; }"
        "QToolButton:hover { border-bottom: 2px solid rgb(75, 75, 78); }"
        "QToolButton[status=activated] { border-bottom: 2px solid rgb(218, 35, 0); }"
        "QToolButton::menu-arrow { image: url(:/App/images/icons/arrow-down-8.png); }";

} // namespace

CustomToolbar::CustomToolbar(QWidget *parent)
    : QToolBar(parent)
{
    // The style sheet selects on "platform"; outside macOS it keeps the classic look.
    setProperty("platform", "osx");
    installEventFilter(this);

    m_appIcon = new QLabel(this);
    m_appIcon->setMinimumWidth(kIconWidth);
    m_appIcon->setMaximumWidth(kIconWidth);
    m_appIcon->setGeometry(0, 0, kIconWidth, kIconHeight);
    m_appIcon->setPixmap(
            QIcon(":/App/images/toolbar/toolbar-app-icon.png")
                    .pixmap(QSize(kIconWidth, kIconHeight), QIcon::Normal, QIcon::Off));
    // A null action makes insertWidget append, so the icon also lands correctly in a toolbar that
    // is still empty.
    QAction *first = actions().isEmpty() ? nullptr : actions().first();
    insertWidget(first, m_appIcon);

    setStyleSheet(kStyleSheet);
}

bool CustomToolbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this || !parentWidget())
        return false;
    return handleEvent(event);
}

void CustomToolbar::activateParentWindow()
{
    parentWidget()->activateWindow();
}

// Returning true consumes the event, false lets the toolbar process it as usual. The parent widget
// must exist; eventFilter checks that before calling.
bool CustomToolbar::handleEvent(QEvent *event)
{
    QWidget *window = parentWidget();
    switch (event->type()) {
    case QEvent::Enter:
        // The flag stops a repeated Enter from emitting the signals again until a Leave has
        // cleared it.
        if (window->isActiveWindow() && !m_enteredWhileActive) {
            emit activateToolbar();
            this->window()->activateWindow();
            emit deactivateToolbar(false);
            m_enteredWhileActive = true;
        }
        return false;
    case QEvent::Leave:
        if (this->window()->isActiveWindow()) {
            activateParentWindow();
            emit deactivateToolbar(true);
            m_enteredWhileActive = false;
        }
        return false;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Other buttons are masked out: left plus middle still drags, left plus right does not.
        const Qt::MouseButtons held = mouse->buttons() & (Qt::LeftButton | Qt::RightButton);
        if (!window->isFullScreen() && held == Qt::LeftButton) {
            const QPoint cursor = mouse->globalPos();
            // With a press at (100, 30) and the cursor now at screen position (500, 400), the
            // window moves to (400, 350).
            window->move(cursor.x() - m_pressX, cursor.y() - m_pressY - kDragTitleOffset);
        }
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Halves round away from zero.
            m_pressX = int(std::lround(mouse->windowPos().x()));
            m_pressY = int(std::lround(mouse->windowPos().y()));
            emit activateToolbar();
            activateParentWindow();
            emit deactivateToolbar(false);
            return true;
        }
        return mouse->button() == Qt::RightButton;
    }
    default:
        return false;
    }
}
