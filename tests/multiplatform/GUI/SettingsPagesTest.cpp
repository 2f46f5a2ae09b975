/*
 * The tests press the buttons of the settings window and check the result in its widgets, in the
 * stored records and in the data files. The fixture joins the controllers and dialogs through one
 * dispatcher; requests go out with ask, and recording receivers take the messages for the other
 * controllers. Dialogs and questions block their caller, so whenModal or answerBox is called
 * before the click that opens one. A second fixture adds a browser with the editor page, so that
 * footer and image-link messages can be followed into the page's script.
 */
#include "../Controllers/DialogTestSupport.h"

#include "AddExistingProfilesDelegate.h"
#include "AppController.h"
#include "AppResources.h"
#include "BrightfenResourcesController.h"
#include "CloudberthLoginController.h"
#include "CustomMessageBox.h"
#include "CustomToolbar.h"
#include "EmailServersController.h"
#include "EmailServersDelegate.h"
#include "ErrorLog.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "GuiTestSupport.h"
#include "JsonHelper.h"
#include "ListDelegate.h"
#include "ListsController.h"
#include "ListsItem.h"
#include "ListsModel.h"
#include "MessageCodes.h"
#include "MySettingsHelper.h"
#include "PreferencesController.h"
#include "ProfileDelegate.h"
#include "ProfilesController.h"
#include "ProfilesItem.h"
#include "ProfilesModel.h"
#include "RecipientData.h"
#include "RecordingReceiver.h"
#include "ResourcesController.h"
#include "SettingsDelegate.h"
#include "SettingsLinuxDelegate.h"
#include "SmtpController.h"
#include "SmtpDelegate.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"
#include "WebBrowserLinuxController.h"
#include "WebBrowserLinuxDelegate.h"

#include <QAbstractButton>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using W = WebBrowserController;

Json::Value parse(const std::string &text)
{
    return JsonHelper::ReadStringToJson(text);
}

// The writer ends its text with a line break, so compare this only with other written values or
// with a literal that has the break too.
std::string text(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

// The Linux settings window, with the members the pages keep opened up for checks.
class PagesWindow : public SettingsLinuxDelegate
{
public:
    using SettingsLinuxDelegate::SettingsLinuxDelegate;

    // Sets the flags without showing the window, so that setupEmailPage can be run for one
    // combination at a time.
    void setFlagSet(int flags) { m_flags = flags; }
    // These hand out the window's own pointers. Fetch them at each use, as the tests do, because
    // loading a page fills menus and models again.
    QMenu *includeMenu() const { return m_includeToListMenu; }
    QMenu *duplicateMenu() const { return m_duplicateListMenu; }
    ProfilesModel *profiles() const { return m_profilesModel; }
    ListsModel *lists() const { return m_listsModel; }
};

// What a message box showed, and the answer given.
struct Box
{
    // The fields keep their values until another box is answered. A Box used for several questions
    // therefore still shows the previous one if the next question fails to appear, so check a text
    // that differs between them.
    QString title, text, informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool yesNo = false;
    int width = 0;
};

// Answers the next modal message box with button and records it.
void answerBox(Box &seen, QMessageBox::StandardButton button)
{
    whenModal([&seen, button](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        // Recorded before the click below, which closes the box. yesNo is true only if the box has
        // exactly these two buttons, so an added Cancel would make it false.
        seen = {box->windowTitle(),
                box->text(),
                box->informativeText(),
                box->icon(),
                box->standardButtons() == (QMessageBox::Yes | QMessageBox::No),
                box->width()};
        // QMessageBox gives a null pointer for a standard button it does not have, so pass one
        // that the expected box offers.
        box->button(button)->click();
    });
}

// The settings window with the real recipients, e-mail server, SMTP, preference and file
// controllers on a settings database and data files of its own; the controllers of the
// log-in, the pending actions, the resources and the project record what they receive.
class SettingsPagesTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the icons and other resources are there
    // when the first window is built.
    static void SetUpTestSuite() { AppResources::init(); }

    // The order matters. Log, files and preferences are attached first, then the dialogs are
    // built, then the controllers that are given those dialogs. The controllers are attached
    // before their init messages are asked, because the dispatcher can only pass a message to a
    // receiver it has. The settings window comes last, when everything it asks can answer.
    void SetUp() override
    {
        // Qt takes its data and cache folders on Linux from these two variables. New folders for
        // every test keep records and ids from carrying over, and the final 1 lets setenv replace
        // the values of the test before.
        for (const char *variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(variable, TestEnvironment::makeTempDir("xdg").c_str(), 1);
        MySettingsHelper::SetDefaultGlobalSettingsKey(
                "SettingsPagesTestKey0123456789abcdefghijklmnopqrstuvwxyz");
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &log);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::PreferencesController, &prefs);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on
        // settings that did not open.
        ASSERT_EQ(ask(PreferencesController::InitSettingsMessage), "{}");
        login.answer(CloudberthLoginController::GetCloudberthTypeAccountMessage,
                     "{\"type\":\"none\"}");
        // The dialogs are window-modal and need a visible parent.
        main.resize(900, 900);
        main.show();
        serverDialog = std::make_unique<EmailServersDelegate>(&dispatcher, &main);
        smtpDialog = std::make_unique<SmtpDelegate>(&dispatcher, &main);
        profileDialog = std::make_unique<ProfileDelegate>(&dispatcher, &main);
        listDialog = std::make_unique<ListDelegate>(&dispatcher, &main);
        addDialog = new AddExistingProfilesDelegate(&dispatcher, listDialog.get());
        servers = std::make_unique<EmailServersController>(serverDialog.get(), &dispatcher);
        smtp = std::make_unique<SmtpController>(smtpDialog.get(), &dispatcher);
        profiles = std::make_unique<ProfilesController>(profileDialog.get(), nullptr, &dispatcher);
        lists = std::make_unique<ListsController>(listDialog.get(), addDialog, &dispatcher);
        dispatcher.AttachReceiver(MessageCodes::EmailServersController, servers.get());
        dispatcher.AttachReceiver(MessageCodes::SmtpController, smtp.get());
        dispatcher.AttachReceiver(MessageCodes::ProfilesController, profiles.get());
        dispatcher.AttachReceiver(MessageCodes::ListsController, lists.get());
        ask(EmailServersController::InitEmailServersMessage);
        ask(ProfilesController::InitProfilesMessage);
        ask(ListsController::InitListsMessage);
        window = std::make_unique<PagesWindow>(&dispatcher, &main);
        // The window is built after the profiles controller, so it can only be handed over as the
        // columns saver here. It has to be withdrawn again before it is destroyed.
        profiles->setColumnsSaver(window.get());
        window->show();
    }

    // The columns saver is cleared first, since the controller would otherwise keep a pointer to
    // the window reset on the next line. The receivers are then detached while the controllers
    // still exist, so the dispatcher is left with no pointer to a destroyed one.
    void TearDown() override
    {
        profiles->setColumnsSaver(nullptr);
        window.reset();
        for (int code : {MessageCodes::ListsController, MessageCodes::ProfilesController,
                         MessageCodes::SmtpController, MessageCodes::EmailServersController,
                         MessageCodes::PreferencesController, MessageCodes::FileSystemController,
                         MessageCodes::LoggerController})
            dispatcher.DeAttachReceiver(code);
    }

    std::string ask(int type, const std::string &request = std::string())
    {
        return dispatcher.Ask(type, request);
    }
    Ui_SettingsForm &ui() { return window->form(); }

    // Stores a server record in the settings database as the servers dialog does; its id.
    int addServer(const std::string &type, const std::string &description,
                  const std::string &server, const std::string &from)
    {
        Json::Value record(Json::objectValue);
        // With -1 the store assigns a new id, which is read from the answer and returned. The ids
        // count up from 1 in a fresh database.
        record["id"] = -1;
        record["type"] = type;
        record["description"] = description;
        record["server"] = server;
        record["username"] = "user@" + server;
        record["from"] = from;
        record["port"] = 465;
        record["security"] = "SSL/TLS";
        record["auth"] = true;
        return JsonHelper::getInt(
                parse(ask(EmailServersController::SetEmailServerMessage, text(record))), "id");
    }
    // Gives the whole stored record. For an id that is not stored the answer has the id -1, which
    // is how the tests see that a server is gone.
    Json::Value reference(int id)
    {
        return parse(ask(EmailServersController::GetEmailServerMessage,
                         "{\"id\":" + std::to_string(id) + "}"));
    }
    // The ids of the server entries, in order.
    std::vector<int> entryIds()
    {
        // Each entry keeps its record as JSON text in the item data, so the id has to be parsed
        // out of it.
        std::vector<int> ids;
        for (int i = 0; i < ui().emailServerCombo->count(); ++i)
            ids.push_back(JsonHelper::getInt(
                    parse(ui().emailServerCombo->itemData(i).toString().toStdString()), "id"));
        return ids;
    }
    // Gives -1 when no entry is selected, because the missing data then has no id to read.
    int currentServerId()
    {
        return JsonHelper::getInt(
                parse(ui().emailServerCombo->currentData().toString().toStdString()), "id", -1);
    }

    // Saves through the controller, not through the dialog, so no modal callback is needed.
    // Returns the id the store assigned.
    int addProfile(const std::string &name, const std::string &email)
    {
        Json::Value profile = ProfilesController::getDefaultProfileData();
        profile["name"] = name;
        profile["email"] = email;
        return JsonHelper::getInt(parse(ask(ProfilesController::SetProfileMessage, text(profile))),
                                  "id");
    }
    int addList(const std::string &name, const std::vector<int> &members)
    {
        Json::Value list = ListsController::getDefaultListData();
        list["name"] = name;
        // Replaces whatever the default list data has here, so the list holds exactly the given
        // members in the given order.
        list["profiles"] = Json::Value(Json::arrayValue);
        for (int id : members)
            list["profiles"].append(id);
        return JsonHelper::getInt(parse(ask(ListsController::SetListMessage, text(list))), "id");
    }
    Json::Value storedList(int id)
    {
        return parse(ask(ListsController::GetListMessage, "{\"id\":" + std::to_string(id) + "}"));
    }
    QStringList comboTexts(QComboBox *combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    // Separators become "-", so an expected list can state where they stand as well as the
    // entries' texts.
    QStringList menuTexts(QMenu *menu)
    {
        QStringList out;
        for (QAction *action : menu->actions())
            out << (action->isSeparator() ? "-" : action->text());
        return out;
    }
    // The profiles model row showing the profile id.
    void tickProfile(int id)
    {
        // Looks for the id among the rows shown, because a row number changes with sorting and
        // filtering. A profile hidden by the search text is not found and counts as a failure. The
        // tick is only ever set here, not taken away.
        ProfilesModel *model = window->profiles();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->getItem(model->index(row, 0))->data(ProfileId).toInt() == id) {
                model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
                return;
            }
        }
        ADD_FAILURE() << "no row for profile " << id;
    }
    // Checks the lists model row of the list named name.
    void tickList(const std::string &name)
    {
        ListsModel *model = window->lists();
        for (int row = 0; row < model->rowCount(); ++row) {
            const ListsItem *item = model->getItem(model->index(row, 0));
            // The first row with this name is ticked, so the names within one test have to differ.
            if (item->data(ListName).toString().toStdString() == name) {
                model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
                return;
            }
        }
        ADD_FAILURE() << "no row for list " << name;
    }
    // Positions count from 0 over the toolbar's direct tool buttons, in the order findChildren
    // gives them: 2 is the sending page, 3 the profiles page and 4 the lists page. A position past
    // the last button gives false, the same as an inactive one.
    bool toolActive(int position)
    {
        int seen = 0;
        for (QToolButton *button : window->toolbar()->findChildren<QToolButton *>(
                     QString(), Qt::FindDirectChildrenOnly)) {
            if (seen++ == position)
                return button->property("status").toString() == "activated";
        }
        return false;
    }

    // Declared first because the members below take its address. It is therefore also destroyed
    // last, after every receiver that holds that address.
    DispatcherManager dispatcher;
    ErrorLog log {&dispatcher};
    FileSystemLinuxController files {&dispatcher};
    PreferencesController prefs {&dispatcher};
    // Shared by app and settings, so it holds the messages of both in the order they came. It is
    // declared before them because they are given its address.
    std::vector<ReceivedMessage> order;
    RecordingReceiver app {&dispatcher, MessageCodes::AppController, &order,
                           RecordingReceiver::Unanswered::Empty};
    RecordingReceiver login {&dispatcher, MessageCodes::CloudberthLoginController, nullptr,
                             RecordingReceiver::Unanswered::Empty};
    RecordingReceiver network {&dispatcher, MessageCodes::NetworkController, nullptr,
                               RecordingReceiver::Unanswered::Empty};
    RecordingReceiver alerts {&dispatcher, MessageCodes::AlertsController, nullptr,
                              RecordingReceiver::Unanswered::Empty};
    RecordingReceiver settings {&dispatcher, MessageCodes::SettingsController, &order,
                                RecordingReceiver::Unanswered::Empty};
    RecordingReceiver publish {&dispatcher, MessageCodes::PublishController, nullptr,
                               RecordingReceiver::Unanswered::Empty};
    RecordingReceiver resources {&dispatcher, MessageCodes::ResourcesController, nullptr,
                                 RecordingReceiver::Unanswered::Empty};
    RecordingReceiver hosted {&dispatcher, MessageCodes::BrightfenResourcesController, nullptr,
                              RecordingReceiver::Unanswered::Empty};
    // Declared before the dialogs, so they are destroyed first. The other way round, Qt would
    // delete them as children of main and the unique_ptrs would then delete them again.
    QWidget main;
    std::unique_ptr<EmailServersDelegate> serverDialog;
    std::unique_ptr<SmtpDelegate> smtpDialog;
    std::unique_ptr<ProfileDelegate> profileDialog;
    std::unique_ptr<ListDelegate> listDialog;
    // Not a unique_ptr, because listDialog is its parent and deletes it.
    AddExistingProfilesDelegate *addDialog = nullptr;
    std::unique_ptr<EmailServersController> servers;
    std::unique_ptr<SmtpController> smtp;
    std::unique_ptr<ProfilesController> profiles;
    std::unique_ptr<ListsController> lists;
    // Declared last, so even without TearDown the window would go before the controllers and
    // dialogs it works with.
    std::unique_ptr<PagesWindow> window;
};

