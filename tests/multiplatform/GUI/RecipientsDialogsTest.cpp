/*
 * The tests open the profile, list and add-existing-profiles dialogs by asking messages of a
 * dispatcher, with the recipient controllers working on stored data. An ask that opens a dialog
 * returns only once that dialog is closed. So each test first queues a callback with whenModal,
 * which fills the fields and presses the buttons, and then makes the call. Callbacks nest where
 * one dialog opens another. After the call returns, the answer and the stored records are compared
 * with what was typed.
 */
#include "../Controllers/DialogTestSupport.h"
#include "../Controllers/RecipientsTestSupport.h"

#include "AddExistingProfilesDelegate.h"
#include "CustomMessageBox.h"
#include "ListDelegate.h"
#include "ProfileDelegate.h"
#include "ProfilesModel.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace RecipientsTest;

namespace {

// The window-modal dialogs need a visible parent on the offscreen platform.
struct RecipientsDialogsTest : ::testing::Test
{
    // The data folder is cleared before Recipients is built, because the tests spell out ids: Ada
    // is 2, Bob 3, Cy 4, and the next profile stored gets 5.
    RecipientsDialogsTest()
    {
        clearDataFolder();
        window.resize(800, 700);
        window.show();
        recipients.reset(new Recipients(n, &profileDialog, &listDialog, addDialog));
        // Profiles 2..4 besides the sample profile 1.
        for (const char *name : {"Ada", "Bob", "Cy"}) {
            Json::Value p = ProfilesController::getDefaultProfileData();
            p["name"] = name;
            p["email"] = std::string(name) + "@example.com";
            n.askJson(ProfilesController::SetProfileMessage, p);
        }
    }

    // Returns the dialog's answer after it closes, so a whenModal callback that closes it has to
    // be queued before this call.
    std::string showList(const std::string &request)
    {
        return n.ask(ListsController::ShowListDialogMessage, request);
    }
    ProfilesModel *members() { return listDialog.profilesModel(); }
    // Column 0 carries the check state. Setting it through the model also updates the dialog's
    // buttons, which the tests look at straight after a tick.
    void tick(ProfilesModel *model, int row)
    {
        model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    }

    // The dialogs are given the addresses of n.dispatcher and window, so both are declared first.
    // Members are destroyed in reverse order, which takes recipients down before the dialogs it
    // was given, and the dialogs before the window.
    Neighbours n;
    QWidget window;
    ProfileDelegate profileDialog {&n.dispatcher, &window};
    ListDelegate listDialog {&n.dispatcher, &window};
    // A plain pointer, since listDialog is passed as its parent and Qt deletes children with their
    // parent.
    AddExistingProfilesDelegate *addDialog =
            new AddExistingProfilesDelegate(&n.dispatcher, &listDialog);
    // Held by pointer so that it can be built in the constructor body, after the data folder has
    // been cleared.
    std::unique_ptr<Recipients> recipients;
};

TEST_F(RecipientsDialogsTest, ProfileDialogRefusesBadAddressesAndStoresTrimmedFields)
{
    EXPECT_EQ(profileDialog.windowTitle(), "Profile");
    EXPECT_EQ(profileDialog.size(), QSize(633, 571));
    const QStringList choices = ProfileDelegate::applicationChoices();
    ASSERT_EQ(profileDialog.form().comboBoxApp3->count(), 13);
    // Index 0 is the empty choice and counts as one of the 13, so the index 5 picked further down
    // is the fifth named application, Thunderbird.
    EXPECT_EQ(choices.at(0), "");
    EXPECT_EQ(choices.at(12), "Outlook 2007");

    int refusals = 0;
    // Nothing, blanks only, a good address behind a space, and two addresses in one field. The
    // third shows that the address is checked as typed and refused, while the surname below is
    // trimmed and accepted.
    const char *bad[] = {"", "   ", " ada@example.com", "a@x.com, b@y.com"};
    std::string answer;
    auto &ui = profileDialog.form();
    whenModal([&](QWidget *) {
        EXPECT_EQ(ui.labelProfileHeader->text(), "Edit the current profile");
        EXPECT_EQ(ui.lineEditProfileName->text(), "Ada");
        for (const char *address : bad) {
            ui.lineEditProfileEmail->setText(address);
            // Queued before the save is clicked, because the click returns only after the message
            // box is answered. The ASSERT leaves just this callback, not the whole test.
            whenModal([&](QWidget *w) {
                auto *box = qobject_cast<CustomMessageBox *>(w);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->windowTitle(), "Email address invalid");
                ++refusals;
                box->button(QMessageBox::Ok)->click();
            });
            ui.pushButtonSaveProfile->click();
            EXPECT_TRUE(profileDialog.isVisible()) << address;
        }
        ui.lineEditProfileEmail->setText("Ada.L@Example.com");
        ui.lineEditProfileSurname->setText("  Lovelace ");
        ui.comboBoxApp2->setCurrentIndex(5);
        ui.plainTextEditOtherApps->setPlainText(" mutt \n");
        ui.pushButtonSaveProfile->click();
    });
    n.ask(ProfilesController::ShowProfilesDialogMessage, "{\"id\":2}");
    // One message box for each of the four bad addresses; the good one at the end raises none.
    EXPECT_EQ(refusals, 4);
    const Json::Value stored = parse(n.ask(ProfilesController::GetProfileMessage, "{\"id\":2}"));
    EXPECT_EQ(stored["surname"].asString(), "Lovelace");
    EXPECT_EQ(stored["email"].asString(), "Ada.L@Example.com");
    EXPECT_EQ(stored["app2"].asString(), "Thunderbird");
    // Unlike the surname, this free text keeps its leading space and its line break.
    EXPECT_EQ(stored["other_apps"].asString(), " mutt \n");
}

