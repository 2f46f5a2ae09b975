// The whole Linux main window with its settings window: the window is built when first needed
// and then shows the project, the export and send checks reach the settings controller and
// open the window on the page to mend, the menu opens it, and focus leaving it stores its
// values in the project, with the pause after a store; the branded footer it shows survives
// saving and opening the project again, and its count of image links names each use once.
#include "AppController.h"
#include "DispatcherManager.h"
#include "EmailPagesSupport.h"
#include "GuiTestSupport.h"
#include "JsonHelper.h"
#include "LinuxMainWindowFixture.h"
#include "MainWindowLinuxDelegate.h"
#include "MultipageController.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "SaveActionsController.h"
#include "SettingsController.h"
#include "SettingsDelegate.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <vector>

namespace {

using EmailPagesSupport::imagePage;
using EmailPagesSupport::pageEntry;
using GuiTestSupport::waitFor;

class SettingsRoadsLinux : public LinuxMainWindowFixture
{
protected:
    void SetUp() override
    {
        LinuxMainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        closeSplash();
        settings = window->ensureSettingsWindow();
        ASSERT_NE(settings, nullptr);
    }

    void TearDown() override
    {
        settings = nullptr;
        LinuxMainWindowFixture::TearDown();
    }

    std::string layoutName()
    {
        std::string project;
        window->dispatcher()->RouteMessage(ProjectController::GetProjectDataMessage, project);
        return JsonHelper::getString(JsonHelper::readObject(project), "layout_name");
    }

