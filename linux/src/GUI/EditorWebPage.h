#pragma once

#include <QUrl>
#include <QWebPage>

// The web page of the editor view. The main frame shows only the editor page that the
// program loads itself: any other main-frame navigation is refused, and no new windows
// open. Every request bypasses the local cache.
class EditorWebPage : public QWebPage
{
    Q_OBJECT

public:
    explicit EditorWebPage(QObject *parent = nullptr);

    // Lets the next main-frame load of baseUrl through (the program's own setHtml).
    void expectMainFrameLoad(const QUrl &baseUrl);
    // Ends that permission (once the load has finished).
    void endExpectedLoad() { m_expected = QUrl(); }

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                 NavigationType type) override;
    QWebPage *createWindow(WebWindowType type) override;

private:
    QUrl m_expected;
};
