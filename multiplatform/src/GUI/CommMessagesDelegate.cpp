#include "CommMessagesDelegate.h"

#include "CommMessagesController.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "NetworkController.h"

#include <QTimer>

namespace {

// Milliseconds as a timer interval: truncated, never negative.
int wholeMs(double ms)
{
    return ms > 0.0 && ms < 2147483647.0 ? static_cast<int>(ms) : 0;
}

} // namespace

CommMessagesDelegate::CommMessagesDelegate(DispatcherManager *dispatcher, QObject *parent)
    : QObject(parent)
    , m_dispatcher(dispatcher)
    , m_messageTimer(new QTimer(this))
    , m_endWaitTimer(new QTimer(this))
    , m_endTimer(new QTimer(this))
{
    m_endTimer->setSingleShot(true);
    m_endTimer->setInterval(kEndWaitMs);
    m_endWaitTimer->setInterval(kEndWaitMs);
    connect(m_messageTimer, &QTimer::timeout, this, &CommMessagesDelegate::printNextMessage);
    connect(m_endWaitTimer, &QTimer::timeout, this, &CommMessagesDelegate::waitForEndSignal);
    connect(m_endTimer, &QTimer::timeout, this, &CommMessagesDelegate::successCommunication);
}

std::string CommMessagesDelegate::route(int type)
{
    std::string text;
    if (m_dispatcher)
        m_dispatcher->RouteMessage(type, text);
    return text;
}

void CommMessagesDelegate::stopTimers()
{
    m_messageTimer->stop();
    m_endWaitTimer->stop();
    m_endTimer->stop();
}

void CommMessagesDelegate::startProcess(bool needSuccess, double speedBase)
{
    // A new run leaves nothing of an earlier one armed.
    stopTimers();
    m_needSuccess = needSuccess;
    m_successSignal = false;
    m_connectionLost = false;
    m_speedBase = speedBase;
    m_messageTimer->start(wholeMs(speedBase));
}

void CommMessagesDelegate::stopProcess()
{
    // Also the pending end of a run without job: nothing runs after a stop.
    stopTimers();
}

void CommMessagesDelegate::setSuccessSignal(bool success)
{
    m_successSignal = success;
}

void CommMessagesDelegate::printNextMessage()
{
    const Json::Value next =
            JsonHelper::readObject(route(CommMessagesController::GetNextCommMessageMessage));
    route(CommMessagesController::PrintCommMessageMessage);
    const bool last = JsonHelper::getBool(
            JsonHelper::readObject(route(CommMessagesController::IsLastCommMessageMessage)),
            "last_message");
    if (last) {
        m_messageTimer->stop();
        m_endWaitTimer->stop();
        if (m_needSuccess)
            m_endWaitTimer->start(kEndWaitMs);
        else
            m_endTimer->start(kEndWaitMs);
        return;
    }
    // A new interval restarts the timer: the next text comes that long after this one.
    m_messageTimer->start(wholeMs(m_speedBase * JsonHelper::getDouble(next, "speed")));
}

void CommMessagesDelegate::successCommunication()
{
    route(CommMessagesController::ShowEndSuccessMessage);
}

void CommMessagesDelegate::waitForEndSignal()
{
    if (m_successSignal) {
        // Stopped first: the end of the road may run a nested event loop (the send), in which
        // another tick must not end the road a second time.
        m_messageTimer->stop();
        m_endWaitTimer->stop();
        route(CommMessagesController::ShowEndSuccessMessage);
        return;
    }
    if (m_connectionLost)
        route(CommMessagesController::ShowEndErrorMessage);
    const Json::Value answer = JsonHelper::readObject(route(NetworkController::IsConnectedMessage));
    if (!JsonHelper::getBool(answer, "connected"))
        m_connectionLost = true;
}
