#include "LoggerController.h"

#include "DispatcherManager.h"
#include "MessageCodes.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <wx/event.h>

// With a Qt event loop nothing else delivers wx events: the logger's GUI-thread timer does,
// so an engine's status events posted from a worker reach their handler on the GUI thread.
TEST(LoggerEventPump, WxEventsFromWorkersAreDeliveredOnTheGuiThread)
{
    DispatcherManager dispatcher;
    LoggerController logger(&dispatcher);
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    std::string request;
    dispatcher.RouteMessage(MessageCodes::LoggerController,
                            LoggerController::InitLoggerControllerMessage, request);

    wxEvtHandler handler;
    std::atomic<int> delivered {0};
    std::atomic<bool> onGuiThread {false};
    handler.Bind(wxEVT_THREAD, [&](wxThreadEvent &event) {
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        delivered = event.GetInt();
    });
    std::thread worker([&handler]() {
        wxThreadEvent *event = new wxThreadEvent();
        event->SetInt(42);
        wxQueueEvent(&handler, event);
    });
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.load() == 42; }, 10000));
    EXPECT_TRUE(onGuiThread.load());
}