// ---- sending page ----

TEST_F(SettingsPagesTest, ServerListFollowsTheStoredServersInIdTextOrder)
{
    // With no server stored, loading picks the page that offers the provider buttons instead of
    // the server list.
    window->loadEmailPage();
    EXPECT_EQ(ui().stackedWidget->currentIndex(), SettingsDelegate::EmptyEmailPage);
    EXPECT_TRUE(toolActive(2));
    window->fillEmailServers();
    EXPECT_EQ(ui().emailServerCombo->count(), 0);

    // Ten servers: ids 1..10; ids 3..9 removed again so that 1, 2 and 10 remain.
    for (int i = 1; i <= 10; ++i)
        addServer(i == 2            ? "gmail"
                          : i == 10 ? "icloud"
                                    : "smtp",
                  i == 1 ? "" : "Desc " + std::to_string(i), "smtp" + std::to_string(i) + ".test",
                  "");
    for (int i = 3; i <= 9; ++i)
        ask(EmailServersController::RemoveEmailServerMessage, "{\"id\":" + std::to_string(i) + "}");
    window->fillEmailServers();
    // The ids are ordered as text, so "10" stands between "1" and "2". Ordered as numbers this
    // would be 1, 2, 10. Index 1 is therefore server 10 in the checks that follow.
    EXPECT_EQ(entryIds(), (std::vector<int> {1, 10, 2}));
    // Server 1 was stored without a description and is shown by its host name instead.
    EXPECT_EQ(comboTexts(ui().emailServerCombo), (QStringList {"smtp1.test", "Desc 10", "Desc 2"}));
    // The entry data is the whole stored record.
    EXPECT_EQ(parse(ui().emailServerCombo->itemData(2).toString().toStdString()), reference(2));
    window->loadEmailPage();
    EXPECT_EQ(ui().stackedWidget->currentIndex(), SettingsDelegate::EmailPage);

    // The selection survives a refill while its index exists.
    ui().emailServerCombo->setCurrentIndex(2);
    window->fillEmailServers();
    EXPECT_EQ(ui().emailServerCombo->currentIndex(), 2);

    // Icons by provider type: exact names, everything else the "others" icon.
    const auto image = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage(); };
    // Each pair is a stored type and the icon expected for it. "Gmail" with a capital and an empty
    // type get the "others" icon, so the match depends on case.
    const std::pair<std::string, const char *> icons[] = {
            {"gmail", "gmail"},   {"outlook", "outlook"}, {"yahoo", "yahoo"},  {"aol", "aol"},
            {"icloud", "icloud"}, {"smtp", "others"},     {"Gmail", "others"}, {"", "others"}};
    for (const auto &icon : icons) {
        const QIcon expected(
                QString(":/App/images/icons/email-service-%1-small.png").arg(icon.second));
        // A wrong resource path would give an empty image, and two empty images compare equal.
        // This check keeps the comparison below from passing for that reason.
        ASSERT_FALSE(expected.pixmap(16, 16).isNull()) << icon.second;
        EXPECT_EQ(image(window->getIcon(icon.first)), image(expected)) << icon.first;
    }
    EXPECT_EQ(image(ui().emailServerCombo->itemIcon(1)), image(window->getIcon("icloud")));
}

