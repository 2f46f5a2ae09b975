/*
 * Hosts the editor page in a web view and connects it to the rest of the program. LoadHtmlString
 * starts a load and marks the page not ready. The load signals of all frames then fill and empty
 * m_loadingFrames, and when that set runs empty the editor scripts run, the page counts as ready
 * and the start-load message is routed. Until then SendMessage and callEditor leave the page
 * alone. Input handling depends on the frame in use: the main frame holds the panels, an inner
 * frame the canvas.
 */
#include "WebBrowserLinuxDelegate.h"

#include "DispatcherManager.h"
#include "EditorWebPage.h"
#include "MainWebViewDelegate.h"
#include "MessageCodes.h"
#include "WebBrowserController.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QVariantMap>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHitTestResult>
#include <QWebInspector>
#include <QWebSettings>

namespace {

// The page sees a plain script object with one function, not the QObject itself (whose
// inherited slots, deleteLater among them, would be callable too).
const char kBridgeName[] = "__pwNativeBridge";
// The raw object stays reachable only inside the closure, and its argument is turned into a string
// first. The try block keeps a failing defineProperty from ending the script before the delete
// that removes the temporary global name.
const char kWrapBridge[] = "(function (bridge) {"
                           "  var app = {messageDispatch: function (text) {"
                           "    return bridge.messageDispatch(String(text)); }};"
                           "  Object.freeze(app);"
                           "  try { Object.defineProperty(window, 'nativeApp', {value: app,"
                           "    writable: false, configurable: false, enumerable: false});"
                           "  } catch (e) {}"
                           "})(window.__pwNativeBridge); delete window.__pwNativeBridge;";

// Drags out of the page and its canvas documents are cancelled before they start.
const char kBlockDrags[] =
        "(function () {"
        "  function block(e) { e.preventDefault(); }"
        "  function guard(d) { if (d && !d.__pwNoDrag) {"
        "    d.__pwNoDrag = true; d.addEventListener('dragstart', block, true); } }"
        "  guard(document);"
        "  var frames = document.getElementsByTagName('iframe');"
        "  for (var i = 0; i < frames.length; i++) {"
        "    try { guard(frames[i].contentDocument); } catch (e) {} }"
        "})();";

// The byte count goes along with the data, so a NUL inside the text does not cut it short.
QString literal(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return QString::fromStdString(WebBrowserController::ScriptStringLiteral(
            std::string(utf8.constData(), static_cast<size_t>(utf8.size()))));
}

// An input without a type attribute yields the empty text and passes the type test like a text
// field; a textarea fails at the tag name.
bool isEditableInput(const QWebElement &element)
{
    if (element.isNull() || element.tagName().compare("INPUT", Qt::CaseInsensitive) != 0)
        return false;
    const QString type = element.attribute("type").toLower();
    return type != "checkbox" && type != "radio" && element.attribute("disabled") != "disabled";
}

} // namespace

WebBrowserLinuxDelegate::WebBrowserLinuxDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QWebView(parent)
    , m_dispatcher(dispatcher)
    , m_page(new EditorWebPage(this))
    , m_delegate(new MainWebViewDelegate(dispatcher, this))
{
    setPage(m_page);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHorizontalStretch(1);
    policy.setVerticalStretch(1);
    setSizePolicy(policy);
    setAcceptDrops(false);
    // This setting is static, so it switches the object cache off for every page of the process.
    QWebSettings::setObjectCacheCapacities(0, 0, 0);
    // Needed for QWebInspector. It also adds the Inspect action to the standard context menu,
    // which showInputMenu takes out again.
    m_page->settings()->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);

    QWebFrame *main = m_page->mainFrame();
    // A new load clears the window object and everything added to it, so the bridge has to be
    // installed again each time.
    connect(main, &QWebFrame::javaScriptWindowObjectCleared, this,
            &WebBrowserLinuxDelegate::installBridge);
    connect(m_page, &QWebPage::frameCreated, this, &WebBrowserLinuxDelegate::watchFrame);
    // The main frame exists before frameCreated is connected, so it has to be hooked by hand.
    watchFrame(main);
    // Filtering at the application lets eventFilter see the Ctrl key wherever the focus is, not
    // just in this view.
    qApp->installEventFilter(this);
}

