/*
 * Runs SmtpClient through whole sessions against local peer processes and checks what the server
 * received, which errors were signalled and which reply the client held at the end. RealServer
 * writes received messages to numbered JSON files, while FaultServer plays a named scenario and
 * logs the client's lines. The peer has to be up first, because makeClient() needs its port. A
 * Recorder is attached before connecting, then the steps run as connect, login, send and quit.
 * What the server saw comes back through files, which waitForFile() polls because the peer writes
 * them in its own time.
 */
#include "EmailAddress.h"
#include "MimeAttachment.h"
#include "MimeHtml.h"
#include "MimeInlineFile.h"
#include "MimeMessage.h"
#include "MimeMultiPart.h"
#include "MimeText.h"
#include "PeerProcess.h"
#include "SmtpClient.h"
#include "TestCertificates.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Error = SmtpClient::SmtpError;

// Creates the Qt application object that sockets and processes rely on for their events.
// googletest calls SetUp() of a registered environment once, before the first test.
class QtApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Static because QCoreApplication keeps referring to argc and argv for as long as it
        // lives, which is far beyond the end of SetUp().
        static int argc = 1;
        static char name[] = "test_smtp_session";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
};
// The initialiser registers the environment while globals are set up, before the tests run.
// googletest takes ownership of the object and deletes it, so nothing here may.
const auto *const qtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

// Every smtpError with the reply the client held when it was emitted.
struct Signal
{
    Error error;
    int code;
    QString text;
};

// Collects the errors of one client in the order they are emitted. The connected lambda holds this
// object's address, so a Recorder has to stay where it was built while signals can still arrive.
struct Recorder
{
    explicit Recorder(SmtpClient &client)
    {
        // A lambda connected without a receiver object is called directly, inside the emit, so the
        // code and text stored are those the client held at that moment and not those of a later
        // reply.
        QObject::connect(&client, &SmtpClient::smtpError, [this, &client](Error e) {
            seen.push_back({e, client.getResponseCode(), client.getResponseText()});
        });
    }
    // Leaves out the replies so that the list can be compared with an expected one. Order and
    // repeats count: a refused password must give ClientReplyError and then AuthFailed.
    std::vector<Error> errors() const
    {
        std::vector<Error> out;
        for (const auto &s : seen)
            out.push_back(s.error);
        return out;
    }
    std::vector<Signal> seen;
};

// Waits, bounded, until a file holds the text (peers write as they go).
QString waitForFile(const QString &path, const QString &needle = QString())
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        // The file is opened afresh in every round, as it may not exist yet or may have grown
        // since the last look.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll());
            // Without a needle the first successful open is enough, so such a file must be
            // complete once it can be seen. With one, a file still being written is read again
            // until the text is there.
            if (needle.isEmpty() || text.contains(needle))
                return text;
        }
        QThread::msleep(20);
    }
    // An empty string is how a timeout shows. It becomes an empty JSON object in receivedMessage()
    // and empty bytes in contentOf(), so a missing message fails the comparison instead of
    // stopping the test.
    return QString();
}

