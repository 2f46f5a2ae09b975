#pragma once

#include <QObject>
#include <string>

class DispatcherManager;

// Shows the warning box of 17100 on the GUI thread. It has no widgets of its own: each alert
// builds and destroys its own CustomMessageBox.
class AlertsDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AlertsDelegate(DispatcherManager *dispatcher);

public slots:
    // Shows the box modally unless the user switched this alert off (dontShowCode), opens
    // the help address on Help and stores a ticked "Don't show again".
    void showMessage(const std::string &message, const std::string &okButton,
                     const std::string &helpButton, const std::string &helpURL,
                     const std::string &dontShowCode);

private:
    std::string route(int code, int type, const std::string &request);

    DispatcherManager *m_dispatcher;
};
