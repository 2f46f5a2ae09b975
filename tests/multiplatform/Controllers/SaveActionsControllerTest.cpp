#include "SaveActionsController.h"
#include "AppResources.h"
#include "FlowTestSupport.h"
#include "SaveActionsDelegate.h"
#include "TestEnvironment.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace FlowTest;
using Order = std::vector<std::pair<int, int>>;

namespace {

const char *kProject =
        R"({"pages":[{"name":"Spring","pages":[]},{"name":"Sale","pages":[{"name":"Sale B"}]}],)"
        R"("position":[1,0]})";

struct SaveFlows : ::testing::Test
{
    Neighbours n;
    QWidget window;
    SaveActionsDelegate *delegate = new SaveActionsDelegate(&n.dispatcher, &window);
    SaveActionsController controller {&n.dispatcher, delegate};
    std::string folder = TestEnvironment::makeTempDir("save");

    static void SetUpTestSuite() { AppResources::init(); }

    SaveFlows()
    {
        n.dispatcher.AttachReceiver(MessageCodes::SaveActionsController, &controller);
        Recorder &project = n.at(MessageCodes::ProjectController);
        project.answer(10100, kProject);
        project.answer(10102, kProject);
        project.answer(10111, R"({"projectFileName":"New Project"})");
        n.at(MessageCodes::PreferencesController).answer(20121, pathText(folder));
        window.show();
    }

    void savedProject(bool saved, bool changes)
    {
        Json::Value answer(Json::objectValue);
        answer["saved"] = saved;
        answer["path"] = saved ? folder + "/known.pwt" : "";
        n.at(MessageCodes::ProjectController).answer(10104, JsonHelper::WriteJsonToString(answer));
        n.at(MessageCodes::ProjectController)
                .answer(10103, changes ? R"({"changes":true})" : R"({"changes":false})");
    }

    std::string route(int type, const std::string &request = "")
    {
        std::string text = request;
        n.dispatcher.RouteMessage(MessageCodes::SaveActionsController, type, text);
        return text;
    }
};

QMessageBox *box(QWidget *modal)
{
    auto *messageBox = qobject_cast<QMessageBox *>(modal);
    EXPECT_NE(messageBox, nullptr);
    return messageBox;
}

QAbstractButton *buttonNamed(QMessageBox *messageBox, const QString &text)
{
    for (QAbstractButton *button : messageBox->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Types a name into the non-native file dialog and accepts it.
void typeAndAccept(QWidget *modal, const QString &name)
{
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit *>("fileNameEdit")->setText(name);
    QMetaObject::invokeMethod(dialog, "accept");
}

} // namespace

TEST_F(SaveFlows, SaveProjectRoutesEveryStepInOrder)
{
    const std::string answer = route(26102, R"({"path":")" + folder + R"(/summer.html","keep":1})");

    EXPECT_EQ(answer, "");
    const Order expected = {{13000, 13117}, {13000, 13109}, {20000, 20120}, {10000, 10102},
                            {13000, 13110}, {20000, 20103}, {22000, 22100}, {22000, 22101},
                            {10000, 10100}, {22000, 22105}, {14000, 14100}, {11000, 11112}};
    EXPECT_EQ(n.order(), expected);
    const std::string file = folder + "/summer.pwt";
    EXPECT_EQ(JsonHelper::getString(n.request(20120), "path"), folder);
    EXPECT_EQ(JsonHelper::getString(n.request(10102), "path"), file);
    EXPECT_EQ(JsonHelper::getInt(n.request(10102), "keep"), 1);
    EXPECT_EQ(JsonHelper::getString(n.request(20103), "filename"), "summer.pwt");
    EXPECT_EQ(JsonHelper::getString(n.request(20103), "path"), file);
    EXPECT_EQ(JsonHelper::getString(n.request(22101), "title"), "summer.pwt");
    EXPECT_EQ(JsonHelper::getString(n.request(22105), "name"), "Sale B");
    EXPECT_EQ(JsonHelper::getInt(n.request(14100), "method"), 14221);
    EXPECT_FALSE(JsonHelper::has(n.request(14100), "params"));
}

TEST_F(SaveFlows, CurrentPageNameFollowsPosition)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
            {"[0]", "Spring"}, {"[1]", "Sale"}, {"[1,0]", "Sale B"}, {"[]", ""}, {"[7]", ""}};
    for (const auto &[position, name] : cases) {
        n.calls.clear();
        n.at(MessageCodes::ProjectController)
                .answer(10100,
                        R"({"pages":[{"name":"Spring"},{"name":"Sale","pages":)"
                        R"([{"name":"Sale B"}]}],"position":)"
                                + position + "}");
        route(26102, pathText(folder + "/p.pwt"));
        EXPECT_EQ(JsonHelper::getString(n.request(22105), "name"), name) << position;
    }
}

