#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>

class MimeMessage;
class QEventLoop;
class QTcpSocket;

// One SMTP submission session: connect (plain, TLS or STARTTLS), EHLO, AUTH, one message to
// all its recipients, QUIT. Each operation returns when it has ended; while it waits for the
// server the calling thread's event loop runs, so a window stays alive and can cancel.
// Failures return false and emit smtpError.
class SmtpClient : public QObject
{
    Q_OBJECT
public:
    enum ConnectionType { PlainTcp = 0, TlsOnConnect = 1, StartTls = 2 };
    enum AuthMethod { AuthPlainMethod = 0, AuthLoginMethod = 1 };
    enum SmtpError {
        ConnectTimedOut = 0,
        ResponseTimedOut = 1,
        SendTimedOut = 2,
        AuthFailed = 3,
        ServerReplyError = 4,
        ClientReplyError = 5
    };
    Q_ENUM(SmtpError)

    class ResponseTimeoutException
    {
    };
    class SendMessageTimeoutException
    {
    };

    SmtpClient(const QString &host, int port, ConnectionType connectionType);
    ~SmtpClient() override;

    void setHost(const QString &host);
    QString getHost() const;
    void setPort(int port);
    int getPort() const;
    void setConnectionType(ConnectionType type);
    ConnectionType getConnectionType() const;
    void setName(const QString &name);
    QString getName() const;
    void setUser(const QString &user);
    QString getUser() const;
    void setPassword(const QString &password);
    QString getPassword() const;
    void setAuthMethod(AuthMethod method);
    AuthMethod getAuthMethod() const;
    void setConnectionTimeout(int msec);
    int getConnectionTimeout() const;
    void setResponseTimeout(int msec);
    int getResponseTimeout() const;
    void setSendMessageTimeout(int msec);
    int getSendMessageTimeout() const;
    // The wait for the reply to the end of the message data (RFC 5321: 10 minutes), which a
    // server may spend scanning the message.
    void setDataResponseTimeout(int msec);
    int getDataResponseTimeout() const;
    QString getResponseText() const;
    int getResponseCode() const;
    QTcpSocket *getSocket() const;

    // The PEM file of the certificate authorities trusted for TLS. Each new client starts with
    // the process-wide default, which the application sets from its CA-bundle setting.
    void setCaBundle(const QString &path);
    QString getCaBundle() const;
    static void setDefaultCaBundle(const QString &path);
    static QString defaultCaBundle();

    bool connectToHost();
    bool login();
    bool login(const QString &user, const QString &password, AuthMethod method = AuthPlainMethod);
    bool sendMail(MimeMessage &message);
    void quit();

    // Ends the session without the message: the running or next wait stops, the connection is
    // dropped and every operation returns false. Refused (false) once the end of the message
    // has been handed to the server, which may deliver it whatever the client does.
    bool cancel();
    // Cancelled, or a wait was ended by the event loop's owner (the program quits).
    bool isCancelled() const;
    // The whole message, with its end, has been handed to the server.
    bool isMessageTransmitted() const;

signals:
    void smtpError(SmtpClient::SmtpError e);
    // The end of the message has just been handed to the server; its reply is awaited next.
    void messageTransmitted();

private slots:
    void socketStateChanged(QAbstractSocket::SocketState state);
    void socketError(QAbstractSocket::SocketError error);
    void socketReadyRead();

private:
    class CancelledException
    {
    };

    bool sendMessage(const QString &text);
    void writeData(const QByteArray &data, bool endOfMessage = false);
    void writeMailData(std::initializer_list<QByteArray> pieces);
    void waitForResponse();
    void waitForResponse(int msec);
    bool waitUntil(const std::function<bool()> &done, int msec);
    qint64 bytesPending() const;
    bool readReplyLine();
    bool connectSteps();
    bool loginSteps(const QString &user, const QString &password, AuthMethod method);
    bool mailSteps(MimeMessage &message);
    bool sendEnvelopeCommand(const QString &command, const QString &address);
    bool expectReply(int code);
    void applyTlsConfiguration();

    QTcpSocket *socket;
    QString host;
    int port;
    ConnectionType connectionType;
    QString name;
    QString user;
    QString password;
    AuthMethod authMethod;
    int connectionTimeout;
    int responseTimeout;
    int sendMessageTimeout;
    int dataResponseTimeout;
    QString responseText;
    int responseCode;
    QString caBundle;
    bool cancelled = false;
    bool transmitted = false;
    QEventLoop *waitLoop = nullptr;
    bool *waitWoken = nullptr;
};