TEST_F(SettingsPagesTest, ProviderButtonsAddEditAndRemoveServers)
{
    window->loadEmailPage();
    ASSERT_EQ(ui().stackedWidget->currentIndex(), SettingsDelegate::EmptyEmailPage);

    // A large provider button of the empty page opens the dialog on the provider's preset.
    auto &dialog = serverDialog->form();
    // The same dialog object serves for adding and editing, so the reference to its form stays
    // valid for the whole test.
    whenModal([&](QWidget *w) {
        EXPECT_EQ(w, serverDialog.get());
        EXPECT_EQ(dialog.labelHeaderAccount->text(), "Your YAHOO account");
        EXPECT_EQ(dialog.smtpServer->text(), "smtp.mail.yahoo.com");
        dialog.smtpDescription->setText("Home");
        dialog.smtpEmail->setText("me@yahoo.test");
        // QLineEdit sends editingFinished when the user leaves the field or presses Return, not on
        // setText, so the test has to send it for the dialog to react.
        emit dialog.smtpEmail->editingFinished();
        dialog.smtpPassword->setText("pw");
        dialog.pushButtonSave->click();
    });
    ui().toolButtonYahoo->click();
    // Saving the first server switches from the empty page to the server list without loading the
    // page again.
    EXPECT_EQ(ui().stackedWidget->currentIndex(), SettingsDelegate::EmailPage);
    EXPECT_EQ(comboTexts(ui().emailServerCombo), QStringList {"Home"});
    EXPECT_EQ(JsonHelper::getString(reference(1), "server"), "smtp.mail.yahoo.com");

    // A small button of the e-mail page: the generic preset; cancelling stores nothing.
    whenModal([&](QWidget *) {
        EXPECT_EQ(dialog.labelHeaderAccount->text(), "Your SMTP account");
        dialog.pushButtonCancel->click();
    });
    ui().toolButtonAddOthers->click();
    // Still only the Yahoo server, so the cancelled preset left no entry.
    EXPECT_EQ(ui().emailServerCombo->count(), 1);

    // Edit opens the stored record; the saved change shows at once.
    whenModal([&](QWidget *) {
        EXPECT_EQ(dialog.smtpDescription->text(), "Home");
        EXPECT_EQ(dialog.smtpPassword->text(), "pw");
        dialog.smtpDescription->setText("Home 2");
        dialog.pushButtonSave->click();
    });
    ui().pushButtonEditServer->click();
    EXPECT_EQ(comboTexts(ui().emailServerCombo), QStringList {"Home 2"});

    // Remove asks first; No keeps the server, Yes removes it and the empty page returns.
    Box box;
    // The first answer is No, to prove that the question can stop the removal; the second is Yes.
    // Between them the server count has to stay at 1.
    answerBox(box, QMessageBox::No);
    ui().pushButtonRemoveServer->click();
    EXPECT_EQ(box.title, "Warning");
    EXPECT_EQ(box.text, "Are you sure you want to remove this service?");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_TRUE(box.yesNo);
    EXPECT_GE(box.width, 400);
    EXPECT_EQ(ui().emailServerCombo->count(), 1);
    answerBox(box, QMessageBox::Yes);
    ui().pushButtonRemoveServer->click();
    EXPECT_EQ(ui().emailServerCombo->count(), 0);
    EXPECT_EQ(ui().stackedWidget->currentIndex(), SettingsDelegate::EmptyEmailPage);
    EXPECT_EQ(JsonHelper::getInt(reference(1), "id"), -1);

    // Bad input: without a server, edit and remove send an empty text; nothing opens.
    log.lines.clear();
    ui().pushButtonEditServer->click();
    answerBox(box, QMessageBox::Yes);
    ui().pushButtonRemoveServer->click();
    // The log was emptied just before these clicks, so both message names can only come from the
    // two requests made without a server.
    const std::string logged = log.all();
    EXPECT_NE(logged.find("ShowEmailServersDialog"), std::string::npos) << logged;
    EXPECT_NE(logged.find("RemoveEmailServer"), std::string::npos) << logged;
}

// The rule under test: when the selection moves to another server, From is replaced only if it is
// empty or exactly the stored From of the server being left.
TEST_F(SettingsPagesTest, FromFollowsTheServerUnlessTheUserTypedAnother)
{
    const int a = addServer("smtp", "A", "a.test", "a@a.test");
    const int b = addServer("gmail", "B", "b.test", "  b@b.test ");
    const int c = addServer("smtp", "C", "c.test", "");
    window->fillEmailServers();
    ASSERT_EQ(entryIds(), (std::vector<int> {a, b, c}));

    // The project's server: selected, and an empty From takes its From.
    window->selectEmailServer(reference(b));
    EXPECT_EQ(currentServerId(), b);
    EXPECT_EQ(ui().smtpFrom->text(), "b@b.test");
    // From still the previous server's (as stored, untrimmed it differs): the typed value
    // is kept; an exact match follows the server.
    ui().emailServerCombo->setCurrentIndex(0);
    EXPECT_EQ(ui().smtpFrom->text(), "b@b.test");
    ui().smtpFrom->setText("a@a.test");
    // From equals the one stored for server A, so it follows to server C, whose From is empty.
    // Going back, the empty field is filled from A again.
    ui().emailServerCombo->setCurrentIndex(2);
    EXPECT_EQ(ui().smtpFrom->text(), "");
    ui().emailServerCombo->setCurrentIndex(0);
    EXPECT_EQ(ui().smtpFrom->text(), "a@a.test");
    ui().smtpFrom->setText("mine@x.test");
    ui().emailServerCombo->setCurrentIndex(1);
    EXPECT_EQ(ui().smtpFrom->text(), "mine@x.test");

    // "id" -1 stands for the default server; a reference to a removed server selects nothing.
    Json::Value defaultServer(Json::objectValue);
    defaultServer["id"] = c;
    defaultServer["server"] = "c.test";
    defaultServer["username"] = "user@c.test";
    ask(PreferencesController::SetDefaultEmailServerMessage, text(defaultServer));
    window->selectEmailServer(parse("{\"id\":-1,\"server\":\"\",\"username\":\"\"}"));
    EXPECT_EQ(currentServerId(), c);
    // Read while the server still exists, so that the test has a complete but outdated reference
    // to select after the removal.
    const Json::Value removed = reference(a);
    ask(EmailServersController::RemoveEmailServerMessage, text(removed));
    window->fillEmailServers();
    // With A removed the entries are B and C, so index 1 is C. From is typed after this change,
    // since changing the selection could replace it.
    ui().emailServerCombo->setCurrentIndex(1);
    ui().smtpFrom->setText("kept@x.test");
    // An empty text, an array, an id given as text and a record without an id. None of them names
    // a stored server, so both the selection and From have to stay as they are.
    for (const char *bad : {"", "[]", "{\"id\":\"1\"}", "{\"server\":\"a.test\"}"})
        window->selectEmailServer(parse(bad));
    window->selectEmailServer(removed);
    EXPECT_EQ(currentServerId(), c);
    EXPECT_EQ(ui().smtpFrom->text(), "kept@x.test");
}

