/*
 * Runs a Python peer script as a child process and reads its port from the line it prints; port()
 * stays 0 until start() has seen that line.
 */
#include "PeerProcess.h"

#include "TestEnvironment.h"

#include <QElapsedTimer>

PeerProcess::~PeerProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool PeerProcess::start(const QString &script, const QStringList &arguments)
{
    const QString path =
            QString::fromStdString(TestEnvironment::sourceDir()) + "/tests/peers/" + script;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList {path} + arguments);
    if (!process.waitForStarted(10000))
        return false;
    QElapsedTimer timer;
    timer.start();
    // Buffered lines are tried before the process state, so a PORT line printed just before an
    // exit still counts. Other output is skipped, and "PORT 0" or "PORT abc" gives false.
    while (timer.elapsed() < 20000) {
        if (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                portNumber = line.mid(5).toInt();
                return portNumber > 0;
            }
            continue;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(500);
    }
    return false;
}

int PeerProcess::port() const
{
    return portNumber;
}

QString PeerProcess::errors()
{
    return QString::fromUtf8(process.readAllStandardError());
}
