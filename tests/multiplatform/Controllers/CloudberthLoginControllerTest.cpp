// The hosted-account log-in controller with the real Linux settings window and the
// create-location dialog, driven offscreen.
#include "CloudberthLoginController.h"

#include "AppResources.h"
#include "CreateSlugDelegate.h"
#include "DialogTestSupport.h"
#include "FileSystemController.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "SettingsLinuxDelegate.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// An account reply with these (slug, site address) pairs.
std::string Reply(const std::vector<std::pair<std::string, std::string>> &addresses,
                  const std::string &email = "ann@example.com")
{
    // The address and the e-mail are the only inputs that vary. The e-mail goes in twice, as the
    // user name and under user_account. Tests compare this text with the controller's answer, so
    // the string built here is also an expected value.
    Json::Value reply(Json::objectValue);
    reply["user_name"] = email;
    reply["password"] = "p@ss";
    reply["response"]["user_account"]["email_address"] = email;
    // The empty array is set explicitly because an account with no addresses must still carry the
    // member. Without this line an empty list would skip the loop and leave cloudberth_accounts
    // out, which the controller treats as an incomplete reply.
    reply["response"]["cloudberth_accounts"] = Json::Value(Json::arrayValue);
    for (const auto &address : addresses) {
        Json::Value entry(Json::objectValue);
        entry["slug"] = address.first;
        entry["site_url"] = address.second;
        reply["response"]["cloudberth_accounts"].append(entry);
    }
    return JsonHelper::WriteJsonToString(reply);
}

// Closes (with the action) every modal window that opens while it lives; counts them.
class ModalWatch
{
public:
    // A modal dialog runs its own event loop and blocks the call that opened it, so the test can't
    // act on it in sequence. The timer fires inside that loop instead. The watch must therefore be
    // created before the request that may open a dialog.
    explicit ModalWatch(std::function<void(QWidget *)> action)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, action]() {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                // Counts timer ticks that find a modal window, so a window the action leaves open
                // is counted again 10 ms later. A count of 1 therefore also shows that the first
                // action was enough to end the dialog.
                ++count;
                action(modal);
            }
        });
        m_timer.start();
    }
    int count = 0;

private:
    QTimer m_timer;
};

// Each test gets fresh windows, a fresh controller and its own dispatcher. Requests go in through
// the dispatcher as they would from other controllers, and results are read back from the widgets,
// from the answer text and from the recording receivers.
class CloudberthLoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppResources::init();
        // The order of creation follows the dependencies: the settings window becomes the parent
        // of the dialog, and the controller is handed plain pointers to both.
        settings = std::make_unique<SettingsLinuxDelegate>(&dispatcher, nullptr);
        createSlug = std::make_unique<CreateSlugDelegate>(&dispatcher, settings.get());
        // The address holds an ampersand on purpose, so tests can tell the raw form sent to the
        // browser from the escaped form in the label's HTML.
        createSlug->setCreateLocationUrl("https://cloudberth.example/locations/new?a=1&b=2");
        login = std::make_unique<CloudberthLoginController>(settings.get(), createSlug.get(),
                                                            &dispatcher);
        dispatcher.AttachReceiver(MessageCodes::CloudberthLoginController, login.get());
        login->SetLogOutHook([this] { ++logOuts; });
        // A refresh switches between the log-in and logged-in frames only while the General page
        // is current, so tests of the frames depend on this starting page.
        settings->setCurrentTab(SettingsDelegate::GeneralPage);
    }
    void TearDown() override
    {
        // Detached first, so that the dispatcher is not left with a pointer to a destroyed
        // controller. The controller then goes before the windows it points to. The dialog goes
        // before the settings window because a Qt parent deletes its children, and the dialog
        // would otherwise be deleted twice.
        dispatcher.DeAttachReceiver(MessageCodes::CloudberthLoginController);
        login.reset();
        createSlug.reset();
        settings.reset();
    }
    std::string ask(int type, const std::string &request = std::string())
    {
        return dispatcher.Ask(type, request);
    }
    std::string state()
    {
        // Takes the type member out of the JSON answer; "none" means logged out. Tests compare
        // only with "none", so they don't depend on the name of a logged-in type.
        return JsonHelper::getString(
                JsonHelper::readObject(
                        ask(CloudberthLoginController::GetCloudberthTypeAccountMessage)),
                "type");
    }
    QTableWidget *table() { return settings->form().tableAccountInfo; }

    // Declared before the receivers because they take its address when constructed, and members
    // are destroyed in reverse order, so it also outlives them.
    DispatcherManager dispatcher;
    RecordingReceiver logger {&dispatcher, MessageCodes::LoggerController};
    RecordingReceiver files {&dispatcher, MessageCodes::FileSystemController};
    RecordingReceiver others[6] = {{&dispatcher, MessageCodes::PreferencesController},
                                   {&dispatcher, MessageCodes::ProjectController},
                                   {&dispatcher, MessageCodes::SettingsController},
                                   {&dispatcher, MessageCodes::NetworkController},
                                   {&dispatcher, MessageCodes::PublishController},
                                   {&dispatcher, MessageCodes::WebBrowserController}};
    std::unique_ptr<SettingsLinuxDelegate> settings;
    std::unique_ptr<CreateSlugDelegate> createSlug;
    std::unique_ptr<CloudberthLoginController> login;
    int logOuts = 0;
};