TEST_F(SettingsPagesTest, RecipientsAsOneAddressOrAList)
{
    const int club = addList("Club", {});
    const int team = addList("Team", {});
    window->setListsData(ask(ListsController::GetListsMessage));
    const QStringList names = comboTexts(ui().comboBoxSendToList);
    // Later steps select these lists by id and expect their names, so the test stops here if one
    // is not offered. The order is left open, because other lists may be stored as well.
    ASSERT_TRUE(names.contains("Club") && names.contains("Team")) << names.join(",").toStdString();

    // The default list stands for -1; a removed or unknown list selects the first.
    ask(PreferencesController::SetDefaultEmailListMessage, "{\"id\":" + std::to_string(team) + "}");
    // The preference now names Team, so -1 is looked up there and leads to it.
    window->selectEmailList(-1);
    EXPECT_EQ(ui().comboBoxSendToList->currentText(), "Team");
    window->selectEmailList(club);
    EXPECT_EQ(ui().comboBoxSendToList->currentText(), "Club");
    // Team is still the default list in the preferences when it is removed. Its own id and -1 then
    // both lead to a list that no longer exists, and both fall back to index 0.
    ask(ListsController::RemoveListsMessage, "{\"id\":" + std::to_string(team) + "}");
    window->setListsData(ask(ListsController::GetListsMessage));
    window->selectEmailList(team);
    EXPECT_EQ(ui().comboBoxSendToList->currentIndex(), 0);
    window->selectEmailList(-1);
    EXPECT_EQ(ui().comboBoxSendToList->currentIndex(), 0);

    // The radio buttons enable exactly the controls of their kind.
    for (QAbstractButton *radio :
         {static_cast<QAbstractButton *>(ui().radioButtonSendToList),
          static_cast<QAbstractButton *>(ui().radioButtonSendToSingleAddress),
          static_cast<QAbstractButton *>(ui().radioButtonSendToList)}) {
        // The order is list, single address, list, so each kind is switched to at least once and
        // the test goes on with the list controls enabled.
        radio->click();
        const bool toList = radio == ui().radioButtonSendToList;
        EXPECT_TRUE(radio->isChecked());
        EXPECT_EQ(ui().comboBoxSendToList->isEnabled(), toList);
        EXPECT_EQ(ui().pushButtonEditListEmail->isEnabled(), toList);
        EXPECT_EQ(ui().pushButtonAddList->isEnabled(), toList);
        EXPECT_EQ(ui().lineEditSingleEmailAddress->isEnabled(), !toList);
    }

    // Edit the chosen list in the list dialog; the send-to list shows the change in place.
    window->selectEmailList(club);
    // Remembered because the edit has to rename the entry where it stands; moving the entry or
    // selecting another would change the index.
    const int index = ui().comboBoxSendToList->currentIndex();
    whenModal([&](QWidget *w) {
        EXPECT_EQ(w, listDialog.get());
        EXPECT_EQ(listDialog->form().lineEditListTitle->text(), "Club");
        listDialog->form().lineEditListTitle->setText("Club 2");
        listDialog->form().pushButtonSaveList->click();
    });
    ui().pushButtonEditListEmail->click();
    EXPECT_EQ(ui().comboBoxSendToList->currentIndex(), index);
    EXPECT_EQ(ui().comboBoxSendToList->currentText(), "Club 2");

    // A list made from the e-mail page becomes the send-to list.
    whenModal([&](QWidget *) {
        listDialog->form().lineEditListTitle->setText("Fresh");
        listDialog->form().pushButtonSaveList->click();
    });
    ui().pushButtonAddList->click();
    EXPECT_EQ(ui().comboBoxSendToList->currentText(), "Fresh");
    // A list dialog closed without saving selects nothing new.
    whenModal([&](QWidget *) { listDialog->form().pushButtonCancel->click(); });
    ui().pushButtonAddList->click();
    // The cancelled dialog also returns a record, but one that was not stored, so Fresh stays
    // selected.
    EXPECT_EQ(ui().comboBoxSendToList->currentText(), "Fresh");
}

TEST_F(SettingsPagesTest, EmailPageAdaptsToTheCheckFlags)
{
    const QString sendHint = "Everything looking good? Then go ahead and send that test! "
                             "(Psssst. Subsequent tests can be send directly from the toolbar "
                             "now too).";
    // Read before setupEmailPage first runs, so this is the text of the form itself. The case
    // without flags expects it back after the loop has overwritten the label.
    const QString formHint = ui().labelEmailSettings->text();
    using S = SettingsDelegate;
    // Each case gives the flags and what has to be seen after one setupEmailPage: the button
    // frame, the test button, the text of the OK button and the hint.
    struct Case
    {
        int flags;
        bool frameShown, testShown;
        QString ok, hint;
    };
    // Missing settings alone show the button frame, hide the test button and turn OK into "Send
    // test!", and NeedLogin changes nothing about that. Adding ImagesNeedLogin brings back the
    // normal buttons but keeps the sending hint. HostedImagesNeedLogin alone hides both and leaves
    // the hint alone, so the text set by the loop is still there.
    const Case cases[] = {
            {S::MissingEmailSettings, true, false, "Send test!", sendHint},
            {S::MissingEmailSettings | S::NeedLogin, true, false, "Send test!", sendHint},
            {S::MissingEmailSettings | S::NeedLogin | S::ImagesNeedLogin, false, true, "OK",
             sendHint},
            {S::HostedImagesNeedLogin, false, false, "OK", "unchanged"},
            {0, false, true, "OK", formHint},
    };
    for (const Case &c : cases) {
        ui().buttonsFrame->hide();
        ui().pushButtonTestEmail->show(); // as an earlier set-up may have left it
        // Put back for every case, because a "Send test!" left over from the case before would
        // hide that setupEmailPage had not set the text.
        ui().okPushButton->setText("OK");
        ui().labelEmailSettings->setText("unchanged");
        window->setFlagSet(c.flags);
        window->setupEmailPage();
        // isHidden tells whether the widget itself was hidden. isVisible would also be false
        // whenever the page around it is not the one shown.
        EXPECT_EQ(!ui().buttonsFrame->isHidden(), c.frameShown) << c.flags;
        EXPECT_EQ(!ui().pushButtonTestEmail->isHidden(), c.testShown) << c.flags;
        EXPECT_EQ(ui().okPushButton->text(), c.ok) << c.flags;
        EXPECT_EQ(ui().labelEmailSettings->text(), c.hint) << c.flags;
    }
}

// ---- profiles and lists pages ----

