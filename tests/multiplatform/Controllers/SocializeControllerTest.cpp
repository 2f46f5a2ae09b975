/*
 * Checks the sharing dialog from address to closing: how its address is built, which sites and
 * links it lets through, and what the user gets without a network. The fixture joins a real
 * controller and dialog through a dispatcher, with recorders in place of the alert and logger
 * controllers. A test sends a request with route() and reads the rewritten text and the recorded
 * messages. The page comes from a local Python web server, and since the dialog is modal, a
 * callback queued with whenModal drives the page and closes it. The offline case starts this same
 * program again inside an empty network namespace.
 */
#include "SocializeController.h"
#include "AlertsController.h"
#include "AlertsDelegate.h"
#include "CustomMessageBox.h"
#include "DialogTestSupport.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "SocialNotificationsDelegate.h"
#include "TestEnvironment.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QWebFrame>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Receives the addresses the desktop would hand to the mail program.
class MailRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by its name, given as the string "open" below, so a rename
    // would still compile and fail at run time. The class also needs the .moc include at the end,
    // because Q_OBJECT is used in a .cpp file.
    void open(const QUrl &url) { opened << url; }
};

// python3's http.server on 127.0.0.1 serving a folder; the port comes from its first line.
class LoopbackSite
{
public:
    explicit LoopbackSite(const std::string &folder)
    {
        // Port 0 lets the system choose a free port. The -u switch turns off Python's output
        // buffering; without it the first line could stay in the server's buffer and the wait
        // below would run out.
        m_server.start("/usr/bin/python3",
                       {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                        QString::fromStdString(folder)});
        // After a failed start m_port stays 0, which the test checks before it uses the address.
        if (!m_server.waitForStarted(10000))
            return;
        waitFor([this]() { return m_server.canReadLine(); }, 10000);
        // "Serving HTTP on 127.0.0.1 port 12345 (http://127.0.0.1:12345/) ..."
        const QString line = QString::fromUtf8(m_server.readLine());
        // Splitting the sample line at spaces puts "port" at index 4 and 12345 at index 5. If the
        // word is absent, indexOf gives -1, and an empty or cut line also leaves m_port at 0.
        const QStringList words = line.split(' ');
        const int at = words.indexOf("port");
        if (at >= 0 && at + 1 < words.size())
            m_port = words[at + 1].toInt();
    }
    ~LoopbackSite()
    {
        // Asks the server to end and gives it five seconds before it is killed.
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Request lines seen so far (the server logs them on stderr).
    QString requests()
    {
        // Reading takes the bytes out of the process buffer, so the pieces are gathered in m_log.
        // Without that, a test that polls would lose lines fetched by an earlier call.
        m_log += QString::fromUtf8(m_server.readAllStandardError());
        return m_log;
    }

private:
    QProcess m_server;
    int m_port = 0;
    QString m_log;
};

// Builds a folder with one link for each way the dialog treats an address: mailto, a web link on
// the same site, file and ftp. The subfolder has the path that SharingAddress adds to the site, so
// the server answers that path with index.html. The scripts in the test click the links by their
// ids.
std::string makeSite()
{
    const std::string dir = TestEnvironment::makeTempDir("site");
    QDir().mkpath(QString::fromStdString(dir + "/socialize-and-do"));
    TestEnvironment::writeFile(dir + "/socialize-and-do/index.html",
                               "<html><body><h1>Share Postwright</h1>"
                               "<a id='mail' href='mailto:friend@example.com'>Tell a friend</a>"
                               "<a id='web' href='/other.html'>More</a>"
                               "<a id='file' href='file:///etc/hostname'>Local</a>"
                               "<a id='ftp' href='ftp://127.0.0.1/pub'>Files</a>"
                               "</body></html>");
    TestEnvironment::writeFile(dir + "/other.html", "<html><body><p>Other page</p></body></html>");
    return dir;
}

class SocializeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialog = new SocialNotificationsDelegate(&mainWindow);
        controller = new SocializeController(dialog, &dispatcher);
        dispatcher.AttachReceiver(MessageCodes::SocializeController, controller);
        dispatcher.AttachReceiver(MessageCodes::AlertsController, &alerts);
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    }
    void TearDown() override
    {
        // Deleted in the reverse order of creation, so the controller is gone before the dialog it
        // was given.
        delete controller;
        delete dialog;
    }
    // The receiver writes its answer over the request text, so a copy is routed and then returned.
    // When the request opens the dialog, this call comes back after the dialog has closed.
    std::string route(int type, const std::string &request)
    {
        std::string text = request;
        dispatcher.RouteMessage(MessageCodes::SocializeController, type, text);
        return text;
    }
    QWebView *view() const { return dialog->ui._webViewSocialNotifications; }
    // The hidden label alone would not tell which page is shown, so the path is compared too. A
    // label inside a closed dialog also counts as not visible, so ask this while the dialog is
    // open. Host and query are not part of path() and are checked separately.
    bool loadedPath(const QString &path) const
    {
        return !dialog->ui._waitingLabel->isVisible() && view()->url().path() == path;
    }
    // Looks for a fragment anywhere in the log. A line left by an earlier step would match as
    // well, so clear the logger before the step under test.
    bool logged(const std::string &part) const
    {
        for (const std::string &m : logger.messages())
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Declared ahead of the recorders, which take its address: members are built in this order and
    // destroyed in reverse, so the dispatcher outlives them.
    DispatcherManager dispatcher;
    QWidget mainWindow;
    SocialNotificationsDelegate *dialog = nullptr;
    SocializeController *controller = nullptr;
    // Answers with a fixed "{}" where a real alert box would wait for a click, and lets a test see
    // whether the user would have been told something.
    RecordingReceiver alerts {&dispatcher,
                              {{AlertsController::DisplayEditorAlertDialogMessage, "{}"}}};
    RecordingReceiver logger {&dispatcher, {{LoggerController::LogErrorMessagesMessage, ""}}};
};

