/*
 * Routes alert and help requests through a real dispatcher into the controllers, then checks the
 * dialog that opens, the answer written back into the routed text and the messages that reach the
 * neighbours. The neighbours are receivers attached in the fixtures: a small preference memory,
 * and recorders with canned replies for opening addresses and for logging. A modal dialog holds
 * the route until it is closed, so a handler that inspects it and presses a button is registered
 * with whenModal before the message is routed. Worker-thread tests wait in waitFor before they
 * join, because the dialog has to open on the GUI thread.
 */
#include "AlertsController.h"
#include "AlertsDelegate.h"
#include "CustomMessageBox.h"
#include "DialogTestSupport.h"
#include "FileSystemController.h"
#include "HelpController.h"
#include "HelpDelegate.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "PreferencesController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QPaintDevice>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

// The preference store's don't-show-again memory (20115/20116), kept in a map.
class DontShowPreferences : public MessageReceiver
{
public:
    explicit DontShowPreferences(DispatcherManager *d)
        : MessageReceiver(d)
    {
        AddHandler(
                PreferencesController::GetDontShowAlertMessage, [this](const std::string &request) {
                    const std::string code =
                            JsonHelper::getString(JsonHelper::readObject(request), "dontShowCode");
                    // The answer is true until the code has been hidden: once "c1" is stored, "c1"
                    // gets {"show":false} while "c2" still gets {"show":true}.
                    Json::Value answer(Json::objectValue);
                    answer["show"] = hidden.count(code) == 0;
                    return JsonHelper::WriteJsonToString(answer);
                });
        AddHandler(PreferencesController::SetDontShowAlertMessage,
                   [this](const std::string &request) {
                       // The raw text is kept before it is parsed, so a test can compare the exact
                       // request, trailing newline included.
                       stored.push_back(request);
                       const Json::Value req = JsonHelper::readObject(request);
                       // With true as the default, a request without a boolean "show" hides
                       // nothing; an explicit false is needed.
                       if (!JsonHelper::getBool(req, "show", true))
                           hidden.insert(JsonHelper::getString(req, "dontShowCode"));
                       return std::string("{}");
                   });
    }
    std::set<std::string> hidden;
    std::vector<std::string> stored;
};

// What a box showed while it was open, copied out so that the assertions after the route need not
// touch the box. If no box opened, shown stays false and the other members keep their defaults.
struct BoxSeen
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    bool checkBoxVisible = false;
    int width = 0;
    bool onGuiThread = false;
};

// The dispatcher is declared first because the receivers below are built with its address; members
// are destroyed in reverse order, so it also outlives them.
class AlertsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        delegate = new AlertsDelegate(&dispatcher);
        controller = new AlertsController(delegate, &dispatcher);
        dispatcher.AttachReceiver(MessageCodes::AlertsController, controller);
        dispatcher.AttachReceiver(MessageCodes::PreferencesController, &prefs);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    }
    void TearDown() override
    {
        // The controller goes first, as it was built with a pointer to the delegate.
        delete controller;
        delete delegate;
    }

    // Routes 17100; when a box opens, notes what it shows, optionally ticks the check box,
    // and presses the given button.
    std::string alert(const Json::Value &request, BoxSeen &seen,
                      QMessageBox::StandardButton press = QMessageBox::Ok, bool tick = false)
    {
        // Press and tick are captured by value, seen by reference: the caller's struct is filled
        // while RouteMessage below is still running.
        whenModal([&seen, press, tick](QWidget *w) {
            auto *box = qobject_cast<CustomMessageBox *>(w);
            // A failed ASSERT here leaves only this handler, not the test, so callers check
            // seen.shown themselves.
            ASSERT_NE(box, nullptr);
            seen.shown = true;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.buttons = box->standardButtons();
            // isVisible() is true only while the box itself is on screen, so it has to be read
            // here and not after the route.
            seen.checkBoxVisible = box->dontShowAgainButton()->isVisible();
            seen.width = box->width();
            // Two separate conditions: the box belongs to the GUI thread, and the code handling it
            // is running there too.
            seen.onGuiThread = box->thread() == QApplication::instance()->thread()
                    && QThread::currentThread() == QApplication::instance()->thread();
            // The tick must come before the click, because the click ends the box and its state is
            // taken from then on.
            if (tick)
                box->dontShowAgainButton()->setChecked(true);
            // QMessageBox::button() gives null for a standard button the box does not have, so
            // press must name one that the request brings up.
            box->button(press)->click();
        });
        // The text is both input and output: RouteMessage replaces the request with the
        // controller's answer.
        std::string text = JsonHelper::WriteJsonToString(request);
        dispatcher.RouteMessage(AlertsController::DisplayEditorAlertDialogMessage, text);
        return text;
    }

    DispatcherManager dispatcher;
    AlertsDelegate *delegate = nullptr;
    AlertsController *controller = nullptr;
    DontShowPreferences prefs {&dispatcher};
    RecordingReceiver files {&dispatcher,
                             {{FileSystemController::OpenURLMessage, "{\"success\":true}\n"}}};
    RecordingReceiver logger {&dispatcher, {{LoggerController::LogErrorMessagesMessage, ""}}};
};

