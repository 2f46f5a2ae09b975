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

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int messageCount = 200;
const int messageBytes = 100 * 1024;
const int rounds = 5;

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

// One message as the application builds it, rendered and sent in its own session.
bool sendOne(int port, int index, const QString &body, const EmailAddress &sender,
             const EmailAddress &reader, QByteArray *rendered = nullptr)
{
    MimeHtml html(body);
    html.setEncoding(MimePart::QuotedPrintableTransfer);
    MimeMessage message(true);
    message.setSender(const_cast<EmailAddress *>(&sender));
    message.addTo(const_cast<EmailAddress *>(&reader));
    message.setSubject(QStringLiteral("Bench %1").arg(index));
    message.addPart(&html);
    SmtpClient client("127.0.0.1", port, SmtpClient::PlainTcp);
    if (!client.connectToHost() || !client.sendMail(message)) {
        std::fprintf(stderr, "smtp bench: message %d failed: %s\n", index,
                     qPrintable(client.getResponseText()));
        return false;
    }
    client.quit();
    if (rendered)
        *rendered = message.toBytes();
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    const EmailAddress sender("sender@example.com", "Sender");
    const EmailAddress reader("reader@example.com", "Reader");

    // The pages as the application holds them before sending, and the same messages for
    // smtplib, rendered once outside the timed work.
    QStringList bodies;
    for (int i = 0; i < messageCount; ++i) {
        bodies.append(htmlBody(i));
        QByteArray bytes;
        QFile out(dir.filePath(QStringLiteral("msg-%1.eml").arg(i)));
        if (!sendOne(port, i, bodies.last(), sender, reader, &bytes)
            || !out.open(QIODevice::WriteOnly) || out.write(bytes) < 0)
            return 1;
    }
    QProcess python;
    python.start("/usr/bin/python3",
                 {sourcePath("bench/smtplib_send.py"), "--port", QString::number(port), "--dir",
                  dir.path(), "--count", QString::number(messageCount)});
    auto readLine = [&python]() {
        while (!python.canReadLine() && python.waitForReadyRead(600000)) { }
        return python.readLine().trimmed();
    };
    if (readLine() != "READY") {
        std::fprintf(stderr, "smtp bench: smtplib did not start: %s\n",
                     python.readAllStandardError().constData());
        return 1;
    }

    // Rounds alternate between the two senders, so both meet the same load.
    std::vector<double> clientRounds, pythonRounds, ratios;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < messageCount; ++i) {
            if (!sendOne(port, i, bodies.at(i), sender, reader))
                return 1;
        }
        clientRounds.push_back(timer.nsecsElapsed() / 1e9);
        python.write("ROUND\n");
        const QByteArray answer = readLine();
        if (!answer.startsWith("SECONDS ")) {
            std::fprintf(stderr, "smtp bench: smtplib run failed: %s\n",
                         python.readAllStandardError().constData());
            return 1;
        }
        pythonRounds.push_back(answer.mid(8).toDouble());
        ratios.push_back(clientRounds.back() / pythonRounds.back());
        std::printf("  round %d: SmtpClient %.3f s, smtplib %.3f s\n", round + 1,
                    clientRounds.back(), pythonRounds.back());
    }
    python.closeWriteChannel();
    python.waitForFinished(10000);
    std::printf("smtp send %d x %d KB (one session each), median of %d alternating rounds: "
                "SmtpClient %.3f s, smtplib %.3f s, ratio SmtpClient/smtplib %.2f\n",
                messageCount, messageBytes / 1024, rounds, median(clientRounds),
                median(pythonRounds), median(ratios));
    server.kill();
    server.waitForFinished(5000);
    return 0;
}