// Numbers start at 1 and follow the order in which one server took its messages, so a test that
// sends several through the same server has to keep count.
QJsonObject receivedMessage(const QString &outDir, int number)
{
    const QString text = waitForFile(outDir + QString("/msg-%1.json").arg(number));
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The record carries the message as base64 because JSON strings hold text, while a mail may
// contain bytes that are not valid UTF-8. A record without the field gives an empty array.
QByteArray contentOf(const QJsonObject &record)
{
    return QByteArray::fromBase64(record.value("content_b64").toString().toLatin1());
}

// Which certificate the server shows: one the client should accept when it trusts the test CA, or
// one of two it must refuse even then.
enum class Cert { Server, SelfSigned, WrongName };

// The aiosmtpd peer with a user "u" whose password is "secret pass".
struct RealServer
{
    // With auth false the --user argument is left out, for tests that send without logging in. The
    // extra arguments go last.
    bool start(const QString &mode, Cert cert = Cert::Server, bool auth = true,
               const QStringList &extra = {})
    {
        const auto &certs = TestCertificates::get();
        // An empty CA path means there are no test certificates to use, so the peer is not started
        // at all.
        if (certs.caFile.isEmpty())
            return false;
        out = QString::fromStdString(TestEnvironment::makeTempDir("smtp"));
        QString certFile = certs.serverCert, keyFile = certs.serverKey;
        if (cert == Cert::SelfSigned) {
            certFile = certs.selfSignedCert;
            keyFile = certs.selfSignedKey;
        } else if (cert == Cert::WrongName) {
            certFile = certs.wrongNameCert;
            keyFile = certs.wrongNameKey;
        }
        // The certificate and key are passed in every mode, also for "plain". Arguments reach the
        // process as a list without a shell, so the space in "u:secret pass" needs no quoting.
        QStringList args {"--mode", mode, "--cert", certFile, "--key", keyFile, "--out", out};
        if (auth)
            args << "--user"
                 << "u:secret pass";
        return peer.start("smtp_peer.py", args + extra);
    }
    PeerProcess peer;
    QString out;
};

// The client trusts the test CA from the start. A test that wants it distrusted, or another
// timeout or name, has to change the setting before connectToHost().
std::unique_ptr<SmtpClient> makeClient(int port, SmtpClient::ConnectionType type)
{
    auto client = std::make_unique<SmtpClient>("127.0.0.1", port, type);
    client->setCaBundle(TestCertificates::get().caFile);
    return client;
}

// One way to reach the server: mode and type have to agree, as the first configures the peer and
// the second the client. mechanism and tls are what the server must report about the session, so a
// silent fall back to plain text would be noticed.
struct TransportCase
{
    const char *mode;
    SmtpClient::ConnectionType type;
    SmtpClient::AuthMethod method;
    const char *mechanism;
    bool tls;
};

// Sends the same four-part message over three transports with two login methods and compares the
// received bytes with a message written out by hand, so that a mistake in the client's own
// serialising cannot hide.
TEST(SmtpSession, DeliversEveryKindOfPartByteForByteOverEachTransport)
{
    const TransportCase cases[] = {
            {"plain", SmtpClient::PlainTcp, SmtpClient::AuthLoginMethod, "LOGIN", false},
            {"plain", SmtpClient::PlainTcp, SmtpClient::AuthPlainMethod, "PLAIN", false},
            {"starttls", SmtpClient::StartTls, SmtpClient::AuthLoginMethod, "LOGIN", true},
            {"starttls", SmtpClient::StartTls, SmtpClient::AuthPlainMethod, "PLAIN", true},
            {"smtps", SmtpClient::TlsOnConnect, SmtpClient::AuthLoginMethod, "LOGIN", true},
            {"smtps", SmtpClient::TlsOnConnect, SmtpClient::AuthPlainMethod, "PLAIN", true},
    };
    QByteArray png;
    // Counts down from 255 to 0 and then from 255 to 212, so each byte value occurs at least once
    // in the 300 bytes, NUL, CR and LF included.
    for (int i = 0; i < 300; ++i)
        png.append(char(255 - i % 256));
    const QString pngPath =
            QString::fromStdString(TestEnvironment::makeTempDir("img")) + "/logo.png";
    TestEnvironment::writeFile(pngPath.toStdString(), png.toStdString());
    const QString pngB64 = QString::fromLatin1(png.toBase64());
    const QByteArray pdf("%PDF-1.4 not really");

    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.mechanism);
        RealServer server;
        ASSERT_TRUE(server.start(c.mode)) << server.peer.errors().toStdString();

        EmailAddress sender("sender@example.com", "News Desk");
        EmailAddress to("one@example.com", "Reader");
        EmailAddress cc("cc@example.com");
        EmailAddress bcc("bcc@example.com", "Hidden");
        MimeText text(QString::fromUtf8("Plain caf\xc3\xa9 text"));
        // 75 encoded characters, then a full stop that falls on the soft line break.
        MimeHtml html(QString::fromUtf8("<p>Caf\xc3\xa9</p>") + QString(59, 'a') + ".end");
        // The accented letter becomes =C3=A9, so "<p>Caf=C3=A9</p>" takes 16 characters and the 59
        // letters bring the line to 75. The "=" of the soft break is the 76th, and ".end" opens
        // the next line, where its full stop has to be doubled on the wire.
        html.setEncoding(MimePart::QuotedPrintableTransfer);
        MimeInlineFile logo(new QFile(pngPath));
        logo.setContentType("image/png");
        logo.setContentId("logo");
        MimeAttachment report(pdf, "report.pdf");
        MimeMessage message(true);
        message.setSender(&sender);
        message.addTo(&to);
        message.addCc(&cc);
        message.addBcc(&bcc);
        message.setSubject(QString::fromUtf8("Caf\xc3\xa9 offer"));
        message.addPart(&text);
        message.addPart(&html);
        message.addPart(&logo);
        message.addPart(&report);

        auto client = makeClient(server.peer.port(), c.type);
        Recorder recorder(*client);
        ASSERT_TRUE(client->connectToHost());
        ASSERT_TRUE(client->login("u", "secret pass", c.method));
        ASSERT_TRUE(client->sendMail(message));
        client->quit();
        EXPECT_TRUE(recorder.seen.empty());
        // This is still the reply to the message: quit() must not replace it with the reply to
        // QUIT.
        EXPECT_EQ(client->getResponseCode(), 250);

        // The boundary differs from message to message, so it is read from the message that was
        // sent and put into the expected text.
        const QString b = static_cast<MimeMultiPart *>(message.getContent())->getBoundary();
        // The Bcc address has no header here, although it must be among the envelope recipients
        // checked below. The 300 image bytes make 400 base64 characters: five lines of 76 and a
        // last one of 20.
        const QStringList expected = {
                "From: News Desk <sender@example.com>",
                "To: Reader <one@example.com>",
                "Cc: <cc@example.com>",
                QString::fromUtf8("Subject: Caf\xc3\xa9 offer"),
                "MIME-Version: 1.0",
                "Content-Type: multipart/related; boundary=" + b,
                "Content-Transfer-Encoding: 8bit",
                "",
                "--" + b,
                "Content-Type: text/plain; charset=utf-8",
                "Content-Transfer-Encoding: 8bit",
                "",
                QString::fromUtf8("Plain caf\xc3\xa9 text"),
                "--" + b,
                "Content-Type: text/html; charset=utf-8",
                "Content-Transfer-Encoding: quoted-printable",
                "",
                "<p>Caf=C3=A9</p>" + QString(59, 'a') + "=",
                ".end", // sent as "..end"; the server removes the doubled full stop
                "--" + b,
                "Content-Type: image/png; name=\"logo.png\"",
                "Content-Transfer-Encoding: base64",
                "Content-ID: <logo>",
                "Content-Disposition: inline",
                "",
                pngB64.mid(0, 76),
                pngB64.mid(76, 76),
                pngB64.mid(152, 76),
                pngB64.mid(228, 76),
                pngB64.mid(304, 76),
                pngB64.mid(380),
                "--" + b,
                "Content-Type: application/octet-stream; name=\"report.pdf\"",
                "Content-Transfer-Encoding: base64",
                "Content-disposition: attachment",
                "",
                QString::fromLatin1(pdf.toBase64()),
                "--" + b + "--",
                "",
                "",
        };
        const QJsonObject record = receivedMessage(server.out, 1);
        // The two empty strings at the end of the list make the message close with two line breaks
        // after the final boundary. The one added here is the line break in front of the full stop
        // that ends the data.
        EXPECT_EQ(contentOf(record), (expected.join("\r\n") + "\r\n").toUtf8());
        EXPECT_EQ(record.value("mail_from").toString(), "sender@example.com");
        // Arrays compare in order, so this also fixes the sequence of the RCPT commands: To, then
        // Cc, then Bcc.
        EXPECT_EQ(record.value("rcpt_tos").toArray(),
                  (QJsonArray {"one@example.com", "cc@example.com", "bcc@example.com"}));
        EXPECT_EQ(record.value("auth_mechanism").toString(), c.mechanism);
        EXPECT_EQ(record.value("tls").toBool(), c.tls);
    }
}

