#pragma once

#include <QToolBar>

class QLabel;

// The tall, borderless toolbar of the main window and of the project settings window: the
// application icon at its left end, window dragging by the toolbar, and two signals telling
// the window when the toolbar becomes or stops being the active area.
class CustomToolbar : public QToolBar
{
    Q_OBJECT

public:
    explicit CustomToolbar(QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void activateToolbar();
    void deactivateToolbar(bool focus);

private:
    bool handleEvent(QEvent *event);
    void activateParentWindow();

    QLabel *m_appIcon;
    int m_pressX = 0;
    int m_pressY = 0;
    bool m_enteredWhileActive = false;
};
