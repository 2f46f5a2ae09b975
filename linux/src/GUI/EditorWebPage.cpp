#include "EditorWebPage.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QWebFrame>

namespace {

// Every resource is fetched anew: the editor files in the work folder change under the
// same names.
class NoCacheNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *data) override
    {
        QNetworkRequest fresh(request);
        fresh.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                           QNetworkRequest::AlwaysNetwork);
        return QNetworkAccessManager::createRequest(op, fresh, data);
    }
};

} // namespace

EditorWebPage::EditorWebPage(QObject *parent)
    : QWebPage(parent)
{
    setNetworkAccessManager(new NoCacheNetworkAccessManager(this));
}

void EditorWebPage::expectMainFrameLoad(const QUrl &baseUrl)
{
    m_expected = baseUrl;
}

bool EditorWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                            NavigationType type)
{
    if (!frame)
        return false; // a new window
    if (frame != mainFrame()) {
        // The canvas frame shows only the editor's own pages: a link clicked in a design
        // does not take it elsewhere.
        if (type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted
            || type == NavigationTypeFormResubmitted)
            return false;
        const QUrl url = request.url();
        if (!url.isLocalFile() && url.scheme() != "about")
            return false;
        return QWebPage::acceptNavigationRequest(frame, request, type);
    }
    if (m_expected.isValid() && request.url() == m_expected) {
        m_expected = QUrl();
        return true;
    }
    return false;
}

QWebPage *EditorWebPage::createWindow(WebWindowType)
{
    return nullptr;
}
