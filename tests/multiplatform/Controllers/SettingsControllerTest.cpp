// The settings controller (18000) with the Linux settings window, the real settings database,
// project, e-mail server and recipients controllers: the export and send check's flags and
// alerts, the values moved between the project and the window, opening on a page, and the
// hosted-account password kept only for the run.
#include "SessionCredentials.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace SettingsTest;

namespace {

// The account that the tests store, log in with and look up in the preferences by its
// "server_name".
const char kAccount[] = "ann@brightfen.test";
// Kept as text because the tests compare it character for character with the window record and
// with the refresh request sent to the log-in controller.
const char kSlugs[] = "{\"user\":{\"email\":\"ann@brightfen.test\"},\"slugs\":[]}";

// The three alert texts are compared as whole strings, so a changed word or space in the
// controller's message makes the check test fail.
const std::string kSendTo =
        "There is no \"Send to\" address specified. Please update your settings.";
const std::string kNoList = "There is no list selected or the list does not have any recipients. "
                            "Please update your settings.";
const std::string kNoFrom = "There is no \"From\" address specified. Please update your settings.";

// A server reference as the project keeps it.
Json::Value reference(const Json::Value &server)
{
    // Only these three members go into the project. A value such as "from" has to be looked up in
    // the stored server by its id, which the round-trip test checks.
    Json::Value ref(Json::objectValue);
    ref["id"] = server["id"];
    ref["server"] = server["server"];
    ref["username"] = server["username"];
    return ref;
}

// One row of the check test. Rows are filled by position, so a field that is added or moved here
// must be added or moved in every row as well.
struct CheckCase
{
    const char *name;
    const char *request; // the 18106 request text
    bool storedPassword; // the project's account is stored with a password
    // True puts "spring" in the project, false an empty text.
    bool slug; // the project names a web address
    const char *type;
    const char *to;
    const char *from;
    int listMembers; // recipients of the project's list; -1: the project names no list
    // The server is removed after the project has stored its reference, so the id in the project
    // no longer leads to a record.
    bool serverRemoved;
    // These three only set what the recorders reply when the check asks about the log-in state and
    // the images in use.
    bool logged, ownImages, hostedImages;
    // The expected bits, 0 for a passed check. As the rows show, 1 is a missing hosted password, 2
    // incomplete mail settings, 4 own images with nobody logged in, 8 images without a web address
    // and 16 hosted images with nobody logged in.
    int flags;
    // The exact alerts in order; an empty vector also demands that no alert appears.
    std::vector<std::string> alerts;
};

} // namespace