TEST(SmtpSession, AThousandRecipientsAreAccepted)
{
    RealServer server;
    // Started without a user, so the peer takes mail from a client that has not logged in.
    ASSERT_TRUE(server.start("plain", Cert::Server, false));
    EmailAddress sender("sender@example.com", "Sender");
    std::vector<std::unique_ptr<EmailAddress>> people;
    MimeHtml html("<p>Hello</p>");
    html.setEncoding(MimePart::QuotedPrintableTransfer);
    MimeMessage message(true);
    message.setSender(&sender);
    message.setSubject("Many");
    message.addPart(&html);
    QJsonArray expectedRcpts;
    for (int i = 0; i < 1000; ++i) {
        const QString address = QString("reader%1@example.com").arg(i);
        // The message is given plain pointers, and people owns the addresses. Growing the vector
        // moves only the unique_ptrs, so the pointers already handed to addTo() stay valid.
        people.push_back(std::make_unique<EmailAddress>(address, QString("Reader %1").arg(i)));
        message.addTo(people.back().get());
        expectedRcpts.append(address);
    }
    auto client = makeClient(server.peer.port(), SmtpClient::PlainTcp);
    ASSERT_TRUE(client->connectToHost());
    ASSERT_TRUE(client->sendMail(message));
    client->quit();
    const QJsonObject record = receivedMessage(server.out, 1);
    EXPECT_EQ(record.value("rcpt_tos").toArray(), expectedRcpts);
    // The message is serialised a second time here, which matches only if its boundary and content
    // stay the same from one call to the next.
    EXPECT_EQ(contentOf(record), message.toString().toUtf8() + "\r\n");
}

// A session that must not succeed and the state it has to leave behind. Rows that stop at connect
// or login leave recipient and body empty, as the message is never sent.
struct FailureCase
{
    const char *label;
    const char *mode;
    Cert cert;
    // When false, the client gets the system's CA bundle, so even the proper server certificate
    // has no known issuer.
    bool trustTestCa;
    SmtpClient::ConnectionType type;
    const char *password; // nullptr: no login
    SmtpClient::AuthMethod method;
    const char *recipient;
    const char *body;
    // The first step that returns false: "connect", "login" or "send".
    const char *failingStep;
    // The whole expected sequence of signals. It may be empty, since a step can fail without
    // emitting an error.
    std::vector<Error> errors;
    int code;
    // The beginning the last reply must have. An empty string demands an empty reply, not just any
    // reply.
    const char *textStart;
};

TEST(SmtpSession, EveryFailureEndsWithItsErrorAndTheLastReply)
{
    using C = SmtpClient;
    // When the certificate is refused after STARTTLS, the last reply is the server's 220 to that
    // command. With TLS from the start no reply was ever read, which leaves code 0 and an empty
    // text, and the error differs as well. The 251 row fails without a signal: the reply is no
    // error, but sendMail() does not take it as acceptance of the recipient.
    const FailureCase cases[] = {
            {"untrusted self-signed, STARTTLS",
             "starttls",
             Cert::SelfSigned,
             true,
             C::StartTls,
             nullptr,
             C::AuthLoginMethod,
             "",
             "",
             "connect",
             {Error::ConnectTimedOut},
             220,
             "220 "},
            {"wrong name, STARTTLS",
             "starttls",
             Cert::WrongName,
             true,
             C::StartTls,
             nullptr,
             C::AuthLoginMethod,
             "",
             "",
             "connect",
             {Error::ConnectTimedOut},
             220,
             "220 "},
            {"test CA not in the bundle, STARTTLS",
             "starttls",
             Cert::Server,
             false,
             C::StartTls,
             nullptr,
             C::AuthLoginMethod,
             "",
             "",
             "connect",
             {Error::ConnectTimedOut},
             220,
             "220 "},
            {"untrusted self-signed, TLS",
             "smtps",
             Cert::SelfSigned,
             true,
             C::TlsOnConnect,
             nullptr,
             C::AuthLoginMethod,
             "",
             "",
             "connect",
             {Error::ResponseTimedOut},
             0,
             ""},
            {"wrong name, TLS",
             "smtps",
             Cert::WrongName,
             true,
             C::TlsOnConnect,
             nullptr,
             C::AuthLoginMethod,
             "",
             "",
             "connect",
             {Error::ResponseTimedOut},
             0,
             ""},
            {"password refused, LOGIN",
             "plain",
             Cert::Server,
             true,
             C::PlainTcp,
             "wrong",
             C::AuthLoginMethod,
             "",
             "",
             "login",
             {Error::ClientReplyError, Error::AuthFailed},
             535,
             "535 "},
            {"password refused, PLAIN",
             "starttls",
             Cert::Server,
             true,
             C::StartTls,
             "wrong",
             C::AuthPlainMethod,
             "",
             "",
             "login",
             {Error::ClientReplyError, Error::AuthFailed},
             535,
             "535 "},
            {"no login where one is required",
             "plain",
             Cert::Server,
             true,
             C::PlainTcp,
             nullptr,
             C::AuthLoginMethod,
             "a@example.com",
             "x",
             "send",
             {Error::ClientReplyError},
             530,
             "530 "},
            {"recipient refused",
             "plain",
             Cert::Server,
             true,
             C::PlainTcp,
             "secret pass",
             C::AuthLoginMethod,
             "refused@example.com",
             "x",
             "send",
             {Error::ClientReplyError},
             550,
             "550 5.1.1 Recipient refused here\r\n"},
            {"recipient forwarded (251)",
             "plain",
             Cert::Server,
             true,
             C::PlainTcp,
             "secret pass",
             C::AuthLoginMethod,
             "relay@example.com",
             "x",
             "send",
             {},
             251,
             "251 "},
            {"message refused",
             "smtps",
             Cert::Server,
             true,
             C::TlsOnConnect,
             "secret pass",
             C::AuthPlainMethod,
             "a@example.com",
             "REFUSE-THIS-MESSAGE",
             "send",
             {Error::ClientReplyError},
             554,
             "554 5.6.0 Message refused by policy\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        RealServer server;
        ASSERT_TRUE(server.start(c.mode, c.cert));
        auto client = makeClient(server.peer.port(), c.type);
        // Replaces the bundle set by makeClient(). It has to happen before connectToHost(), where
        // the certificate is checked.
        if (!c.trustTestCa)
            client->setCaBundle(SmtpClient::defaultCaBundle());
        Recorder recorder(*client);
        EmailAddress sender("sender@example.com");
        EmailAddress rcpt(c.recipient);
        MimeText text(c.body);
        MimeMessage message(true);
        message.setSender(&sender);
        message.addTo(&rcpt);
        message.addPart(&text);

        std::string failed = "none";
        // Each step runs only if the ones before it succeeded, and login is left out when the row
        // has no password. After a failure nothing more is called, so the reply read below is the
        // one that came with it.
        if (!client->connectToHost())
            failed = "connect";
        else if (c.password && !client->login("u", c.password, c.method))
            failed = "login";
        else if (!client->sendMail(message))
            failed = "send";
        EXPECT_EQ(failed, c.failingStep);
        EXPECT_EQ(recorder.errors(), c.errors);
        EXPECT_EQ(client->getResponseCode(), c.code);
        const QString reply = client->getResponseText();
        // The empty case needs its own branch because every string starts with the empty string,
        // so startsWith() alone would accept any reply.
        EXPECT_TRUE(QString(c.textStart).isEmpty() ? reply.isEmpty()
                                                   : reply.startsWith(c.textStart))
                << reply.toStdString();
        // Compares the code held when the last error was emitted, which shows that a slot
        // connected to smtpError can already read the reply. Rows without an error have nothing to
        // compare and use their own code.
        const int signalledCode = recorder.seen.empty() ? c.code : recorder.seen.back().code;
        EXPECT_EQ(signalledCode, c.code);
    }
}

TEST(SmtpSession, ARefusedConnectionIsAConnectTimeout)
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Read before close(), because a server that no longer listens reports port 0. After the close
    // nobody listens on that port, so the connection is refused at once.
    const int port = probe.serverPort();
    probe.close();
    SmtpClient client("127.0.0.1", port, SmtpClient::PlainTcp);
    Recorder recorder(client);
    EXPECT_FALSE(client.connectToHost());
    EXPECT_EQ(recorder.errors(), std::vector<Error> {Error::ConnectTimedOut});
    EXPECT_EQ(client.getResponseCode(), 0);
    EXPECT_TRUE(client.getResponseText().isEmpty());
}

