#pragma once

#include <QTimer>

class QMenu;

// Closes a pop-up menu as soon as it shows and notes that it did: a menu's exec runs its own
// event loop, which a test could not leave otherwise.
class MenuCloser
{
public:
    explicit MenuCloser(QMenu *menu);

    bool shown() const { return m_shown; }

private:
    QTimer m_timer;
    bool m_shown = false;
};