TEST_F(SettingsPagesTest, ProfilesAddEditRemoveAndFilter)
{
    const int ada = addProfile("Ada", "ada@example.com");
    const int bob = addProfile("Bob", "bob@example.com");
    const int club = addList("Club", {ada, bob});
    window->loadProfilesPage();
    EXPECT_EQ(ui().stackedWidget->currentIndex(), SettingsDelegate::ProfilesPage);
    EXPECT_TRUE(toolActive(3));
    // The store may hold other profiles than the two added here, so the counts below are relative
    // to this one.
    const int shown = window->profiles()->rowCount();
    ASSERT_GE(shown, 2);

    // Buttons by the number of checked profiles: none, one, two.
    const auto buttons = [this]() {
        // In the order edit, remove, add to list. Edit needs exactly one checked profile, the
        // other two at least one.
        return std::vector<bool> {ui().pushButtonProfileEdit->isEnabled(),
                                  ui().pushButtonProfileRemove->isEnabled(),
                                  ui().toolButtonIncludeToList->isEnabled()};
    };
    EXPECT_EQ(buttons(), (std::vector<bool> {false, false, false}));
    tickProfile(ada);
    EXPECT_EQ(buttons(), (std::vector<bool> {true, true, true}));
    tickProfile(bob);
    EXPECT_EQ(buttons(), (std::vector<bool> {false, true, true}));

    // A filter that hides a checked row leaves it out.
    ui().lineEditProfileSearch->setText("ADA");
    // The search ignores case, so "ADA" finds Ada. Bob is still ticked but hidden, which leaves
    // one selected profile and enables edit again.
    EXPECT_EQ(window->profiles()->rowCount(), 1);
    EXPECT_EQ(window->getSelectedProfiles(), std::vector<int> {ada});
    EXPECT_EQ(buttons(), (std::vector<bool> {true, true, true}));

    // Edit opens the last checked profile.
    whenModal([&](QWidget *w) {
        EXPECT_EQ(w, profileDialog.get());
        EXPECT_EQ(profileDialog->form().lineEditProfileName->text(), "Ada");
        profileDialog->form().lineEditProfileName->setText("Adah");
        profileDialog->form().pushButtonSaveProfile->click();
    });
    ui().pushButtonProfileEdit->click();
    ui().lineEditProfileSearch->clear();
    // The saved edit filled the table again, and with the search text cleared every profile is
    // back.
    EXPECT_EQ(window->profiles()->rowCount(), shown);
    EXPECT_EQ(JsonHelper::getString(parse(ask(ProfilesController::GetProfileMessage,
                                              "{\"id\":" + std::to_string(ada) + "}")),
                                    "name"),
              "Adah");

    // Add through the profile dialog.
    whenModal([&](QWidget *) {
        profileDialog->form().lineEditProfileName->setText("Cy");
        profileDialog->form().lineEditProfileEmail->setText("cy@example.com");
        profileDialog->form().pushButtonSaveProfile->click();
    });
    ui().toolButtonProfileAdd->click();
    // Counted without reloading the page, so the new row has to appear as soon as the dialog
    // closes.
    EXPECT_EQ(window->profiles()->rowCount(), shown + 1);

    // Remove: singular and plural questions; No removes nothing.
    Box box;
    // Bob was ticked earlier, yet the question below speaks of one profile: ticks do not outlast
    // the refills after the dialogs, so Ada has to be ticked again here.
    tickProfile(ada);
    answerBox(box, QMessageBox::No);
    ui().pushButtonProfileRemove->click();
    EXPECT_EQ(box.text, "Are you sure you want to remove this profile?");
    EXPECT_EQ(box.title, "Warning");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_TRUE(box.yesNo);
    EXPECT_EQ(window->profiles()->rowCount(), shown + 1);
    // Ada is still ticked, because answering No leaves the table as it was. With Bob that makes
    // two, hence the plural question.
    tickProfile(bob);
    answerBox(box, QMessageBox::Yes);
    ui().pushButtonProfileRemove->click();
    EXPECT_EQ(box.text, "Are you sure you want to remove these profiles?");
    // One profile was added and two are removed, so shown + 1 - 2 = shown - 1.
    EXPECT_EQ(window->profiles()->rowCount(), shown - 1);
    // Removed profiles leave their lists too.
    EXPECT_EQ(JsonHelper::getArray(storedList(club), "profiles").size(), 0u);

    // Check all, twice.
    ui().pushButtonProfileCheckAll->click();
    EXPECT_EQ(static_cast<int>(window->getSelectedProfiles().size()), shown - 1);
    // All rows are checked by now, so the same button clears them.
    ui().pushButtonProfileCheckAll->click();
    EXPECT_TRUE(window->getSelectedProfiles().empty());
}

// A finished change (a dialog saved, a removal confirmed, a list duplicated or filled, a cell
// edited) is in the data files at once, with no project save or quit: a crash keeps it.
TEST_F(SettingsPagesTest, FinishedRecipientChangesAreWrittenAtOnce)
{
    const int ada = addProfile("Ada", "ada@example.com");
    const int bob = addProfile("Bob", "bob@example.com");
    addList("Club", {ada, bob});
    // AppDataLocation ends in a folder with the running program's name. The "/../Postwright/"
    // swaps that last folder for the one holding the data files, and cleanPath folds the ".."
    // away. The file is read anew at each call, so comparing two calls shows whether it was
    // written.
    auto fileText = [](const char *name) {
        return TestEnvironment::readFile(
                QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                + "/../Postwright/" + name)
                        .toStdString());
    };
    // The shown cell of the row whose text is from, edited to to.
    auto editCell = [](QAbstractItemModel *model, const QString &from, const QString &to) {
        // Column 0 only holds the tick, so the search starts at column 1. It stops at the first
        // match, because the edit may rebuild the very rows being walked through.
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 1; column < model->columnCount(); ++column)
                if (model->index(row, column).data().toString() == from) {
                    EXPECT_TRUE(model->setData(model->index(row, column), to, Qt::EditRole));
                    return;
                }
        ADD_FAILURE() << "no cell " << from.toStdString();
    };
    auto trigger = [](QMenu *menu, const QString &text) {
        // Returns right after the trigger, since the action may fill this menu again and the loop
        // must not go on over actions that are gone.
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action->trigger();
        ADD_FAILURE() << "no action " << text.toStdString();
    };
    // Declared outside the steps because their answers are recorded into it by reference while the
    // questions are shown.
    Box box;
    // The steps run in this order and build on each other. "Adah" from the dialog edit is what the
    // cell edit looks for; "Zeta" is created, renamed to "Zed" and then given a profile; "Club -
    // Duplicate" is what the last step removes. Moving a step means adjusting the names in those
    // after it.
    const struct
    {
        const char *change;
        // True means the file has to change and match the store. False only means it is not
        // checked. Removing a profile sets both, because Bob is also a member of Club.
        bool profiles, lists; // the files it writes
        std::function<void()> make;
    } steps[] = {
            {"profile added in its dialog", true, false,
             [&] {
                 window->loadProfilesPage();
                 whenModal([&](QWidget *) {
                     profileDialog->form().lineEditProfileName->setText("Cy");
                     profileDialog->form().lineEditProfileEmail->setText("cy@example.com");
                     profileDialog->form().pushButtonSaveProfile->click();
                 });
                 ui().toolButtonProfileAdd->click();
             }},
            {"profile edited in its dialog", true, false,
             [&] {
                 tickProfile(ada);
                 whenModal([&](QWidget *) {
                     profileDialog->form().lineEditProfileName->setText("Adah");
                     profileDialog->form().pushButtonSaveProfile->click();
                 });
                 ui().pushButtonProfileEdit->click();
             }},
            {"profile cell edited", true, false,
             [&] { editCell(window->profiles(), "Adah", "Ada L."); }},
            {"profile removal confirmed", true, true,
             [&] {
                 tickProfile(bob);
                 answerBox(box, QMessageBox::Yes);
                 ui().pushButtonProfileRemove->click();
             }},
            {"list made in its dialog", false, true,
             [&] {
                 window->loadListsPage();
                 whenModal([&](QWidget *) {
                     listDialog->form().lineEditListTitle->setText("Zeta");
                     listDialog->form().pushButtonSaveList->click();
                 });
                 ui().toolButtonCreateLists->menu()->actions().at(0)->trigger();
             }},
            {"list duplicated", false, true, [&] { trigger(window->duplicateMenu(), "Club"); }},
            {"list cell edited", false, true, [&] { editCell(window->lists(), "Zeta", "Zed"); }},
            {"profiles added to a list", false, true,
             [&] {
                 window->loadProfilesPage();
                 tickProfile(ada);
                 trigger(window->includeMenu(), "Zed");
             }},
            {"list removal confirmed", false, true,
             [&] {
                 window->loadListsPage();
                 tickList("Club - Duplicate");
                 answerBox(box, QMessageBox::Yes);
                 ui().pushButtonRemoveList->click();
             }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.change);
        // Read just before the step, so a difference afterwards comes from this step and not from
        // an earlier one.
        const std::string profilesBefore = fileText("profiles.data");
        const std::string listsBefore = fileText("lists.data");
        step.make();
        // The column layout is taken at a project save or quit; the records are what counts.
        const Json::Value profilesDocument = parse(ask(ProfilesController::GetProfilesMessage));
        if (step.profiles) {
            EXPECT_NE(fileText("profiles.data"), profilesBefore);
            EXPECT_EQ(parse(fileText("profiles.data"))["profiles"], profilesDocument["profiles"]);
        }
        if (step.lists) {
            EXPECT_NE(fileText("lists.data"), listsBefore);
            // The lists file is compared as text with the controller's answer, so it has to be
            // written in exactly that form. For profiles only the records are compared, because
            // the document also carries the column layout.
            EXPECT_EQ(fileText("lists.data"), ask(ListsController::GetListsMessage));
        }
    }
    // A write that failed but was only logged would show up here.
    EXPECT_TRUE(log.lines.empty()) << log.all();
}