// Each row builds its own world, sends the check request once and then compares the reply, the
// alerts, the continue messages and the state of the window.
TEST(SettingsCheck, FlagsAlertsAndTheContinueStep)
{
    // The request decides what is examined. With "smtp" false an empty From passes, and with
    // "cloudberth" false a missing password raises no bit 1. Mail problems are reported one at a
    // time: the row with an empty list and no From expects kNoList alone, not kNoFrom as well. The
    // unreadable request acts like both being false, so only the image bits 4 | 8 = 12 remain.
    const CheckCase cases[] = {
            {"export, all in place, From empty",
             R"({"cloudberth":true,"smtp":false})",
             true,
             true,
             "single",
             "",
             "",
             -1,
             false,
             true,
             true,
             false,
             0,
             {}},
            {"send campaign, list with recipients",
             R"({"cloudberth":true,"smtp":true})",
             true,
             true,
             "list",
             "",
             "Ann <ann@brightfen.test>",
             2,
             false,
             true,
             true,
             false,
             0,
             {}},
            {"send campaign, single without Send to",
             R"({"cloudberth":true,"smtp":true})",
             true,
             true,
             "single",
             "",
             "ann@brightfen.test",
             -1,
             false,
             true,
             false,
             false,
             2,
             {kSendTo}},
            {"list without recipients and no From: the list alert only",
             R"({"cloudberth":true,"smtp":true})",
             true,
             true,
             "list",
             "",
             "",
             0,
             false,
             true,
             false,
             false,
             2,
             {kNoList}},
            {"single with Send to but no From",
             R"({"cloudberth":true,"smtp":true})",
             true,
             true,
             "single",
             "bob@brightfen.test",
             "",
             -1,
             false,
             true,
             false,
             false,
             2,
             {kNoFrom}},
            {"the project's server was removed: silent",
             R"({"cloudberth":false,"smtp":true})",
             true,
             true,
             "single",
             "bob@brightfen.test",
             "ann@brightfen.test",
             -1,
             true,
             true,
             false,
             false,
             2,
             {}},
            {"no stored password",
             R"({"cloudberth":true,"smtp":false})",
             false,
             true,
             "single",
             "",
             "",
             -1,
             false,
             true,
             false,
             false,
             1,
             {}},
            {"images in use, no web address, logged in",
             R"({"cloudberth":true,"smtp":false})",
             true,
             false,
             "single",
             "",
             "",
             -1,
             false,
             true,
             true,
             false,
             8,
             {}},
            {"exported e-mail, nobody logged in, own images",
             R"({"cloudberth":false,"smtp":true})",
             false,
             true,
             "single",
             "bob@brightfen.test",
             "ann@brightfen.test",
             -1,
             false,
             false,
             true,
             false,
             4,
             {}},
            {"hosted images, nobody logged in",
             R"({"cloudberth":false,"smtp":false})",
             false,
             true,
             "single",
             "",
             "",
             -1,
             false,
             false,
             false,
             true,
             16,
             {}},
            {"unreadable request: image bits only",
             "not json",
             false,
             false,
             "single",
             "",
             "",
             -1,
             true,
             false,
             true,
             false,
             4 | 8,
             {}},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each row keeps servers, lists, accounts and recorded messages of one row
        // out of the next.
        World w;
        // The server has a From of its own, yet the row without a project From still expects
        // kNoFrom: the check does not fall back on the server's value.
        const Json::Value server = w.addServer("brightfen", "Ann <ann@brightfen.test>");
        // Without a password the account is still stored, so the row tests an empty password and
        // not an unknown account.
        w.storeAccount(kAccount, c.storedPassword ? "secret" : "", kSlugs);
        Json::Value project(Json::objectValue);
        project["user_email"] = kAccount;
        // A name is enough for the check. kSlugs lists no slugs, but the first row uses "spring"
        // with own images and still expects flags 0.
        project["slug_id"] = c.slug ? "spring" : "";
        project["email_server"] = reference(server);
        Json::Value email(Json::objectValue);
        email["type"] = c.type;
        email["to"] = c.to;
        email["from"] = c.from;
        email["subject"] = "News";
        std::vector<std::string> members;
        // For -1 and for 0 the loop adds nothing; the two cases part below, where -1 names no list
        // and 0 creates a list with no profiles.
        for (int i = 0; i < c.listMembers; ++i)
            members.push_back("member" + std::to_string(i) + "@brightfen.test");
        email["list"] = c.listMembers < 0 ? -1 : w.addList("Testers", members);
        project["email"] = email;
        w.setProject(project);
        // This has to follow setProject, so that the project holds a reference that was valid when
        // it was stored.
        if (c.serverRemoved)
            w.ask(EmailServersController::RemoveEmailServerMessage, text(server));
        w.setLoggedIn(c.logged);
        w.setImagesInUse(c.ownImages, c.hostedImages);
        // Drops what the preparation may have recorded, so that the alerts and continue messages
        // read below come from the check alone.
        w.clearCalls();

        // The raw text is sent instead of using check(), because one row needs a request that is
        // not JSON.
        const Json::Value answer = json(w.ask(SettingsController::CheckSettingsMessage, c.request));

        EXPECT_EQ(w.alertTexts(), c.alerts);
        // Runs only for rows that expect alerts; each of those must offer the "OK" button.
        for (const Call &call : w.callsOf(MessageCodes::AlertsController))
            EXPECT_EQ(JsonHelper::getString(json(call.text), "okButton"), "OK");
        // A passed check sends one continue message with true and leaves the window closed.
        if (c.flags == 0) {
            EXPECT_EQ(text(answer), "{\"failed\":false}\n");
            EXPECT_EQ(w.continues(), std::vector<bool>({true}));
            EXPECT_FALSE(w.window.isVisible());
        } else {
            // A failed check sends no continue message at all; it opens the window with the flags
            // instead, so that the user can complete the settings.
            EXPECT_EQ(text(answer), "{\"failed\":true}\n");
            EXPECT_TRUE(w.continues().empty());
            EXPECT_EQ(w.window.flags(), c.flags);
            EXPECT_TRUE(w.window.isVisible());
            const int page = w.window.getCurrentTab();
            // The mail bit decides the page, whatever other bits are set. Both mail pages are
            // accepted, because the row that removes the only server leaves none to show. A value
            // such as 4 | 8 lacks the bit and must open the general page.
            if (c.flags & SettingsDelegate::MissingEmailSettings)
                EXPECT_TRUE(page == SettingsDelegate::EmailPage
                            || page == SettingsDelegate::EmptyEmailPage)
                        << page;
            else
                EXPECT_EQ(page, SettingsDelegate::GeneralPage);
        }
        // Neither outcome may send the finish message; a failed check leaves the project action
        // open.
        EXPECT_EQ(w.appCount(AppController::DoFinishProjectActionMessage), 0);
        w.window.hide();
    }
}

