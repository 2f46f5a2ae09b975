#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <string>

class DispatcherManager;

// Shows the warning box of 17100 on the GUI thread. It has no widgets of its own: each alert
// builds and destroys its own CustomMessageBox.
class AlertsDelegate : public QObject
{
    Q_OBJECT

public:
    // window: the parent of every box (the main window). Without it, or once it is gone, the
    // active window is taken.
    explicit AlertsDelegate(DispatcherManager *dispatcher, QWidget *window = nullptr);

    QWidget *boxParent() const;

public slots:
    // Shows the box modally unless the user switched this alert off (dontShowCode), opens
    // the help address on Help and stores a ticked "Don't show again".
    void showMessage(const std::string &message, const std::string &okButton,
                     const std::string &helpButton, const std::string &helpURL,
                     const std::string &dontShowCode);

private:
    std::string route(int type, const std::string &request);

    DispatcherManager *m_dispatcher;
    QPointer<QWidget> m_window;
};