TEST_F(SocializeTest, AddressAndMissingRequest)
{
    controller->SetSiteUrl("https://www.example.com");
    // The '#' must be sent as %23. A bare '#' would start the fragment, which a browser keeps to
    // itself, and the server would receive an empty request value.
    EXPECT_EQ(controller->SharingAddress("#share"),
              "https://www.example.com/socialize-and-do/?product=Postwright&request=%23share");
    EXPECT_EQ(controller->SharingAddress("#feature"),
              "https://www.example.com/socialize-and-do/?product=Postwright&request=%23feature");

    // A request without "request" gets an empty answer, not "success":false, and is logged without
    // an alert.
    EXPECT_EQ(route(SocializeController::ShowSocializeDialogMessage, "{}"), "");
    ASSERT_EQ(logger.messages().size(), 1u);
    EXPECT_EQ(logger.messages()[0], "Missing or \"request\" param on ShowSocializeDialog");
    EXPECT_TRUE(alerts.requests(AlertsController::DisplayEditorAlertDialogMessage).empty());
}

// A site setting that is not http or https is refused: no dialog, no success.
TEST_F(SocializeTest, NonWebSiteIsRefused)
{
    // Asks the controller itself whether it sees a connection. Without one, ShowSocializeDialog
    // takes the path tested in SocializeOffline, and the result would say nothing about the scheme
    // of the site.
    if (JsonHelper::ReadStringToJson(
                route(SocializeController::IsInternetConnectionMessage, ""))["is_internet"]
        != true)
        GTEST_SKIP() << "this computer has no network interface up";
    // The closing // of the third value would turn anything added after it into a script comment,
    // so the whole address would still be valid script if its scheme were let through.
    for (const char *site : {"file:///tmp", "ftp://example.com", "javascript:alert(1)//"}) {
        logger.clear();
        controller->SetSiteUrl(site);
        EXPECT_EQ(
                route(SocializeController::ShowSocializeDialogMessage, "{\"request\":\"#share\"}"),
                "{\"success\":false}\n")
                << site;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(logger.messages().size(), 1u) << site;
    }
}

TEST_F(SocializeTest, SizeFollowsTheParentsResolution)
{
    // Changes the horizontal resolution alone and leaves the other metrics to Qt. The zoom
    // expected below is 72 / 96 = 0.75.
    class Dpi72 : public QWidget
    {
    protected:
        int metric(PaintDeviceMetric m) const override
        {
            return m == PdmDpiX ? 72 : QWidget::metric(m);
        }
    } parent;
    // Declared after parent and so destroyed before it. A Qt parent deletes the children it still
    // has, which must not happen to an object on the stack.
    SocialNotificationsDelegate scaled(&parent);
    EXPECT_EQ(scaled.minimumSize(), QSize(447, 527));
    EXPECT_DOUBLE_EQ(scaled.ui._webViewSocialNotifications->zoomFactor(), 0.75);
    EXPECT_EQ(scaled.windowTitle(), "Socialize & Share");
    EXPECT_EQ(scaled.ui._waitingLabel->styleSheet(), "background-color: #FFF;");
}