// Follows one set of values from the project into the window, reads it back, edits it and stores
// it again.
TEST(SettingsController, ProjectValuesReachTheWindowAndComeBack)
{
    World w;
    w.addServer("first", "First <first@brightfen.test>");
    // The project uses the second server, so a window that merely selects the first entry would
    // fail the test.
    const Json::Value second = w.addServer("second", "Second <second@brightfen.test>");
    const int list = w.addList("Approvers", {"carl@brightfen.test", "dora@brightfen.test"});
    const int other = w.addList("Proofreaders", {"eve@brightfen.test"});
    w.storeAccount(kAccount, "secret", kSlugs);
    Json::Value project(Json::objectValue);
    project["layout_name"] = "Spring offers";
    project["user_email"] = kAccount;
    project["slug_id"] = "spring";
    project["email_server"] = reference(second);
    Json::Value email(Json::objectValue);
    email["type"] = "single";
    email["to"] = "bob@brightfen.test";
    email["from"] = "Ann <ann@brightfen.test>";
    email["subject"] = "Spring is here";
    // The list is set although the type is "single"; the window must still select it, ready for a
    // switch to sending to a list.
    email["list"] = list;
    project["email"] = email;
    w.setProject(project);

    // The reply joins the project's values with the password and slugs of the stored account,
    // neither of which was put into the project.
    const Json::Value record = json(w.ask(SettingsController::SetSettingsMessage));
    EXPECT_EQ(JsonHelper::getString(record, "user_pass"), "secret");
    EXPECT_EQ(JsonHelper::getString(record, "slugs"), kSlugs);
    // The stored slugs must be handed to the log-in controller exactly once and unchanged.
    EXPECT_EQ(w.login.requests(CloudberthLoginController::RefreshCloudberthAccountMessage),
              std::vector<std::string>({kSlugs}));

    Ui_SettingsForm &ui = w.window.form();
    EXPECT_EQ(ui.layoutNameField->text(), "Spring offers");
    EXPECT_EQ(ui.userEmailField->text(), kAccount);
    EXPECT_EQ(ui.userPasswordField->text(), "secret");
    EXPECT_TRUE(ui.radioButtonSendToSingleAddress->isChecked());
    EXPECT_FALSE(ui.radioButtonSendToList->isChecked());
    EXPECT_EQ(ui.lineEditSingleEmailAddress->text(), "bob@brightfen.test");
    EXPECT_EQ(ui.smtpFrom->text(), "Ann <ann@brightfen.test>");
    EXPECT_EQ(ui.smtpSubject->text(), "Spring is here");
    EXPECT_EQ(w.window.slugId(), "spring");
    // The combo box keeps the list id as item data, so the comparison does not depend on names or
    // positions.
    EXPECT_EQ(ui.comboBoxSendToList->currentData().toInt(), list);

    // 18101 reads the window: the chosen server whole, never the password.
    const Json::Value read = json(w.ask(SettingsController::GetSettingsUIMessage));
    EXPECT_EQ(JsonHelper::getInt(JsonHelper::getObject(read, "email_server"), "id"),
              JsonHelper::getInt(second, "id"));
    EXPECT_EQ(JsonHelper::getString(JsonHelper::getObject(read, "email_server"), "from"),
              "Second <second@brightfen.test>");
    for (const char *key : {"user_pass", "remember_cloudberth", "slugs"})
        EXPECT_FALSE(JsonHelper::has(read, key)) << key;
    EXPECT_EQ(JsonHelper::getString(JsonHelper::getObject(read, "email"), "type"), "single");

    // The user edits the window; 18100 stores it in the project.
    ui.layoutNameField->setText("Summer offers");
    ui.radioButtonSendToList->setChecked(true);
    // Looks the entry up by id. An id that is not in the box would give index -1 and clear the
    // selection.
    ui.comboBoxSendToList->setCurrentIndex(ui.comboBoxSendToList->findData(other));
    ui.smtpSubject->setText("Summer is here");
    w.ask(SettingsController::GetSettingsMessage);
    // Read through the project controller, so the values are known to have left the window.
    const Json::Value stored = w.projectData();
    EXPECT_EQ(JsonHelper::getString(stored, "layout_name"), "Summer offers");
    const Json::Value storedEmail = JsonHelper::getObject(stored, "email");
    EXPECT_EQ(JsonHelper::getString(storedEmail, "type"), "list");
    EXPECT_EQ(JsonHelper::getInt(storedEmail, "list"), other);
    EXPECT_EQ(JsonHelper::getString(storedEmail, "subject"), "Summer is here");
    // The user did not touch the server, so storing must keep the reference to the second one.
    EXPECT_EQ(JsonHelper::getInt(JsonHelper::getObject(stored, "email_server"), "id"),
              JsonHelper::getInt(second, "id"));
    // The password is shown in the window but must not be written into the project data.
    EXPECT_FALSE(JsonHelper::has(stored, "user_pass"));
}

