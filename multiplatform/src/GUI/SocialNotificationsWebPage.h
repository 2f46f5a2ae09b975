#pragma once

#include <QList>
#include <QSslError>
#include <QWebPage>

class DispatcherManager;

// The sharing dialog's page: it loads only http and https addresses, whether the page, a
// script, a form or a redirect asks for them. Link clicks are delegated to the dialog.
class SocialNotificationsWebPage : public QWebPage
{
    Q_OBJECT

public:
    explicit SocialNotificationsWebPage(QObject *parent = nullptr);

    void setDispatcher(DispatcherManager *dispatcher) { m_dispatcher = dispatcher; }

    // http and https, and the empty page the dialog starts with.
    static bool isLoadableAddress(const QUrl &url);

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                 NavigationType type) override;

private:
    void logRefusal(const QString &what, const QList<QSslError> &errors = {});

    DispatcherManager *m_dispatcher = nullptr;
};