TEST_F(CloudberthLoginTest, NobodyIsLoggedInAtStart)
{
    EXPECT_EQ(ask(CloudberthLoginController::GetCloudberthTypeAccountMessage),
              "{\"type\":\"none\"}\n");
}

TEST_F(CloudberthLoginTest, RefreshShowsTheUserAndTheWebAddressesInOrder)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> addresses;
        std::string projectSlug; // the web address the window holds for the project
        int selectedRow; // -1: none
        std::string slugAfter;
    };
    // With no address nothing is selected. A single address is selected even though the project
    // holds "other", and the slug becomes "s1". Among several, only a match counts: "south"
    // selects row 1, while "gone" matches nothing, so no row is selected and the slug is cleared.
    const std::vector<Case> cases = {
            {{}, "", -1, ""},
            {{{"s1", "https://one.example/"}}, "other", 0, "s1"},
            {{{"north", "https://n.example/"},
              {"south", "https://s.example/"},
              {"east", "https://e.example/"}},
             "south",
             1,
             "south"},
            {{{"north", "https://n.example/"}, {"south", "https://s.example/"}}, "gone", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.addresses.size());
        // Logs out first so that rows and frames left by the previous case can't satisfy the
        // checks. The project's slug is set after that and before the refresh, which reads it to
        // choose the row.
        ask(CloudberthLoginController::NoneCloudberthAccountMessage);
        settings->setSlugId(c.projectSlug);
        const std::string reply = Reply(c.addresses);
        EXPECT_EQ(ask(CloudberthLoginController::RefreshCloudberthAccountMessage, reply), reply);
        EXPECT_NE(state(), "none");
        EXPECT_EQ(settings->form().userEmailLabel->text(), "ann@example.com");
        EXPECT_TRUE(settings->isShowLogged());
        // isHidden reads the widget's own hide flag. isVisible would be false for every child
        // here, because the test never shows the settings window.
        EXPECT_FALSE(settings->form().frameLogged->isHidden());
        EXPECT_TRUE(settings->form().frameLogin->isHidden());
        EXPECT_TRUE(settings->form().pushButtonRefreshAccount->isHidden());
        // Must stop the test on a mismatch, since the loop below uses the row number as an index
        // into the addresses.
        ASSERT_EQ(table()->rowCount(), static_cast<int>(c.addresses.size()));
        for (int row = 0; row < table()->rowCount(); ++row) {
            EXPECT_EQ(table()->item(row, 0)->text().toStdString(), c.addresses[row].second);
            // The cell shows the site address and keeps the slug as hidden item data, so the
            // selected row can be mapped back to a slug.
            EXPECT_EQ(table()->item(row, 0)->data(Qt::UserRole).toString().toStdString(),
                      c.addresses[row].first);
            EXPECT_EQ(table()->item(row, 0)->isSelected(), row == c.selectedRow) << row;
        }
        EXPECT_EQ(settings->slugId(), c.slugAfter);
    }
}

TEST_F(CloudberthLoginTest, RefreshOnAnotherPageLeavesTheFrames)
{
    settings->setCurrentTab(SettingsDelegate::EmailPage);
    ASSERT_NE(settings->getCurrentTab(), SettingsDelegate::GeneralPage);
    // The frames' flags are recorded before the refresh, so the test asks only that they stay
    // unchanged, whatever their initial state is. The e-mail label and the table are still
    // updated.
    const bool loginHidden = settings->form().frameLogin->isHidden();
    const bool loggedHidden = settings->form().frameLogged->isHidden();
    ask(CloudberthLoginController::RefreshCloudberthAccountMessage,
        Reply({{"s1", "https://one.example/"}}));
    EXPECT_EQ(settings->form().userEmailLabel->text(), "ann@example.com");
    EXPECT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(settings->form().frameLogin->isHidden(), loginHidden);
    EXPECT_EQ(settings->form().frameLogged->isHidden(), loggedHidden);
    EXPECT_NE(settings->getCurrentTab(), SettingsDelegate::GeneralPage);
}

