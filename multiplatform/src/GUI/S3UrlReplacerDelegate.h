#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <string>

class DispatcherManager;
class QNetworkAccessManager;

// Asks a storage address for its redirect target with one HTTP HEAD request and puts the
// target in place of the address. One hop, no cookies, the system's TLS verification.
class S3UrlReplacerDelegate : public QObject
{
    Q_OBJECT

public:
    explicit S3UrlReplacerDelegate(DispatcherManager *dispatcher, QObject *parent = nullptr);

    // The content (UTF-8) with every occurrence of url, in any letter case, replaced by the
    // address it redirects to; unchanged when there is no usable answer within the limit.
    std::string replaceUrl(const std::string &url, const std::string &content);

    // The wait for one answer, in milliseconds.
    void setTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    // The certificate authorities that HTTPS answers must verify against (a PEM bundle).
    void setCaBundle(const QString &path);

private:
    // Built on the first look-up: a network manager is a cost start-up need not pay.
    QNetworkAccessManager *network();
    const QList<QSslCertificate> &caCertificates();

    DispatcherManager *m_dispatcher;
    QNetworkAccessManager *m_network = nullptr;
    int m_timeLimit = 2000;

    QString m_caBundle;
    QList<QSslCertificate> m_caCertificates;
    bool m_caLoaded = false;
};