TEST_F(SaveFlows, FailedSaveAlertsAndKeepsRecentsAndTitle)
{
    n.at(MessageCodes::ProjectController).answer(10102, R"({"success":false})");

    route(26102, pathText(folder + "/summer.pwt"));

    const Order expected = {{13000, 13117}, {13000, 13109}, {20000, 20120},
                            {10000, 10102}, {17000, 17100}, {11000, 11111}};
    EXPECT_EQ(n.order(), expected);
    EXPECT_EQ(JsonHelper::getString(n.request(17100), "message"),
              "The project could not be saved.");
    EXPECT_EQ(JsonHelper::getString(n.request(17100), "okButton"), "OK");
}

TEST_F(SaveFlows, SaveProjectWithoutPathOnlyLogs)
{
    EXPECT_EQ(route(26102, R"({"name":"x"})"), "");
    const Order expected = {{19000, 19106}};
    EXPECT_EQ(n.order(), expected);
    EXPECT_EQ(JsonHelper::getString(n.request(19106), "message"),
              "Missing \"path\" param on SaveProject");
}

TEST_F(SaveFlows, SaveToKnownFileShowsNoDialog)
{
    savedProject(true, true);
    ModalDriver driver;

    EXPECT_EQ(route(26100), "{}");

    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(JsonHelper::getString(n.request(10102), "path"), folder + "/known.pwt");
    EXPECT_EQ(n.count(11112), 1);
}

TEST_F(SaveFlows, SaveDialogRefusesInvalidNameAndOffersItAgain)
{
    const std::string other = TestEnvironment::makeTempDir("elsewhere");
    std::vector<std::string> shownFolders, offeredNames, titles;
    ModalDriver driver;
    auto look = [&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        shownFolders.push_back(dialog->directory().absolutePath().toStdString());
        offeredNames.push_back(
                dialog->findChild<QLineEdit *>("fileNameEdit")->text().toStdString());
        titles.push_back(dialog->windowTitle().toStdString());
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->nameFilters(), QStringList {"Postwright (*.pwt)"});
    };
    driver.then([&](QWidget *modal) {
        look(modal);
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        dialog->setDirectory(QString::fromStdString(other));
        typeAndAccept(modal, "Spring|Sale.pwt");
    });
    driver.then([&](QWidget *modal) {
        look(modal);
        typeAndAccept(modal, "summer.html");
    });

    EXPECT_EQ(route(26101), "{}");

    EXPECT_TRUE(driver.done());
    EXPECT_EQ(shownFolders, (std::vector<std::string> {folder, folder}));
    EXPECT_EQ(offeredNames, (std::vector<std::string> {"New Project", "Spring|Sale"}));
    EXPECT_EQ(titles, (std::vector<std::string> {"Save Project", "Save Project"}));
    EXPECT_EQ(JsonHelper::getString(n.request(17100), "message"),
              "Your project name \"Spring|Sale\" can not contain the following characters:\n"
              " \\ / : * ? \" < > |");
    EXPECT_EQ(JsonHelper::getString(n.request(17100), "okButton"), "OK");
    EXPECT_EQ(n.count(10102), 1);
    EXPECT_EQ(JsonHelper::getString(n.request(10102), "path"), folder + "/summer.pwt");
    EXPECT_EQ(n.count(11112), 1);
    EXPECT_EQ(n.count(11111), 0);
    // The last remembered folder is the chosen file's folder.
    EXPECT_EQ(JsonHelper::getString(JsonHelper::readObject(n.calls.back().text), "path"), folder);
    EXPECT_EQ(n.calls.back().type, 20120);
}