// The scripted server: every client line it saw, once the client has gone.
struct FaultServer
{
    // Each start gets a directory of its own, so the log holds the lines of a single run.
    bool start(const QString &scenario)
    {
        log = QString::fromStdString(TestEnvironment::makeTempDir("faults")) + "/lines.log";
        return peer.start("smtp_faults.py", {"--scenario", scenario, "--log", log});
    }
    // Call this only when the client is destroyed or has closed its connection: it waits for the
    // "<eof>" mark, which comes after the last client line. The mark is then taken out of the
    // list.
    QStringList linesAfterClose()
    {
        QStringList lines = waitForFile(log, "<eof>").split('\n', Qt::SkipEmptyParts);
        lines.removeAll("<eof>");
        return lines;
    }
    PeerProcess peer;
    QString log;
};

// A scenario for the scripted server with the expected outcome. Here text is the complete last
// reply line, not a beginning, and lines is everything the client may have sent, so one command
// too many fails the test.
struct FaultCase
{
    const char *scenario;
    SmtpClient::ConnectionType type;
    bool login;
    SmtpClient::AuthMethod method;
    const char *failingStep;
    std::vector<Error> errors;
    int code;
    QString text;
    QStringList lines;
};

// Plays each scenario once and checks both ends of it: the error, code and text the client is left
// with, and the exact commands that reached the server.
TEST(SmtpSession, ScriptedFaultsEndWithTheRightError)
{
    using C = SmtpClient;
    const QString ehlo = "EHLO localhost";
    const QString mailFrom = "MAIL FROM: <s@example.com>";
    // In the order of the message built below: two To addresses, one Cc and one Bcc.
    const QStringList rcpts = {"RCPT TO: <a@example.com>", "RCPT TO: <b@example.com>",
                               "RCPT TO: <c@example.com>", "RCPT TO: <d@example.com>"};
    // The lines of a complete send, from MAIL FROM to QUIT. QUIT belongs here because the test
    // calls quit() only after sendMail() has succeeded, and rows that fail therefore have none.
    const QStringList wholeSend =
            QStringList {mailFrom} + rcpts + QStringList {"DATA", "<end of data>", "QUIT"};
    // AUTH LOGIN sends the name and the password as separate base64 lines: "u" becomes "dQ==" and
    // "p w" becomes "cCB3".
    const QString loginUser = QString::fromLatin1(QByteArray("u").toBase64());
    const QString loginPass = QString::fromLatin1(QByteArray("p w").toBase64());
    // In SMTP a space after the three-digit code marks the last line of a reply. "ABC garbage" has
    // that shape and is a wrong reply, while "more junk" has not, so the client goes on waiting
    // until it times out. In the stall row the text is still the last line of the EHLO reply,
    // since MAIL FROM gets no answer. The AUTH PLAIN bytes are given with their length of 6,
    // because a NUL would otherwise end the literal.
    const FaultCase cases[] = {
            {"normal",
             C::PlainTcp,
             true,
             C::AuthLoginMethod,
             "none",
             {},
             250,
             "250 Queued\r\n",
             QStringList {ehlo, "AUTH LOGIN", loginUser, loginPass} + wholeSend},
            {"greeting554",
             C::PlainTcp,
             false,
             C::AuthLoginMethod,
             "connect",
             {Error::ClientReplyError, Error::ServerReplyError},
             554,
             "554 5.3.2 No service here\r\n",
             {}},
            {"nogreeting",
             C::PlainTcp,
             false,
             C::AuthLoginMethod,
             "connect",
             {Error::ResponseTimedOut},
             0,
             "",
             {}},
            {"garbage",
             C::PlainTcp,
             false,
             C::AuthLoginMethod,
             "connect",
             {Error::ResponseTimedOut},
             0,
             "more junk\r\n",
             {}},
            {"garbage_final",
             C::PlainTcp,
             false,
             C::AuthLoginMethod,
             "connect",
             {Error::ServerReplyError},
             0,
             "ABC garbage\r\n",
             {}},
            {"chunked_ehlo",
             C::PlainTcp,
             false,
             C::AuthLoginMethod,
             "none",
             {},
             250,
             "250 Queued\r\n",
             QStringList {ehlo} + wholeSend},
            {"starttls454",
             C::StartTls,
             false,
             C::AuthLoginMethod,
             "connect",
             {Error::ServerReplyError, Error::ServerReplyError},
             454,
             "454 4.7.0 TLS not available\r\n",
             {ehlo, "STARTTLS"}},
            {"plaintext_after_starttls",
             C::StartTls,
             false,
             C::AuthLoginMethod,
             "connect",
             {Error::ServerReplyError},
             220,
             "220 Go ahead\r\n",
             {ehlo, "STARTTLS"}},
            {"plain334",
             C::PlainTcp,
             true,
             C::AuthPlainMethod,
             "login",
             {Error::AuthFailed},
             334,
             "334 \r\n",
             {ehlo, "AUTH PLAIN " + QString::fromLatin1(QByteArray("\0u\0p w", 6).toBase64())}},
            {"pass535",
             C::PlainTcp,
             true,
             C::AuthLoginMethod,
             "login",
             {Error::ClientReplyError, Error::AuthFailed},
             535,
             "535 5.7.8 Authentication failed\r\n",
             {ehlo, "AUTH LOGIN", loginUser, loginPass}},
            {"rcpt550second",
             C::PlainTcp,
             false,
             C::AuthLoginMethod,
             "send",
             {Error::ClientReplyError},
             550,
             "550 5.1.1 No such user\r\n",
             {ehlo, mailFrom, rcpts[0], rcpts[1]}},
            {"rcpt251",
             C::PlainTcp,
             false,
             C::AuthLoginMethod,
             "send",
             {},
             251,
             "251 User not local; will forward\r\n",
             {ehlo, mailFrom, rcpts[0]}},
            {"bare250",
             C::PlainTcp,
             false,
             C::AuthLoginMethod,
             "none",
             {},
             250,
             "250\r\n",
             QStringList {ehlo} + wholeSend},
            {"stall",
             C::PlainTcp,
             false,
             C::AuthLoginMethod,
             "send",
             {Error::ResponseTimedOut},
             250,
             "250 8BITMIME\r\n",
             {ehlo, mailFrom}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        FaultServer server;
        ASSERT_TRUE(server.start(c.scenario));
        EmailAddress sender("s@example.com"), a("a@example.com", "A"), b("b@example.com"),
                cc("c@example.com"), bcc("d@example.com");
        MimeText text("Hello");
        MimeMessage message(true);
        message.setSender(&sender);
        message.addTo(&a);
        message.addTo(&b);
        message.addCc(&cc);
        message.addBcc(&bcc);
        message.addPart(&text);
        std::string failed = "none";
        {
            // The client lives in a block of its own so that it is destroyed, and its connection
            // closed, before linesAfterClose() waits for the log to end. The rows that fail never
            // call quit().
            auto client = makeClient(server.peer.port(), c.type);
            // Rows such as "nogreeting" and "stall" have to wait this time out, so it is set far
            // below the default of 5000 milliseconds.
            client->setResponseTimeout(400);
            Recorder recorder(*client);
            if (!client->connectToHost())
                failed = "connect";
            else if (c.login && !client->login("u", "p w", c.method))
                failed = "login";
            else if (!client->sendMail(message))
                failed = "send";
            else
                client->quit();
            // Checked inside the block, while the client is still there to be asked.
            EXPECT_EQ(recorder.errors(), c.errors);
            EXPECT_EQ(client->getResponseCode(), c.code);
            EXPECT_EQ(client->getResponseText(), c.text);
        }
        EXPECT_EQ(failed, c.failingStep);
        EXPECT_EQ(server.linesAfterClose(), c.lines);
    }
}

// Outside text cannot add a command: a line break, NUL or path delimiter is refused before
// anything of that command is written.
TEST(SmtpSession, RefusesCommandsCarryingInjectedText)
{
    // ehloName, sender and recipient are the three texts that go into commands, and a row spoils
    // one of them. lines is what may have reached the server before the refusal: the commands in
    // front of the spoilt one and nothing of that one.
    struct Case
    {
        const char *label;
        QString ehloName;
        QString sender;
        QString recipient;
        const char *failingStep;
        QStringList lines;
    };
    const QString ehlo = "EHLO localhost";
    const Case cases[] = {
            {"EHLO name",
             "host\r\nMAIL FROM: <evil@example.com>",
             "s@example.com",
             "a@example.com",
             "connect",
             {}},
            {"sender",
             "localhost",
             "s@example.com>\r\nRCPT TO: <evil@example.com",
             "a@example.com",
             "send",
             {ehlo}},
            {"recipient with NUL",
             "localhost",
             "s@example.com",
             QString("a@example.com") + QChar(0) + "x",
             "send",
             {ehlo, "MAIL FROM: <s@example.com>"}},
            {"recipient with parameters",
             "localhost",
             "s@example.com",
             "a@example.com> NOTIFY=NEVER",
             "send",
             {ehlo, "MAIL FROM: <s@example.com>"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        FaultServer server;
        // This scenario plays no fault, so a refusal can come only from the client.
        ASSERT_TRUE(server.start("normal"));
        EmailAddress sender(c.sender), rcpt(c.recipient);
        MimeText text("Hello");
        MimeMessage message(true);
        message.setSender(&sender);
        message.addTo(&rcpt);
        message.addPart(&text);
        std::string failed = "none";
        {
            auto client = makeClient(server.peer.port(), SmtpClient::PlainTcp);
            // Set before connectToHost(), which sends the EHLO with this name.
            client->setName(c.ehloName);
            Recorder recorder(*client);
            if (!client->connectToHost())
                failed = "connect";
            else if (!client->sendMail(message))
                failed = "send";
            // Exactly one error, the same one a refusal by the server gives, although here the
            // command never left the client.
            EXPECT_EQ(recorder.errors(), std::vector<Error> {Error::ClientReplyError});
        }
        EXPECT_EQ(failed, c.failingStep);
        EXPECT_EQ(server.linesAfterClose(), c.lines);
    }
}

// The message as the server must receive it: every line break as CR LF, then the CR LF that
// ends the data.
QByteArray asReceived(const QByteArray &message)
{
    QByteArray text = message;
    // The order matters. CR LF becomes LF first, so that its CR is not turned into a second line
    // break; then a lone CR becomes LF, and last every LF becomes CR LF. "a\r\nb\rc\nd" ends up as
    // four lines, each break being CR LF.
    text.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    return text + "\r\n";
}

// Every line that begins with a full stop arrives as written, whatever the part's encoding,
// and no line of the text can end the mail data early.
TEST(SmtpSession, LinesBeginningWithAFullStopArriveWhole)
{
    struct Case
    {
        const char *label;
        QString body;
        MimePart::Encoding encoding;
        // Checked in addition to the whole message, so that the expected lines are stated here and
        // do not depend on what toBytes() returns.
        QStringList receivedLines; // lines that must arrive as they stand
    };
    QString dotted; // lines starting with full stops across the 64 KB chunks of the data
    // The 2000 lines come to about 100,000 characters, so the text does not fit in one chunk.
    // Their lengths vary with i % 90, which shifts the line starts against the chunk edge, and
    // every third line ends in CR LF instead of LF.
    for (int i = 0; i < 2000; ++i)
        dotted += QString(".%1 ").arg(i) + QString(i % 90, 'x') + (i % 3 ? "\n" : "\r\n");
    // Contains a lone full stop between LF breaks and one between CR LF breaks. If either went out
    // undoubled, the server could take it as the end of the data and read the next line as a
    // command.
    const QString smuggled =
            "line one\n.\nMAIL FROM: <evil@example.com>\r\n.\r\nRCPT TO: <x@y>\r\n.";
    const Case cases[] = {
            {"8bit",
             ".hidden\n..two\n.\n. x\r.cr\n.",
             MimePart::EightBit,
             {".hidden", "..two", ".", ". x", ".cr"}},
            {"7bit", ".hidden", MimePart::SevenBit, {".hidden"}},
            {"smuggled commands",
             smuggled,
             MimePart::EightBit,
             {".", "MAIL FROM: <evil@example.com>", "RCPT TO: <x@y>"}},
            {"quoted-printable, first line",
             ".starts with a full stop",
             MimePart::QuotedPrintableTransfer,
             {".starts with a full stop"}},
            {"quoted-printable, soft line breaks",
             QString(75, 'a') + ".b" + QString(73, 'c') + "..d",
             MimePart::QuotedPrintableTransfer,
             {QString(75, 'a') + "=", ".b" + QString(73, 'c') + "=", "..d"}},
            {"quoted-printable, only a full stop", ".", MimePart::QuotedPrintableTransfer, {"."}},
            {"long text over several chunks",
             dotted,
             MimePart::EightBit,
             {".0 ", ".1 x", ".1999 " + QString(1999 % 90, 'x')}},
    };
    // One server takes all the rows, so the files are numbered through and number has to grow by
    // one with each message sent.
    RealServer server;
    ASSERT_TRUE(server.start("plain", Cert::Server, false));
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EmailAddress sender("first@example.com");
        EmailAddress rcpt("a@example.com");
        MimeText text(c.body);
        text.setEncoding(c.encoding);
        MimeMessage message(true);
        message.setSender(&sender);
        message.addTo(&rcpt);
        message.addPart(&text);
        auto client = makeClient(server.peer.port(), SmtpClient::PlainTcp);
        Recorder recorder(*client);
        ASSERT_TRUE(client->connectToHost());
        ASSERT_TRUE(client->sendMail(message));
        client->quit();
        EXPECT_TRUE(recorder.seen.empty());
        const QByteArray received = contentOf(receivedMessage(server.out, ++number));
        EXPECT_EQ(received, asReceived(message.toBytes()));
        // Splitting at LF leaves the CR at the end of each line, which is why it is added to the
        // line looked for.
        const QList<QByteArray> lines = received.split('\n');
        for (const QString &line : c.receivedLines)
            EXPECT_TRUE(lines.contains(line.toUtf8() + "\r")) << line.toStdString();
        // An empty line separates a part's headers from its body, so this shows that the text
        // begins directly after it, with its full stop neither lost nor doubled.
        if (c.encoding == MimePart::QuotedPrintableTransfer)
            EXPECT_TRUE(received.contains("\r\n\r\n" + c.receivedLines.first().toUtf8()));
    }
    // Nothing of the smuggled text was read as a command: one message for each case.
    EXPECT_FALSE(QFile::exists(server.out + QString("/msg-%1.json").arg(number + 1)));
}

// Messages that own their parts, for a run of sends.
struct MessageRun
{
    // Members are destroyed in reverse order: the messages go first, then the parts, then the two
    // addresses. Keep this order, as the messages are given pointers to the others.
    EmailAddress sender {"s@example.com"};
    EmailAddress reader {"r@example.com", "Reader"};
    std::vector<std::unique_ptr<MimePart>> parts;
    std::vector<std::unique_ptr<MimeMessage>> messages;

    // Takes ownership of the parts, which must therefore come from new and be used in one call
    // only.
    void add(const QString &subject, std::initializer_list<MimePart *> content)
    {
        auto message = std::make_unique<MimeMessage>(true);
        message->setSender(&sender);
        message->addTo(&reader);
        message->setSubject(subject);
        for (MimePart *part : content) {
            parts.emplace_back(part);
            message->addPart(part);
        }
        messages.push_back(std::move(message));
    }
    // The message's content as received, its random boundary replaced by a fixed one.
    QByteArray received(const QString &outDir, int number, int index) const
    {
        // number is the position among the server's files and index the position in this run; they
        // differ when another run was sent first. The cast relies on add() leaving the message's
        // multipart content in place.
        const auto *multi = static_cast<MimeMultiPart *>(messages[size_t(index)]->getContent());
        // Two messages with the same content still have different boundaries. Putting one fixed
        // word in their place makes the received bytes comparable.
        return contentOf(receivedMessage(outDir, number))
                .replace(multi->getBoundary().toLatin1(), "BOUNDARY");
    }
};

// A text part of the given length, made of the piece repeated.
MimePart *textPart(const QString &piece, int length, MimePart::Encoding encoding, bool html = false)
{
    QString body;
    // The piece must not be empty, or the loop would not end. The text is then cut to the exact
    // length, counted in UTF-16 units: "ab" with length 10 gives "ababababab".
    while (body.size() < length)
        body += piece;
    MimeText *part = html ? new MimeHtml(body.left(length)) : new MimeText(body.left(length));
    part->setEncoding(encoding);
    return part;
}

// Different messages, large and small, in every transfer encoding.
void addDifferentMessages(MessageRun &run)
{
    QByteArray binary;
    // A fixed seed gives the same bytes on every call, which the comparison of two runs needs. The
    // arithmetic wraps at 32 bits, and the byte is taken from bit 16 upwards because the low bits
    // of such a generator repeat quickly. The first step gives 3429651764, which shifted by 16 is
    // 52332, and so the byte 108.
    quint32 seed = 7;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        binary.append(char(seed >> 16));
    }
    const QString html = QString::fromUtf8("<p>Caf\xc3\xa9 cr\xc3\xa8me, words = more.</p>\n.x\n");
    run.add("large html", {textPart(html, 300000, MimePart::QuotedPrintableTransfer, true)});
    run.add("tiny", {textPart("Hi", 2, MimePart::EightBit)});
    run.add("attachment",
            {textPart(QString::fromUtf8("caf\xc3\xa9\n"), 500, MimePart::EightBit),
             new MimeAttachment(binary, "data.bin")});
    run.add("7bit",
            {textPart(QString::fromUtf8("ascii \xc3\xa9 only\n"), 150000, MimePart::SevenBit)});
    // The flower lies outside the 16-bit range and takes two UTF-16 units, while the lone 0xD800
    // is half of such a pair and has no valid UTF-8 form. The piece is 13 units long, so a text of
    // 90000 holds it 6923 times and ends with one unit more, the first half of a flower.
    const QString blossom = QString::fromUtf8("\xf0\x9f\x8c\xb8 blossom ") + QChar(0xD800) + "\n";
    run.add("8bit", {textPart(blossom, 90000, MimePart::EightBit)});
    run.add("one character", {textPart("x", 1, MimePart::QuotedPrintableTransfer)});
    run.add("two parts",
            {textPart("=.\n..", 120000, MimePart::QuotedPrintableTransfer, true),
             textPart("ab", 10, MimePart::Base64Transfer)});
}

// Buffers are kept from one message for the next by the thread that sends them: a run of
// different messages sent one after the other through one client arrives byte for byte as
// each does from a fresh client in a fresh thread (which has kept nothing yet).
TEST(SmtpSession, MessagesInARowArriveAsEachSentAlone)
{
    RealServer server;
    ASSERT_TRUE(server.start("plain", Cert::Server, false));
    const int port = server.peer.port();
    // Two runs with equal contents but separate objects, so nothing a message or part may keep
    // from its first sending can help the second.
    MessageRun alone, inARow;
    addDifferentMessages(alone);
    addDifferentMessages(inARow);
    const int count = int(alone.messages.size());

    for (const auto &message : alone.messages) {
        bool sent = false;
        // The client is created, used and destroyed inside the new thread, because a socket
        // belongs to the thread that made it. A thread for each message means that no buffer of an
        // earlier one is at hand.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            auto client = makeClient(port, SmtpClient::PlainTcp);
            sent = client->connectToHost() && client->sendMail(*message);
            client->quit();
        }));
        thread->start();
        // Waiting for the thread to end also makes it right to read sent here, as the worker has
        // finished writing it.
        ASSERT_TRUE(thread->wait(60000));
        ASSERT_TRUE(sent) << message->getSubject().toStdString();
    }

    {
        // Kept buffers holding other bytes.
        MimeText junk(QString(400000, '#'));
        // With 400000 characters this is longer than the longest text sent below, which has
        // 300000. It is serialised in this thread, the one that sends the second run. None of the
        // texts contains "#" or "%", so a leftover byte would show up in the comparison.
        junk.setEncoding(MimePart::QuotedPrintableTransfer);
        MimeText more(QString(150000, '%'));
        junk.toBytes();
        more.toBytes();
    }
    auto client = makeClient(port, SmtpClient::PlainTcp);
    Recorder recorder(*client);
    ASSERT_TRUE(client->connectToHost());
    // One connection carries all the messages, without a new login or connect in between.
    for (const auto &message : inARow.messages)
        ASSERT_TRUE(client->sendMail(*message)) << message->getSubject().toStdString();
    client->quit();
    EXPECT_TRUE(recorder.seen.empty());

    // The server numbered both runs in one sequence. With the seven messages of each run, message
    // 0 is file 1 when sent alone and file 8 in the row; the last ones are files 7 and 14.
    for (int i = 0; i < count; ++i) {
        const QByteArray first = alone.received(server.out, i + 1, i);
        // Looks for the closing boundary first, because two messages that never arrived would both
        // be empty and compare as equal.
        EXPECT_TRUE(first.contains("\r\n--BOUNDARY--\r\n"));
        EXPECT_EQ(inARow.received(server.out, count + i + 1, i), first)
                << alone.messages[size_t(i)]->getSubject().toStdString();
    }
}

