#include "OpenProjectController.h"
#include "AppResources.h"
#include "FlowTestSupport.h"
#include "SaveActionsController.h"
#include "SaveActionsDelegate.h"
#include "TestEnvironment.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace FlowTest;
using Order = std::vector<std::pair<int, int>>;

namespace {

const char *kOpened = R"({"pages":[{"name":"Email"}],"position":[0]})";

struct OpenFlows : ::testing::Test
{
    Neighbours n;
    QWidget window;
    SaveActionsDelegate *delegate = new SaveActionsDelegate(&n.dispatcher, &window);
    SaveActionsController saveActions {&n.dispatcher, delegate};
    OpenProjectController controller {&n.dispatcher, &window};
    std::string folder = TestEnvironment::makeTempDir("open");
    std::string file = folder + "/Spring Sale.pwt";

    static void SetUpTestSuite() { AppResources::init(); }

    OpenFlows()
    {
        n.dispatcher.AttachReceiver(MessageCodes::SaveActionsController, &saveActions);
        n.dispatcher.AttachReceiver(MessageCodes::OpenProjectController, &controller);
        TestEnvironment::writeFile(file, "PK");
        Recorder &project = n.at(MessageCodes::ProjectController);
        project.answer(10103, R"({"changes":false})");
        project.answer(10104, R"({"path":"","saved":false})");
        project.answer(10107, kOpened);
        project.answer(10102, kOpened);
        project.answer(10100, kOpened);
        n.at(MessageCodes::PreferencesController).answer(20121, pathText(folder));
        window.show();
    }

    static std::string entryText(int id, const std::string &path)
    {
        Json::Value value(Json::objectValue);
        value["id"] = id;
        value["path"] = path;
        value["filename"] = path.substr(path.rfind('/') + 1);
        return JsonHelper::WriteJsonToString(value);
    }

    std::string route(int type, const std::string &request = "")
    {
        std::string text = request;
        n.dispatcher.RouteMessage(MessageCodes::OpenProjectController, type, text);
        return text;
    }

    // The apply steps of a good open, in order.
    static Order appliedOrder()
    {
        return {{13000, 13109}, {20000, 20120}, {10000, 10107}, {11000, 11114}, {13000, 13110},
                {20000, 20103}, {22000, 22100}, {22000, 22101}, {11000, 11111}};
    }
};

} // namespace

TEST_F(OpenFlows, MissingRecentFileIsForgottenWithAlert)
{
    const std::string gone = folder + "/gone.pwt";
    n.at(MessageCodes::PreferencesController).answer(20106, entryText(3, gone));

    EXPECT_EQ(route(28101, R"({"id":3})"), "");

    const Order expected = {{10000, 10104}, {20000, 20106}, {13000, 13103}, {20000, 20105},
                            {22000, 22100}, {17000, 17100}, {11000, 11111}};
    EXPECT_EQ(n.order(), expected);
    EXPECT_EQ(JsonHelper::getInt(n.request(20105), "id"), 3);
    EXPECT_EQ(JsonHelper::getString(n.request(17100), "message"),
              "The project does not longer exist");
    EXPECT_EQ(JsonHelper::getString(n.request(17100), "okButton"), "OK");
}

TEST_F(OpenFlows, RecentEntryWithoutChangesContinuesWithItsRecord)
{
    n.at(MessageCodes::PreferencesController).answer(20106, entryText(4, file));

    route(28101, R"({"id":4})");

    const Order expected = {
            {10000, 10104}, {20000, 20106}, {13000, 13103}, {10000, 10103}, {11000, 11112}};
    EXPECT_EQ(n.order(), expected);
    EXPECT_EQ(JsonHelper::getString(n.request(11112), "path"), file);

    n.calls.clear();
    route(28104);
    EXPECT_EQ(JsonHelper::getInt(n.request(20106), "id"), 4);
    EXPECT_EQ(JsonHelper::getString(n.request(10107), "path"), file);
    EXPECT_EQ(n.count(11111), 1);
}