    SettingsDelegate *settings = nullptr;
};

using SettingsWindowOnDemand = LinuxMainWindowFixture;

std::string write(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

// The whole main window and the roads of a person through its project and settings windows:
// a project put in as an open puts it, pages shown, footers and image links chosen in the
// settings window, saves, opens from the recent projects and reverts.
class ProjectRoadsLinux : public SettingsRoadsLinux
{
protected:
    void SetUp() override
    {
        SettingsRoadsLinux::SetUp();
        if (HasFatalFailure())
            return;
        d = window->dispatcher();
        d->Ask(PreferencesController::SetShowSaveMessageAlertMessage,
               "{\"show_save_alert\":false}");
        folder = TestEnvironment::makeTempDir("projects");
    }

    // Ends the window and starts it again, as the program starts.
    void restart()
    {
        window.reset();
        SetUp();
    }

    // The pages "Spring" and "Offer" with the given images, put into the window as an open
    // puts a project; "Spring" is shown.
    void applyProject(const std::vector<std::string> &spring, const std::vector<std::string> &offer,
                      const Json::Value &inUse = Json::Value(Json::objectValue))
    {
        Json::Value project =
                JsonHelper::readObject(d->Ask(ProjectController::GetProjectDataMessage));
        project["pages"] = Json::Value(Json::arrayValue);
        project["pages"].append(pageEntry("Spring", imagePage(spring)));
        project["pages"].append(pageEntry("Offer", imagePage(offer)));
        project["position"] = Json::Value(Json::arrayValue);
        project["position"].append(0);
        project["resourcesInUse"] = inUse;
        d->Ask(ProjectController::SetProjectDataMessage, write(project));
        ASSERT_TRUE(reloaded([this] { d->Ask(AppController::ApplyProjectActionMessage); }));
    }

    // Runs what loads the editor page afresh, then waits until the new page shows "Spring" of
    // its two pages.
    ::testing::AssertionResult reloaded(const std::function<void()> &action)
    {
        js("window.__pwEarlierPage = true;");
        action();
        if (waitFor([this] {
                return js("!window.__pwEarlierPage && window.pw && pw.editor.isLoaded() && "
                          "pw.editor.current === 'Spring' && "
                          "Object.keys(pw.editor.pages).length === 2")
                        .toBool();
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the editor page did not load the project";
    }

    void showPage(int index, const std::string &name)
    {
        Json::Value request(Json::objectValue);
        request["position"].append(index);
        d->Ask(MultipageController::ActivatePageInPositionMessage, write(request));
        ASSERT_TRUE(waitFor([&] {
            return js("pw.editor.isLoaded() && pw.editor.current").toString().toStdString() == name;
        })) << name;
    }

    // The settings window opened from its menu entry and closed after use().
    void inSettings(const std::function<void()> &use)
    {
        window->form().actionSettings->trigger();
        ASSERT_TRUE(waitFor([this] { return settings->isVisible(); }));
        use();
        settings->close();
    }

    // Picks the footer in the settings window by its shown name, as a person does.
    void chooseFooter(const std::string &name)
    {
        inSettings([&] {
            QComboBox *combo = settings->form().comboBoxFooterType;
            const int index = combo->findText(QString::fromStdString(name));
            ASSERT_GE(index, 0) << name;
            combo->setCurrentIndex(index);
        });
    }

    std::string shownFooter()
    {
        std::string shown;
        inSettings(
                [&] { shown = settings->form().comboBoxFooterType->currentText().toStdString(); });
        return shown;
    }

    // The page's answer to 14246.
    std::string pageFooterType()
    {
        Json::Value request(Json::objectValue);
        request["method"] = WebBrowserController::GetEditorFooterType;
        return JsonHelper::getString(
                JsonHelper::readObject(
                        d->Ask(WebBrowserController::SendMessageMessage, write(request))),
                "type");
    }

    bool hasChanges()
    {
        return JsonHelper::getBool(
                JsonHelper::readObject(d->Ask(ProjectController::IsThereChangesDataMessage)),
                "changes");
    }

    // The footer types that each page of a saved project holds, joined by "+" ("" for none).
    std::vector<std::string> footersInFile(const std::string &path)
    {
        const Json::Value project = JsonHelper::readObject(
                TestEnvironment::capture("unzip -p '" + path + "' project.json"));
        std::vector<std::string> out;
        const std::regex marker("data-pw-footer=\"([^\"]*)\"");
        for (const Json::Value &page : JsonHelper::getArray(project, "pages")) {
            const std::string html = JsonHelper::getString(page, "html");
            std::string types;
            for (auto it = std::sregex_iterator(html.begin(), html.end(), marker);
                 it != std::sregex_iterator(); ++it)
                types += (types.empty() ? "" : "+") + (*it)[1].str();
            out.push_back(types);
        }
        return out;
    }

    // Save As into path, without its file dialog: the page's state, then the save.
    void saveAs(const std::string &path)
    {
        d->Ask(AppController::UpdateProjectActionMessage);
        Json::Value save(Json::objectValue);
        save["path"] = path;
        d->Ask(SaveActionsController::SaveProjectMessage, write(save));
        ASSERT_FALSE(hasChanges());
    }

    void openRecent(const std::string &fileName)
    {
        QAction *entry = nullptr;
        for (QAction *action : window->form().menuOpen_Recents->actions())
            if (action->text() == QString::fromStdString(fileName))
                entry = action;
        ASSERT_NE(entry, nullptr) << fileName;
        ASSERT_TRUE(reloaded([entry] { entry->trigger(); }));
    }

    // File > Revert to Saved File, confirmed in its box.
    void revert()
    {
        QTimer confirm;
        QObject::connect(&confirm, &QTimer::timeout, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            for (QAbstractButton *button : box ? box->buttons() : QList<QAbstractButton *>())
                if (button->text() == "Revert")
                    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
        });
        confirm.start(20);
        ASSERT_TRUE(reloaded([this] { window->form().actionRevert_to_Saved_File->trigger(); }));
    }

    // Export as e-mail up to the settings check: the number of image links the window asks
    // to update, or "" when it offers no update.
    std::string imageLinksAsked()
    {
        window->form().actionExportAsEmail->trigger();
        if (!waitFor([this] { return settings->isVisible(); }))
            return "the settings window did not open";
        if (!settings->form().frameUpdateLinksProcess->isVisible())
            return "";
        const std::string text = settings->form().labelSubTextLogin->text().toStdString();
        std::smatch number;
        return std::regex_search(text, number, std::regex("update (\\d+) image")) ? number[1].str()
                                                                                  : text;
    }

    // Continues the offer of the settings window on show: the editor page's panel, filled with
    // the person's own web folder and applied.
    void giveOwnAddresses()
    {
        QTest::mouseClick(settings->form().pushButtonUpdateLinks, Qt::LeftButton);
        QTest::mouseClick(settings->form().pushButtonCancelProcess, Qt::LeftButton);
        ASSERT_FALSE(settings->isVisible());
        ASSERT_TRUE(waitFor([this] {
            return js("getComputedStyle(pw.byId('links')).display !== 'none'").toBool();
        }));
        listedRows.push_back(js("document.querySelectorAll('#links .link-row').length").toInt());
        ASSERT_TRUE(GuiTestSupport::clickPageElement(window->editorView(), "#links-folder"));
        QTest::keyClicks(window->editorView(), "http://images.example.test/imgs");
        ASSERT_TRUE(GuiTestSupport::clickPageElement(window->editorView(), "#btn-links-apply"));
        ASSERT_TRUE(waitFor([this] {
            return js("getComputedStyle(pw.byId('links')).display === 'none'").toBool();
        }));
    }

    DispatcherManager *d = nullptr;
    std::string folder;
    std::vector<int> listedRows;
};

std::string route(MainWindowLinuxDelegate *window, int type, const std::string &request = "")
{
    std::string text = request;
    window->dispatcher()->RouteMessage(type, text);
    return text;
}

} // namespace

TEST_F(SettingsWindowOnDemand, BuiltWhenFirstNeededAndShowsTheProjectThen)
{
    closeSplash();
    EXPECT_EQ(window->settingsWindow(), nullptr) << "built at start-up";

    // Storing the settings of a window never built keeps the project's own.
    route(window.get(), ProjectController::SetProjectDataMessage,
          R"({"layout_name": "Spring issue"})");
    route(window.get(), SettingsController::GetSettingsMessage);
    EXPECT_EQ(
            JsonHelper::getString(JsonHelper::readObject(route(
                                          window.get(), ProjectController::GetProjectDataMessage)),
                                  "layout_name"),
            "Spring issue");
    EXPECT_EQ(window->settingsWindow(), nullptr);

    // The send check is the first to need it: built, filled from the project, on the page
    // to mend.
    window->form().actionSendEmail->trigger();
    SettingsDelegate *settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitFor([settings] { return settings->isVisible(); }));
    EXPECT_EQ(settings->form().layoutNameField->text(), "Spring issue");
    EXPECT_TRUE(settings->flags() & SettingsDelegate::MissingEmailSettings) << settings->flags();
    settings->close();
    EXPECT_EQ(window->ensureSettingsWindow(), settings);
}

TEST_F(SettingsRoadsLinux, ExportAndSendChecksOpenTheWindowOnThePageToMend)
{
    // A fresh start: nobody logged in, no stored server, no web address.
    window->form().actionSendEmail->trigger();
    ASSERT_TRUE(waitFor([this] { return settings->isVisible(); }));
    EXPECT_TRUE(settings->flags() & SettingsDelegate::MissingEmailSettings) << settings->flags();
    EXPECT_TRUE(settings->getCurrentTab() == SettingsDelegate::EmailPage
                || settings->getCurrentTab() == SettingsDelegate::EmptyEmailPage);
    // The user closes it: the pending send ends and the flags are gone.
    settings->close();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(settings->flags(), 0);

    // Export as e-mail needs the hosted-account log-in: the general page with "NeedLogin".
    window->form().actionExportAsEmail->trigger();
    ASSERT_TRUE(waitFor([this] { return settings->isVisible(); }));
    EXPECT_TRUE(settings->flags() & SettingsDelegate::NeedLogin) << settings->flags();
    EXPECT_FALSE(settings->flags() & SettingsDelegate::MissingEmailSettings);
    EXPECT_EQ(settings->getCurrentTab(), SettingsDelegate::GeneralPage);
    settings->close();

    // The menu entry opens the plain window.
    window->form().actionSettings->trigger();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->flags(), 0);
    settings->close();
}

TEST_F(SettingsRoadsLinux, FocusLeavingTheWindowStoresItsValues)
{
    window->form().actionSettings->trigger();
    ASSERT_TRUE(settings->isVisible());
    QLineEdit *name = settings->form().layoutNameField;

    name->setText("Stored on focus loss");
    emit qApp->focusChanged(name, window->editorView());
    EXPECT_EQ(layoutName(), "Stored on focus loss");

    // Within the pause nothing is stored.
    name->setText("Too soon");
    emit qApp->focusChanged(name, window->editorView());
    EXPECT_EQ(layoutName(), "Stored on focus loss");

    // After it, focus leaving the application stores again; a dialog of the window does not.
    QTest::qWait(600);
    QDialog child(settings);
    emit qApp->focusChanged(name, &child);
    EXPECT_EQ(layoutName(), "Stored on focus loss");
    emit qApp->focusChanged(name, nullptr);
    EXPECT_EQ(layoutName(), "Too soon");
    settings->close();
}

// A footer chosen and saved is in the file; opening the file again (in the same window or after
// a restart) gives the page that footer, the settings window shows it, the next save keeps it
// on every page, and a revert brings it back. A project saved without one stays without.
TEST_F(ProjectRoadsLinux, AReopenedProjectKeepsItsBrandedFooter)
{
    struct Case
    {
        std::string shown;
        std::string type;
        bool restart;
    };
    const std::vector<Case> cases = {
            {"Postwright", "default", false}, {"Simple", "simple", true}, {"None", "none", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const std::string marker = c.type == "none" ? std::string() : c.type;
        const std::vector<std::string> everyPage = {marker, marker};
        const std::string fileName = "Footer " + c.type + ".pwt";
        const std::string path = folder + "/" + fileName;

        // The footer picked in the settings window, and both pages shown with it.
        applyProject({"./resource-images/a.png"}, {"./resource-images/b.png"});
        chooseFooter(c.shown);
        showPage(1, "Offer");
        showPage(0, "Spring");
        EXPECT_EQ(pageFooterType(), c.type);
        saveAs(path);
        EXPECT_EQ(footersInFile(path), everyPage);

        if (c.restart)
            restart();
        openRecent(fileName);
        EXPECT_EQ(pageFooterType(), c.type);
        EXPECT_EQ(shownFooter(), c.shown);
        EXPECT_FALSE(hasChanges());
        showPage(1, "Offer");
        showPage(0, "Spring");
        window->form().actionSave->trigger();
        EXPECT_EQ(footersInFile(path), everyPage);

        // Another footer picked, then the saved one back by a revert.
        chooseFooter(c.type == "none" ? "Postwright" : "None");
        EXPECT_TRUE(hasChanges());
        revert();
        EXPECT_EQ(pageFooterType(), c.type);
        EXPECT_EQ(shownFooter(), c.shown);
        EXPECT_FALSE(hasChanges());
    }
}

// The settings window asks to update as many image links as the design has image uses, both
// for the project's own images and for hosted ones; an older project's records, which name
// each use twice, are written anew by the page and count the same. The panel lists every image
// the count names, so that once the person gave them their addresses in one round, nothing is
// offered.
TEST_F(ProjectRoadsLinux, TheImageLinkCountNamesEachUseOnce)
{
    const std::string own = "./resource-images/";
    const std::string hosted = "http://hosted.example.test/";
    struct Case
    {
        const char *design;
        std::vector<std::string> spring, offer;
        // The counts asked at each Export as e-mail, one round of the panel between two, and
        // the images the panel listed in each round.
        std::vector<std::string> asked;
        std::vector<int> listed;
    };
    const std::vector<Case> cases = {
            {"four images of the project",
             {own + "a.png", own + "b.png"},
             {own + "c.png", own + "My photo \xC3\xA9t\xC3\xA9.png"},
             {"4", ""},
             {4}},
            {"two hosted images and two of the project",
             {hosted + "h1.png", own + "a.png"},
             {hosted + "h2.png", own + "b.png"},
             {"4", ""},
             {4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.design);
        // The records of an older project: each use under "elements" and again at a breakpoint.
        Json::Value older(Json::objectValue);
        for (const std::vector<std::string> *page : {&c.spring, &c.offer})
            for (const std::string &src : *page)
                if (src.rfind(own, 0) == 0)
                    older[src] = JsonHelper::readObject(
                            R"({"elements": {"counter": 1}, "breakpoints": [{"img": 1}]})");
        applyProject(c.spring, c.offer, older);

        std::vector<std::string> asked;
        listedRows.clear();
        for (size_t round = 0; round < c.asked.size(); ++round) {
            asked.push_back(imageLinksAsked());
            if (asked.back().empty() || round + 1 == c.asked.size())
                break;
            giveOwnAddresses();
        }
        settings->close();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(listedRows, c.listed);
    }
}
