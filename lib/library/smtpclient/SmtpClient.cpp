#include "SmtpClient.h"

#include "ByteBufferPool.h"
#include "EmailAddress.h"
#include "MimeMessage.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

namespace {

QString g_defaultCaBundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");

bool holdsLineBreakOrNul(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return true;
    }
    return false;
}

// An envelope address goes between "<" and ">": anything that could close the path or add
// parameters to the command is refused.
bool isSafeEnvelopeAddress(const QString &address)
{
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char('<')
            || c == QLatin1Char('>'))
            return false;
    }
    return true;
}

// Bytes of mail data handed to the socket at a time.
const int dataChunkBytes = 64 * 1024;

// RFC 5321, 4.5.3.2.6: the client waits 10 minutes for the reply to the end of the data.
const int dataEndReplyMs = 10 * 60 * 1000;

} // namespace

SmtpClient::SmtpClient(const QString &host, int port, ConnectionType connectionType)
    : socket(nullptr)
    , host(host)
    , port(port)
    , connectionType(connectionType)
    , name(QStringLiteral("localhost"))
    , authMethod(AuthPlainMethod)
    , connectionTimeout(5000)
    , responseTimeout(5000)
    , sendMessageTimeout(60000)
    , dataResponseTimeout(dataEndReplyMs)
    , responseCode(0)
    , caBundle(g_defaultCaBundle)
{
    setConnectionType(connectionType);
    if (socket) {
        connect(socket, &QAbstractSocket::stateChanged, this, &SmtpClient::socketStateChanged);
        connect(socket, &QAbstractSocket::errorOccurred, this, &SmtpClient::socketError);
        connect(socket, &QIODevice::readyRead, this, &SmtpClient::socketReadyRead);
    }
}

SmtpClient::~SmtpClient() = default;

void SmtpClient::setConnectionType(ConnectionType type)
{
    connectionType = type;
    switch (type) {
    case PlainTcp:
        socket = new QTcpSocket(this);
        break;
    case TlsOnConnect:
    case StartTls:
        socket = new QSslSocket(this);
        break;
    default:
        // No socket: every operation then fails.
        socket = nullptr;
        break;
    }
}

void SmtpClient::applyTlsConfiguration()
{
    auto *ssl = qobject_cast<QSslSocket *>(socket);
    if (!ssl)
        return;
    QSslConfiguration config = ssl->sslConfiguration();
    config.setProtocol(QSsl::SecureProtocols);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Only the configured bundle is trusted; an unreadable bundle trusts nothing.
    config.setCaCertificates(QSslCertificate::fromPath(caBundle, QSsl::Pem));
    ssl->setSslConfiguration(config);
    ssl->setPeerVerifyName(host);
}

bool SmtpClient::connectToHost()
{
    if (!socket)
        return false;
    applyTlsConfiguration();
    if (connectionType == TlsOnConnect)
        static_cast<QSslSocket *>(socket)->connectToHostEncrypted(host, quint16(port));
    else
        socket->connectToHost(host, quint16(port));

    try {
        if (!waitUntil([this] { return socket->state() == QAbstractSocket::ConnectedState; },
                       connectionTimeout)) {
            emit smtpError(ConnectTimedOut);
            return false;
        }
        return connectSteps();
    } catch (const ResponseTimeoutException &) {
        return false;
    } catch (const SendMessageTimeoutException &) {
        return false;
    } catch (const CancelledException &) {
        socket->abort();
        return false;
    }
}

bool SmtpClient::connectSteps()
{
    waitForResponse();
    if (!expectReply(220))
        return false;
    if (!sendMessage(QLatin1String("EHLO ") + name))
        return false;
    waitForResponse();
    if (!expectReply(250))
        return false;
    if (connectionType != StartTls)
        return true;

    if (!sendMessage(QStringLiteral("STARTTLS")))
        return false;
    waitForResponse();
    if (!expectReply(220))
        return false;
    // Anything the server sent after its 220 arrived in the clear and could be taken for a
    // reply inside TLS: refuse the session instead.
    if (socket->bytesAvailable() > 0) {
        emit smtpError(ServerReplyError);
        return false;
    }
    auto *ssl = static_cast<QSslSocket *>(socket);
    ssl->startClientEncryption();
    if (!waitUntil([ssl] { return ssl->isEncrypted(); }, connectionTimeout)) {
        qDebug() << "SmtpClient TLS:" << ssl->errorString();
        emit smtpError(ConnectTimedOut);
        return false;
    }
    if (!sendMessage(QLatin1String("EHLO ") + name))
        return false;
    waitForResponse();
    return expectReply(250);
}

