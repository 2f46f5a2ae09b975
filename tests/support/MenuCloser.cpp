/*
 * Polls every 5 ms from a timer, which the menu's own event loop serves.
 */
#include "MenuCloser.h"

#include <QMenu>

MenuCloser::MenuCloser(QMenu *menu)
{
    QObject::connect(&m_timer, &QTimer::timeout, [this, menu] {
        if (menu->isVisible()) {
            m_shown = true;
            menu->close();
        }
    });
    m_timer.start(5);
}