// No project account is set here, so whatever the window shows can only come from the preferences.
TEST(SettingsController, RememberedAccountFillsAProjectWithoutOne)
{
    // Both rounds store the same account and last user; the flag alone makes the difference.
    for (bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "remember on" : "remember off");
        World w;
        w.storeAccount(kAccount, "secret", kSlugs);
        Json::Value last(Json::objectValue);
        // This record only names the account. Its password and slugs are found through the
        // storeAccount entry with the same "server_name".
        last["server_name"] = kAccount;
        w.ask(PreferencesController::SetCloudberthLastUserInfoMessage, text(last));
        Json::Value flag(Json::objectValue);
        flag["remember_cloudberth"] = remember;
        w.ask(PreferencesController::SetRememberCloudberthLastUserInfoMessage, text(flag));
        // The counts below must hold only the messages sent while the window opens.
        w.clearCalls();

        w.openFromMenu();
        Ui_SettingsForm &ui = w.window.form();
        if (remember) {
            EXPECT_EQ(ui.userEmailField->text(), kAccount);
            EXPECT_EQ(ui.userPasswordField->text(), "secret");
            EXPECT_EQ(w.login.requests(CloudberthLoginController::RefreshCloudberthAccountMessage),
                      std::vector<std::string>({kSlugs}));
            // The account that was filled in counts as the window's own value and is also returned
            // by 18101.
            EXPECT_EQ(JsonHelper::getString(json(w.ask(SettingsController::GetSettingsUIMessage)),
                                            "user_email"),
                      kAccount);
        } else {
            EXPECT_TRUE(ui.userEmailField->text().isEmpty());
            EXPECT_TRUE(ui.userPasswordField->text().isEmpty());
            // With remembering off the log-in controller is told once that there is no account,
            // and the log-in frame is offered.
            EXPECT_EQ(w.login.count(CloudberthLoginController::NoneCloudberthAccountMessage), 1);
            // Asks whether the frame would show inside the window, which does not depend on the
            // window itself being on screen.
            EXPECT_TRUE(ui.frameLogin->isVisibleTo(&w.window));
        }
        EXPECT_EQ(ui.lastValidCredentialsCheckbox->isChecked(), remember);
        EXPECT_TRUE(w.window.isVisible());
        w.window.hide();
    }
}