TEST_F(SettingsPagesTest, ColumnMenuAndLayoutAreSavedInTheProfilesDocument)
{
    window->loadProfilesPage();
    QHeaderView *header = ui().tableViewProfiles->horizontalHeader();
    EXPECT_TRUE(header->sectionsMovable());
    window->customMenuProfile(QPoint(5, 5));
    QMenu *menu = nullptr;
    // The window also has other menus as children, so the one just opened is recognised by being
    // visible. That is why each menu is hidden before the next is opened.
    for (QMenu *candidate : window->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
        if (candidate->isVisible())
            menu = candidate;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu),
              (QStringList {"First name", "Last name", "Email", "Title", "Url", "Application 1",
                            "Application 2", "Application 3", "Application 4",
                            "Other Applications"}));
    QAction *email = menu->actions().at(2);
    // The column id travels in the action's data and is not its place in the menu: Email stands at
    // position 2 and has the id 4. The saved headers use these ids.
    EXPECT_EQ(email->data().toInt(), 4);
    ASSERT_TRUE(email->isChecked());
    // Triggering a checkable action flips its tick, so the same call hides the column here and
    // shows it again further down.
    email->trigger(); // unchecks: hide the column
    menu->hide();
    const auto headers = [this]() {
        // Asked from the controller every time, which proves that the change reached the profiles
        // document and not just the table.
        std::vector<int> ids;
        for (const Json::Value &id :
             JsonHelper::getArray(parse(ask(ProfilesController::GetProfilesMessage)), "headers"))
            ids.push_back(id.asInt());
        return ids;
    };
    std::vector<int> now = headers();
    EXPECT_EQ(std::count(now.begin(), now.end(), 4), 0);
    for (int id : now)
        EXPECT_GT(id, 1);
    // Shown again, it comes last.
    window->customMenuProfile(QPoint(5, 5));
    for (QMenu *candidate : window->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
        if (candidate->isVisible())
            menu = candidate;
    menu->actions().at(2)->trigger();
    menu->hide();
    now = headers();
    ASSERT_FALSE(now.empty());
    // The column takes the last place, not the one it had before it was hidden.
    EXPECT_EQ(now.back(), 4);

    // A moved section survives adding a profile (saved first) but not an edit (not saved).
    const int moved = header->logicalIndex(1);
    // Columns have a fixed logical index and a movable visual one. The section at visual position
    // 1 goes to 3, and its logical index in moved finds it again after the table is filled anew.
    header->moveSection(1, 3);
    whenModal([&](QWidget *) {
        profileDialog->form().lineEditProfileEmail->setText("new@example.com");
        profileDialog->form().pushButtonSaveProfile->click();
    });
    ui().toolButtonProfileAdd->click();
    header = ui().tableViewProfiles->horizontalHeader();
    EXPECT_EQ(header->visualIndex(moved), 3);
    // Moves the same section back to 1, this time with no save to follow. Opening the edit dialog
    // fills the table from the saved layout, so the section is expected at 3 again, even though
    // the dialog is cancelled.
    header->moveSection(3, 1);
    // Edit needs exactly one checked profile; which one does not matter, as the dialog is
    // cancelled.
    window->profiles()->setData(window->profiles()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    whenModal([&](QWidget *) { profileDialog->form().pushButtonCancel->click(); });
    ui().pushButtonProfileEdit->click();
    header = ui().tableViewProfiles->horizontalHeader();
    EXPECT_EQ(header->visualIndex(moved), 3);

    // The profiles file keeps the columns and the header state.
    ask(ProfilesController::SaveProfilesMessage);
    // The path is asked from the file controller, so the check reads the file that SaveProfiles
    // has just written wherever that lies.
    const Json::Value file = parse(TestEnvironment::readFile(JsonHelper::getString(
            parse(ask(FileSystemController::PathToMessage,
                      "{\"path_id\":" + std::to_string(FileSystemController::ProfilesFilePath)
                              + "}")),
            "path")));
    EXPECT_EQ(JsonHelper::getArray(file, "headers"),
              JsonHelper::getArray(parse(ask(ProfilesController::GetProfilesMessage)), "headers"));
    EXPECT_FALSE(JsonHelper::getString(file, "headers_state").empty());
}

TEST_F(SettingsPagesTest, ProfilesGoIntoAListOnlyOnce)
{
    const int ada = addProfile("Ada", "ada@example.com");
    const int bob = addProfile("Bob", "bob@example.com");
    const int club = addList("Club", {ada});
    const int team = addList("Team", {});
    window->loadProfilesPage();
    // The menu starts with a title that cannot be chosen and a separator. The rest is taken from
    // the store in its own order, so other stored lists do not break the comparison.
    QStringList expected {"Add to list", "-"};
    for (const Json::Value &list :
         JsonHelper::getArray(parse(ask(ListsController::GetListsMessage)), "lists"))
        expected << QString::fromStdString(JsonHelper::getString(list, "name"));
    EXPECT_EQ(menuTexts(window->includeMenu()), expected);
    EXPECT_FALSE(window->includeMenu()->actions().at(0)->isEnabled());
    EXPECT_EQ(ui().toolButtonIncludeToList->menu(), window->includeMenu());

    tickProfile(ada);
    tickProfile(bob);
    // Both profiles are ticked for both lists. Club already has Ada, so only Bob is appended and
    // the result is Ada, Bob; the empty Team receives both.
    for (QAction *action : window->includeMenu()->actions())
        if (action->text() == "Club" || action->text() == "Team")
            action->trigger();
    EXPECT_EQ(text(JsonHelper::getArray(storedList(club), "profiles")),
              text(parse("[" + std::to_string(ada) + "," + std::to_string(bob) + "]")));
    EXPECT_EQ(JsonHelper::getArray(storedList(team), "profiles").size(), 2u);

    // A list removed meanwhile: nothing changes, no failure.
    ask(ListsController::RemoveListsMessage, "{\"id\":" + std::to_string(team) + "}");
    const std::string before = ask(ListsController::GetListsMessage);
    // The menu was filled before the list was removed directly in the store, so its Team entry
    // still carries an id that no longer exists.
    for (QAction *action : window->includeMenu()->actions())
        if (action->text() == "Team")
            action->trigger();
    EXPECT_EQ(ask(ListsController::GetListsMessage), before);
}

// A list named with an "&" shows as typed in both list menus (a menu shows an entry's text
// with its shortcut marks taken out, as iconText() gives it) and its entries act on it.
TEST_F(SettingsPagesTest, ListMenusShowListNamesAsTyped)
{
    const int ada = addProfile("Ada", "ada@example.com");
    const int list = addList("Tom & Jerry", {});
    // Finds the entry by the list id in its data, because the text of an entry may carry shortcut
    // marks the name does not have. The return type is spelled out since one path returns an
    // action and the other nullptr.
    const auto entryOf = [list](QMenu *menu) -> QAction * {
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && action->data().toInt() == list)
                return action;
        return nullptr;
    };
    window->loadProfilesPage();
    QAction *include = entryOf(window->includeMenu());
    ASSERT_NE(include, nullptr);
    EXPECT_EQ(include->iconText(), "Tom & Jerry");
    tickProfile(ada);
    include->trigger();
    EXPECT_EQ(text(JsonHelper::getArray(storedList(list), "profiles")),
              text(parse("[" + std::to_string(ada) + "]")));

    window->loadListsPage();
    QAction *duplicate = entryOf(window->duplicateMenu());
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->iconText(), "Tom & Jerry");
    duplicate->trigger();
    // The copy's name is built from the stored name, so the "&" comes through once and without
    // marks.
    EXPECT_TRUE(comboTexts(ui().comboBoxSendToList).contains("Tom & Jerry - Duplicate"));
}

