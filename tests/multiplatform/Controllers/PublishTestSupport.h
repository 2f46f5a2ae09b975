#pragma once

#include "DialogTestSupport.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs action once the given window is the active modal window (a dialog's exec), once; the
// action must end that window's loop or open another one.
inline void whenModalIs(QWidget *target, std::function<void()> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, target, action]() {
        if (QApplication::activeModalWidget() != target)
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

// Lets the event loop run for about ms milliseconds.
inline void settle(int ms)
{
    waitFor([]() { return false; }, ms);
}