TEST_F(RecipientsDialogsTest, ProfileDialogCancelReturnsTheRecordAsGiven)
{
    auto &ui = profileDialog.form();
    // The id -1 marks a record not stored yet, which is why the header offers to create a profile.
    // The text ends with a line break as the JSON writer would end it, since the answer is
    // compared character by character.
    const std::string given = "{\"app1\":\"Pine\",\"id\":-1,\"name\":\"X\"}\n";
    whenModal([&](QWidget *) {
        EXPECT_EQ(ui.labelProfileHeader->text(), "Create a new profile");
        EXPECT_EQ(ui.comboBoxApp1->currentText(), "Pine"); // an unknown value is kept
        ui.lineEditProfileName->setText("Changed");
        ui.pushButtonCancel->click();
    });
    EXPECT_EQ(profileDialog.showProfile(given), given);
    whenModal([&](QWidget *) { ui.pushButtonCancel->click(); });
    // An empty request reads as a JSON null, and cancelling gives that back in written form.
    EXPECT_EQ(profileDialog.showProfile(""), "null\n");
    whenModal([&](QWidget *) {
        ui.lineEditProfileEmail->setText("new@example.com");
        ui.pushButtonSaveProfile->click();
    });
    // Ids 1 to 4 are taken, so the saved profile gets 5. The address is the only field filled in,
    // because saving refuses an empty one.
    EXPECT_EQ(parse(profileDialog.showProfile(""))["id"].asInt(), 5);
}

TEST_F(RecipientsDialogsTest, ListDialogEditsMembersAndSaves)
{
    // No id is given, so the store assigns one; the list is opened as id 2 below. The member 77 is
    // there to show that an id without a profile outlives an edit.
    n.ask(ListsController::SetListMessage,
          "{\"name\":\"Club\",\"description\":\"d\","
          "\"profiles\":[2,3,77]}");
    auto &ui = listDialog.form();
    std::string result;
    whenModal([&](QWidget *) {
        EXPECT_EQ(ui.labelListHeader->text(), "Edit your subscribers list");
        EXPECT_EQ(ui.lineEditListTitle->text(), "Club");
        ASSERT_EQ(members()->rowCount(), 2); // id 77 has no profile and is not shown
        EXPECT_FALSE(ui.pushButtonProfileRemove->isEnabled());
        tick(members(), 0);
        EXPECT_TRUE(ui.pushButtonProfileRemove->isEnabled());
        const int removed = members()->getCheckedIds()[0];
        ui.pushButtonProfileRemove->click();
        EXPECT_EQ(members()->rowCount(), 1);

        // Add existing: the nested dialog offers the profiles not on the list.
        whenModal([&](QWidget *w) {
            EXPECT_EQ(w, addDialog);
            auto &add = addDialog->form();
            EXPECT_FALSE(add.labelNoSubscribers->isVisible());
            // Four profiles are stored and one is still on the list after the removal, which
            // leaves 4 - 1 = 3 to offer. Ticking two of them takes the list from one shown member
            // to three.
            EXPECT_EQ(addDialog->profilesModel()->rowCount(), 3);
            EXPECT_FALSE(add.pushButtonAddProfiles->isEnabled());
            tick(addDialog->profilesModel(), 0);
            tick(addDialog->profilesModel(), 2);
            EXPECT_TRUE(add.pushButtonAddProfiles->isEnabled());
            add.pushButtonAddProfiles->click();
        });
        // Entry 1 of the menu adds existing profiles and entry 0 creates a new one. The trigger
        // returns after the nested dialog has closed, so the row count can be checked on the next
        // line.
        ui.toolButtonProfileAdd->menu()->actions().at(1)->trigger();
        EXPECT_EQ(members()->rowCount(), 3);
        (void)removed;
        ui.lineEditListTitle->setText("  Club 2 ");
        ui.checkBoxDefaultList->setChecked(true);
        ui.pushButtonSaveList->click();
    });
    result = showList("{\"id\":2}");
    const Json::Value list = parse(result);
    EXPECT_EQ(list["name"].asString(), "Club 2");
    EXPECT_EQ(list["profiles"].size(), 4u); // one kept, 77 kept, two added
    // The answer of the dialog and the stored record have to agree, so the save cannot have
    // changed only one of them.
    EXPECT_EQ(parse(n.ask(ListsController::GetListMessage, "{\"id\":2}")), list);
    EXPECT_EQ(n.defaultList, "{\"id\":2}\n");
}

