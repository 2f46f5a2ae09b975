#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <future>

#include "ui_SplashForm.h"

class DispatcherManager;

// One frameless 800 x 400 window for the start-up splash (closes itself after an interval or
// at a click, then tells the first-launch controller) and the About window (close button,
// draggable).
class SplashDelegate : public QDialog
{
    Q_OBJECT

public:
    SplashDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);

    void showSplashMode(const int &interval);
    void showAboutMode();

    bool isSplashMode() const { return m_splashMode; }

    Ui_SplashForm ui;

public slots:
    // Closes the window only while it is still the splash.
    void closeWindowAndRepaintParent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showPicture(const QString &path);

    // The splash picture, decoded on a thread of its own from construction on: start-up
    // shows it soon after, and the decoding need not wait for the main thread.
    std::future<QImage> m_splashPicture;

    bool m_splashMode = false;
    bool m_pressOnButton = false;
    QPoint m_pressPosition;
    DispatcherManager *m_dispatcher;
};