TEST_F(CloudberthLoginTest, LogOutShowsTheLogInFrame)
{
    ask(CloudberthLoginController::RefreshCloudberthAccountMessage,
        Reply({{"s1", "https://one.example/"}}));
    ASSERT_NE(state(), "none");
    EXPECT_EQ(ask(CloudberthLoginController::NoneCloudberthAccountMessage), "");
    EXPECT_EQ(state(), "none");
    // Exactly one call in total, so the refresh before it did not run the hook.
    EXPECT_EQ(logOuts, 1);
    EXPECT_FALSE(settings->isShowLogged());
    EXPECT_EQ(table()->item(0, 0), nullptr);
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_FALSE(settings->form().frameLogin->isHidden());
    EXPECT_TRUE(settings->form().frameLogged->isHidden());
    EXPECT_FALSE(settings->form().pushButtonRefreshAccount->isHidden());
}

TEST_F(CloudberthLoginTest, IncompleteReplyLogsOut)
{
    ask(CloudberthLoginController::RefreshCloudberthAccountMessage,
        Reply({{"s1", "https://one.example/"}}));
    // Three ways to be incomplete: the accounts are an object instead of an array, the user
    // account is missing, and the text is not JSON at all. Each gives an empty answer, one log
    // message and the logged-out state.
    for (const char *bad : {"{\"response\":{\"user_account\":{\"email_address\":\"a@b.c\"},"
                            "\"cloudberth_accounts\":{}}}",
                            "{\"response\":{\"cloudberth_accounts\":[]}}", "not json"}) {
        SCOPED_TRACE(bad);
        logger.clear();
        EXPECT_EQ(ask(CloudberthLoginController::RefreshCloudberthAccountMessage, bad), "");
        EXPECT_EQ(logger.messages(),
                  std::vector<std::string> {"Missing param on RefreshCloudberthAccount"});
        EXPECT_EQ(state(), "none");
        EXPECT_FALSE(settings->isShowLogged());
    }
}

TEST_F(CloudberthLoginTest, CreateLocationIsOfferedOnlyForAnAccountWithoutWebAddresses)
{
    struct Case
    {
        const char *request;
        const char *button; // the dialog's button to click; "" when no dialog may show
        bool opensPage;
        const char *logged;
    };
    // An empty array means an account without addresses and opens the dialog. One entry is enough
    // to suppress it, even without a site address. A missing array is not taken as empty: it is
    // logged and no dialog opens.
    const std::vector<Case> cases = {
            {"{\"response\":{\"cloudberth_accounts\":[]}}", "pushButtonCreateLocation", true, ""},
            {"{\"response\":{\"cloudberth_accounts\":[]}}", "pushButtonContinue", false, ""},
            {"{\"response\":{\"cloudberth_accounts\":[{\"slug\":\"s1\"}]}}", "", false, ""},
            {"{\"response\":{}}", "", false, "Missing param on CheckCreateSlug"},
            {"{}", "", false, "Missing param on CheckCreateSlug"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.request) + " " + c.button);
        files.clear();
        logger.clear();
        const std::string button = c.button;
        ModalWatch watch([button](QWidget *modal) {
            auto *target = modal->findChild<QAbstractButton *>(QString::fromStdString(button));
            // Closing the window when the button is not found keeps the dialog's event loop from
            // blocking the test forever.
            if (target)
                QTest::mouseClick(target, Qt::LeftButton);
            else
                modal->close();
        });
        EXPECT_EQ(ask(CloudberthLoginController::CheckCreateSlugMessage, c.request), "");
        EXPECT_EQ(watch.count, button.empty() ? 0 : 1);
        EXPECT_FALSE(createSlug->isVisible());
        const std::vector<std::string> opened =
                files.requests(FileSystemController::OpenURLMessage);
        if (c.opensPage) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0],
                      "{\"url\":\"https://cloudberth.example/locations/new?a=1&b=2\"}\n");
        } else {
            EXPECT_TRUE(opened.empty());
        }
        // An empty expected text means the log is not compared for that case.
        if (*c.logged) {
            EXPECT_EQ(logger.messages(), std::vector<std::string> {c.logged});
        }
    }
}

