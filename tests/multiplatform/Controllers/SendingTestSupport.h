/*
 * Provides the two building blocks for tests that send e-mail: a dispatcher with its controllers
 * attached, and a local SMTP server process that keeps what it receives. A test starts the peer,
 * passes its port to addServer() to store a matching server record, and uses the returned
 * reference in its sending requests. Preference replies read and write two strings of the struct,
 * so a stored server is seen by later requests. Received messages are read back from files that
 * the peer writes.
 */
#pragma once

#include "DispatcherManager.h"
#include "EmailServersController.h"
#include "ErrorLog.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "RecordingReceiver.h"
#include "SmtpController.h"
#include "SmtpDelegate.h"
#include "TestEnvironment.h"

#include "../../lib/smtpclient/PeerProcess.h"
#include "../../lib/smtpclient/TestCertificates.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <string>
#include <vector>

// The e-mail sending controllers with their neighbours: the real servers and SMTP
// controllers, an in-memory preference store for the server collection and the default
// server, and recording stand-ins for the publishing side, recipients and files.
namespace SendingTest {

// The dispatcher is declared first because the other members take its address, and members are
// destroyed in reverse, so it outlives them all.
struct Neighbours
{
    Neighbours()
    {
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &log);
        dispatcher.AttachReceiver(MessageCodes::EmailServersController, &servers);
        dispatcher.AttachReceiver(MessageCodes::SmtpController, &smtp);
        // The lambda reads the member when it is called, so a test can also assign stored directly
        // and the next request sees it.
        prefs.replies[PreferencesController::GetEmailServersInfoMessage] =
                [this](const std::string &) { return stored; };
        // The new text replaces the whole collection; nothing is merged with what was stored
        // before.
        prefs.replies[PreferencesController::SetEmailServersInfoMessage] =
                [this](const std::string &text) {
                    stored = text;
                    return std::string();
                };
        prefs.replies[PreferencesController::GetDefaultEmailServerMessage] =
                [this](const std::string &) { return defaultServer; };
        prefs.replies[PreferencesController::SetDefaultEmailServerMessage] =
                [this](const std::string &text) {
                    defaultServer = text;
                    return std::string();
                };
    }
    // This body runs before any member is destroyed, so the dispatcher no longer holds the three
    // receivers when they go. The log is detached last.
    ~Neighbours()
    {
        dispatcher.DeAttachReceiver(MessageCodes::SmtpController);
        dispatcher.DeAttachReceiver(MessageCodes::EmailServersController);
        dispatcher.DeAttachReceiver(MessageCodes::LoggerController);
    }

    std::string ask(int type, const Json::Value &request)
    {
        return dispatcher.Ask(type, JsonHelper::WriteJsonToString(request));
    }
    // Use this where the reply is a JSON object, and ask() where the raw text itself matters.
    Json::Value askJson(int type, const Json::Value &request)
    {
        return JsonHelper::readObject(ask(type, request));
    }

    // Stores a server record for 127.0.0.1 and answers its reference.
    Json::Value addServer(int port, const std::string &security, bool auth,
                          const std::string &type = "smtp",
                          const std::string &password = "secret pass")
    {
        Json::Value record(Json::objectValue);
        // The record is sent with id -1, and the reference below takes its id from the reply, so
        // callers get the id that the servers controller answered.
        record["id"] = -1;
        record["type"] = type;
        record["server"] = "127.0.0.1";
        record["port"] = port;
        record["security"] = security;
        record["auth"] = auth;
        // User "u" with the default password matches the login that SmtpPeer sets up; another
        // password gives a login that the peer was not told about.
        record["username"] = "u";
        record["password"] = password;
        const Json::Value storedRecord =
                askJson(EmailServersController::SetEmailServerMessage, record);
        Json::Value reference(Json::objectValue);
        reference["id"] = storedRecord["id"];
        reference["server"] = storedRecord["server"];
        reference["username"] = storedRecord["username"];
        return reference;
    }