// Covers a client without a socket and one that was never connected. The calls have to return
// false in an orderly way, and the signals tell the cases apart.
TEST(SmtpSession, WithoutASocketOrAMessageNothingIsSent)
{
    // The value 9 gives the client no socket. Every step then fails without a signal, and quit()
    // must cope with it too.
    SmtpClient none("127.0.0.1", 25, static_cast<SmtpClient::ConnectionType>(9));
    Recorder silent(none);
    EmailAddress sender("s@example.com");
    MimeMessage message(true);
    message.setSender(&sender);
    EXPECT_EQ(none.getSocket(), nullptr);
    EXPECT_FALSE(none.connectToHost());
    EXPECT_FALSE(none.login());
    EXPECT_FALSE(none.sendMail(message));
    none.quit();
    EXPECT_TRUE(silent.seen.empty());

    SmtpClient unconnected("127.0.0.1", 25, SmtpClient::PlainTcp);
    Recorder recorder(unconnected);
    // Without a sender the message is refused before anything is written, so there is no error
    // signal, even though the client has no connection either.
    MimeMessage noSender(true);
    EXPECT_FALSE(unconnected.sendMail(noSender));
    EXPECT_TRUE(recorder.seen.empty());
    unconnected.quit();
    // Here quit() does try to write, and the missing connection is reported as a send that timed
    // out.
    EXPECT_EQ(recorder.errors(), std::vector<Error> {Error::SendTimedOut});
    // The rest pins the defaults a new client starts with, the times in milliseconds. Code that
    // relies on them, or a test that does not set its own, would notice a change.
    EXPECT_EQ(unconnected.getAuthMethod(), SmtpClient::AuthPlainMethod);
    EXPECT_EQ(unconnected.getConnectionTimeout(), 5000);
    EXPECT_EQ(unconnected.getResponseTimeout(), 5000);
    EXPECT_EQ(unconnected.getSendMessageTimeout(), 60000);
    EXPECT_EQ(unconnected.getDataResponseTimeout(), 600000);
    EXPECT_EQ(unconnected.getName(), "localhost");
    EXPECT_EQ(SmtpClient::defaultCaBundle(), "/etc/ssl/certs/ca-certificates.crt");
}