TEST_F(CloudberthLoginTest, CreateLocationDialogForm)
{
    CreateSlugDelegate &dialog = *createSlug;
    EXPECT_EQ(dialog.objectName(), "CreateSlugDialog");
    EXPECT_EQ(dialog.windowTitle(), "Create Location");
    EXPECT_EQ(dialog.size(), QSize(535, 172));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog.form().labelHeader->text(), "Create a location for your images.");
    const QString label = dialog.form().label->text();
    EXPECT_TRUE(label.startsWith("Uppps! You don't seem to have any location created yet. In "
                                 "order to upload your images and make your email look awesome "
                                 "everywhere we recommend to have one. <a href="))
            << label.toStdString();
    // Inside the HTML attribute the ampersand is written as &amp;, whereas the request to open the
    // page carries it unescaped.
    EXPECT_TRUE(label.contains(
            "href=\"https://cloudberth.example/locations/new?a=1&amp;b=2\" style=\"color: "
            "rgb(54,143,235); text-decoration: none;\">You can create one here.</a>"))
            << label.toStdString();
    EXPECT_TRUE(dialog.form().label->wordWrap());
    EXPECT_EQ(dialog.form().pushButtonCreateLocation->text(), "Create Location");
    EXPECT_EQ(dialog.form().pushButtonContinue->text(), "Continue without it");
    EXPECT_TRUE(dialog.styleSheet().contains("QDialog#CreateSlugDialog"));
    EXPECT_TRUE(dialog.styleSheet().contains("background-color: rgb(241,241,242);"));

    // The size is fixed while shown; the link opens the page without closing the dialog.
    dialog.show();
    // Equal minimum and maximum sizes are how Qt fixes a widget's size.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    // The signal carries a different address on purpose: the page opened must be the configured
    // one, not the one the link reports. Unlike the two buttons, the link leaves the dialog open.
    emit dialog.form().label->linkActivated("https://elsewhere.example/");
    ASSERT_EQ(files.count(FileSystemController::OpenURLMessage), 1);
    EXPECT_NE(files.requests(FileSystemController::OpenURLMessage)[0].find(
                      "https://cloudberth.example/locations/new"),
              std::string::npos);
    EXPECT_TRUE(dialog.isVisible());
    dialog.hide();
}

TEST_F(CloudberthLoginTest, CreateLocationPageMustBeHttps)
{
    // Differs from the fixture's address in its scheme, and the dialog still opens. The check
    // comes at the click: no page is requested, and exactly one log line gives the reason. Other
    // log lines are allowed.
    createSlug->setCreateLocationUrl("http://cloudberth.example/locations/new");
    logger.clear();
    ModalWatch watch([](QWidget *modal) {
        if (auto *button = modal->findChild<QAbstractButton *>("pushButtonCreateLocation"))
            QTest::mouseClick(button, Qt::LeftButton);
    });
    ask(CloudberthLoginController::CheckCreateSlugMessage,
        "{\"response\":{\"cloudberth_accounts\":[]}}");
    EXPECT_EQ(watch.count, 1);
    EXPECT_EQ(files.count(FileSystemController::OpenURLMessage), 0);
    const std::vector<std::string> logged = logger.messages();
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string &line) {
                                return line.find("not an https address") != std::string::npos;
                            }),
              1);
}

TEST_F(CloudberthLoginTest, DialogRunsOverTheActiveWindowAndComesBack)
{
    QWidget other;
    other.show();
    other.activateWindow();
    // Sets the active window directly, so the test doesn't depend on the window system answering
    // the activation request.
    QApplication::setActiveWindow(&other);
    QWidget *parentWhileShown = nullptr;
    ModalWatch watch([&](QWidget *modal) {
        // Read while the dialog is open, because its parent is changed only for that time.
        parentWhileShown = modal->parentWidget();
        modal->close();
    });
    ask(CloudberthLoginController::CheckCreateSlugMessage,
        "{\"response\":{\"cloudberth_accounts\":[]}}");
    EXPECT_EQ(watch.count, 1);
    EXPECT_EQ(parentWhileShown, &other);
    // The parent must be restored: the other window is a local object and would delete the dialog
    // as its child at the end of the test, while the fixture still owns it.
    EXPECT_EQ(createSlug->parentWidget(), settings.get());
}

} // namespace
