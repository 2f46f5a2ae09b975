#pragma once

#include <QObject>
#include <QString>

class DispatcherManager;

// The object behind the editor page's nativeApp: it carries the page's calls into the
// dispatcher. The page reaches only messageDispatch (see WebBrowserLinuxDelegate, which
// wraps this object before the page sees it).
class MainWebViewDelegate : public QObject
{
    Q_OBJECT

public:
    MainWebViewDelegate(DispatcherManager *dispatcher, QObject *parent = nullptr);

    // One page message {"controller", "method", "params"}; answers the routed answer, or ""
    // for a refused message. Synchronous: handlers may call the page again before it returns.
    Q_INVOKABLE QString messageDispatch(const QString &message);

    // True once the editor scripts were evaluated in the page on show; false after every new
    // load of the editor page.
    bool isReady() const { return m_isReady; }
    void setIsReady(bool ready) { m_isReady = ready; }

private:
    DispatcherManager *m_dispatcher;
    bool m_isReady = false;
};
