#pragma once

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MessageReceiver.h"
#include "RecordingReceiver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Runs action on the GUI thread as soon as a modal window is open (the nested loop of a
// dialog's exec), once. The action must close the window.
inline void whenModal(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

// Runs action once a visible modal window of class T is open, once; the action must close it.
template<class T> void whenModalIs(std::function<void(T *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action]() {
        auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

// Processes events until done() holds or the bound passes; the result of done().
inline bool waitFor(const std::function<bool()> &done, int boundMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < boundMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

// For the screenshot programs: lets the window map and paint, grabs widget into the picture
// file path and prints the outcome.
inline bool saveScreenshot(QWidget *widget, const QString &path)
{
    waitFor([]() { return false; }, 300);
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}