TEST_F(SocializeTest, SharingPageFromTheSiteWithOnlyWebNavigations)
{
    if (JsonHelper::ReadStringToJson(
                route(SocializeController::IsInternetConnectionMessage, ""))["is_internet"]
        != true)
        GTEST_SKIP() << "this computer has no network interface up";
    LoopbackSite site(makeSite());
    ASSERT_GT(site.port(), 0);
    controller->SetSiteUrl(site.url());
    MailRecorder mail;
    // The handler holds for the whole process and takes mailto addresses away from the real mail
    // program. It points to the local recorder, hence the unset at the end of the test.
    QDesktopServices::setUrlHandler("mailto", &mail, "open");

    // Shows that the callback ran at all; otherwise its expectations could be skipped without a
    // failure.
    bool inside = false;
    // Must be queued before route(), which blocks while the dialog is open; the callback runs
    // inside that call.
    whenModal([&](QWidget *w) {
        ASSERT_EQ(w, dialog);
        inside = true;
        EXPECT_TRUE(waitFor([&]() { return loadedPath("/socialize-and-do/"); }));
        EXPECT_EQ(view()->url().query(QUrl::FullyEncoded).toStdString(),
                  "product=Postwright&request=%23share");
        // The view's address shows what was asked for, and the server's log shows what arrived.
        // The log comes through a pipe from another process, so it is polled.
        EXPECT_TRUE(waitFor([&]() {
            return site.requests().contains("GET /socialize-and-do/?product=Postwright&request="
                                            "%23share");
        }));
        QWebFrame *frame = view()->page()->mainFrame();

        // Local files: the engine itself never lets a web page open them.
        frame->evaluateJavaScript("window.location.href = 'file:///etc/hostname';");
        // Neither attempt has its own expectation: a page that had left for the local file would
        // fail the path checks that follow.
        frame->evaluateJavaScript("document.getElementById('file').click();");

        // Script navigations to other schemes are refused and logged.
        for (const char *target : {"ftp://127.0.0.1/x", "data:text/html,x", "about:config"}) {
            logger.clear();
            frame->evaluateJavaScript(QString("window.location.href = '%1';").arg(target));
            // Setting location only schedules a navigation, so the refusal comes after the script
            // has returned and has to be waited for.
            EXPECT_TRUE(waitFor([&]() { return logged("refused"); }, 5000)) << target;
            EXPECT_EQ(view()->url().path(), "/socialize-and-do/") << target;
        }

        // A mail link goes to the desktop, not into the dialog.
        frame->evaluateJavaScript("document.getElementById('mail').click();");
        EXPECT_TRUE(waitFor([&]() { return !mail.opened.isEmpty(); }, 5000));
        ASSERT_EQ(mail.opened.size(), 1);
        EXPECT_EQ(mail.opened[0], QUrl("mailto:friend@example.com"));

        // A link with another scheme is refused and logged.
        logger.clear();
        frame->evaluateJavaScript("document.getElementById('ftp').click();");
        EXPECT_TRUE(waitFor([&]() { return logged("refused a link"); }, 5000));
        EXPECT_EQ(view()->url().path(), "/socialize-and-do/");
        EXPECT_EQ(view()->url().scheme(), "http");

        // A web link loads in the dialog.
        frame->evaluateJavaScript("document.getElementById('web').click();");
        EXPECT_TRUE(waitFor([&]() { return view()->url().path() == "/other.html"; }));

        // Enlarged so that the second showing has something to undo. At an unchanged size, the
        // later comparison with minimumSize() would prove nothing.
        dialog->resize(dialog->minimumWidth() + 200, dialog->minimumHeight() + 100);
        dialog->reject();
    });
    // The callback above runs during this call. The answer is true although the dialog was
    // rejected, because it tells that the dialog was shown and not how it was closed.
    EXPECT_EQ(route(SocializeController::ShowSocializeDialogMessage, "{\"request\":\"#share\"}"),
              "{\"success\":true}\n");
    EXPECT_TRUE(inside);
    EXPECT_TRUE(alerts.requests(AlertsController::DisplayEditorAlertDialogMessage).empty());

    // A second showing starts at the minimum size again, with the feature request.
    QSize second;
    whenModal([&](QWidget *) {
        // The dialog was left at /other.html, so this path shows that the second showing loaded an
        // address of its own.
        EXPECT_TRUE(waitFor([&]() { return loadedPath("/socialize-and-do/"); }));
        EXPECT_EQ(view()->url().query(QUrl::FullyEncoded).toStdString(),
                  "product=Postwright&request=%23feature");
        second = dialog->size();
        dialog->reject();
    });
    EXPECT_EQ(route(SocializeController::ShowSocializeDialogMessage, "{\"request\":\"#feature\"}"),
              "{\"success\":true}\n");
    EXPECT_EQ(second, dialog->minimumSize());
    QDesktopServices::unsetUrlHandler("mailto");
}