WebBrowserLinuxDelegate::~WebBrowserLinuxDelegate()
{
    qApp->removeEventFilter(this);
    // The inspector has no parent to delete it, and it shows m_page, so it goes first. The
    // QPointer is null if none was opened.
    delete m_inspector;
    // The page is destroyed after this object and stops its loads on the way, which reports
    // load-finished: nothing may reach this half-destroyed view then.
    m_page->disconnect(this);
    // A std::function, because the lambda calls itself to reach nested frames. This also cuts the
    // destroyed handlers, which would touch m_loadingFrames.
    std::function<void(QWebFrame *)> unhook = [&](QWebFrame *frame) {
        frame->disconnect(this);
        for (QWebFrame *child : frame->childFrames())
            unhook(child);
    };
    unhook(m_page->mainFrame());
}

bool WebBrowserLinuxDelegate::isReady() const
{
    return m_delegate->isReady();
}

QSize WebBrowserLinuxDelegate::sizeHint() const
{
    return parentWidget() ? parentWidget()->size() : QWebView::sizeHint();
}

void WebBrowserLinuxDelegate::LoadHtmlString(const std::string &html, const std::string &basePath)
{
    // The closing slash makes the last path part a folder: with /opt/app as basePath, "js/a.js"
    // resolves to /opt/app/js/a.js, not /opt/js/a.js. It must be set before setHtml, as
    // installBridge compares the frame's address with it during the load.
    m_editorBase = QUrl::fromLocalFile(QString::fromStdString(basePath) + "/");
    m_page->expectMainFrameLoad(m_editorBase);
    setHtml(QString::fromStdString(html), m_editorBase);
    m_delegate->setIsReady(false);
}

void WebBrowserLinuxDelegate::installBridge()
{
    // Only the editor page that LoadHtmlString put into the main frame gets the bridge.
    QWebFrame *main = m_page->mainFrame();
    if (!m_editorBase.isValid() || main->url() != m_editorBase)
        return;
    // QtOwnership keeps the script engine from deleting the delegate. The wrapper must run
    // straight after, before a page script can see the raw object.
    main->addToJavaScriptWindowObject(kBridgeName, m_delegate, QWebFrame::QtOwnership);
    main->evaluateJavaScript(kWrapBridge);
}

void WebBrowserLinuxDelegate::watchFrame(QWebFrame *frame)
{
    connect(frame, &QWebFrame::loadStarted, this, &WebBrowserLinuxDelegate::frameLoadStarted);
    connect(frame, &QWebFrame::loadFinished, this, &WebBrowserLinuxDelegate::frameLoadFinished);
    // A frame removed in the middle of a load may never report its end. Left in the set, it would
    // keep the set from running empty and the page from becoming ready. The pointer serves only as
    // a key here.
    connect(frame, &QObject::destroyed, this,
            [this](QObject *gone) { m_loadingFrames.remove(gone); });
}

void WebBrowserLinuxDelegate::frameLoadStarted()
{
    m_loadingFrames.insert(sender());
}

void WebBrowserLinuxDelegate::frameLoadFinished()
{
    m_loadingFrames.remove(sender());
    if (sender() == m_page->mainFrame())
        m_page->endExpectedLoad();
    // Wait for the other frames. If the main frame and one iframe have started and the iframe ends
    // first, the main frame is still in the set; its own end then empties it.
    if (!m_loadingFrames.isEmpty())
        return;
    // The first time the set empties after LoadHtmlString, the editor is started. Later it means
    // an inner frame was reloaded, whose new document has no drag guard yet.
    if (!m_delegate->isReady())
        pageFinishedLoading();
    else
        blockDragsInCanvas();
}

