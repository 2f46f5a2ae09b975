// Saves pictures of the editor page with the sample newsletter in each panel, and of its
// e-mail rendering at 320 and 600 px, into the folder given as the first argument. Run under
// xvfb-run so real fonts and an X server draw them.
#include "FirstLaunchController.h"
#include "GuiTestSupport.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "MultipageController.h"
#include "PagesTestSupport.h"
#include "PreferencesController.h"
#include "RecordingReceiver.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"
#include "WebBrowserLinuxController.h"
#include "WebBrowserLinuxDelegate.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <cstdio>

namespace {

using W = WebBrowserController;

// Runs a nested event loop for the given time, so layout, painting and page timers go on while the
// caller waits; a plain sleep would hold them all up. It needs the QApplication to exist.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget *widget, const QString &path)
{
    // Changes made just before the call get time to reach the widget before it is drawn.
    settle(400);
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// The whole rendered e-mail at a window width: the page is laid out at that width and drawn
// at its full height.
bool saveEmail(const QString &html, const QUrl &base, int width, const QString &path)
{
    QWebPage page;
    bool loaded = false;
    // Connected before setHtml so the signal cannot be missed. The success flag is ignored, so a
    // failed load ends the wait too.
    QObject::connect(&page, &QWebPage::loadFinished, [&](bool) { loaded = true; });
    page.settings()->setAttribute(QWebSettings::JavascriptEnabled, false);
    // A scroll bar would take part of the width, and the e-mail would be laid out narrower than
    // asked.
    page.mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    page.mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    // Only the width matters here, as it decides how text wraps; 400 is a provisional height until
    // the content can be measured.
    page.setViewportSize(QSize(width, 400));
    page.mainFrame()->setHtml(html, base);
    GuiTestSupport::waitFor([&] { return loaded; });
    settle(300);
    const QSize size(width, page.mainFrame()->contentsSize().height());
    // Rendering is clipped to the viewport, so without this second resize only the top 400 pixels
    // would be drawn.
    page.setViewportSize(size);
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, which would show wherever the page paints no
    // background.
    image.fill(Qt::white);
    QPainter painter(&image);
    page.mainFrame()->render(&painter);
    painter.end();
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Checked after QApplication is built, because it removes the options it knows from argc and
    // argv. Status 2 marks wrong usage, 1 a failed run.
    if (argc < 2) {
        std::fprintf(stderr, "usage: editor_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    const std::string work = TestEnvironment::makeTempDir("shots");
    if (!GuiTestSupport::copyEditorPage(work))
        return 1;
    const std::string sample = TestEnvironment::sourceDir() + "/resources/sample/Fast Start";
    const std::string canvas = work + "/editor/email/canvas";
    // The quotes keep the space in "Fast Start" from splitting the path. The target must not exist
    // yet, or cp would nest the folder as images/images.
    TestEnvironment::run("cp -r '" + sample + "/resources/images' '" + canvas + "/images'");

    Json::Value project =
            JsonHelper::ReadStringToJson(TestEnvironment::readFile(sample + "/project.json"));
    // Whatever position the sample stored is replaced by [0], the same index as the page taken
    // from it below.
    project["position"] = Json::Value(Json::arrayValue);
    project["position"].append(0);
    const std::string html = JsonHelper::getString(project["pages"][0], "html");
    // Must be written before LoadEditorPage, which names this same file as canvas/newsletter.html.
    TestEnvironment::writeFile(canvas + "/newsletter.html", html);

    // Declared before everything that keeps a pointer to it, so it is destroyed after them.
    DispatcherManager dispatcher;
    ProjectController projectController {&dispatcher};
    TestFileSystem files(&dispatcher, TestEnvironment::shareDir(), work);
    RecordingReceiver others(&dispatcher,
                             {{LoggerController::LogDebugMessagesMessage, ""},
                              {LoggerController::LogInfoMessagesMessage, ""},
                              {LoggerController::LogWarnMessagesMessage, ""},
                              {LoggerController::LogErrorMessagesMessage, ""},
                              {LoggerController::LogFatalErrorMessagesMessage, ""}});
    RecordingReceiver pages(&dispatcher,
                            {{MultipageController::InitMultipageMessage, ""},
                             {MultipageController::LoadPagesMessage, ""}});
    RecordingReceiver preferences(&dispatcher,
                                  {{PreferencesController::GetFirstStartDateMessage, ""}});
    RecordingReceiver quiet(&dispatcher,
                            {{FirstLaunchController::ShowWizardMessage, ""},
                             {FirstLaunchController::CheckLoginWizardDialogMessage, "{}"}});
    QWidget window;
    window.resize(1180, 900);
    WebBrowserLinuxController bridge(&dispatcher, &window);
    // No layout manages the window, so the view is given the window's size by hand.
    bridge.view()->resize(1180, 900);
    dispatcher.AttachReceiver(MessageCodes::ProjectController, &projectController);
    dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
    dispatcher.AttachReceiver(MessageCodes::WebBrowserController, &bridge);
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &others);
    dispatcher.AttachReceiver(MessageCodes::MultipageController, &pages);
    dispatcher.AttachReceiver(MessageCodes::PreferencesController, &preferences);
    dispatcher.AttachReceiver(MessageCodes::FirstLaunchController, &quiet);
    std::string text = JsonHelper::WriteJsonToString(project);
    dispatcher.RouteMessage(ProjectController::SetProjectDataMessage, text);
    window.show();

    // A page method through the bridge, as native components call it.
    auto callPage = [&](int method, const Json::Value &params) {
        Json::Value request(Json::objectValue);
        request["method"] = method;
        // The parameters are serialised on their own and travel as a string inside the request:
        // {"panelName":"design"} arrives as quoted JSON text, not as a nested object.
        request["params"] = JsonHelper::WriteJsonToString(params);
        return dispatcher.Ask(W::SendMessageMessage, JsonHelper::WriteJsonToString(request));
    };
    auto js = [&](const QString &script) {
        return bridge.view()->page()->mainFrame()->evaluateJavaScript(script);
    };
    dispatcher.Ask(W::RefreshWebBrowserMessage);
    // Until the page's script has defined the object, the expression yields false instead of
    // raising an error, so polling can begin at once.
    GuiTestSupport::waitFor([&] { return js("!!(window.__pwt && __pwt.ready)").toBool(); });
    Json::Value show(Json::objectValue);
    show["pageName"] = "Newsletter";
    show["pagePath"] = "canvas/newsletter.html";
    callPage(W::LoadEditorPage, show);
    GuiTestSupport::waitFor([&] { return js("pw.editor.isLoaded()").toBool(); });

    bool ok = true;
    // The canvas runs no script: the selection is made as a click there makes it.
    auto click = [&](const QString &selector, int index) {
        // With ".pw-row" and 3 this selects the fourth row, scrolled 40 pixels below the top edge.
        // The selector sits in single quotes, so it must contain none, and the index must exist:
        // otherwise e is undefined and the script stops before selecting.
        js(QString("(function () { var e = pw.editor.doc().querySelectorAll('%1')[%2];"
                   " e.scrollIntoView(); pw.editor.doc().body.scrollTop -= 40; pw.editor.select(e);"
                   " })()")
                   .arg(selector)
                   .arg(index));
    };
    const struct
    {
        const char *panel;
        const char *select;
        int index;
    } shots[] = {{"layout", ".pw-row", 3},
                 {"elements", ".pw-col", 4},
                 {"design", "[data-pw-type=button]", 0}};
    for (const auto &shot : shots) {
        // The selection comes first, so the panel opens with its element already chosen.
        click(shot.select, shot.index);
        Json::Value panel(Json::objectValue);
        panel["panelName"] = shot.panel;
        callPage(W::GoToEditorPanel, panel);
        // Unlike &&, this still calls save after an earlier failure, so one bad picture does not
        // stop the rest.
        ok &= save(&window, out + "/editor-" + shot.panel + ".png");
    }

    // The panel that gives the images their own web addresses: as opened, filled from the
    // folder address, with refused rows; then the toolbar with its web-export control, once
    // Apply is undone (the example addresses answer nothing).
    Json::Value record(Json::objectValue);
    record["resourcesInUse"] = Json::Value(Json::arrayValue);
    for (const QVariant &ref : js("Object.keys(pw.editor.imagesInUse()).filter(function (s) { "
                                  "return /^\\.\\//.test(s); })")
                                       .toList())
        record["resourcesInUse"].append(ref.toString().toStdString());
    Json::Value links(Json::objectValue);
    links["method"] = W::CancelImageLinkUpdate;
    // Here the parameters stay a nested object, which is why callPage, with its string form, is
    // not used.
    links["params"] = record;
    dispatcher.Ask(W::SendMessageMessage, JsonHelper::WriteJsonToString(links));
    ok &= save(&window, out + "/editor-image-links.png");
    // Setting a value from script fires no input event, so one is dispatched by hand for the page
    // to react as it does to typing.
    js("var f = pw.byId('links-folder'); f.value = 'https://www.example.com/newsletter';"
       " f.dispatchEvent(new Event('input'));");
    ok &= save(&window, out + "/editor-image-links-filled.png");
    // Refused rows after the third Apply, each try typed over the last one.
    const char *const tries[] = {
            "[['link-address-1', 'images/photo.png'], ['link-address-2', '']]",
            "[['link-address-1', 'ftp://files.example.com/hero.png'], ['link-address-2', "
            "'https://www.example.com/newsletter/images/product-garden.png']]",
            "[['link-address-0', ''], ['link-address-1', 'images/photo.png'], "
            "['link-address-2', 'ftp://files.example.com/a.png']]"};
    // Fields missing from the page are skipped. The picture shows the state after the last try:
    // row 0 empty, row 1 a relative path, row 2 an ftp address.
    for (const char *typed : tries)
        js(QString(typed)
           + ".forEach(function (p) { var f = pw.byId(p[0]); if (f) { f.value = p[1];"
             " f.dispatchEvent(new Event('input')); } });"
             " pw.byId('btn-links-apply').click();");
    ok &= save(&window, out + "/editor-image-links-error.png");
    // The folder field still holds the address typed earlier, so repeating its input event fills
    // the rows again before Apply.
    js("var f = pw.byId('links-folder'); f.dispatchEvent(new Event('input'));"
       " pw.byId('btn-links-apply').click(); pw.editor.undo(); pw.show(pw.byId('notice'), false);");
    ok &= save(&window, out + "/editor-toolbar-export-web.png");

    // A copy, so the export path does not enter the project itself.
    Json::Value request = project;
    request["export_path"] = work + "/export";
    const Json::Value rendered =
            JsonHelper::ReadStringToJson(callPage(W::GetEmailExportPages, request));
    const QString email =
            QString::fromStdString(JsonHelper::getString(rendered["pages"][0], "html"));
    // The final slash makes "images/a.png" resolve inside canvas; without it the last part would
    // be dropped and the image sought beside that folder.
    const QUrl base = QUrl::fromLocalFile(QString::fromStdString(canvas) + "/");
    ok &= saveEmail(email, base, 320, out + "/email-320.png");
    ok &= saveEmail(email, base, 600, out + "/email-600.png");
    // Detached while the bridge still exists, since it is destroyed before the dispatcher.
    dispatcher.DeAttachReceiver(MessageCodes::WebBrowserController);
    return ok ? 0 : 1;
}