// The reply to the end of the message has its own wait, longer than that of the other
// replies: a server that scans the message before it confirms is awaited. When that wait runs
// out too, the message is known to be with the server; a cancel is refused from then on, and
// one before anything was sent ends the session without a message.
TEST(SmtpSession, TheEndOfTheMessageHasItsOwnWait)
{
    RealServer server;
    // The peer holds back its reply to the data longer than the 500 and 300 milliseconds set
    // below, but far less than 30000.
    ASSERT_TRUE(server.start("plain", Cert::Server, false, {"--data-delay", "1.5"}))
            << server.peer.errors().toStdString();
    EmailAddress sender("s@example.com"), reader("r@example.com");
    MimeText text("Hello");
    MimeMessage message(true);
    message.setSender(&sender);
    message.addTo(&reader);
    message.addPart(&text);
    // The first row waits long enough for the delayed reply. The second gives up after 300
    // milliseconds, although the server has the whole message by then.
    const struct
    {
        int dataWait;
        bool sent;
        std::vector<Error> errors;
    } cases[] = {{30000, true, {}}, {300, false, {Error::ResponseTimedOut}}};
    int received = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dataWait);
        auto client = makeClient(server.peer.port(), SmtpClient::PlainTcp);
        // Shorter than the server's delay on purpose: if sendMail() used this wait for the reply
        // to the data, the first row would fail.
        client->setResponseTimeout(500);
        client->setDataResponseTimeout(c.dataWait);
        Recorder recorder(*client);
        int transmitted = 0;
        QObject::connect(client.get(), &SmtpClient::messageTransmitted,
                         [&transmitted]() { ++transmitted; });
        ASSERT_TRUE(client->connectToHost());
        EXPECT_EQ(client->sendMail(message), c.sent);
        EXPECT_EQ(recorder.errors(), c.errors);
        // Emitted once in both rows, so it marks the end of the sending and not the server's
        // confirmation.
        EXPECT_EQ(transmitted, 1);
        EXPECT_TRUE(client->isMessageTransmitted());
        // The message can no longer be called back, so cancel() returns false and must not mark
        // the client as cancelled.
        EXPECT_FALSE(client->cancel());
        EXPECT_FALSE(client->isCancelled());
        // In both rows the server has recorded the message, also where sendMail() returned false.
        // A caller that simply sent again after that timeout would deliver it twice;
        // isMessageTransmitted() tells the two kinds of failure apart.
        EXPECT_FALSE(receivedMessage(server.out, ++received).isEmpty());
    }

    auto cancelled = makeClient(server.peer.port(), SmtpClient::PlainTcp);
    Recorder recorder(*cancelled);
    ASSERT_TRUE(cancelled->connectToHost());
    // Nothing of the message has been sent yet, so the cancel is accepted, and the sendMail()
    // after it fails at once.
    EXPECT_TRUE(cancelled->cancel());
    EXPECT_FALSE(cancelled->sendMail(message));
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_FALSE(cancelled->isMessageTransmitted());
    // A cancel is the caller's wish and not a failure, so no error is signalled for it.
    EXPECT_TRUE(recorder.seen.empty());
    // The session is over as well: the socket is closed, and this client is not left with an open
    // connection.
    EXPECT_EQ(cancelled->getSocket()->state(), QAbstractSocket::UnconnectedState);
}

} // namespace