TEST(SettingsController, MissingKeysAndViews)
{
    World w;
    // A window record without "user_pass" changes nothing and is reported.
    w.window.form().layoutNameField->setText("kept");
    // The record does carry a new layout name, so a controller that applied the keys it found
    // before noticing the missing one would leave "lost" in the field.
    EXPECT_EQ(w.ask(SettingsController::SetSettingsUIMessage,
                    R"({"layout_name":"lost","user_email":""})"),
              "");
    EXPECT_NE(w.log.all().find("Missing param on SetSettingsUI\n"), std::string::npos)
            << w.log.all();
    EXPECT_EQ(w.window.form().layoutNameField->text(), "kept");

    const auto view = [](int id) { return "{\"view\":" + std::to_string(id) + "}"; };
    struct ViewCase
    {
        std::string request;
        // The rows with -1 cover a number beyond the known views, a request without "view" and a
        // text that is not JSON. All three still show the window but keep its page.
        int page; // -1: unchanged
    } views[] = {{view(SettingsController::ProfilesView), SettingsDelegate::ProfilesPage},
                 {view(SettingsController::ListsView), SettingsDelegate::ListsPage},
                 {view(SettingsController::GeneralView), SettingsDelegate::GeneralPage},
                 // No server is stored: the e-mail view shows the page without servers.
                 {view(SettingsController::EmailView), SettingsDelegate::EmptyEmailPage},
                 {view(SettingsController::ListsView + 2), -1},
                 {"{}", -1},
                 {"not json", -1}};
    for (const ViewCase &v : views) {
        SCOPED_TRACE(v.request);
        // Opening with a flag first gives flags() a value to lose; otherwise the expectation of 0
        // below would prove nothing.
        w.window.showWindow(SettingsDelegate::MissingWebAddress);
        // Taken after showWindow, because that call may itself choose a page.
        const int before = w.window.getCurrentTab();
        EXPECT_EQ(w.ask(SettingsController::ShowSettingsWindowMessage, v.request), "{}");
        EXPECT_EQ(w.window.getCurrentTab(), v.page < 0 ? before : v.page);
        EXPECT_EQ(w.window.flags(), 0);
        EXPECT_TRUE(w.window.isVisible());
    }
    w.window.hide();
}

TEST(SettingsController, HostedPasswordKeptForTheRunOnlyAndDroppedAtLogOut)
{
    World w;
    // The holder the main window shares between the network controller and the window.
    const auto credentials = std::make_shared<SessionCredentials>();
    // The test keeps its own pointer to the holder, so it can fill it as a log-in would and see it
    // emptied at log-out.
    w.window.setSessionCredentials(credentials);
    // Remember off: the store keeps the account without its password.
    w.storeAccount(kAccount, "", kSlugs);
    Json::Value project(Json::objectValue);
    project["user_email"] = kAccount;
    project["slug_id"] = "spring";
    w.setProject(project);
    // The log-in state alone is not enough: the check below still fails, as no password is known
    // for the account.
    w.setLoggedIn(true);

    // Before any log-in of this run the check asks for one.
    EXPECT_TRUE(JsonHelper::getBool(w.check(true, false), "failed"));
    EXPECT_EQ(w.window.flags(), SettingsDelegate::NeedLogin);

    // The password typed at a successful log-in stands in for the stored one during the run.
    Ui_SettingsForm &ui = w.window.form();
    ui.userEmailField->setText(kAccount);
    ui.userPasswordField->setText("typed secret");
    ui.goPushButton->click();
    const std::vector<std::string> logins =
            w.network.requests(NetworkController::CloudberthStartGetAccountInfoMessage);
    // Stops the test here if nothing was sent, since the next line reads the first element.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(JsonHelper::getString(json(logins[0]), "userPassword"), "typed secret");
    // Not before the log-in succeeded.
    EXPECT_TRUE(JsonHelper::getBool(w.check(true, false), "failed"));
    // The network controller keeps it in the shared holder once the service accepted it.
    credentials->remember(kAccount, "typed secret");
    w.clearCalls();
    EXPECT_FALSE(JsonHelper::getBool(w.check(true, false), "failed"));
    EXPECT_EQ(w.continues(), std::vector<bool>({true}));
    // The window's password field shows it.
    ui.userPasswordField->clear();
    w.ask(SettingsController::SetSettingsMessage);
    EXPECT_EQ(ui.userPasswordField->text().toStdString(), "typed secret");
    // Not for another account.
    project["user_email"] = "zed@brightfen.test";
    w.setProject(project);
    EXPECT_TRUE(JsonHelper::getBool(w.check(true, false), "failed"));
    project["user_email"] = kAccount;
    w.setProject(project);

    // Log-out: the window's copy, the stored password and the stored reply are gone.
    w.storeAccount(kAccount, "secret", kSlugs);
    ui.changePushButton->click();
    EXPECT_EQ(w.login.count(CloudberthLoginController::NoneCloudberthAccountMessage), 1);
    Json::Value lookup(Json::objectValue);
    lookup["server_name"] = kAccount;
    // Asks the preferences directly, because an empty field in the window would not show that the
    // stored record was cleared.
    const Json::Value stored =
            w.askJson(PreferencesController::GetCloudberthServerInfoMessage, lookup);
    EXPECT_EQ(JsonHelper::getString(stored, "password"), "");
    EXPECT_EQ(JsonHelper::getString(stored, "slugs"), "");
    EXPECT_TRUE(ui.userPasswordField->text().isEmpty());
    EXPECT_EQ(credentials->user(), "");
    EXPECT_TRUE(w.window.slugId().empty());
    // The log-in recorder still answers "user" here, so the failure comes from the missing
    // password.
    EXPECT_TRUE(JsonHelper::getBool(w.check(true, false), "failed"));
    // Only the log-in bit is tested, which leaves room for other bits after the log-out.
    EXPECT_EQ(w.window.flags() & SettingsDelegate::NeedLogin, SettingsDelegate::NeedLogin);
    w.window.hide();
}