TEST_F(SettingsPagesTest, ListsCreateEditDuplicateRemoveAndFilter)
{
    addList("Club", {});
    addList("Team", {});
    window->loadListsPage();
    EXPECT_EQ(ui().stackedWidget->currentIndex(), SettingsDelegate::ListsPage);
    EXPECT_TRUE(toolActive(4));
    // Other lists may be stored besides these two, so later row counts are given relative to this
    // one.
    const int count = window->lists()->rowCount();
    ASSERT_GE(count, 2);
    EXPECT_EQ(ui().tableViewLists->horizontalHeader()->sectionSize(0), 40);
    // Loading the lists page also fills the send-to box of the sending page, and both have to show
    // the same lists.
    EXPECT_EQ(ui().comboBoxSendToList->count(), count);

    // New list from the lists menu.
    QMenu *listsMenu = ui().toolButtonCreateLists->menu();
    ASSERT_NE(listsMenu, nullptr);
    whenModal([&](QWidget *) {
        listDialog->form().lineEditListTitle->setText("Zeta");
        listDialog->form().pushButtonSaveList->click();
    });
    listsMenu->actions().at(0)->trigger();
    EXPECT_EQ(window->lists()->rowCount(), count + 1);
    // A list created on this page becomes the send-to list too, just as one created on the sending
    // page does.
    EXPECT_EQ(ui().comboBoxSendToList->currentText(), "Zeta");

    // Duplicate through the submenu built when the page loaded.
    QStringList names;
    for (QAction *action : window->duplicateMenu()->actions())
        names << action->text();
    // Zeta was created after the submenu had been filled, so it is not among the entries until the
    // page is loaded again.
    EXPECT_FALSE(names.contains("Zeta"));
    EXPECT_TRUE(names.contains("Club"));
    for (QAction *action : window->duplicateMenu()->actions())
        if (action->text() == "Club")
            action->trigger();
    // Zeta and the copy of Club make two more rows than at the start.
    EXPECT_EQ(window->lists()->rowCount(), count + 2);
    EXPECT_TRUE(comboTexts(ui().comboBoxSendToList).contains("Club - Duplicate"));

    // Buttons by the number of checked lists; edit opens the last checked one.
    EXPECT_FALSE(ui().pushButtonEditList->isEnabled());
    EXPECT_FALSE(ui().pushButtonRemoveList->isEnabled());
    tickList("Zeta");
    EXPECT_TRUE(ui().pushButtonEditList->isEnabled());
    tickList("Club - Duplicate");
    EXPECT_FALSE(ui().pushButtonEditList->isEnabled());
    EXPECT_TRUE(ui().pushButtonRemoveList->isEnabled());
    // The last checked row depends on how the table is sorted, so the test asks for it and
    // compares the dialog's title with that list's stored name.
    const int last = window->getSelectedLists().back();
    whenModal([&](QWidget *) {
        EXPECT_EQ(JsonHelper::getString(storedList(last), "name"),
                  listDialog->form().lineEditListTitle->text().toStdString());
        listDialog->form().pushButtonCancel->click();
    });
    window->editList();

    // Remove: plural, then singular; the send-to index stays where it was.
    ui().comboBoxSendToList->setCurrentIndex(1);
    const int before = window->lists()->rowCount();
    Box box;
    // Only Club and Team may be removed. The ticks set for the edit above are gone by now; if they
    // were not, four rows would disappear instead of the two counted below.
    tickList("Club");
    tickList("Team");
    answerBox(box, QMessageBox::Yes);
    ui().pushButtonRemoveList->click();
    EXPECT_EQ(box.text, "Are you sure you want to remove these lists?");
    EXPECT_EQ(window->lists()->rowCount(), before - 2);
    // The index is kept, not the list: after the removal another list may stand at position 1.
    EXPECT_EQ(ui().comboBoxSendToList->currentIndex(), 1);
    tickList("Zeta");
    answerBox(box, QMessageBox::No);
    ui().pushButtonRemoveList->click();
    EXPECT_EQ(box.text, "Are you sure you want to remove this list?");
    EXPECT_EQ(window->lists()->rowCount(), before - 2);

    // Filter and check all count only the shown rows.
    ui().lineEditFilterList->setText("dupl");
    // Only "Club - Duplicate" contains "dupl", with case ignored.
    EXPECT_EQ(window->lists()->rowCount(), 1);
    EXPECT_TRUE(window->getSelectedLists().empty());
    EXPECT_FALSE(ui().pushButtonRemoveList->isEnabled());
    // Checks just the one row left by the filter, so a removal after it could not touch hidden
    // lists.
    ui().pushButtonCheckAllLists->click();
    EXPECT_EQ(window->getSelectedLists().size(), 1u);
}

// ---- footer and image links, with the real editor page ----

class SettingsEditorPageTest : public SettingsPagesTest
{
protected:
    // The base fixture goes first, because the work folder's path is asked from its file
    // controller. The page has to be copied there before the browser is told to refresh.
    void SetUp() override
    {
        SettingsPagesTest::SetUp();
        const std::string work = JsonHelper::getString(
                parse(ask(FileSystemController::PathToMessage,
                          "{\"path_id\":" + std::to_string(FileSystemController::WorkFolderPath)
                                  + "}")),
                "path");
        ASSERT_EQ(TestEnvironment::run("mkdir -p '" + work + "'"), 0);
        ASSERT_TRUE(GuiTestSupport::copyEditorPage(work));
        bridge = std::make_unique<WebBrowserLinuxController>(&dispatcher, &main);
        dispatcher.AttachReceiver(MessageCodes::WebBrowserController, bridge.get());
        ask(W::RefreshWebBrowserMessage);
        // The page loads in the background. The tests may only talk to it once its script reports
        // ready, and the double negation turns a still undefined object into a plain false.
        ASSERT_TRUE(GuiTestSupport::waitFor(
                [this] { return js("!!(window.__pwt && __pwt.ready)").toBool(); }));
    }
    // The bridge is detached before it is destroyed, so that nothing the base fixture does while
    // closing the window can be sent to it.
    void TearDown() override
    {
        dispatcher.DeAttachReceiver(MessageCodes::WebBrowserController);
        bridge.reset();
        SettingsPagesTest::TearDown();
    }
    // Runs the script in the page's main frame and waits for its value, so a test can read the
    // page's state right after an action.
    QVariant js(const QString &script)
    {
        return bridge->view()->page()->mainFrame()->evaluateJavaScript(script);
    }
    // The page methods the page received, as parsed requests.
    std::vector<Json::Value> received()
    {
        // The page keeps each request as a text. They come over as one JSON array of texts, so the
        // array is parsed first and then every entry in it.
        std::vector<Json::Value> out;
        for (const Json::Value &entry :
             parse(js("JSON.stringify(__pwt.received)").toString().toStdString()))
            out.push_back(parse(entry.asString()));
        return out;
    }
    // A question asked this way is itself recorded by the page, so it adds one to received() and
    // has to be counted when two sizes are compared.
    std::string pageCall(int method)
    {
        return ask(W::SendMessageMessage, "{\"method\":" + std::to_string(method) + "}");
    }

    RecordingReceiver project {&dispatcher, MessageCodes::ProjectController, nullptr,
                               RecordingReceiver::Unanswered::Empty};
    RecordingReceiver mainWindow {&dispatcher, MessageCodes::MainWindowController, nullptr,
                                  RecordingReceiver::Unanswered::Empty};
    RecordingReceiver multipage {&dispatcher, MessageCodes::MultipageController, nullptr,
                                 RecordingReceiver::Unanswered::Empty};
    RecordingReceiver firstLaunch {&dispatcher, MessageCodes::FirstLaunchController, nullptr,
                                   RecordingReceiver::Unanswered::Empty};
    std::unique_ptr<WebBrowserLinuxController> bridge;
};