    DispatcherManager dispatcher;
    ErrorLog log {&dispatcher};
    RecordingReceiver prefs {&dispatcher, MessageCodes::PreferencesController, nullptr,
                             RecordingReceiver::Unanswered::Empty};
    RecordingReceiver publish {&dispatcher, MessageCodes::PublishController, nullptr,
                               RecordingReceiver::Unanswered::Empty};
    RecordingReceiver files {&dispatcher, MessageCodes::FileSystemController, nullptr,
                             RecordingReceiver::Unanswered::Empty};
    RecordingReceiver lists {&dispatcher, MessageCodes::ListsController, nullptr,
                             RecordingReceiver::Unanswered::Empty};
    RecordingReceiver profiles {&dispatcher, MessageCodes::ProfilesController, nullptr,
                                RecordingReceiver::Unanswered::Empty};
    std::string stored = "{\"counter\":0,\"email_servers\":{}}";
    std::string defaultServer = "{\"id\":-1,\"server\":\"\",\"username\":\"\"}";
    // Must stay above smtp, which takes the raw pointer in its initialiser and does not outlive
    // the dialog.
    std::unique_ptr<SmtpDelegate> dialog {new SmtpDelegate(&dispatcher, nullptr)};
    EmailServersController servers {nullptr, &dispatcher};
    SmtpController smtp {dialog.get(), &dispatcher};
};

// The aiosmtpd peer, with the user "u" / "secret pass" when auth is on; extra arguments such
// as "--greeting-delay" go to the peer as they are.
struct SmtpPeer
{
    // Returns false without starting anything if there are no test certificates. selfSigned swaps
    // both certificate and key, as the two have to belong together.
    bool start(const QString &mode, bool auth = true, bool selfSigned = false,
               const QStringList &extra = {})
    {
        const auto &certs = TestCertificates::get();
        if (certs.caFile.isEmpty())
            return false;
        // This is a static setting, not one of this object, and it is not restored when the peer
        // goes away.
        SmtpClient::setDefaultCaBundle(certs.caFile);
        // Set before the peer starts, because the same folder is passed as "--out" and read by
        // messages().
        out = QString::fromStdString(TestEnvironment::makeTempDir("smtp"));
        QStringList args {"--mode", mode,
                          "--cert", selfSigned ? certs.selfSignedCert : certs.serverCert,
                          "--key",  selfSigned ? certs.selfSignedKey : certs.serverKey,
                          "--out",  out};
        if (auth)
            args << "--user"
                 << "u:secret pass";
        return peer.start("smtp_peer.py", args + extra);
    }
    int port() const { return peer.port(); }

    // The messages received so far, in order.
    std::vector<QJsonObject> messages() const
    {
        // Reads msg-1.json, msg-2.json and so on until one cannot be opened, so a gap would end
        // the list early. No messages gives an empty list, and later arrivals need a new call.
        std::vector<QJsonObject> found;
        for (int n = 1;; ++n) {
            QFile file(out + QString("/msg-%1.json").arg(n));
            if (!file.open(QIODevice::ReadOnly))
                return found;
            found.push_back(QJsonDocument::fromJson(file.readAll()).object());
        }
    }
    // The peer stores the message as base64, so line endings and non-ASCII bytes come back exactly
    // as received.
    static QByteArray content(const QJsonObject &message)
    {
        return QByteArray::fromBase64(message["content_b64"].toString().toLatin1());
    }
    static QByteArray headers(const QJsonObject &message)
    {
        const QByteArray all = content(message);
        // The 2 keeps the line break of the last header and drops the blank line. For "A:
        // 1\r\n\r\nHi" the separator is at 4, so the first 6 bytes, "A: 1\r\n", are returned.
        return all.left(all.indexOf("\r\n\r\n") + 2);
    }

    PeerProcess peer;
    QString out;
};

} // namespace SendingTest