// The project is stored first and its server and list are removed afterwards, leaving one other
// server and list that must not be taken for them.
TEST(SettingsController, SettingsNamingARemovedServerOrList)
{
    World w;
    const Json::Value first = w.addServer("first", "First <first@brightfen.test>");
    const Json::Value second = w.addServer("second", "Second <second@brightfen.test>");
    const int list = w.addList("Approvers", {"carl@brightfen.test"});
    w.addList("Proofreaders", {"eve@brightfen.test"});
    w.storeAccount(kAccount, "secret", kSlugs);
    Json::Value project(Json::objectValue);
    project["user_email"] = kAccount;
    project["slug_id"] = "spring";
    project["email_server"] = reference(second);
    Json::Value email(Json::objectValue);
    email["type"] = "list";
    email["list"] = list;
    email["to"] = "";
    // Left empty on purpose, so that a From copied from the remaining server would show up in the
    // window.
    email["from"] = "";
    email["subject"] = "News";
    project["email"] = email;
    w.setProject(project);
    w.setLoggedIn(true);
    w.ask(EmailServersController::RemoveEmailServerMessage, text(second));
    Json::Value removeList(Json::objectValue);
    removeList["id"] = list;
    w.ask(ListsController::RemoveListsMessage, text(removeList));

    // The window selects neither and leaves From alone.
    w.openFromMenu();
    Ui_SettingsForm &ui = w.window.form();
    EXPECT_EQ(ui.emailServerCombo->count(), 1);
    EXPECT_TRUE(ui.smtpFrom->text().isEmpty());
    // Only the removed id is ruled out; which entry the box shows instead is left open.
    EXPECT_NE(ui.comboBoxSendToList->currentData().toInt(), list);
    w.window.hide();

    // The check catches the removed server silently...
    w.clearCalls();
    EXPECT_TRUE(JsonHelper::getBool(w.check(true, true), "failed"));
    // The list is gone as well, but the server is examined first and ends the mail check, so no
    // alert appears. The stored password keeps the log-in bit out.
    EXPECT_EQ(w.window.flags(), SettingsDelegate::MissingEmailSettings);
    EXPECT_TRUE(w.alertTexts().empty());
    w.window.hide();

    // ...and the removed list with its alert, also for a project naming no list at all.
    for (int named : {list, -1}) {
        // A valid server lets the check get as far as the list.
        project["email_server"] = reference(first);
        project["email"]["list"] = named;
        w.setProject(project);
        w.clearCalls();
        EXPECT_TRUE(JsonHelper::getBool(w.check(true, true), "failed"));
        // From is empty too, yet only the list alert is expected, as the mail check ends at the
        // first problem it finds.
        EXPECT_EQ(w.alertTexts(), std::vector<std::string>({kNoList}));
        w.window.hide();
    }
}