bool SmtpClient::expectReply(int code)
{
    if (responseCode == code)
        return true;
    emit smtpError(ServerReplyError);
    return false;
}

bool SmtpClient::login()
{
    return login(user, password, authMethod);
}

bool SmtpClient::login(const QString &user, const QString &password, AuthMethod method)
{
    if (!socket)
        return false;
    bool ok = false;
    try {
        ok = loginSteps(user, password, method);
    } catch (const ResponseTimeoutException &) {
        ok = false;
    } catch (const SendMessageTimeoutException &) {
        ok = false;
    } catch (const CancelledException &) {
        socket->abort();
        return false;
    }
    if (!ok)
        emit smtpError(AuthFailed);
    return ok;
}

bool SmtpClient::loginSteps(const QString &user, const QString &password, AuthMethod method)
{
    if (method == AuthLoginMethod) {
        if (!sendMessage(QStringLiteral("AUTH LOGIN")))
            return false;
        waitForResponse();
        if (responseCode != 334)
            return false;
        if (!sendMessage(QString::fromLatin1(user.toUtf8().toBase64())))
            return false;
        waitForResponse();
        if (responseCode != 334)
            return false;
        if (!sendMessage(QString::fromLatin1(password.toUtf8().toBase64())))
            return false;
        waitForResponse();
        return responseCode == 235;
    }
    const QByteArray plain =
            QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0') + password.toUtf8();
    if (!sendMessage(QLatin1String("AUTH PLAIN ") + QString::fromLatin1(plain.toBase64())))
        return false;
    waitForResponse();
    return responseCode == 235;
}

bool SmtpClient::sendMail(MimeMessage &message)
{
    if (!socket || !message.getSender() || !message.getContent())
        return false;
    try {
        return mailSteps(message);
    } catch (const ResponseTimeoutException &) {
        return false;
    } catch (const SendMessageTimeoutException &) {
        return false;
    } catch (const CancelledException &) {
        socket->abort();
        return false;
    }
}

bool SmtpClient::mailSteps(MimeMessage &message)
{
    if (!sendEnvelopeCommand(QStringLiteral("MAIL FROM: <"), message.getSender()->getAddress()))
        return false;
    waitForResponse();
    if (responseCode != 250)
        return false;

    const MimeMessage::RecipientType types[] = {MimeMessage::ToRecipient, MimeMessage::CcRecipient,
                                                MimeMessage::BccRecipient};
    for (const auto type : types) {
        for (const EmailAddress *recipient : message.getRecipients(type)) {
            if (!sendEnvelopeCommand(QStringLiteral("RCPT TO: <"), recipient->getAddress()))
                return false;
            waitForResponse();
            if (responseCode != 250)
                return false;
        }
    }

    if (!sendMessage(QStringLiteral("DATA")))
        return false;
    waitForResponse();
    if (responseCode != 354)
        return false;

    writeMailData({message.headerBytes(), message.getContent()->toBytes()});
    waitForResponse(dataResponseTimeout);
    return responseCode == 250;
}

// The mail data as SMTP carries it, written in chunks as it is made: every line ends in CR LF,
// and every line that begins with a full stop gets one more in front (the server removes it),
// so that the text arrives as it is and can never end the DATA phase early and have the rest
// read as commands. Then the end of the data: CR LF, a full stop, CR LF.
void SmtpClient::writeMailData(std::initializer_list<QByteArray> pieces)
{
    static const char ending[] = "\r\n.\r\n";
    const int endingBytes = int(sizeof ending) - 1;
    QByteArray chunk = ByteBufferPool::take(dataChunkBytes + endingBytes);
    chunk.resize(dataChunkBytes + endingBytes);
    char *out = chunk.data();
    int used = 0;
    bool lineStart = true;
    bool afterCr = false; // a CR ended the last piece: a LF opening the next belongs to it
    for (const QByteArray &piece : pieces) {
        const char *in = piece.constData();
        const int size = piece.size();
        for (int i = 0; i < size; ++i) {
            const char ch = in[i];
            if (afterCr) {
                afterCr = false;
                if (ch == '\n')
                    continue;
            }
            if (used >= dataChunkBytes) {
                writeData(QByteArray::fromRawData(out, used));
                used = 0;
            }
            if (ch == '\r' || ch == '\n') {
                out[used++] = '\r';
                out[used++] = '\n';
                if (ch == '\r') {
                    if (i + 1 < size && in[i + 1] == '\n')
                        ++i;
                    else
                        afterCr = i + 1 == size;
                }
                lineStart = true;
                continue;
            }
            if (lineStart && ch == '.')
                out[used++] = '.';
            lineStart = false;
            out[used++] = ch;
        }
    }
    if (used + endingBytes > chunk.size()) {
        writeData(QByteArray::fromRawData(out, used));
        used = 0;
    }
    std::memcpy(out + used, ending, endingBytes);
    writeData(QByteArray::fromRawData(out, used + endingBytes), true);
    ByteBufferPool::give(chunk);
}

