// Sends 200 messages of about 100 KB to a local aiosmtpd server, one session each as the
// application does, and compares the time with Python's smtplib sending the same messages to
// the same server. Both sides run the same way: as a process of their own, timed by this
// program from its start to its end, in alternating rounds (best of each side and the median
// of the rounds' ratios are printed).
// - SmtpClient side: this program with --send: Qt start-up, each message built and rendered
//   (quoted-printable HTML) as the application does, then sent in its own session (EHLO, MAIL,
//   RCPT, DATA, QUIT, whose reply it does not wait for).
// - smtplib side: bench/smtplib_send.py: Python start-up, the same messages read pre-rendered
//   from files, each sent in its own session (EHLO, MAIL, RCPT, DATA, QUIT with its reply).
// The minor page faults of each side's process are printed too, and those of the SmtpClient
// side run once more with the C library's heap trimming and mapping thresholds raised: the
// plain process should need no more than that one, its buffers being kept from one message to
// the next instead of handed back to the system and taken again.
#include "BenchSupport.h"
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
#include <cstring>
#include <sys/resource.h>

using BenchSupport::Run;
using BenchSupport::Side;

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

// Minor page faults of the ended child processes waited for so far.
long childFaults()
{
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_minflt;
}

// One run of a sender: seconds from starting the program to its end (negative when it
// failed) and the program's minor page faults.
Run timedProcess(const QString &program, const QStringList &arguments,
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setProcessEnvironment(environment);
    const long faults = childFaults();
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return Run();
    return {timer.nsecsElapsed() / 1e9, childFaults() - faults};
}

const EmailAddress &sender()
{
    static const EmailAddress address("sender@example.com", "Sender");
    return address;
}

const EmailAddress &reader()
{
    static const EmailAddress address("reader@example.com", "Reader");
    return address;
}

// The SmtpClient side of a round: every message built, rendered and sent.
int sendAll(int port)
{
    for (int i = 0; i < messageCount; ++i)
        if (!sendOne(port, i, htmlBody(i), sender(), reader()))
            return 1;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--send") == 0)
        return sendAll(std::atoi(argv[2]));

    QProcess server;
    const int port = startServer(server);
    if (port <= 0) {
        std::fprintf(stderr, "smtp bench: the local SMTP server did not start\n");
        return 1;
    }
    QTemporaryDir dir;

    // The same messages for smtplib, rendered once outside the timed work (and the server
    // warmed up by sending them once).
    for (int i = 0; i < messageCount; ++i) {
        QByteArray bytes;
        QFile out(dir.filePath(QStringLiteral("msg-%1.eml").arg(i)));
        if (!sendOne(port, i, htmlBody(i), sender(), reader(), &bytes)
            || !out.open(QIODevice::WriteOnly) || out.write(bytes) < 0)
            return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList clientArguments {"--send", QString::number(port)};
    const QStringList pythonArguments {sourcePath("bench/smtplib_send.py"),
                                       "--port",
                                       QString::number(port),
                                       "--dir",
                                       dir.path(),
                                       "--count",
                                       QString::number(messageCount)};

    // Rounds alternate between the senders, so all meet the same load.
    QProcessEnvironment tunedHeap = QProcessEnvironment::systemEnvironment();
    tunedHeap.insert("MALLOC_TRIM_THRESHOLD_", "1073741824");
    tunedHeap.insert("MALLOC_MMAP_THRESHOLD_", "1073741824");
    Side client, python, tuned;
    for (int round = 0; round < rounds; ++round) {
        if (!client.add(timedProcess(self, clientArguments))
            || !python.add(timedProcess("/usr/bin/python3", pythonArguments))
            || !tuned.add(timedProcess(self, clientArguments, tunedHeap))) {
            std::fprintf(stderr, "smtp bench: a sender failed in round %d\n", round + 1);
            return 1;
        }
        std::printf("  round %d: SmtpClient process %.3f s (%ld page faults), smtplib process "
                    "%.3f s (%ld page faults), SmtpClient with the heap thresholds raised %.3f s "
                    "(%ld page faults)\n",
                    round + 1, client.times.back(), client.faults.back(), python.times.back(),
                    python.faults.back(), tuned.times.back(), tuned.faults.back());
    }
    std::printf("smtp send %d x %d KB (one session each), each side a process of its own, %d "
                "alternating rounds: SmtpClient best %.3f s (median %.3f s, %ld page faults), "
                "smtplib best %.3f s (median %.3f s, %ld page faults), ratio of bests %.2f, "
                "median of the rounds' ratios %.2f\n"
                "  SmtpClient includes Qt start-up, building and rendering each message "
                "(quoted-printable) and QUIT without waiting for its reply; smtplib includes "
                "Python start-up, reading the pre-rendered messages and QUIT with its reply\n"
                "  SmtpClient with the C library's heap trimming and mapping thresholds raised: "
                "best %.3f s, %ld page faults (the plain process's faults against these: %.2f)\n",
                messageCount, messageBytes / 1024, rounds, client.best(), client.median(),
                client.fewestFaults(), python.best(), python.median(), python.fewestFaults(),
                client.best() / python.best(), BenchSupport::medianRatio(client, python),
                tuned.best(), tuned.fewestFaults(),
                double(client.fewestFaults()) / double(qMax(1L, tuned.fewestFaults())));
    server.kill();
    server.waitForFinished(5000);
    return 0;
}
