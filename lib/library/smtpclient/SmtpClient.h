#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <initializer_list>

class MimeMessage;
class QTcpSocket;

// One blocking SMTP submission session: connect (plain, TLS or STARTTLS), EHLO, AUTH,
// one message to all its recipients, QUIT. Failures return false and emit smtpError.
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

signals:
    void smtpError(SmtpClient::SmtpError e);

private slots:
    void socketStateChanged(QAbstractSocket::SocketState state);
    void socketError(QAbstractSocket::SocketError error);
    void socketReadyRead();

private:
    bool sendMessage(const QString &text);
    void writeData(const QByteArray &data);
    void writeMailData(std::initializer_list<QByteArray> pieces);
    void waitForResponse();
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
    QString responseText;
    int responseCode;
    QString caBundle;
};
