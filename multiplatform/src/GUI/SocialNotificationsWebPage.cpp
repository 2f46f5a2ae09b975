/*
 * Decides which addresses the web view may load and logs what it turns down. Navigation requests
 * other than link clicks pass through the scheme check in acceptNavigationRequest; clicks go on to
 * the base class, which applies the delegation policy set by the dialog. Refusals and TLS errors
 * share logRefusal, which stays silent until a dispatcher is set.
 */
#include "SocialNotificationsWebPage.h"

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

SocialNotificationsWebPage::SocialNotificationsWebPage(QObject *parent)
    : QWebPage(parent)
{
    // TLS errors are reported and never ignored, so the load simply fails.
    connect(networkAccessManager(), &QNetworkAccessManager::sslErrors, this,
            [this](QNetworkReply *reply, const QList<QSslError> &errors) {
                logRefusal("TLS error on " + reply->url().toDisplayString(), errors);
            });
}

bool SocialNotificationsWebPage::isLoadableAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    // QUrl stores schemes in lower case, so "HTTP" matches too. Of the about addresses only
    // about:blank itself passes.
    return scheme == "http" || scheme == "https" || url == QUrl("about:blank");
}

bool SocialNotificationsWebPage::acceptNavigationRequest(QWebFrame *frame,
                                                         const QNetworkRequest &request,
                                                         NavigationType type)
{
    // A clicked link goes to the dialog (delegated), which decides what to do with it.
    if (type == NavigationTypeLinkClicked)
        return QWebPage::acceptNavigationRequest(frame, request, type);
    if (!isLoadableAddress(request.url())) {
        logRefusal("Sharing page refused to load an address with the scheme \""
                   + request.url().scheme() + "\"");
        // Returning false cancels the navigation, leaving the current page in place.
        return false;
    }
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

void SocialNotificationsWebPage::logRefusal(const QString &what, const QList<QSslError> &errors)
{
    if (!m_dispatcher)
        return;
    QString text = what;
    // Several errors end up in one message, as in "what: first: second"; a scheme refusal passes
    // none and logs the bare text.
    for (const QSslError &error : errors)
        text += ": " + error.errorString();
    std::string message = JsonHelper::messageText(text.toUtf8().constData());
    m_dispatcher->RouteMessage(LoggerController::LogErrorMessagesMessage, message);
}
