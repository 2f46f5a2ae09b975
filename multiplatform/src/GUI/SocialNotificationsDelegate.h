#pragma once

#include <QDialog>
#include <QUrl>
#include <string>

#include "ui_DialogSocialNotifications.h"

class DispatcherManager;
class QTimer;
class SocialNotificationsWebPage;

// The sharing dialog: a page of the maker's web site in a web view, covered by a spinner
// until it has loaded. Mail links go to the desktop's mail program; other web links stay in
// the dialog.
class SocialNotificationsDelegate : public QDialog
{
    Q_OBJECT

public:
    explicit SocialNotificationsDelegate(QWidget *parent = nullptr);

    // Used for the log lines of refused addresses.
    void setDispatcher(DispatcherManager *dispatcher);

    // The spinner's current angle in degrees (0..345).
    int spinnerAngle() const { return m_angle; }

    Ui_DialogSocialNotifications ui;

public slots:
    // Loads the address and runs the dialog modally. False, without showing anything, when
    // the address is not an http or https one.
    bool showDialog(const std::string &address);
    void linkClicked(const QUrl &url);
    void startTimer();
    void stopTimer();
    void isReady(bool ok);
    void updateLoading();

private:
    void logError(const QString &text);

    SocialNotificationsWebPage *m_page;
    QTimer *m_timer;
    int m_angle = 0;
    bool m_shownBefore = false;
    DispatcherManager *m_dispatcher = nullptr;
};
