#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A peer server started by a test (a script of tests/peers run by /usr/bin/python3) that
// prints "PORT <n>" once it listens on 127.0.0.1. Stopped when the object goes.
class PeerProcess
{
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // Starts tests/peers/<script> with the arguments; false when it did not come up in time.
    bool start(const QString &script, const QStringList &arguments);
    int port() const;
    QString errors();

private:
    QProcess process;
    int portNumber = 0;
};