void WebBrowserLinuxDelegate::pageFinishedLoading()
{
    // Set before the message is routed, so that a handler calling SendMessage in response reaches
    // the page instead of getting NotReady.
    m_delegate->setIsReady(true);
    QWebFrame *main = m_page->mainFrame();
    if (m_scripts) {
        // fromLatin1 turns each byte into one character, so the scripts have to be ASCII or
        // Latin-1; a UTF-8 sequence would fall apart into several characters.
        for (const auto &script : m_scripts())
            main->evaluateJavaScript(QString::fromLatin1(script.second.data(),
                                                         static_cast<int>(script.second.size())));
    }
    blockDragsInCanvas();
    std::string text;
    m_dispatcher->RouteMessage(WebBrowserController::StartLoadMessage, text);
}

void WebBrowserLinuxDelegate::blockDragsInCanvas()
{
    // Can be repeated freely: a guarded document carries a mark and is skipped.
    m_page->mainFrame()->evaluateJavaScript(kBlockDrags);
}

// The call script returns an object whose "r" holds the receiver's value. {r: "abc"} gives Text
// with "abc", {r: null} Text with the empty answer, {r: 5} NotText. An object with "u" or without
// "r", or a script that fails, gives Undefined.
WebBrowserLinuxDelegate::PageAnswer WebBrowserLinuxDelegate::SendMessage(const std::string &request,
                                                                         std::string &answer)
{
    answer.clear();
    // Until the editor scripts have run in the page on show nothing there can answer: the
    // page is not called, and the empty answer reads as "no" or "nothing" to every caller.
    if (!m_delegate->isReady())
        return PageAnswer::NotReady;
    const QVariant result = m_page->mainFrame()->evaluateJavaScript(
            QString::fromStdString(WebBrowserController::PageCallScript(request)));
    if (!result.isValid() || result.type() != QVariant::Map)
        return PageAnswer::Undefined;
    const QVariantMap map = result.toMap();
    if (map.contains("u") || !map.contains("r"))
        return PageAnswer::Undefined;
    const QVariant value = map.value("r");
    // Tested before the type, since a null value need not be a string variant and would otherwise
    // end as NotText.
    if (!value.isValid() || value.isNull())
        return PageAnswer::Text;
    if (value.type() != QVariant::String)
        return PageAnswer::NotText;
    answer = value.toString().toStdString();
    return PageAnswer::Text;
}

void WebBrowserLinuxDelegate::Copy()
{
    triggerPageAction(QWebPage::Copy);
}

void WebBrowserLinuxDelegate::Cut()
{
    triggerPageAction(QWebPage::Cut);
}

void WebBrowserLinuxDelegate::Paste()
{
    // Into the panels' own fields the platform pastes. Into the canvas, which runs no script
    // and so cannot see the paste itself, the editor page inserts what it keeps of the
    // clipboard (text and safe links).
    if (m_page->currentFrame() == m_page->mainFrame()) {
        triggerPageAction(QWebPage::Paste);
        return;
    }
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    // Both arguments are passed every time, HTML first; a missing format becomes an empty string
    // literal.
    callEditor("pasteFromNative",
               literal(data->hasHtml() ? data->html() : QString()) + ", "
                       + literal(data->hasText() ? data->text() : QString()));
}

void WebBrowserLinuxDelegate::SelectAll()
{
    triggerPageAction(QWebPage::SelectAll);
}

// The key pair goes straight to the page, so this view's keyPressEvent does not run and the editor
// gets no "keyed" call from it.
void WebBrowserLinuxDelegate::Delete()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(m_page, &press);
    QApplication::sendEvent(m_page, &release);
}

void WebBrowserLinuxDelegate::ShowInspector()
{
    // Each request opens a new inspector window; only the last one is kept.
    delete m_inspector;
    m_inspector = new QWebInspector();
    // Closing the window only hides it; the object lives until the next request or the destructor
    // deletes it.
    m_inspector->setAttribute(Qt::WA_DeleteOnClose, false);
    m_inspector->setPage(m_page);
    m_inspector->show();
}

