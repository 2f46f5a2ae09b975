#pragma once

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MessageReceiver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A stand-in for a controller that is not under test: it records every request of the types
// it is given and answers each with a canned text. Safe to route from worker threads.
class RecordingReceiver : public MessageReceiver
{
public:
    RecordingReceiver(DispatcherManager *dispatcher, std::map<int, std::string> answers)
        : MessageReceiver(dispatcher)
    {
        for (const auto &entry : answers) {
            const int type = entry.first;
            const std::string answer = entry.second;
            AddHandler(type, [this, type, answer](const std::string &request) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_calls.emplace_back(type, request);
                return answer;
            });
        }
    }

    std::vector<std::string> requests(int type) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        for (const auto &call : m_calls)
            if (call.first == type)
                out.push_back(call.second);
        return out;
    }
    // The "message" of each 19106 request, for the logger stand-in.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const std::string &r : requests(19106))
            out.push_back(JsonHelper::getString(JsonHelper::readObject(r), "message"));
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_calls;
};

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
