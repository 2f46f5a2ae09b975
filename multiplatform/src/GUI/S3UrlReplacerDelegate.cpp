/*
 * Replaces a storage address inside a text with the address it redirects to. replaceUrl() checks
 * the address, sends one HEAD request through the manager that network() builds once, and waits in
 * a local event loop until the answer or the time limit. Each failure path returns the content as
 * it came. The wait lets other events of the thread run, so a caller can be entered again while it
 * lasts.
 */
#include "S3UrlReplacerDelegate.h"

#include "AppConfig.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace {

// Both the address asked and the target it names must pass this, so a redirect to another scheme,
// such as ftp or file, changes nothing.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

} // namespace

S3UrlReplacerDelegate::S3UrlReplacerDelegate(DispatcherManager *dispatcher, QObject *parent)
    : QObject(parent)
    , m_dispatcher(dispatcher)
{
    setCaBundle(QString::fromStdString(
            AppConfig::instance().value("tls.ca_bundle", "/etc/ssl/certs/ca-certificates.crt")));
}

void S3UrlReplacerDelegate::setCaBundle(const QString &path)
{
    // Read on the first look-up: parsing the whole bundle is a cost start-up need not pay.
    m_caBundle = path;
    m_caCertificates.clear();
    m_caLoaded = false;
}

QNetworkAccessManager *S3UrlReplacerDelegate::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // No cookie is kept between look-ups.
        m_network->setCookieJar(nullptr);
    }
    return m_network;
}

const QList<QSslCertificate> &S3UrlReplacerDelegate::caCertificates()
{
    // The flag, not the list, marks the load as done, so a bundle that yields no certificate is
    // not parsed again; replaceUrl() then leaves Qt's default TLS settings in place.
    if (!m_caLoaded) {
        m_caCertificates = QSslCertificate::fromPath(m_caBundle, QSsl::Pem);
        m_caLoaded = true;
    }
    return m_caCertificates;
}

std::string S3UrlReplacerDelegate::replaceUrl(const std::string &url, const std::string &content)
{
    const QUrl address = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::TolerantMode);
    if (!isWebAddress(address))
        return content;

    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // HTTP/2 carries header names in lower case, which the exact match on "Location" below would
    // miss.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!caCertificates().isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(caCertificates());
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = network()->head(request);

    // A loop and a timer of this look-up's own: a late answer finds nobody waiting.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_timeLimit);
    if (!reply->isFinished())
        loop.exec();

    const bool finished = reply->isFinished();
    if (!finished) {
        // abort() emits finished(); with the signals cut first, it reaches nobody.
        reply->disconnect();
        reply->abort();
    }
    timer.stop();
    std::string result = content;
    if (finished && reply->error() == QNetworkReply::NoError) {
        for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs()) {
            if (header.first != "Location")
                continue;
            const QUrl location(QString::fromLatin1(header.second), QUrl::TolerantMode);
            // A relative target is completed first: "/b?x=1" answered for path /a becomes /b on
            // the same host, the query being dropped when it is written.
            const QUrl target = address.resolved(location);
            if (isWebAddress(target)) {
                const QString written = target.toString(QUrl::FullyEncoded | QUrl::RemoveQuery);
                result = QString::fromStdString(content)
                                 .replace(QString::fromStdString(url), written, Qt::CaseInsensitive)
                                 .toStdString();
            }
            break;
        }
    }
    reply->deleteLater();
    return result;
}
