#pragma once

#include <QCoreApplication>
#include <QThread>

// How a controller reaches its dialog: directly on the GUI thread, and from any other thread
// through a blocking queued call, so the dialog still runs on the GUI thread and the caller
// waits until it has closed.
namespace GuiThreadCall {

inline bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

inline Qt::ConnectionType connectionType()
{
    return onGuiThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
}

// Runs work on the GUI thread and returns when it has run.
template<class Work> void run(Work work)
{
    if (onGuiThread())
        work();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

} // namespace GuiThreadCall
