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
#include <map>
#include <memory>
#include <regex>
#include <sstream>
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
        applyPages({pageEntry("Spring", imagePage(spring)), pageEntry("Offer", imagePage(offer))},
                   inUse);
    }

    // The given pages ("Spring" and "Offer"), put into the window as an open puts a project.
    void applyPages(const std::vector<Json::Value> &pages,
                    const Json::Value &inUse = Json::Value(Json::objectValue))
    {
        Json::Value project =
                JsonHelper::readObject(d->Ask(ProjectController::GetProjectDataMessage));
        project["pages"] = Json::Value(Json::arrayValue);
        for (const Json::Value &page : pages)
            project["pages"].append(page);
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

    void showPage(int index, const std::string &name) { showEntry({index}, name); }

    // The entry at position chosen in the pages menu; waits until the editor shows it.
    void showEntry(const std::vector<int> &position, const std::string &name)
    {
        Json::Value request(Json::objectValue);
        for (int index : position)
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

    // The footer types that every page and variation of a saved project holds, by name.
    std::map<std::string, std::string> footersOfEveryEntry(const std::string &path)
    {
        const Json::Value project = JsonHelper::readObject(
                TestEnvironment::capture("unzip -p '" + path + "' project.json"));
        std::map<std::string, std::string> out;
        const std::regex marker("data-pw-footer=\"([^\"]*)\"");
        auto add = [&](const Json::Value &entry) {
            const std::string html = JsonHelper::getString(entry, "html");
            std::string types;
            for (auto it = std::sregex_iterator(html.begin(), html.end(), marker);
                 it != std::sregex_iterator(); ++it)
                types += (types.empty() ? "" : "+") + (*it)[1].str();
            out[JsonHelper::getString(entry, "name")] = types;
        };
        for (const Json::Value &page : JsonHelper::getArray(project, "pages")) {
            add(page);
            for (const Json::Value &variation : JsonHelper::getArray(page, "pages"))
                add(variation);
        }
        return out;
    }

    // The footer texts that each exported file of a folder holds, by file name: "simple"
    // and "default" once for each time the footer's text is in the file.
    std::map<std::string, std::string> footersOfExportedFiles(const std::string &exported)
    {
        std::map<std::string, std::string> out;
        const std::string list = TestEnvironment::capture("cd '" + exported + "' && ls -1 *.html");
        std::istringstream names(list);
        for (std::string name; std::getline(names, name);) {
            const std::string html = TestEnvironment::readFile(exported + "/" + name);
            std::string types;
            for (const auto &footer : {std::make_pair("simple", kSimpleFooterText),
                                       std::make_pair("default", kDefaultFooterText)}) {
                for (size_t at = html.find(footer.second); at != std::string::npos;
                     at = html.find(footer.second, at + 1))
                    types += (types.empty() ? "" : "+") + std::string(footer.first);
            }
            out[name] = types;
        }
        return out;
    }

    // Both exports of the project as it is now, as web pages and as e-mail, into two folders.
    void exportBoth(const std::string &web, const std::string &email)
    {
        Json::Value request(Json::objectValue);
        request["path"] = web;
        d->Ask(ProjectController::ExportAsWebProjectDataMessage, write(request));
        request["path"] = email;
        // A web address nothing answers: no image address is looked up on the way.
        request["url"] = "http://127.0.0.1:9/imgs";
        d->Ask(ProjectController::ExportAsEmailProjectDataMessage, write(request));
    }

    // The name of the entry that the project names current.
    std::string currentEntry()
    {
        const Json::Value project =
                JsonHelper::readObject(d->Ask(ProjectController::GetProjectDataMessage));
        const Json::Value position = JsonHelper::getArray(project, "position");
        if (position.empty())
            return "(no position)";
        Json::Value entry = JsonHelper::getArray(project, "pages")[position[0].asInt()];
        if (position.size() == 2)
            entry = JsonHelper::getArray(entry, "pages")[position[1].asInt()];
        return JsonHelper::getString(entry, "name");
    }

    // Whether the editor shows name, with its page name over the canvas, and the project
    // names it current.
    ::testing::AssertionResult shows(const std::string &name)
    {
        const bool shown = waitFor([&] {
            return js("pw.editor.isLoaded() && pw.editor.current").toString().toStdString() == name;
        });
        const std::string label = js("pw.byId('page-name').textContent").toString().toStdString();
        const std::string current = currentEntry();
        if (shown && label == name && current == name)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
                << "expected " << name << "; the editor shows "
                << js("pw.editor.current").toString().toStdString() << " (label " << label
                << "), the project names " << current;
    }

    // The page on show gets a paragraph of its own, as typing one would give it.
    void writeOnShownPage(const std::string &text)
    {
        js(QString::fromStdString("pw.editor.change(function (d) { var p = d.createElement('p');"
                                  " p.textContent = '"
                                  + text + "'; (pw.editor.root(d) || d.body).appendChild(p); });"));
    }

    static constexpr const char *kSimpleFooterText =
            "You receive this e-mail because you subscribed to our list.";
    static constexpr const char *kDefaultFooterText = "Designed and sent with Postwright";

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

namespace {

// An e-mail page with the footer of the given type at the end of its body, as the editor
// writes it ("" for none).
std::string withFooter(const std::string &html, const std::string &type)
{
    if (type.empty())
        return html;
    const std::string text = type == "simple"
            ? "You receive this e-mail because you subscribed to our list."
            : "Designed and sent with Postwright";
    std::string out = html;
    out.insert(out.rfind("</body>"),
               "<div data-pw-footer=\"" + type
                       + "\" style=\"font-size:11px;color:#888;text-align:center;padding:12px;\">"
                       + text + "</div>");
    return out;
}

} // namespace

// On a fresh start with the sample project, the footer chosen in the settings window is at
// once the footer of every page and variation, shown or not, and of a page added before the
// choice: both exports made right after the choice carry it once in every file, and so does
// every page of the saved file. Each further choice replaces it everywhere.
TEST_F(ProjectRoadsLinux, TheChosenFooterIsTheFooterOfEveryPage)
{
    ASSERT_TRUE(shows("Newsletter"));
    window->form().actionAddBlankPage->trigger();
    const std::vector<std::string> entries = {"Newsletter",      "Newsletter Short",
                                              "Announcement",    "Announcement Dark",
                                              "Workshop Invite", "Blank"};
    struct Case
    {
        std::string shown;
        std::string type;
    };
    const std::vector<Case> cases = {
            {"Simple", "simple"}, {"None", ""}, {"Postwright", "default"}, {"Simple", "simple"}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string here = folder + "/" + std::to_string(++round);
        TestEnvironment::run("mkdir -p '" + here + "'");
        chooseFooter(c.shown);
        EXPECT_EQ(pageFooterType(), c.type.empty() ? "none" : c.type);

        std::map<std::string, std::string> everyFile;
        for (const std::string &name : entries)
            everyFile[QString::fromStdString(name).toLower().toStdString() + ".html"] = c.type;
        exportBoth(here + "/web", here + "/email");
        EXPECT_EQ(footersOfExportedFiles(here + "/web"), everyFile);
        EXPECT_EQ(footersOfExportedFiles(here + "/email"), everyFile);

        saveAs(here + "/Chosen.pwt");
        std::map<std::string, std::string> everyEntry;
        for (const std::string &name : entries)
            everyEntry[name] = c.type;
        EXPECT_EQ(footersOfEveryEntry(here + "/Chosen.pwt"), everyEntry);
    }
}

// Opening a project and showing its pages leave every page the footer it was saved with, also
// when its pages differ; a page edited keeps its own, in the saved file and in both exports.
TEST_F(ProjectRoadsLinux, ShowingAPageKeepsTheFooterItWasSavedWith)
{
    struct Case
    {
        std::string spring;
        std::string offer;
    };
    const std::vector<Case> cases = {{"", "default"}, {"simple", ""}, {"default", "simple"}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spring + "/" + c.offer);
        const std::string here = folder + "/" + std::to_string(++round);
        TestEnvironment::run("mkdir -p '" + here + "'");
        applyPages(
                {pageEntry("Spring", withFooter(imagePage({"./resource-images/a.png"}), c.spring)),
                 pageEntry("Offer", withFooter(imagePage({"./resource-images/b.png"}), c.offer))});
        const std::string fileName = "Two " + std::to_string(round) + ".pwt";
        saveAs(here + "/" + fileName);
        openRecent(fileName);
        EXPECT_EQ(pageFooterType(), c.spring.empty() ? "none" : c.spring);
        showPage(1, "Offer");
        EXPECT_FALSE(hasChanges());
        writeOnShownPage("Edited on the second page");
        showPage(0, "Spring");
        showPage(1, "Offer");
        window->form().actionSave->trigger();
        EXPECT_FALSE(hasChanges());
        EXPECT_EQ(footersInFile(here + "/" + fileName),
                  (std::vector<std::string> {c.spring, c.offer}));
        EXPECT_NE(TestEnvironment::capture("unzip -p '" + here + "/" + fileName + "' project.json")
                          .find("Edited on the second page"),
                  std::string::npos);
        exportBoth(here + "/web", here + "/email");
        const std::map<std::string, std::string> files = {{"spring.html", c.spring},
                                                          {"offer.html", c.offer}};
        EXPECT_EQ(footersOfExportedFiles(here + "/web"), files);
        EXPECT_EQ(footersOfExportedFiles(here + "/email"), files);
    }
}

// Every change of the page tree that makes another entry current shows that entry in the
// editor, so the page on show, its name over the canvas and the project's position name the
// same entry: an added blank page, a copy (of the page on show), the entry after a deleted one;
// an entry that a change leaves in the tree stays on show and current.
TEST_F(ProjectRoadsLinux, TheEditorShowsTheEntryThePageTreeMakesCurrent)
{
    ASSERT_TRUE(shows("Newsletter"));
    window->form().actionAddBlankPage->trigger();
    ASSERT_TRUE(shows("Blank"));
    writeOnShownPage("Written on the blank page");

    // Copies, twice in a row: each of the page on show, with what was written on it.
    window->form().actionDuplicatePage->trigger();
    ASSERT_TRUE(shows("Blank_1"));
    writeOnShownPage("Written on the copy");
    window->form().actionDuplicatePage->trigger();
    ASSERT_TRUE(shows("Blank_1_1"));
    d->Ask(AppController::UpdateProjectActionMessage);
    Json::Value project = JsonHelper::readObject(d->Ask(ProjectController::GetProjectDataMessage));
    const std::string copy = JsonHelper::getString(project["pages"][5], "html");
    EXPECT_EQ(JsonHelper::getString(project["pages"][5], "name"), "Blank_1_1");
    EXPECT_NE(copy.find("Written on the blank page"), std::string::npos) << copy;
    EXPECT_NE(copy.find("Written on the copy"), std::string::npos) << copy;
    EXPECT_EQ(JsonHelper::getString(project["pages"][0], "html").find("Written on"),
              std::string::npos);

    // The page on show deleted: the editor shows the entry the project now names current.
    d->Ask(MultipageController::DeletePageMessage, R"({"position":[5]})");
    EXPECT_EQ(currentEntry(), "Newsletter");
    EXPECT_TRUE(shows("Newsletter"));
    showEntry({1}, "Announcement");
    d->Ask(MultipageController::DeletePageMessage, R"({"position":[1]})");
    EXPECT_EQ(currentEntry(), "Workshop Invite");
    EXPECT_TRUE(shows("Workshop Invite"));

    // A variation on show whose page goes while its variations stay: it stays on show.
    showEntry({0, 0}, "Newsletter Short");
    d->Ask(MultipageController::DeletePageMessage, R"({"position":[0]})");
    EXPECT_TRUE(shows("Newsletter Short"));
    // A move keeps the entry on show where it goes.
    d->Ask(MultipageController::MovePageMessage, R"({"initial_pos":[4],"new_pos":[0]})");
    EXPECT_TRUE(shows("Newsletter Short"));
}