// Follows a footer both ways: from the page's answers into the box, and from a pick in the box
// back to the page's own footerType.
TEST_F(SettingsEditorPageTest, FootersListedFromThePageAndChangesReachIt)
{
    window->setFooters(pageCall(W::GetEditorFooters), pageCall(W::GetEditorFooterType));
    QComboBox *combo = ui().comboBoxFooterType;
    EXPECT_EQ(comboTexts(combo), (QStringList {"None", "Postwright", "Simple"}));
    EXPECT_EQ(combo->itemData(0).toString(), "none");
    // The shown name and the stored type differ for this footer. The type is what the page is sent
    // and what it reports as its current one.
    EXPECT_EQ(combo->itemData(1).toString(), "default");
    EXPECT_EQ(combo->itemData(2).toString(), "simple");
    EXPECT_EQ(combo->currentIndex(), 0);

    // Picking a footer tells the page at once: 14245 with its params as a JSON text.
    const size_t before = received().size();
    combo->setCurrentIndex(2);
    std::vector<Json::Value> calls = received();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(JsonHelper::getInt(calls.back(), "method"), W::SetEditorFooter);
    ASSERT_TRUE(JsonHelper::hasString(calls.back(), "params"));
    // params is a text holding JSON, not an object, hence the line break of the writer at its end.
    EXPECT_EQ(JsonHelper::getString(calls.back(), "params"), "{\"type\":\"simple\"}\n");
    EXPECT_EQ(js("pw.editor.footerType").toString(), "simple");

    // Refilling selects the page's footer and sends nothing.
    const size_t afterPick = received().size() + 2; // the two questions below
    window->setFooters(pageCall(W::GetEditorFooters), pageCall(W::GetEditorFooterType));
    EXPECT_EQ(combo->currentText(), "Simple");
    // Only the two questions may have been added. If selecting "Simple" during the refill were
    // treated as a pick, a third message would follow.
    EXPECT_EQ(received().size(), afterPick);

    // "None" removes it: 14247 without params.
    combo->setCurrentIndex(0);
    calls = received();
    EXPECT_EQ(JsonHelper::getInt(calls.back(), "method"), W::RemoveEditorFooter);
    EXPECT_FALSE(calls.back().isMember("params"));
    EXPECT_EQ(js("pw.editor.footerType").toString(), "none");

    // Answers the page must not give: only "None" is offered, and nothing is sent.
    const size_t quiet = received().size();
    // The two answers given to setFooters, the entries expected in the box and the index expected
    // to be selected.
    struct Bad
    {
        const char *footers, *type;
        QStringList entries;
        int selected;
    };
    // An array, a text that is no JSON, and an empty object leave only "None". The fourth case is
    // well formed and shows the order: JsonCpp keeps object keys sorted, so "a" comes before "b"
    // and the current type "b" is index 2. In the last case the names are not texts, so the
    // entries appear with empty labels, and a type that is no text selects "None".
    const Bad bad[] = {
            {"{\"footers\":[{\"name\":\"A\",\"type\":\"a\"}]}", "{\"type\":\"a\"}", {"None"}, 0},
            {"not json", "", {"None"}, 0},
            {"{\"footers\":{}}", "{\"type\":\"b\"}", {"None"}, 0},
            {"{\"footers\":{\"b\":{\"name\":\"Second\"},\"a\":{\"name\":\"First\"}}}",
             "{\"type\":\"b\"}",
             {"None", "First", "Second"},
             2},
            {"{\"footers\":{\"a\":{\"name\":7},\"b\":\"x\"}}", "{\"type\":7}", {"None", "", ""}, 0},
    };
    for (const Bad &b : bad) {
        window->setFooters(b.footers, b.type);
        EXPECT_EQ(comboTexts(combo), b.entries) << b.footers;
        EXPECT_EQ(combo->currentIndex(), b.selected) << b.footers;
    }
    // Filling the box changed its selection several times, yet none of these changes may be sent
    // to the page as a choice of the user.
    EXPECT_EQ(received().size(), quiet);
}

TEST_F(SettingsEditorPageTest, ImageLinksCountedAndHandedToThePage)
{
    const std::string project = "{\"numberOfResourcesInUse\":3,\"resourceSelector\":\"img.p\","
                                "\"resourcesInUse\":[\"a.png\",\"b.png\",\"c.png\"]}";
    // Not const, because the reply registered below captures it by reference. Assigning a new text
    // here changes what the next question is answered with.
    std::string hostedAnswer = "{\"numberOfResourcesInUse\":2,\"resourceSelector\":\"img.h\","
                               "\"resourcesInUse\":[\"x.png\",\"y.png\"]}";
    resources.answer(ResourcesController::GetResourcesInUseMessage, project);
    hosted.replies[BrightfenResourcesController::GetBrightfenResourcesInUseMessage] =
            [&hostedAnswer](const std::string &) { return hostedAnswer; };
    // The 3 images of the project plus the 2 hosted ones.
    EXPECT_EQ(window->getTotalImagesToBeUpdated(), 5);
    // Counts from outside answers: absent reads 0, two huge counts do not overflow.
    hostedAnswer = "{\"numberOfResourcesInUse\":\"2\"}";
    // The hosted count is the text "2", not a number, so it adds nothing to the project's 3.
    EXPECT_EQ(window->getTotalImagesToBeUpdated(), 3);
    hostedAnswer = "{\"numberOfResourcesInUse\":2147483647}";
    // Adding the project's 3 to the largest int would overflow, so the sum stops at that value.
    EXPECT_EQ(window->getTotalImagesToBeUpdated(), 2147483647);
    hostedAnswer = "{\"numberOfResourcesInUse\":2,\"resourceSelector\":\"img.h\","
                   "\"resourcesInUse\":[\"x.png\",\"y.png\"]}";

    // Asking first: the confirmation row replaces the button.
    window->updateLinks();
    EXPECT_TRUE(ui().pushButtonUpdateLinks->isHidden());
    EXPECT_FALSE(ui().labelAreYouSure->isHidden());
    EXPECT_FALSE(ui().pushButtonWillLogin->isHidden());
    EXPECT_FALSE(ui().pushButtonCancelProcess->isHidden());

    // The hand-over: the window closes and ends the pending action, then the page gets every
    // image the count names: the hosted images, then the project's own.
    const std::string none = "{\"numberOfResourcesInUse\":0,\"resourcesInUse\":[]}";
    // The answers for the hosted and the project's own images, and the params the page has to
    // receive for them.
    struct Case
    {
        std::string hosted;
        std::string own;
        std::string expected;
    };
    // With images on both sides the counts add up to 5, the hosted ones come first and their
    // selector is used. With images on one side only, that side's answer goes through unchanged,
    // selector included. An empty hosted answer works like a count of 0.
    const Case cases[] = {
            {hostedAnswer, project,
             "{\"numberOfResourcesInUse\":5,\"resourceSelector\":\"img.h\","
             "\"resourcesInUse\":[\"x.png\",\"y.png\",\"a.png\",\"b.png\",\"c.png\"]}"},
            {hostedAnswer, none, hostedAnswer},
            {none, project, project},
            {"", project, project}};
    for (const Case &c : cases) {
        hostedAnswer = c.hosted;
        resources.answer(ResourcesController::GetResourcesInUseMessage, c.own);
        // Each round ends with the window closed, so it has to be shown again with the flag. The
        // recorded order is emptied after that, which leaves only what the click causes.
        window->showWindow(SettingsDelegate::ImagesNeedLogin);
        order.clear();
        ui().pushButtonCancelProcess->click();
        EXPECT_FALSE(window->isVisible());
        const Json::Value call = received().back();
        EXPECT_EQ(JsonHelper::getInt(call, "method"), W::CancelImageLinkUpdate);
        // Here params is an object, unlike the text the footer messages carry.
        EXPECT_TRUE(call["params"].isObject());
        EXPECT_EQ(call["params"], parse(c.expected));
        // One end of the pending action: the window's own close routes nothing more.
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.back().type, AppController::DoFinishProjectActionMessage);
        EXPECT_EQ(app.count(AppController::DoFinishProjectActionMessage), 1);
        EXPECT_EQ(app.count(AppController::DoContinueProjectActionMessage), 0);
        // Starts the counts at 0 again, so that exactly one finish message is expected in every
        // round.
        app.clear();
    }

    // An invalid address keeps the window open; the page still gets the images.
    window->showWindow(SettingsDelegate::ImagesNeedLogin);
    ui().smtpFrom->setText("not an address");
    order.clear();
    Box box;
    // The message has to be answered before the click can return, so its OK is queued first.
    answerBox(box, QMessageBox::Ok);
    ui().pushButtonBrightfenImagesUpdateLinks->click();
    EXPECT_EQ(box.text,
              "The following email addresses are invalid. Correct these and then "
              "try again.");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(JsonHelper::getInt(received().back(), "method"), W::CancelImageLinkUpdate);
    // The window stays open for the address to be corrected, so the pending action must not be
    // reported as finished.
    for (const ReceivedMessage &m : order)
        EXPECT_NE(m.type, AppController::DoFinishProjectActionMessage);
}

} // namespace