// Runs inside an empty network namespace (started by the test below): only a loopback
// interface that is down, so there is no connection and the user is told.
TEST(SocializeOffline, InEmptyNetworkNamespace)
{
    // In an ordinary run the variable is absent and the test is skipped, since its expectations do
    // not hold on a connected computer.
    if (!getenv("PW_IN_EMPTY_NETNS"))
        GTEST_SKIP() << "run by SocializeOffline.CheckFailsWithoutNetwork";
    DispatcherManager dispatcher;
    QWidget mainWindow;
    SocialNotificationsDelegate dialog(&mainWindow);
    SocializeController controller(&dialog, &dispatcher);
    // The real alert classes are used here, so the text and buttons of the box itself can be
    // checked.
    AlertsDelegate alertBox(&dispatcher);
    AlertsController alerts(&alertBox, &dispatcher);
    RecordingReceiver logger(&dispatcher, {{LoggerController::LogErrorMessagesMessage, ""}});
    dispatcher.AttachReceiver(MessageCodes::SocializeController, &controller);
    dispatcher.AttachReceiver(MessageCodes::AlertsController, &alerts);
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);

    std::string text;
    // This form passes no controller number; the answer in text shows that the dispatcher found
    // the receiver from the message number.
    dispatcher.RouteMessage(SocializeController::IsInternetConnectionMessage, text);
    EXPECT_EQ(text, "{\"is_internet\":false}\n");

    QString shownText;
    QMessageBox::StandardButtons buttons;
    // The box is modal, so its click is queued first. Text and buttons are copied out while the
    // box is known to exist.
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<CustomMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    text = "{\"request\":\"#share\"}";
    dispatcher.RouteMessage(SocializeController::ShowSocializeDialogMessage, text);
    EXPECT_EQ(text, "{\"success\":false}\n");
    EXPECT_EQ(shownText, "For socializing & sharing you need an Internet connection!.");
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(SocializeOffline, CheckFailsWithoutNetwork)
{
    // A trial with a harmless command: -n makes a new network namespace and -r maps the user to
    // root in it. Where the system forbids this, the test is skipped and not failed.
    if (TestEnvironment::run("unshare -rn true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unprivileged network namespaces are not available here";
    // Resolved here because inside the shell command /proc/self/exe would name a different
    // program.
    const std::string self = QFileInfo("/proc/self/exe").canonicalFilePath().toStdString();
    const std::string output = TestEnvironment::capture(
            "PW_IN_EMPTY_NETNS=1 unshare -rn '" + self
            + "' --gtest_filter=SocializeOffline.InEmptyNetworkNamespace 2>&1; echo rc=$?");
    // Both checks are needed. A skipped test also exits with 0, but gtest then reports 0 tests
    // passed, so this line proves that the inner test really ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_NE(output.find("rc=0"), std::string::npos) << output;
}

// The dialog and its web view are built on the first show, once, and not at start-up.
TEST(SocializeLazyDialogTest, BuiltOnFirstShowOnly)
{
    DispatcherManager dispatcher;
    RecordingReceiver logger {&dispatcher, {{LoggerController::LogErrorMessagesMessage, ""}}};
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    QWidget window;
    int built = 0;
    // Takes a function that makes the dialog in place of a finished dialog, and the counter shows
    // when and how often the controller calls it.
    SocializeController controller(
            [&] {
                ++built;
                return new SocialNotificationsDelegate(&window);
            },
            &dispatcher);
    EXPECT_EQ(built, 0);
    // A refused scheme returns before the dialog runs, after it has been built.
    EXPECT_FALSE(controller.ShowDialog("ftp://127.0.0.1/pub"));
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(controller.ShowDialog("ftp://127.0.0.1/pub"));
    EXPECT_EQ(built, 1);
}

} // namespace

#include "SocializeControllerTest.moc"