bool SmtpClient::sendEnvelopeCommand(const QString &command, const QString &address)
{
    if (!isSafeEnvelopeAddress(address)) {
        emit smtpError(ClientReplyError);
        return false;
    }
    return sendMessage(command + address + QLatin1Char('>'));
}

void SmtpClient::quit()
{
    if (!socket)
        return;
    try {
        sendMessage(QStringLiteral("QUIT"));
    } catch (const SendMessageTimeoutException &) {
        // Already reported; the connection ends when the client goes.
    } catch (const CancelledException &) {
        socket->abort();
    }
}

bool SmtpClient::cancel()
{
    if (transmitted && !cancelled)
        return false;
    cancelled = true;
    if (waitLoop) {
        *waitWoken = true;
        waitLoop->quit();
    }
    return true;
}

bool SmtpClient::isCancelled() const
{
    return cancelled;
}

bool SmtpClient::isMessageTransmitted() const
{
    return transmitted;
}

bool SmtpClient::sendMessage(const QString &text)
{
    // A line break or NUL inside a command would let outside text add commands of its own.
    if (holdsLineBreakOrNul(text)) {
        emit smtpError(ClientReplyError);
        return false;
    }
    writeData(text.toUtf8() + "\r\n");
    return true;
}

// Written data not yet taken by the network, the encrypted bytes included.
qint64 SmtpClient::bytesPending() const
{
    const auto *ssl = qobject_cast<const QSslSocket *>(socket);
    return socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
}

void SmtpClient::writeData(const QByteArray &data, bool endOfMessage)
{
    if (cancelled)
        throw CancelledException();
    const qint64 written = socket->write(data);
    bool ok = written == data.size();
    if (ok && endOfMessage) {
        // From here on the server holds the whole message and may deliver it.
        transmitted = true;
        emit messageTransmitted();
    }
    // Every batch the network takes grants the full time again.
    while (ok && bytesPending() > 0) {
        const qint64 before = bytesPending();
        ok = waitUntil([this, before] { return bytesPending() < before; }, sendMessageTimeout);
    }
    if (!ok) {
        emit smtpError(SendTimedOut);
        throw SendMessageTimeoutException();
    }
}

void SmtpClient::waitForResponse()
{
    waitForResponse(responseTimeout);
}

void SmtpClient::waitForResponse(int msec)
{
    for (;;) {
        while (socket->canReadLine()) {
            if (readReplyLine())
                return;
        }
        // Every batch of reply data grants the full time again.
        const qint64 before = socket->bytesAvailable();
        if (!waitUntil([this, before] { return socket->bytesAvailable() > before; }, msec)) {
            emit smtpError(ResponseTimedOut);
            throw ResponseTimeoutException();
        }
    }
}