// Builds a request whose values are all strings. JsonCpp keeps object members sorted by key, so
// the order in the list does not affect the written text.
Json::Value object(std::initializer_list<std::pair<const char *, const char *>> members)
{
    Json::Value v(Json::objectValue);
    for (const auto &m : members)
        v[m.first] = m.second;
    return v;
}

// The four requests lack the button, lack the message, are an array instead of an object, and are
// not JSON at all. Each is answered with an empty text, unlike the "{}" of a request that is well
// formed, and each adds one log entry.
TEST_F(AlertsTest, MissingKeysShowNothingAndLog)
{
    for (const char *request : {"{\"message\":\"x\"}", "{\"okButton\":\"OK\"}", "[1]", "oops"}) {
        std::string text = request;
        dispatcher.RouteMessage(AlertsController::DisplayEditorAlertDialogMessage, text);
        EXPECT_EQ(text, "") << request;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // ASSERT rather than EXPECT, since the next check indexes into the list.
    ASSERT_EQ(logger.messages().size(), 4u);
    EXPECT_EQ(logger.messages()[0],
              "Missing \"message\" or \"okButton\" param on DisplayEditorAlertDialog");
}

// Help appears only when both the address and the button label are present and not empty. An
// address alone, a label alone or an empty label leaves just Ok, and the label "Fine" still
// belongs to the standard Ok button.
TEST_F(AlertsTest, ButtonsFollowTheHelpKeys)
{
    struct Case
    {
        Json::Value request;
        QMessageBox::StandardButtons buttons;
    };
    const Case cases[] = {
            {object({{"message", "Plain"}, {"okButton", "Fine"}}), QMessageBox::Ok},
            {object({{"message", "No button"}, {"okButton", "OK"}, {"helpURL", "https://h/x"}}),
             QMessageBox::Ok},
            {object({{"message", "Empty"},
                     {"okButton", "OK"},
                     {"helpURL", "https://h/x"},
                     {"helpButton", ""}}),
             QMessageBox::Ok},
            {object({{"message", "No url"}, {"okButton", "OK"}, {"helpButton", "Help me"}}),
             QMessageBox::Ok},
            {object({{"message", "Both"},
                     {"okButton", "OK"},
                     {"helpURL", "https://h/x"},
                     {"helpButton", "Help me"}}),
             QMessageBox::Ok | QMessageBox::Help},
    };
    for (const Case &c : cases) {
        // A fresh struct for each case, so that a box seen in an earlier one cannot satisfy the
        // check on shown.
        BoxSeen seen;
        EXPECT_EQ(alert(c.request, seen), "{}");
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Warning");
        EXPECT_EQ(seen.text.toStdString(), c.request["message"].asString());
        EXPECT_EQ(seen.buttons, c.buttons) << seen.text.toStdString();
        // None of these requests carries a "dontShowCode", and without one the check box stays
        // hidden.
        EXPECT_FALSE(seen.checkBoxVisible);
        EXPECT_GE(seen.width, 400);
    }
    // Every case was closed with Ok, so even the one that offered Help must not have opened its
    // address, and nothing was remembered.
    EXPECT_TRUE(files.requests(FileSystemController::OpenURLMessage).empty());
    EXPECT_TRUE(prefs.stored.empty());
}

TEST_F(AlertsTest, HelpButtonOpensTheHelpAddress)
{
    BoxSeen seen;
    alert(object({{"message", "m"},
                  {"okButton", "OK"},
                  {"helpURL", "https://help.example/a"},
                  {"helpButton", "Help"}}),
          seen, QMessageBox::Help);
    // Pressing Help sends one request, with the address wrapped in a "url" member; the newline at
    // the end comes from the JSON writer.
    ASSERT_EQ(files.requests(FileSystemController::OpenURLMessage).size(), 1u);
    EXPECT_EQ(files.requests(FileSystemController::OpenURLMessage)[0],
              "{\"url\":\"https://help.example/a\"}\n");
}

TEST_F(AlertsTest, DontShowAgainIsStoredAndSuppressesOnlyThatCode)
{
    BoxSeen first;
    alert(object({{"message", "m"}, {"okButton", "OK"}, {"dontShowCode", "c1"}}), first,
          QMessageBox::Ok, /*tick=*/true);
    ASSERT_TRUE(first.shown);
    EXPECT_TRUE(first.checkBoxVisible);
    ASSERT_EQ(prefs.stored.size(), 1u);
    // The stored flag is the opposite of the tick: a ticked box means "show" is false for that
    // code.
    EXPECT_EQ(prefs.stored[0], "{\"dontShowCode\":\"c1\",\"show\":false}\n");

    // Stored: the same code shows nothing and still answers "{}".
    std::string text = JsonHelper::WriteJsonToString(
            object({{"message", "m"}, {"okButton", "OK"}, {"dontShowCode", "c1"}}));
    // Routed directly instead of through alert(), as there should be no box whose button could be
    // pressed.
    dispatcher.RouteMessage(AlertsController::DisplayEditorAlertDialogMessage, text);
    EXPECT_EQ(text, "{}");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Another code is unaffected; unticked, nothing is stored.
    BoxSeen third;
    alert(object({{"message", "m"}, {"okButton", "OK"}, {"dontShowCode", "c2"}}), third);
    EXPECT_TRUE(third.shown);
    EXPECT_TRUE(third.checkBoxVisible);
    // Still the one entry from "c1": closing the second box unticked sends no request to the
    // store.
    EXPECT_EQ(prefs.stored.size(), 1u);
}

TEST_F(AlertsTest, AlertFromAWorkerThreadRunsOnTheGuiThreadAndWaits)
{
    BoxSeen seen;
    // The flag is atomic because both threads use it while the worker runs. The answer is a plain
    // string: it is written before the flag is set and read only after join().
    std::atomic<bool> finished {false};
    std::string answer;
    whenModal([&seen, &finished](QWidget *w) {
        auto *box = qobject_cast<CustomMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        seen.shown = true;
        seen.text = box->text();
        seen.onGuiThread = QThread::currentThread() == QApplication::instance()->thread();
        // The worker is still blocked while the box is open.
        EXPECT_FALSE(finished.load());
        box->button(QMessageBox::Ok)->click();
    });
    std::thread worker([this, &answer, &finished]() {
        std::string text = "{\"message\":\"Upload failed\",\"okButton\":\"OK\"}";
        dispatcher.RouteMessage(AlertsController::DisplayEditorAlertDialogMessage, text);
        answer = text;
        finished = true;
    });
    // Joining straight away would block the GUI thread while the worker waits for a box that can
    // only open there, and neither would go on.
    EXPECT_TRUE(waitFor([&finished]() { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.onGuiThread);
    EXPECT_EQ(seen.text, "Upload failed");
    EXPECT_EQ(answer, "{}");
}

// A parent whose horizontal resolution the test chooses.
class DpiWidget : public QWidget
{
public:
    explicit DpiWidget(int dpi)
        : m_dpi(dpi)
    { }

protected:
    // Only the horizontal logical resolution is replaced, which is what logicalDpiX() reads; the
    // other metrics still come from QWidget, so the widget otherwise behaves as usual.
    int metric(PaintDeviceMetric m) const override
    {
        return m == PdmDpiX ? m_dpi : QWidget::metric(m);
    }

private:
    int m_dpi;
};

// The check box has two widths and the limit lies just above 144: a parent at 96 or 144 gives 175,
// one at 145 gives 220. Without a parent the width is 175.
TEST(CustomMessageBoxTest, CheckBoxWidthFollowsTheParentsResolution)
{
    {
        CustomMessageBox box(nullptr);
        EXPECT_EQ(box.dontShowAgainButton()->width(), 175);
        EXPECT_EQ(box.windowTitle(), "Postwright");
        EXPECT_EQ(box.windowModality(), Qt::WindowModal);
        // The box has not been shown, so isVisible() would be false in any case; isVisibleTo()
        // asks whether the check box would appear together with the box.
        EXPECT_FALSE(box.dontShowAgainButton()->isVisibleTo(&box));
        EXPECT_EQ(box.dontShowAgainButton()->text(), "Don't show again");
    }
    for (auto c : {std::make_pair(144, 175), std::make_pair(145, 220), std::make_pair(96, 175)}) {
        // The parent is declared before the box so that the box is destroyed first and detaches
        // itself; otherwise the parent would try to delete a child that lives on the stack.
        DpiWidget parent(c.first);
        CustomMessageBox box(&parent);
        EXPECT_EQ(box.dontShowAgainButton()->width(), c.second) << c.first;
    }
}

TEST(CustomMessageBoxTest, CustomWidthAndCheckBox)
{
    CustomMessageBox box(nullptr);
    box.setText("x");
    box.setCustomWidth(400);
    box.showDontShowAgainButton();
    box.show();
    // QMessageBox settles its size when it is shown, so the width is read after show(). The custom
    // width is checked as a lower bound, not as an exact size.
    EXPECT_GE(box.width(), 400);
    EXPECT_TRUE(box.dontShowAgainButton()->isVisible());
    EXPECT_FALSE(box.getDontShowAgainButtonState());
    box.dontShowAgainButton()->setChecked(true);
    EXPECT_TRUE(box.getDontShowAgainButtonState());
    box.close();
}

// Unlike the alerts, where the box is a separate CustomMessageBox, the delegate here is itself the
// dialog that opens, and the same one serves each request of a test.
class HelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialog = new HelpDelegate(&dispatcher);
        controller = new HelpController(dialog, &dispatcher);
        dispatcher.AttachReceiver(MessageCodes::HelpController, controller);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
    }
    void TearDown() override
    {
        delete controller;
        delete dialog;
    }

    DispatcherManager dispatcher;
    HelpDelegate *dialog = nullptr;
    HelpController *controller = nullptr;
    RecordingReceiver files {&dispatcher,
                             {{FileSystemController::OpenURLMessage, "{\"success\":true}\n"}}};
    RecordingReceiver logger {&dispatcher, {{LoggerController::LogErrorMessagesMessage, ""}}};
};

TEST_F(HelpTest, MissingKeysShowNothingAndLog)
{
    std::string text = "{\"okButton\":\"OK\"}";
    dispatcher.RouteMessage(HelpController::DisplayHelpDialogMessage, text);
    EXPECT_EQ(text, "");
    ASSERT_EQ(logger.messages().size(), 1u);
    EXPECT_EQ(logger.messages()[0],
              "Missing \"message\" or \"okButton\" param on DisplayHelpDialog");
}

// The link needs both an address and a text; an address alone or a text alone shows none. An empty
// "message" counts as present, so the last case still opens the dialog and answers "{}", with all
// three labels hidden.
TEST_F(HelpTest, LabelsShowOnlyWhatTheRequestHolds)
{
    struct Case
    {
        Json::Value request;
        bool bold, message, link;
    };
    const Case cases[] = {
            {object({{"message", "m"},
                     {"okButton", "OK"},
                     {"bold_message", "B"},
                     {"helpURL", "https://h/a"},
                     {"helpText", "Read more"}}),
             true, true, true},
            {object({{"message", "m"}, {"okButton", "OK"}, {"bold_message", ""}}), false, true,
             false},
            {object({{"message", "m"}, {"okButton", "OK"}, {"helpURL", "https://h/a"}}), false,
             true, false},
            {object({{"message", ""}, {"okButton", "OK"}, {"helpText", "t"}}), false, false, false},
    };
    // The cases share one dialog, so the order matters: the second case also shows that the bold
    // text and the link of the first one are hidden again.
    for (const Case &c : cases) {
        bool shown = false;
        whenModal([&](QWidget *w) {
            ASSERT_EQ(w, dialog);
            shown = true;
            EXPECT_EQ(dialog->windowTitle(), "Help");
            EXPECT_EQ(dialog->ui.boldMessageLabel->isVisible(), c.bold);
            EXPECT_EQ(dialog->ui.messageLabel->isVisible(), c.message);
            EXPECT_EQ(dialog->ui.linkLabel->isVisible(), c.link);
            // With this off, Qt emits linkActivated instead of opening the address by itself, so a
            // click passes through the controller's check of the scheme.
            EXPECT_FALSE(dialog->ui.linkLabel->openExternalLinks());
            EXPECT_EQ(dialog->ui.okButton->text(), "OK");
            if (c.link) {
                EXPECT_EQ(dialog->ui.linkLabel->text(), "<a href=\"https://h/a\">Read more</a>");
            }
            dialog->ui.okButton->click();
        });
        std::string text = JsonHelper::WriteJsonToString(c.request);
        dispatcher.RouteMessage(HelpController::DisplayHelpDialogMessage, text);
        EXPECT_EQ(text, "{}");
        // Without this check a dialog that never opened would pass, as the expectations in the
        // handler would not have run.
        EXPECT_TRUE(shown);
    }
}

TEST_F(HelpTest, LinkRoutesOnlyWebAndMailAddresses)
{
    const std::pair<const char *, bool> cases[] = {
            {"https://help.example/a?b=c", true},
            {"http://help.example/", true},
            {"mailto:support@example.com", true},
            {"HTTPS://help.example/", true},
            {"file:///etc/passwd", false},
            {"javascript:alert(1)", false},
            {"ftp://example.com/x", false},
            {"smb://host/share", false},
            {"/relative/path", false},
    };
    for (const auto &c : cases) {
        files.clear();
        logger.clear();
        // Emitting the signal stands for the click, so the dialog need not be open and no modal
        // handler is required.
        emit dialog->ui.linkLabel->linkActivated(QString::fromUtf8(c.first));
        const auto routed = files.requests(FileSystemController::OpenURLMessage);
        if (c.second) {
            ASSERT_EQ(routed.size(), 1u) << c.first;
            EXPECT_EQ(JsonHelper::getString(JsonHelper::readObject(routed[0]), "url"), c.first);
            EXPECT_TRUE(logger.messages().empty());
        } else {
            EXPECT_TRUE(routed.empty()) << c.first;
            EXPECT_EQ(logger.messages().size(), 1u) << c.first;
        }
    }
}

TEST_F(HelpTest, HelpFromAWorkerThread)
{
    bool onGui = false;
    whenModal([&](QWidget *w) {
        onGui = QThread::currentThread() == QApplication::instance()->thread();
        dialog->ui.okButton->click();
    });
    std::atomic<bool> finished {false};
    std::string answer;
    std::thread worker([&]() {
        std::string text = "{\"message\":\"m\",\"okButton\":\"OK\"}";
        dispatcher.RouteMessage(HelpController::DisplayHelpDialogMessage, text);
        answer = text;
        finished = true;
    });
    EXPECT_TRUE(waitFor([&finished]() { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(onGui);
    EXPECT_EQ(answer, "{}");
}

// Built the first time a note is shown, on the GUI thread also for a note routed from a worker.
TEST(HelpLazyTest, DialogIsBuiltOnTheGuiThreadWhenFirstNeeded)
{
    DispatcherManager dispatcher;
    // Stays null until the factory runs, which lets the check at the end tell whether the dialog
    // was built at all.
    HelpDelegate *built = nullptr;
    bool builtOnGui = false;
    HelpController controller(LazyDialog<HelpDelegate>(LazyDialog<HelpDelegate>::Factory([&] {
                                  builtOnGui = QThread::currentThread()
                                          == QApplication::instance()->thread();
                                  return built = new HelpDelegate(&dispatcher);
                              })),
                              &dispatcher);
    dispatcher.AttachReceiver(MessageCodes::HelpController, &controller);
    // The handler captures built by reference and reads it only when a dialog is open, by which
    // time the factory has assigned it.
    whenModal([&](QWidget *) { built->ui.okButton->click(); });
    std::atomic<bool> finished {false};
    std::thread worker([&]() {
        std::string text = "{\"message\":\"m\",\"okButton\":\"OK\"}";
        dispatcher.RouteMessage(HelpController::DisplayHelpDialogMessage, text);
        finished = true;
    });
    EXPECT_TRUE(waitFor([&finished]() { return finished.load(); }));
    worker.join();
    ASSERT_NE(nullptr, built);
    EXPECT_TRUE(builtOnGui);
    delete built;
}

} // namespace

// Right after a file dialog closes no window is active: the box still belongs to the main
// window (so it cannot fall behind it), and to the active window only without a main window.
TEST_F(AlertsTest, AlertsBelongToTheMainWindow)
{
    // Declared before the delegate that is given its address, so the window outlives it.
    QWidget mainWindow;
    mainWindow.show();
    AlertsDelegate windowed(&dispatcher, &mainWindow);
    AlertsController withWindow(&windowed, &dispatcher);
    {
        // Opening and closing a dialog brings about the state in which no window may be active.
        // The option keeps it a Qt widget rather than one drawn by the desktop.
        QFileDialog files(&mainWindow);
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.show();
        files.close();
    }
    QWidget *parent = nullptr;
    whenModal([&parent](QWidget *w) {
        auto *box = qobject_cast<CustomMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        parent = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
    });
    // Called directly, because the controller attached to the dispatcher is the fixture's, whose
    // delegate has no main window.
    withWindow.DisplayEditorAlertDialog(
            JsonHelper::WriteJsonToString(object({{"message", "m"}, {"okButton", "OK"}})));
    EXPECT_EQ(parent, &mainWindow);
    EXPECT_EQ(windowed.boxParent(), &mainWindow);
    // The fixture's delegate was built without a main window, so it falls back to whichever window
    // is active, which may be none.
    EXPECT_EQ(delegate->boxParent(), QApplication::activeWindow());
}