TEST_F(OpenFlows, OpenRecentOfOpenProjectUsesRememberedPathAfterSave)
{
    // The open project is this recent entry and has changes; Save in the question rewrites
    // it, which gives its recent entry a new id.
    Recorder &project = n.at(MessageCodes::ProjectController);
    project.answer(10103, R"({"changes":true})");
    project.answer(10104, R"({"path":")" + file + R"(","saved":true})");
    n.at(MessageCodes::PreferencesController).answer(20106, entryText(5, file));
    ModalDriver driver;
    driver.then([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Save)->click();
    });

    route(28101, R"({"id":5})");

    EXPECT_TRUE(driver.done());
    EXPECT_EQ(n.count(10102), 1);
    EXPECT_EQ(n.count(11112), 1);

    n.calls.clear();
    n.at(MessageCodes::PreferencesController).answer(20106, entryText(5, ""));
    route(28104);
    EXPECT_EQ(n.count(20106), 0);
    EXPECT_EQ(JsonHelper::getString(n.request(10107), "path"), file);
    EXPECT_EQ(n.order(), appliedOrder());
}

TEST_F(OpenFlows, OpenFromCommandLineAppliesHandedOverPath)
{
    route(28102, R"({"external":true,"path":")" + file + R"("})");
    const Order checked = {{10000, 10103}, {11000, 11112}};
    EXPECT_EQ(n.order(), checked);
    EXPECT_EQ(n.calls.back().text, "");

    n.calls.clear();
    EXPECT_EQ(route(28105), "");

    EXPECT_EQ(n.order(), appliedOrder());
    EXPECT_EQ(JsonHelper::getString(n.request(20120), "path"), folder);
    EXPECT_EQ(JsonHelper::getString(n.request(10107), "path"), file);
    EXPECT_EQ(JsonHelper::getString(n.request(20103), "path"), file);
    EXPECT_EQ(JsonHelper::getString(n.request(20103), "filename"), "Spring Sale.pwt");
    EXPECT_EQ(JsonHelper::getString(n.request(22101), "title"), "Spring Sale.pwt");
}

TEST_F(OpenFlows, OpenFromCommandLineWithChangesAsksFirstAndCancelKeepsAll)
{
    n.at(MessageCodes::ProjectController).answer(10103, R"({"changes":true})");
    ModalDriver driver;
    driver.then([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Cancel)->click();
    });

    route(28102, pathText(file));

    EXPECT_TRUE(driver.done());
    const Order expected = {{10000, 10103}, {11000, 11111}};
    EXPECT_EQ(n.order(), expected);
}

TEST_F(OpenFlows, FailedOpenKeepsCurrentProject)
{
    n.at(MessageCodes::ProjectController).answer(10107, "");

    route(28103, pathText(file));

    const Order expected = {
            {13000, 13109}, {20000, 20120}, {10000, 10107}, {17000, 17100}, {11000, 11111}};
    EXPECT_EQ(n.order(), expected);
    EXPECT_EQ(JsonHelper::getString(n.request(17100), "message"),
              "The project could not be opened.");
    EXPECT_EQ(JsonHelper::getString(n.request(17100), "okButton"), "OK");
}

TEST_F(OpenFlows, OpenApplyWithoutPathOnlyLogs)
{
    EXPECT_EQ(route(28103, "{}"), "");
    const Order expected = {{19000, 19106}};
    EXPECT_EQ(n.order(), expected);
    EXPECT_EQ(JsonHelper::getString(n.request(19106), "message"),
              "Missing \"path\" param on OpenProjectApply");
}

TEST_F(OpenFlows, OpenDialogOpensChosenFileOrFinishes)
{
    for (bool choose : {true, false}) {
        n.calls.clear();
        QString title, shown;
        QStringList filters;
        ModalDriver driver;
        driver.then([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            shown = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
            if (choose) {
                dialog->selectFile(QString::fromStdString(file));
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });

        EXPECT_EQ(route(28106), "");

        EXPECT_TRUE(driver.done());
        EXPECT_EQ(title, "Open Project");
        EXPECT_EQ(shown.toStdString(), folder);
        EXPECT_EQ(filters, QStringList {"Postwright (*.pwt)"});
        Order expected = {{20000, 20121}};
        if (choose) {
            const Order applied = appliedOrder();
            expected.insert(expected.end(), applied.begin(), applied.end());
        } else {
            expected.push_back({11000, 11111});
        }
        EXPECT_EQ(n.order(), expected) << choose;
        if (choose) {
            EXPECT_EQ(JsonHelper::getString(n.request(10107), "path"), file);
        }
    }
}