// Lets the thread's event loop run until done() holds (true), the connection is gone or msec
// pass (false). Any event of the socket or the clock ends one turn and done() is asked again.
// A cancel, or a loop ended by its owner rather than by this wait (the program quits), ends
// the session: CancelledException.
bool SmtpClient::waitUntil(const std::function<bool()> &done, int msec)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (cancelled)
            throw CancelledException();
        if (done())
            return true;
        if (socket->state() == QAbstractSocket::UnconnectedState)
            return false;
        const qint64 left = msec - clock.elapsed();
        if (left <= 0)
            return false;

        QEventLoop loop;
        bool woken = false;
        const auto wake = [&loop, &woken]() {
            woken = true;
            loop.quit();
        };
        QTimer clockTurn;
        clockTurn.setSingleShot(true);
        connect(&clockTurn, &QTimer::timeout, &loop, wake);
        connect(socket, &QIODevice::readyRead, &loop, wake);
        connect(socket, &QIODevice::bytesWritten, &loop, wake);
        connect(socket, &QAbstractSocket::stateChanged, &loop, wake);
        connect(socket, &QAbstractSocket::errorOccurred, &loop, wake);
        if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
            connect(ssl, &QSslSocket::encrypted, &loop, wake);
            connect(ssl, &QSslSocket::encryptedBytesWritten, &loop, wake);
        }
        clockTurn.start(int(left));
        waitLoop = &loop;
        waitWoken = &woken;
        loop.exec();
        waitLoop = nullptr;
        waitWoken = nullptr;
        if (!woken)
            cancelled = true;
    }
}

bool SmtpClient::readReplyLine()
{
    const QByteArray line = socket->readLine();
    responseText = QString::fromUtf8(line);
    responseCode = 0;
    if (line.size() >= 3 && isdigit(uchar(line[0])) && isdigit(uchar(line[1]))
        && isdigit(uchar(line[2])))
        responseCode = line.left(3).toInt();
    if (responseCode >= 400 && responseCode <= 499)
        emit smtpError(ServerReplyError);
    else if (responseCode >= 500 && responseCode <= 599)
        emit smtpError(ClientReplyError);
    // The last line of a reply has a blank after its code; a bare code ends it too.
    if (line.size() < 4)
        return false;
    const char fourth = line.at(3);
    return fourth == ' ' || fourth == '\r' || fourth == '\n';
}

void SmtpClient::socketStateChanged(QAbstractSocket::SocketState) { }

void SmtpClient::socketError(QAbstractSocket::SocketError) { }

void SmtpClient::socketReadyRead() { }

void SmtpClient::setHost(const QString &host)
{
    this->host = host;
}

QString SmtpClient::getHost() const
{
    return host;
}

void SmtpClient::setPort(int port)
{
    this->port = port;
}

int SmtpClient::getPort() const
{
    return port;
}

SmtpClient::ConnectionType SmtpClient::getConnectionType() const
{
    return connectionType;
}

void SmtpClient::setName(const QString &name)
{
    this->name = name;
}

QString SmtpClient::getName() const
{
    return name;
}

void SmtpClient::setUser(const QString &user)
{
    this->user = user;
}

QString SmtpClient::getUser() const
{
    return user;
}

void SmtpClient::setPassword(const QString &password)
{
    this->password = password;
}

QString SmtpClient::getPassword() const
{
    return password;
}

void SmtpClient::setAuthMethod(AuthMethod method)
{
    authMethod = method;
}

SmtpClient::AuthMethod SmtpClient::getAuthMethod() const
{
    return authMethod;
}

void SmtpClient::setConnectionTimeout(int msec)
{
    connectionTimeout = msec;
}

int SmtpClient::getConnectionTimeout() const
{
    return connectionTimeout;
}

void SmtpClient::setResponseTimeout(int msec)
{
    responseTimeout = msec;
}

int SmtpClient::getResponseTimeout() const
{
    return responseTimeout;
}

void SmtpClient::setSendMessageTimeout(int msec)
{
    sendMessageTimeout = msec;
}

int SmtpClient::getSendMessageTimeout() const
{
    return sendMessageTimeout;
}

void SmtpClient::setDataResponseTimeout(int msec)
{
    dataResponseTimeout = msec;
}

int SmtpClient::getDataResponseTimeout() const
{
    return dataResponseTimeout;
}

QString SmtpClient::getResponseText() const
{
    return responseText;
}

int SmtpClient::getResponseCode() const
{
    return responseCode;
}

QTcpSocket *SmtpClient::getSocket() const
{
    return socket;
}

void SmtpClient::setCaBundle(const QString &path)
{
    caBundle = path;
}

QString SmtpClient::getCaBundle() const
{
    return caBundle;
}

void SmtpClient::setDefaultCaBundle(const QString &path)
{
    g_defaultCaBundle = path;
}

QString SmtpClient::defaultCaBundle()
{
    return g_defaultCaBundle;
}
