/*
 * Stores a window and a button type, and applies the matching action on a click; an unknown type
 * does nothing.
 */
#include "NSWindowButtonProxy.h"

#include <QWidget>

NSWindowButtonProxy::NSWindowButtonProxy(QObject *parent)
    : QObject(parent)
{ }

void NSWindowButtonProxy::setTarget(QWidget *target)
{
    m_target = target;
}

void NSWindowButtonProxy::setType(int type)
{
    m_type = type;
}

void NSWindowButtonProxy::handleClick()
{
    // The QPointer becomes null once the window is destroyed.
    if (!m_target)
        return;
    switch (m_type) {
    case Close:
        m_target->close();
        break;
    case Minimise:
        // OR keeps the other state flags, such as maximised.
        m_target->setWindowState(m_target->windowState() | Qt::WindowMinimized);
        break;
    case Maximise:
        m_target->setWindowState(m_target->windowState() | Qt::WindowMaximized);
        break;
    default:
        break;
    }
}
