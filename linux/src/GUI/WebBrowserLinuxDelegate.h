#pragma once

#include "WebBrowserController.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWebView>

#include <functional>
#include <string>

class DispatcherManager;
class EditorWebPage;
class MainWebViewDelegate;
class QWebFrame;
class QWebInspector;

// The web view of the main window's editor area. It hosts the editor page, gives its main
// frame the nativeApp object, feeds it the editor scripts once the page has loaded, runs the
// edit commands and decides the context menu.
class WebBrowserLinuxDelegate : public QWebView
{
    Q_OBJECT

public:
    using Scripts = WebBrowserController::Scripts;

    // What the page's messageReceiver gave back; NotReady: the page was not called, as the
    // editor scripts have not run in it yet (the answer is empty).
    enum class PageAnswer { Text, Undefined, NotText, NotReady };

    WebBrowserLinuxDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);
    ~WebBrowserLinuxDelegate() override;

    // Calls the page's messageReceiver with request; a text answer goes to answer (a null
    // answer gives the empty text).
    PageAnswer SendMessage(const std::string &request, std::string &answer);
    // Loads html into the main frame with basePath's file address as base.
    void LoadHtmlString(const std::string &html, const std::string &basePath);

    void Copy();
    void Cut();
    void Paste();
    void SelectAll();
    void Delete();
    void ShowInspector();

    // Supplies the deciphered editor scripts when the page has loaded.
    void setScriptsProvider(std::function<Scripts()> provider) { m_scripts = std::move(provider); }

    MainWebViewDelegate *webViewDelegate() const { return m_delegate; }
    bool isReady() const;

    QSize sizeHint() const override;

signals:
    // The Ctrl key went down: the main window revalidates its File and Edit menus.
    void menusNeedValidation();
    // A right click inside a canvas page: the main window shows its own context menu.
    void customMenuRequested();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The canvas runs no script, so the editor page learns of clicks and typing in it here;
    // the paste, undo and redo keys go to the editor page's own commands.
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void installBridge();
    void watchFrame(QWebFrame *frame);
    void frameLoadStarted();
    void frameLoadFinished();

private:
    void pageFinishedLoading();
    void blockDragsInCanvas();
    void showInputMenu(QContextMenuEvent *event);
    // Calls the editor page's script function pw.editor.<name>(arguments) when it is ready.
    QVariant callEditor(const QString &name, const QString &arguments = QString());

    DispatcherManager *m_dispatcher;
    EditorWebPage *m_page;
    MainWebViewDelegate *m_delegate;
    QPointer<QWebInspector> m_inspector;
    std::function<Scripts()> m_scripts;
    QSet<QObject *> m_loadingFrames;
    QUrl m_editorBase;
};