TEST_F(RecipientsDialogsTest, ListDialogCancelDropsFieldEditsButKeepsMemberChanges)
{
    auto &ui = listDialog.form();
    whenModal([&](QWidget *) {
        EXPECT_EQ(ui.labelListHeader->text(), "Create a new subscriber list");
        EXPECT_EQ(members()->rowCount(), 0);
        ui.lineEditListTitle->setText("Draft");
        // Add new profile: a temporary profile dialog.
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<ProfileDelegate *>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->form().lineEditProfileEmail->setText("dee@example.com");
            dialog->form().pushButtonSaveProfile->click();
        });
        ui.toolButtonProfileAdd->menu()->actions().at(0)->trigger();
        EXPECT_EQ(members()->rowCount(), 1);
        ui.pushButtonCancel->click();
    });
    const Json::Value list = parse(showList(""));
    EXPECT_EQ(list["name"].asString(), "");
    // The nested dialog stored its profile at once under the next free id, 5. The cancelled list
    // still returns that member, while the title "Draft" is dropped.
    EXPECT_EQ(JsonHelper::WriteJsonToString(list["profiles"]), "[5]\n");
    // The answer is only handed back to the caller: the store still holds the one list it had
    // before.
    EXPECT_EQ(parse(n.ask(ListsController::GetListsMessage))["lists"].size(), 1u);
}

TEST_F(RecipientsDialogsTest, ColumnMenuSavesTheLayoutThenHidesTheColumn)
{
    auto &ui = listDialog.form();
    whenModal([&](QWidget *) {
        ui.lineEditProfileSearch->setText("ada");
        QHeaderView *header = ui.tableViewProfiles->horizontalHeader();
        listDialog.customMenuProfile(QPoint(5, 5));
        // Only direct children are searched, which leaves out menus that belong to widgets deeper
        // in the dialog, such as the one of the add button.
        QMenu *menu = listDialog.findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(menu, nullptr);
        QAction *first = menu->actions().at(0);
        EXPECT_EQ(first->text(), "First Name");
        EXPECT_TRUE(first->isChecked());
        first->setChecked(false); // toggles: save layout, 41107, rebuild
        menu->close();
        // The tick column plus the three columns still shown, whose ids are the [4,6,5] read back
        // below.
        EXPECT_EQ(members()->columnCount(), 4);
        EXPECT_EQ(header->count(), 4);
        ui.pushButtonCancel->click();
    });
    showList("");
    const Json::Value document = parse(n.ask(ProfilesController::GetProfilesMessage));
    EXPECT_EQ(JsonHelper::WriteJsonToString(document["headers"]), "[4,6,5]\n");
    EXPECT_TRUE(document["headers_state"].isString());
    // The search text carries over to the next opening.
    whenModal([&](QWidget *) {
        EXPECT_EQ(ui.lineEditProfileSearch->text(), "ada");
        // The search text outlives the dialog, so it is emptied to leave no filter behind for a
        // later opening.
        ui.lineEditProfileSearch->clear();
        ui.pushButtonCancel->click();
    });
    showList("");
}

TEST_F(RecipientsDialogsTest, AddExistingWithEveryProfileOnTheListOffersNothing)
{
    auto &add = addDialog->form();
    whenModal([&](QWidget *) {
        EXPECT_TRUE(add.labelNoSubscribers->isVisible());
        EXPECT_EQ(addDialog->profilesModel()->rowCount(), 0);
        EXPECT_FALSE(add.pushButtonAddProfiles->isEnabled());
        add.pushButtonCancel->click();
    });
    // Ids 1 to 4 are all the stored profiles, so there is none left to offer. The expected answer
    // is the request parsed and written again, because the writer's line end is not in the
    // literal.
    const std::string given = "{\"id\":9,\"profiles\":[1,2,3,4]}";
    EXPECT_EQ(n.ask(ListsController::AddExistingProfilesMessage, given),
              JsonHelper::WriteJsonToString(parse(given)));
}

} // namespace
