#pragma once

#include <QObject>

#include <string>

class DispatcherManager;
class QTimer;

// Gives the progress texts their rhythm: asks the progress-text controller for one text after
// another, each shown for its weight times the speed base, and after the last text waits for
// the job's success (polling once a second whether the transfer is still alive) or ends the
// run a second later when no job is awaited. It never decides what is shown.
class CommMessagesDelegate : public QObject
{
    Q_OBJECT

public:
    static const int kEndWaitMs = 1000;

    CommMessagesDelegate(DispatcherManager *dispatcher, QObject *parent = nullptr);

    void startProcess(bool needSuccess, double speedBase);
    void stopProcess();
    void setSuccessSignal(bool success);

    // The three timers, for whoever plays the clock (tests): the repeating message and
    // end-wait timers and the single shot that ends a run without job.
    QTimer *messageTimer() const { return m_messageTimer; }
    QTimer *endWaitTimer() const { return m_endWaitTimer; }
    QTimer *endTimer() const { return m_endTimer; }

public slots:
    void printNextMessage();
    void waitForEndSignal();
    void successCommunication();

private:
    std::string route(int type);
    void stopTimers();

    DispatcherManager *m_dispatcher;
    QTimer *m_messageTimer;
    QTimer *m_endWaitTimer;
    QTimer *m_endTimer;
    bool m_needSuccess = false;
    bool m_successSignal = false;
    bool m_connectionLost = false;
    double m_speedBase = 0.0;
};