void WebBrowserLinuxDelegate::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // The page's own scripts and scroll bars come first; if they handle the click, no menu is
    // shown.
    if (m_page->swallowContextMenuEvent(event))
        return;
    const QWebHitTestResult hit = m_page->mainFrame()->hitTestContent(event->pos());
    QWebFrame *frame = hit.frame();
    if (!frame)
        return;
    // A hit may have no element of its own, so the block around it stands in.
    const QWebElement node = hit.element().isNull() ? hit.enclosingBlockElement() : hit.element();
    if (frame == m_page->mainFrame()) {
        if (!isEditableInput(node))
            return;
        // The whole number is selected first, so the menu's commands act on all of it. The copy is
        // needed because node is const; both handles refer to the same element.
        if (node.attribute("type").toLower() == "number")
            QWebElement(node).evaluateJavaScript("this.select()");
        showInputMenu(event);
        return;
    }
    // A click on the canvas outside its content hits the root element and opens no menu.
    if (node.isNull() || node == frame->documentElement())
        return;
    emit customMenuRequested();
}

void WebBrowserLinuxDelegate::showInputMenu(QContextMenuEvent *event)
{
    m_page->updatePositionDependentActions(event->pos());
    QMenu *menu = m_page->createStandardContextMenu();
    if (!menu)
        return;
    QAction *reload = m_page->action(QWebPage::Reload);
    QAction *inspect = m_page->action(QWebPage::InspectElement);
    const QList<QAction *> actions = menu->actions();
    bool afterInspect = false;
    // Runs from the end so that the separator just above Inspect goes with it: Cut, Copy,
    // separator, Inspect becomes Cut, Copy.
    for (int i = actions.size() - 1; i >= 0; --i) {
        QAction *action = actions.at(i);
        if (action == inspect) {
            afterInspect = true;
        } else if (afterInspect && action->isSeparator()) {
            menu->removeAction(action);
            afterInspect = false;
        }
    }
    // The page owns these actions; they are only taken out of the menu, not deleted.
    menu->removeAction(reload);
    menu->removeAction(inspect);
    menu->exec(event->globalPos());
    delete menu;
}

bool WebBrowserLinuxDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Control
        && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
        emit menusNeedValidation();
    return QWebView::eventFilter(watched, event);
}

// Name and arguments become script text as they stand, so the name must be an identifier and
// strings must pass through literal first. "pointer" with "10, 20" runs e.pointer(10, 20). A
// missing function gives an invalid QVariant.
QVariant WebBrowserLinuxDelegate::callEditor(const QString &name, const QString &arguments)
{
    if (!m_delegate->isReady())
        return QVariant();
    return m_page->mainFrame()->evaluateJavaScript(
            "(function () { var e = window.pw && window.pw.editor;"
            " return e && typeof e."
            + name + " === 'function' ? e." + name + "(" + arguments + ") : undefined; })()");
}

void WebBrowserLinuxDelegate::mouseReleaseEvent(QMouseEvent *event)
{
    // The page handles the click first, so the editor is told about a selection that is already up
    // to date.
    QWebView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        callEditor("pointer", QString("%1, %2").arg(event->pos().x()).arg(event->pos().y()));
}

void WebBrowserLinuxDelegate::keyPressEvent(QKeyEvent *event)
{
    // Read before the key is handled, so a key that moves the focus elsewhere still counts for the
    // frame it was typed in.
    const bool inCanvas = m_page->currentFrame() != m_page->mainFrame();
    if (inCanvas && event->matches(QKeySequence::Paste)) {
        Paste();
        event->accept();
        return;
    }
    if (inCanvas && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        callEditor(event->matches(QKeySequence::Undo) ? "undo" : "redo");
        event->accept();
        return;
    }
    QWebView::keyPressEvent(event);
    // Called after the base class, when the typed text is already in the canvas.
    if (inCanvas)
        callEditor("keyed");
}