TEST_F(SaveFlows, CancelledSaveDialogFinishesAndRemembersShownFolder)
{
    const std::string other = TestEnvironment::makeTempDir("shown");
    ModalDriver driver;
    driver.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(QString::fromStdString(other));
        dialog->reject();
    });

    route(26104);

    EXPECT_TRUE(driver.done());
    EXPECT_EQ(n.count(11111), 1);
    EXPECT_EQ(n.count(10102), 0);
    EXPECT_EQ(n.calls.back().type, 20120);
    EXPECT_EQ(JsonHelper::getString(JsonHelper::readObject(n.calls.back().text), "path"), other);
}

TEST_F(SaveFlows, AskForSaveRoutesByButton)
{
    struct Case
    {
        const char *press;
        int saves;
        int continues;
        int finishes;
    };
    const std::vector<Case> cases = {
            {"Save", 1, 1, 0}, {"Discard", 0, 1, 0}, {"Cancel", 0, 0, 1}, {"Escape", 0, 0, 1}};
    for (const Case &c : cases) {
        n.calls.clear();
        savedProject(true, true);
        ModalDriver driver;
        driver.then([&](QWidget *modal) {
            QMessageBox *messageBox = box(modal);
            ASSERT_NE(messageBox, nullptr);
            EXPECT_EQ(messageBox->windowTitle(), "Save");
            EXPECT_EQ(messageBox->text(), "Do you want to save the current project?");
            EXPECT_EQ(messageBox->informativeText(),
                      "Changes to the project will be lost if you don't save.");
            EXPECT_FALSE(messageBox->iconPixmap().isNull());
            EXPECT_EQ(messageBox->defaultButton(), messageBox->button(QMessageBox::Save));
            EXPECT_GE(messageBox->width(), 400);
            const QString press = c.press;
            if (press == "Escape")
                QTest::keyClick(messageBox, Qt::Key_Escape);
            else if (press == "Save")
                messageBox->button(QMessageBox::Save)->click();
            else if (press == "Discard")
                messageBox->button(QMessageBox::Discard)->click();
            else
                messageBox->button(QMessageBox::Cancel)->click();
        });

        EXPECT_EQ(route(26103), "{}");

        EXPECT_TRUE(driver.done()) << c.press;
        EXPECT_EQ(n.count(10102), c.saves) << c.press;
        EXPECT_EQ(n.count(11112), c.continues) << c.press;
        EXPECT_EQ(n.count(11111), c.finishes) << c.press;
    }
}

TEST_F(SaveFlows, ExportOfUnsavedProjectRequiresSave)
{
    for (bool save : {false, true}) {
        n.calls.clear();
        savedProject(false, true);
        ModalDriver driver;
        driver.then([&](QWidget *modal) {
            QMessageBox *messageBox = box(modal);
            ASSERT_NE(messageBox, nullptr);
            EXPECT_EQ(messageBox->windowTitle(), "Save");
            EXPECT_EQ(messageBox->icon(), QMessageBox::Warning);
            EXPECT_EQ(messageBox->text(), "Your project needs to be saved!");
            EXPECT_EQ(messageBox->informativeText(),
                      "Please save your campaign before sending or exporting.");
            EXPECT_GE(messageBox->width(), 380);
            messageBox->button(save ? QMessageBox::Save : QMessageBox::Cancel)->click();
        });
        if (save)
            driver.then([&](QWidget *modal) { typeAndAccept(modal, "campaign"); });

        route(26106);

        EXPECT_TRUE(driver.done());
        EXPECT_EQ(n.count(11111), save ? 0 : 1);
        EXPECT_EQ(n.count(11112), save ? 1 : 0);
        if (save) {
            EXPECT_EQ(JsonHelper::getString(n.request(10102), "path"), folder + "/campaign.pwt");
        }
    }
}

