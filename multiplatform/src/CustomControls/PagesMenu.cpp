#include "PagesMenu.h"

#include <QAction>
#include <QPointer>

PagesMenu::PagesMenu(QWidget *parent)
    : QMenu(parent)
{ }

void PagesMenu::mouseReleaseEvent(QMouseEvent *event)
{
    // A release over the page's entry in the parent menu reaches this sub-menu first. With the
    // sub-menu detached, the parent menu handles the entry as a plain one and triggers it.
    QPointer<QAction> entry = menuAction();
    if (!entry || entry->menu() != this) {
        QMenu::mouseReleaseEvent(event);
        return;
    }
    QPointer<PagesMenu> self(this);
    entry->setMenu(nullptr);
    QMenu::mouseReleaseEvent(event);
    // Triggering the entry may rebuild the pages menu and delete either of them.
    if (entry && self)
        entry->setMenu(this);
}
