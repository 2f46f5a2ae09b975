// Sends 200 messages of about 100 KB to a local aiosmtpd server, one session each as the
// application does, and compares the time with Python's smtplib sending the same messages.
#include "EmailAddress.h"
#include "MimeHtml.h"
#include "MimeMessage.h"
#include "SmtpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const int messageCount = 200;
const int messageBytes = 100 * 1024;

QString sourcePath(const char *relative)
{
    return QStringLiteral(PW_SOURCE_DIR "/") + QLatin1String(relative);
}

int startServer(QProcess &server)
{
    server.start("/usr/bin/python3", {sourcePath("tests/peers/smtp_peer.py"), "--mode", "plain"});
    if (!server.waitForStarted(10000))
        return 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        if (server.canReadLine()) {
            const QByteArray line = server.readLine().trimmed();
            if (line.startsWith("PORT "))
                return line.mid(5).toInt();
        } else {
            server.waitForReadyRead(500);
        }
    }
    return 0;
}

QString htmlBody(int index)
{
    QString html = QStringLiteral("<html><body><h1>Issue %1</h1>").arg(index);
    const QString paragraph = QStringLiteral(
            "<p>Newsletter text with a few accents: caf\u00e9, cr\u00e8me, na\u00efve; and "
            "plenty of plain words to fill the line and the message body.</p>\n");
    while (html.size() < messageBytes - 20)
        html += paragraph;
    return html + QStringLiteral("</body></html>");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess server;
    const int port = startServer(server);
    if (port <= 0) {
        std::fprintf(stderr, "smtp bench: the local SMTP server did not start\n");
        return 1;
    }
    QTemporaryDir dir;
    EmailAddress sender("sender@example.com", "Sender");
    EmailAddress reader("reader@example.com", "Reader");

    qint64 clientNanos = 0;
    for (int i = 0; i < messageCount; ++i) {
        QElapsedTimer timer;
        timer.start();
        MimeHtml html(htmlBody(i));
        html.setEncoding(MimePart::QuotedPrintableTransfer);
        MimeMessage message(true);
        message.setSender(&sender);
        message.addTo(&reader);
        message.setSubject(QStringLiteral("Bench %1").arg(i));
        message.addPart(&html);
        {
            SmtpClient client("127.0.0.1", port, SmtpClient::PlainTcp);
            if (!client.connectToHost() || !client.sendMail(message)) {
                std::fprintf(stderr, "smtp bench: message %d failed: %s\n", i,
                             qPrintable(client.getResponseText()));
                return 1;
            }
            client.quit();
        }
        clientNanos += timer.nsecsElapsed();
        // The same bytes for smtplib, written outside the timed work.
        QFile out(dir.filePath(QStringLiteral("msg-%1.eml").arg(i)));
        if (!out.open(QIODevice::WriteOnly) || out.write(message.toString().toUtf8()) < 0)
            return 1;
    }

    QProcess python;
    python.start("/usr/bin/python3",
                 {sourcePath("bench/smtplib_send.py"), "--port", QString::number(port), "--dir",
                  dir.path(), "--count", QString::number(messageCount)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "smtp bench: smtplib run failed: %s\n",
                     python.readAllStandardError().constData());
        return 1;
    }
    const QByteArray answer = python.readAllStandardOutput().trimmed();
    const double pythonSeconds = answer.mid(answer.indexOf("SECONDS ") + 8).toDouble();
    const double clientSeconds = clientNanos / 1e9;
    std::printf("smtp send %d x %d KB (one session each): SmtpClient %.3f s, smtplib %.3f s, "
                "ratio SmtpClient/smtplib %.2f\n",
                messageCount, messageBytes / 1024, clientSeconds, pythonSeconds,
                pythonSeconds > 0 ? clientSeconds / pythonSeconds : 0.0);
    server.kill();
    server.waitForFinished(5000);
    return 0;
}