TEST_F(SaveFlows, ExportOfSavedProjectWithoutChangesGoesOn)
{
    savedProject(true, false);
    ModalDriver driver;
    route(26106);
    EXPECT_TRUE(driver.unexpected().empty());
    const Order expected = {{10000, 10103}, {10000, 10104}, {11000, 11112}};
    EXPECT_EQ(n.order(), expected);
}

TEST_F(SaveFlows, AlwaysSaveDialogStoresChoiceAndRoutesButton)
{
    savedProject(true, true);
    n.at(MessageCodes::PreferencesController).answer(20114, R"({"show_save_alert":true})");
    delegate->alwaysSaveCheckBox()->setChecked(true); // left ticked by an earlier showing
    n.calls.clear();
    bool wasCleared = false;
    QString title;
    ModalDriver driver;
    driver.then([&](QWidget *modal) {
        ASSERT_EQ(modal, delegate);
        title = modal->windowTitle();
        wasCleared = !delegate->alwaysSaveCheckBox()->isChecked();
        EXPECT_EQ(modal->minimumSize(), modal->maximumSize()); // fixed when shown
        EXPECT_EQ(delegate->findChild<QLabel *>("label_2")->text(),
                  "The project has been changed!");
        delegate->alwaysSaveCheckBox()->click();
        delegate->findChild<QPushButton *>("pushButtonCancel")->click();
    });

    route(26106);

    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(wasCleared);
    EXPECT_EQ(title, "Save");
    EXPECT_FALSE(delegate->isVisible());
    std::vector<int> stored;
    for (const Call &call : n.calls)
        if (call.type == 20113)
            stored.push_back(
                    JsonHelper::getInt(JsonHelper::readObject(call.text), "show_save_alert", -1));
    EXPECT_EQ(stored, (std::vector<int> {1, 0})); // cleared before show, then ticked
    EXPECT_EQ(n.count(11111), 1);
    EXPECT_EQ(n.count(10102), 0);

    // Save in the dialog saves to the known file and goes on.
    n.calls.clear();
    driver.then([&](QWidget *) { delegate->findChild<QPushButton *>("pushButtonSave")->click(); });
    route(26106);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(JsonHelper::getString(n.request(10102), "path"), folder + "/known.pwt");
    EXPECT_EQ(n.count(11112), 1);
    EXPECT_EQ(n.count(11111), 0);

    // With the preference off the save is silent.
    n.calls.clear();
    n.at(MessageCodes::PreferencesController).answer(20114, R"({"show_save_alert":false})");
    route(26106);
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(n.count(10102), 1);
    EXPECT_EQ(n.count(11112), 1);
}

TEST_F(SaveFlows, RevertAsksAndRevertsOnlyOnRevert)
{
    n.at(MessageCodes::ProjectController).answer(10105, kProject);
    for (const char *press : {"Revert", "Cancel", "Escape"}) {
        n.calls.clear();
        ModalDriver driver;
        driver.then([&](QWidget *modal) {
            QMessageBox *messageBox = box(modal);
            ASSERT_NE(messageBox, nullptr);
            EXPECT_EQ(messageBox->windowTitle(), "Revert to Saved Project");
            EXPECT_EQ(messageBox->text(),
                      "This will revert the project back to its last saved state.");
            EXPECT_EQ(messageBox->informativeText(), "Are you sure you want to do this?");
            EXPECT_FALSE(messageBox->iconPixmap().isNull());
            EXPECT_GE(messageBox->width(), 350);
            if (QString(press) == "Escape")
                QTest::keyClick(messageBox, Qt::Key_Escape);
            else
                buttonNamed(messageBox, press)->click();
        });

        EXPECT_EQ(route(26108), "{}");

        EXPECT_TRUE(driver.done()) << press;
        const Order reverted = {{10000, 10105}, {11000, 11114}, {11000, 11111}};
        EXPECT_EQ(n.order(), QString(press) == "Revert" ? reverted : Order {}) << press;
    }
    // The one string is carried through: the reverted project reaches 11114.
    n.calls.clear();
    route(26109, "{}");
    EXPECT_EQ(n.calls.at(1).text, kProject);
}
