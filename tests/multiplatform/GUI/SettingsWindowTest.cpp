// The project settings window (Linux form) driven with QTest: its form, toolbar and log-in
// frame, the web-address table, the general page for each check flag, the buttons that
// continue or end the pending action, closing while a check is pending, and invalid
// addresses. Real settings database, project and recipients controllers around it.
#include "../Controllers/SettingsTestSupport.h"

#include "CustomMessageBox.h"
#include "CustomToolbar.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace SettingsTest;

namespace {

const char kBadFrom[] = "Ann <not an address>";

// Closes the address warning once it opens; keeps its informative text.
struct WarningCatcher
{
    explicit WarningCatcher()
    {
        whenModal([this](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (box) {
                text = box->text();
                informative = box->informativeText();
            }
            modal->close();
        });
    }
    QString text;
    QString informative;
};

std::vector<QString> toolbarStates(CustomToolbar *toolbar)
{
    std::vector<QString> states;
    for (QToolButton *button :
         toolbar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
        states.push_back(button->property("status").toString());
    return states;
}

} // namespace

TEST(SettingsWindow, FreshWindowFormAndToolbar)
{
    World w;
    SettingsLinuxDelegate &window = w.window;
    Ui_SettingsForm &ui = window.form();

    EXPECT_EQ(window.objectName(), "SettingsForm");
    EXPECT_EQ(window.windowTitle(), "Settings");
    ASSERT_EQ(ui.stackedWidget->count(), 5);
    const char *pages[] = {"generalPage", "emailPage", "emptyEmailPage", "profilePage", "pageList"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ui.stackedWidget->widget(i)->objectName(), pages[i]);
    EXPECT_EQ(window.getCurrentTab(), SettingsDelegate::GeneralPage);
    EXPECT_TRUE(ui.frameLogin->isVisibleTo(&window));
    EXPECT_FALSE(ui.frameLogged->isVisibleTo(&window));
    EXPECT_FALSE(window.isShowLogged());

    // The page toolbar: extension button, then the four pages; General marked.
    ASSERT_EQ(window.toolbar()->objectName(), "settingsToolBar");
    EXPECT_EQ(toolbarStates(window.toolbar()), std::vector<QString>({"", "activated", "", "", ""}));
    EXPECT_NE(window.toolbar()->findChild<QFrame *>("lineToolbar"), nullptr);

    // The log-in button needs both fields.
    EXPECT_FALSE(ui.goPushButton->isEnabled());
    QTest::keyClicks(ui.userEmailField, "ann@brightfen.test");
    EXPECT_FALSE(ui.goPushButton->isEnabled());
    QTest::keyClicks(ui.userPasswordField, "secret");
    EXPECT_TRUE(ui.goPushButton->isEnabled());

    // Web-address table and recipient choice as the form sets them.
    EXPECT_EQ(ui.tableAccountInfo->columnCount(), 1);
    EXPECT_TRUE(ui.tableAccountInfo->horizontalHeader()->isHidden());
    EXPECT_TRUE(ui.tableAccountInfo->verticalHeader()->isHidden());
    EXPECT_EQ(ui.tableAccountInfo->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(ui.buttonGroupEmailTo->exclusive());
    EXPECT_EQ(ui.buttonGroupEmailTo->checkedButton(), nullptr);
    EXPECT_TRUE(ui.tableViewProfiles->verticalHeader()->isHidden());
    EXPECT_TRUE(ui.tableViewProfiles->isSortingEnabled());

    // Linux form: title and close button, no minimize or maximize, on top; no Cancel.
    const Qt::WindowFlags flags = window.windowFlags();
    for (Qt::WindowType on :
         {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
          Qt::CustomizeWindowHint, Qt::WindowStaysOnTopHint})
        EXPECT_TRUE(flags & on) << on;
    for (Qt::WindowType off : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                               Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags & off) << off;
    EXPECT_FALSE(ui.cancelPushButton->isVisibleTo(&window));
    EXPECT_FALSE(ui.buttonsFrame->isVisibleTo(&window));

    // The toolbar switches pages and marks its button.
    ui.actionLists->trigger();
    EXPECT_EQ(window.getCurrentTab(), SettingsDelegate::ListsPage);
    EXPECT_EQ(toolbarStates(window.toolbar()), std::vector<QString>({"", "", "", "", "activated"}));
    ui.actionGeneral->trigger();
    EXPECT_EQ(window.getCurrentTab(), SettingsDelegate::GeneralPage);
}

TEST(SettingsWindow, WebAddressRows)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> rows;
        std::string id;
        int selected; // -1: none
        std::string idAfter;
    } cases[] = {
            {"one row wins over another id", {"a"}, "z", 0, "a"},
            {"the row holding the id", {"a", "b", "c"}, "b", 1, "b"},
            {"no row holds the id", {"a", "b"}, "z", -1, ""},
            {"no rows", {}, "a", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.window.resetCloudberthData();
        for (const std::string &row : c.rows)
            w.window.addSlug("https://" + row + ".brightfen.test", row);
        w.window.setSlugId(c.id);
        w.window.updateSlugsData();
        const QList<QTableWidgetItem *> selected =
                w.window.form().tableAccountInfo->selectedItems();
        EXPECT_EQ(selected.isEmpty() ? -1 : selected.first()->row(), c.selected);
        EXPECT_EQ(w.window.slugId(), c.idAfter);
    }
}

TEST(SettingsWindow, GeneralPageForTheCheckFlags)
{
    World w;
    Ui_SettingsForm &ui = w.window.form();
    w.setImagesInUse(true, true); // 3 project images and 2 hosted ones

    // Image flags while not logged in: the hand update offer with the count, campaign hidden.
    w.window.showWindow(SettingsDelegate::ImagesNeedLogin | SettingsDelegate::NeedLogin);
    EXPECT_TRUE(ui.frameUpdateLinksProcess->isVisible());
    EXPECT_TRUE(ui.pushButtonUpdateLinks->isVisible());
    EXPECT_FALSE(ui.frameCampaignInfo->isVisible());
    EXPECT_FALSE(ui.frameContinueWithoutUpdates->isVisible());
    EXPECT_TRUE(ui.labelSubTextLogin->text().contains("<b>update 5 image</b>"));
    // The same flag set again sets nothing up.
    ui.frameCampaignInfo->show();
    w.window.showWindow(SettingsDelegate::ImagesNeedLogin | SettingsDelegate::NeedLogin);
    EXPECT_TRUE(ui.frameCampaignInfo->isVisible());

    // Bit 0 alone, logged out: "Continue without updates".
    w.window.showWindow(SettingsDelegate::NeedLogin);
    EXPECT_TRUE(ui.frameContinueWithoutUpdates->isVisible());
    EXPECT_FALSE(ui.frameCampaignInfo->isVisible());
    EXPECT_TRUE(ui.labelDescriptionLogin->text().contains("regular updates"));

    // Bit 0, logged in, two web addresses and no id: row 0, OK reads "Continue".
    w.setLoggedIn(true);
    w.window.setSlugId("");
    w.window.addSlug("https://spring.brightfen.test", "spring");
    w.window.addSlug("https://summer.brightfen.test", "summer");
    w.window.loadCloudberthLoggedFrame();
    EXPECT_EQ(w.window.form().tableAccountInfo->selectedItems().first()->row(), 0);
    EXPECT_TRUE(ui.buttonsFrame->isVisible());
    EXPECT_EQ(ui.okPushButton->text(), "Continue");
    EXPECT_EQ(ui.okPushButton->property("highlight").toString(), "true");
    // The style sheet draws the highlighted buttons darker (inside the padding, left of
    // the text).
    const auto fill = [](QWidget *button) {
        return button->grab().toImage().pixelColor(8, 3).name().toStdString();
    };
    EXPECT_EQ(fill(ui.okPushButton), "#afafb0");
    EXPECT_EQ(fill(ui.pushButtonUpdateLinks), "#afafb0");
    EXPECT_FALSE(ui.frameCampaignInfo->isVisible());

    // No flags: defaults back, no bottom row.
    w.window.showWindow(0);
    EXPECT_TRUE(ui.frameCampaignInfo->isVisible());
    EXPECT_FALSE(ui.buttonsFrame->isVisible());
    EXPECT_EQ(ui.okPushButton->text(), "OK");
    EXPECT_FALSE(ui.okPushButton->property("highlight").isValid());
    EXPECT_EQ(fill(ui.okPushButton), "#c1c1c2");
    w.window.hide();
}

TEST(SettingsWindow, ButtonsContinueOrEndThePendingAction)
{
    struct Case
    {
        const char *name;
        int flags;
        bool logged;
        int finishes;
        std::vector<bool> continues;
    } cases[] = {
            {"sending gap: check again", SettingsDelegate::MissingEmailSettings, true, 0, {false}},
            {"no web address: ends even when logged in",
             SettingsDelegate::MissingWebAddress,
             true,
             1,
             {}},
            {"images, nobody logged in", SettingsDelegate::ImagesNeedLogin, false, 1, {}},
            {"images, logged in meanwhile", SettingsDelegate::ImagesNeedLogin, true, 0, {true}},
            {"hosted images, nobody logged in",
             SettingsDelegate::HostedImagesNeedLogin,
             false,
             1,
             {}},
            {"continue without updates", SettingsDelegate::NeedLogin, false, 0, {true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.setLoggedIn(c.logged);
        w.window.showWindow(c.flags);
        w.clearCalls();
        w.window.okCloseAndSave();
        EXPECT_FALSE(w.window.isVisible());
        EXPECT_EQ(w.appCount(AppController::DoFinishProjectActionMessage), c.finishes);
        EXPECT_EQ(w.continues(), c.continues);
        // The values reached the project before the action went on.
        EXPECT_EQ(w.typesOf(MessageCodes::PublishController),
                  std::vector<int>(2, PublishController::CheckSuccessNeedToBeShownMessage));
    }

    // "Continue without updates" is the OK road.
    World w;
    w.window.showWindow(SettingsDelegate::NeedLogin);
    QTest::mouseClick(w.window.form().pushButtonContinueWithoutUpdates, Qt::LeftButton);
    EXPECT_EQ(w.continues(), std::vector<bool>({true}));
    EXPECT_FALSE(w.window.isVisible());

    // Cancel ends the action; "Send test!" starts a new send.
    w.window.showWindow(SettingsDelegate::MissingEmailSettings);
    w.clearCalls();
    w.window.cancel();
    EXPECT_EQ(w.appCount(AppController::DoFinishProjectActionMessage), 1);
    EXPECT_FALSE(w.window.isVisible());
    w.window.showWindow(SettingsDelegate::MissingEmailSettings);
    w.clearCalls();
    w.window.sendEmail();
    EXPECT_EQ(w.appCount(AppController::SendEmailActionMessage), 1);
    EXPECT_EQ(w.appCount(AppController::DoFinishProjectActionMessage), 0);
    EXPECT_FALSE(w.window.isVisible());

    // "No, I will login": the action ends, the window stays as the plain settings window.
    w.window.showWindow(SettingsDelegate::ImagesNeedLogin);
    w.window.updateLinks();
    EXPECT_TRUE(w.window.form().pushButtonWillLogin->isVisible());
    w.clearCalls();
    QTest::mouseClick(w.window.form().pushButtonWillLogin, Qt::LeftButton);
    EXPECT_EQ(w.appCount(AppController::DoFinishProjectActionMessage), 1);
    EXPECT_EQ(w.window.flags(), 0);
    EXPECT_TRUE(w.window.isVisible());
    EXPECT_TRUE(w.window.form().frameCampaignInfo->isVisible());
    w.window.hide();
}

TEST(SettingsWindow, ClosingWhileACheckIsPendingEndsTheAction)
{
    struct Case
    {
        const char *name;
        int flags;
        std::function<void(SettingsLinuxDelegate &)> close;
        int finishes;
    } cases[] = {
            {"title bar close", SettingsDelegate::MissingEmailSettings,
             [](SettingsLinuxDelegate &window) { window.close(); }, 1},
            {"Escape", SettingsDelegate::NeedLogin,
             [](SettingsLinuxDelegate &window) { QTest::keyClick(&window, Qt::Key_Escape); }, 1},
            {"close with nothing pending", 0, [](SettingsLinuxDelegate &window) { window.close(); },
             0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.window.showWindow(c.flags);
        w.window.activateWindow();
        w.clearCalls();
        c.close(w.window);
        EXPECT_FALSE(w.window.isVisible());
        EXPECT_EQ(w.appCount(AppController::DoFinishProjectActionMessage), c.finishes);
        EXPECT_TRUE(w.continues().empty());
        EXPECT_EQ(w.window.flags(), 0);
        // Every close stores the values.
        EXPECT_EQ(w.publish.count(PublishController::CheckSuccessNeedToBeShownMessage), 1);
    }
}

TEST(SettingsWindow, InvalidAddressesKeepTheWindowOpen)
{
    struct Case
    {
        const char *name;
        const char *single;
        const char *from;
        const char *listed; // the warning's informative text
        bool fromFocused;
    } cases[] = {
            {"both invalid: the From field's", "bob@@brightfen", kBadFrom, "not an address", true},
            {"only the single address", "bob@@brightfen", "ann@brightfen.test", "bob@@brightfen",
             false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        Json::Value project(Json::objectValue);
        project["layout_name"] = "before";
        w.setProject(project);
        w.window.showWindow(SettingsDelegate::MissingEmailSettings);
        Ui_SettingsForm &ui = w.window.form();
        ui.layoutNameField->setText("after");
        ui.lineEditSingleEmailAddress->setText(c.single);
        ui.smtpFrom->setText(c.from);
        w.clearCalls();

        WarningCatcher warning;
        w.window.okCloseAndSave();
        EXPECT_EQ(warning.text,
                  "The following email addresses are invalid. Correct these and then try again.");
        EXPECT_TRUE(warning.informative.contains(c.listed)) << warning.informative.toStdString();
        EXPECT_TRUE(w.window.isVisible());
        const int page = w.window.getCurrentTab();
        EXPECT_TRUE(page == SettingsDelegate::EmailPage
                    || page == SettingsDelegate::EmptyEmailPage);
        EXPECT_EQ(w.window.focusWidget(),
                  c.fromFocused ? ui.smtpFrom : ui.lineEditSingleEmailAddress);
        EXPECT_EQ(w.appCount(AppController::DoFinishProjectActionMessage), 0);
        EXPECT_TRUE(w.continues().empty());
        EXPECT_EQ(JsonHelper::getString(w.projectData(), "layout_name"), "before");

        // A close is refused too, and ends nothing.
        WarningCatcher again;
        w.window.close();
        EXPECT_FALSE(again.text.isEmpty());
        EXPECT_TRUE(w.window.isVisible());
        EXPECT_EQ(w.appCount(AppController::DoFinishProjectActionMessage), 0);

        // Mended, the same close stores and ends the pending action.
        ui.lineEditSingleEmailAddress->setText("bob@brightfen.test");
        ui.smtpFrom->setText("Ann <ann@brightfen.test>");
        w.window.close();
        EXPECT_FALSE(w.window.isVisible());
        EXPECT_EQ(w.appCount(AppController::DoFinishProjectActionMessage), 1);
        EXPECT_EQ(JsonHelper::getString(w.projectData(), "layout_name"), "after");
    }
}

// Stored e-mail servers that could not be read are told of once, in words, on the e-mail page
// of the shown window; the text stays there while the window is open.
TEST(SettingsWindow, KeptAsideServersAreToldOnceOnTheEmailPage)
{
    World w;
    SettingsLinuxDelegate &window = w.window;
    QLabel *notice = window.form().labelServersKeptAside;
    Ui_SettingsForm &ui = window.form();
    // A stored collection that no longer reads, found at the next start.
    w.ask(PreferencesController::SetEmailServersInfoMessage, "\x07\x11 deciphered noise");
    w.ask(EmailServersController::InitEmailServersMessage);

    // Set up on the e-mail page while hidden: nobody has read it yet.
    window.setCurrentTab(SettingsDelegate::EmailPage);
    EXPECT_FALSE(notice->isVisibleTo(&window));

    w.openFromMenu();
    ASSERT_TRUE(window.isVisible());
    ui.actionGeneral->trigger();
    EXPECT_FALSE(notice->isVisibleTo(&window));
    ui.actionEmail->trigger();
    EXPECT_EQ(window.getCurrentTab(), SettingsDelegate::EmptyEmailPage);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(),
              "Your saved email servers could not be read, so PWT kept them "
              "aside, unchanged, in its settings as EMAIL_SERVERS_UNREADABLE. "
              "Please add your servers again.");
    EXPECT_LE(notice->width(), ui.stackedWidget->width());
    // Another page and back, in the same showing.
    ui.actionProfiles->trigger();
    EXPECT_FALSE(notice->isVisibleTo(&window));
    ui.actionEmail->trigger();
    EXPECT_TRUE(notice->isVisible());

    // Closed and opened again, or started again on the same stored text: not told again.
    window.close();
    w.ask(EmailServersController::InitEmailServersMessage);
    w.openFromMenu();
    ui.actionGeneral->trigger();
    ui.actionEmail->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(notice->isVisibleTo(&window));
    window.close();
}
