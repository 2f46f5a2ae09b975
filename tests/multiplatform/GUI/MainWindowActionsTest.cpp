/*
 * Triggers the main window's menu and toolbar actions and compares the messages they send with
 * exact lists. The controllers named in SetUp are replaced by neighbours that write to one shared
 * log, so the order across controllers is checked too, and their canned answers steer what the
 * window does next. A test typically clears the log, performs one step and then compares
 * received() or pageCalls() with what it expects. Edit commands depend on the active window and
 * the focused widget, so the tests for them wait for activation before they trigger anything.
 */
#include "AppConfig.h"
#include "AppController.h"
#include "AppResources.h"
#include "FileSystemController.h"
#include "FirstLaunchController.h"
#include "JsonHelper.h"
#include "MenuCloser.h"
#include "MessageCodes.h"
#include "MultipageController.h"
#include "PreviewController.h"
#include "ProjectController.h"
#include "QSGController.h"
#include "ResourcesController.h"
#include "SettingsController.h"
#include "SocializeController.h"
#include "SplashController.h"
#include "TestMainWindow.h"
#include "WebBrowserController.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <tuple>

namespace {

// One message as it reached a neighbour: code, type, request.
using Message = std::tuple<int, int, std::string>;

// Stands in under one controller code, writing what it receives into a shared log. Page
// calls (14100) are answered by page method from `pageAnswers` ("{}" when absent); other
// types from `answers` (the request unchanged when absent).
class Neighbour : public MessageReceiver
{
public:
    // Takes the code over: a receiver already attached under it is detached first. The log is
    // borrowed and must outlive this object.
    Neighbour(DispatcherManager *dispatcher, int code, std::vector<Message> *log)
        : MessageReceiver(dispatcher)
        , m_code(code)
        , m_log(log)
    {
        dispatcher->DeAttachReceiver(code);
        dispatcher->AttachReceiver(code, this);
    }
    // Leaves the code without a receiver; the one that was replaced is not put back.
    ~Neighbour() { m_dispatcher->DeAttachReceiver(m_code); }

    void TreatMessage(int type, std::string &text) override
    {
        // Logged first, because text is the request now and is overwritten with the answer below.
        m_log->emplace_back(m_code, type, text);
        if (type == WebBrowserController::SendMessageMessage) {
            // Page calls all arrive under one message type, so the type alone cannot select an
            // answer. The method number has to be read from the request.
            const int method = JsonHelper::getInt(JsonHelper::readObject(text), "method");
            auto answer = pageAnswers.find(method);
            text = answer != pageAnswers.end() ? answer->second : "{}";
            return;
        }
        auto answer = answers.find(type);
        if (answer != answers.end())
            text = answer->second;
    }

    std::map<int, std::string> answers;
    std::map<int, std::string> pageAnswers;

private:
    int m_code;
    // Borrowed from the fixture, which hands the same log to all its neighbours.
    std::vector<Message> *m_log;
};

// A line edit whose class name is not "QLineEdit".
class DerivedLineEdit : public QLineEdit
{
    Q_OBJECT
};

// Parses and rewrites the JSON, so that texts differing in spacing alone compare equal. An empty
// request is not JSON and is kept as it is.
std::string compact(const std::string &text)
{
    return text.empty() ? text : JsonHelper::WriteJsonToString(JsonHelper::ReadStringToJson(text));
}

// The expected log entry of a page call without parameters. For method 14238 the request is
// {"method":14238} and a newline, the same form compact() gives the logged text.
Message page(int method)
{
    return {MessageCodes::WebBrowserController, WebBrowserController::SendMessageMessage,
            "{\"method\":" + std::to_string(method) + "}\n"};
}

// The expected log entry of a page call with parameters. They travel as a string that itself holds
// JSON, not as a nested object, so {"panelName":"layout"} ends up quoted, with the writer's
// newline inside the string.
Message page(int method, const std::string &params)
{
    Json::Value request(Json::objectValue);
    request["method"] = method;
    request["params"] = compact(params);
    return {MessageCodes::WebBrowserController, WebBrowserController::SendMessageMessage,
            JsonHelper::WriteJsonToString(request)};
}

// Holds a real main window whose neighbours are swapped for recording ones. Tests reach a
// neighbour through its controller code to set its answers, and read the traffic of all of them
// from log.
class MainWindowActions : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AppResources::init(); }

    void SetUp() override
    {
        // The window is a member and already built at this point, so the neighbours can attach to
        // its dispatcher. A message to one of these codes ends up in the log instead of starting
        // real work.
        for (int code : {MessageCodes::ProjectController, MessageCodes::AppController,
                         MessageCodes::FileSystemController, MessageCodes::WebBrowserController,
                         MessageCodes::PreviewController, MessageCodes::SettingsController,
                         MessageCodes::MainWindowController, MessageCodes::QSGController,
                         MessageCodes::MultipageController, MessageCodes::SocializeController,
                         MessageCodes::SplashController, MessageCodes::ResourcesController,
                         MessageCodes::FirstLaunchController})
            neighbours[code] = std::make_unique<Neighbour>(window.dispatcher(), code, &log);
    }

    // Destroying a neighbour detaches it from the window's dispatcher, so this has to happen while
    // the window still exists.
    void TearDown() override { neighbours.clear(); }

    // The messages in the log, requests made compact.
    std::vector<Message> received() const
    {
        std::vector<Message> out;
        for (const Message &m : log)
            out.emplace_back(std::get<0>(m), std::get<1>(m), compact(std::get<2>(m)));
        return out;
    }

    // Keeps everything sent to the browser controller, in order. That includes messages that are
    // not calls into the page, such as CopyBrowserMessage.
    std::vector<Message> pageCalls() const
    {
        std::vector<Message> out;
        for (const Message &m : received())
            if (std::get<0>(m) == MessageCodes::WebBrowserController)
                out.push_back(m);
        return out;
    }

    // The window system grants activation some time after the request, so this waits for it.
    // Without the wait an Edit command could run while no window is active.
    void activateMainWindow()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Declared first, so it is destroyed after the log and the neighbours that depend on its
    // dispatcher.
    TestMainWindow window;
    std::vector<Message> log;
    std::map<int, std::unique_ptr<Neighbour>> neighbours;
};

TEST_F(MainWindowActions, EveryActionRoutesItsMessages)
{
    Ui_MainWindowClass &ui = window.form();
    // Taken from the configuration, so the test holds whatever address is set there.
    const std::string supportUrl = "{\"url\":\"" + AppConfig::instance().supportUrl() + "\"}";
    // An action and the complete list of messages it must send, in order.
    struct Case
    {
        QAction *action;
        std::vector<Message> expected;
    };
    // Resources first: it also validates the Edit menu, which asks the page only once the
    // window is active (the window-forward entries below activate it).
    const Case cases[] = {
            {ui.actionResources,
             {{MessageCodes::ResourcesController, ResourcesController::ShowResourcesWindowMessage,
               ""}}},
            {ui.actionNewBlank,
             {{MessageCodes::AppController, AppController::NewBlankProjectActionMessage, ""}}},
            {ui.actionNew,
             {{MessageCodes::AppController, AppController::NewProjectActionMessage, ""}}},
            {ui.actionOpen,
             {{MessageCodes::AppController, AppController::OpenProjectActionMessage, ""}}},
            {ui.actionExportAsEmail,
             {{MessageCodes::AppController, AppController::ExportAsEmailActionMessage, ""}}},
            {ui.actionSave,
             {{MessageCodes::AppController, AppController::SaveProjectActionMessage, ""}}},
            {ui.actionSave_As,
             {{MessageCodes::AppController, AppController::SaveAsProjectActionMessage, ""}}},
            {ui.actionRevert_to_Saved_File,
             {{MessageCodes::AppController, AppController::RevertProjectActionMessage, ""}}},
            {ui.actionSendEmail,
             {{MessageCodes::AppController, AppController::SendEmailActionMessage, ""}}},
            {ui.actionProfiles,
             {{MessageCodes::SettingsController, SettingsController::SetSettingsMessage, ""},
              {MessageCodes::SettingsController, SettingsController::ShowSettingsWindowMessage,
               "{\"view\":18202}\n"}}},
            {ui.actionLists,
             {{MessageCodes::SettingsController, SettingsController::SetSettingsMessage, ""},
              {MessageCodes::SettingsController, SettingsController::ShowSettingsWindowMessage,
               "{\"view\":18203}\n"}}},
            {ui.actionDefaultPreview,
             {{MessageCodes::PreviewController, PreviewController::RunPreviewInBrowserMessage,
               "{\"title\":\"\"}\n"}}},
            {ui.actionPreview, {page(WebBrowserController::ToggleEditorPreview)}},
            {ui.actionLayoutPanel,
             {page(WebBrowserController::GoToEditorPanel, "{\"panelName\":\"layout\"}")}},
            {ui.actionElementsPanel,
             {page(WebBrowserController::GoToEditorPanel, "{\"panelName\":\"elements\"}")}},
            {ui.actionPropertiesPanel,
             {page(WebBrowserController::GoToEditorPanel, "{\"panelName\":\"design\"}")}},
            {ui.actionAddBlankPage,
             {{MessageCodes::MultipageController, MultipageController::AddBlankPageMessage, ""}}},
            {ui.actionDuplicatePage,
             {{MessageCodes::MultipageController, MultipageController::DuplicatePageMessage, ""}}},
            {ui.actionShowPages,
             {{MessageCodes::MultipageController, MultipageController::ShowPageManagerMessage,
               ""}}},
            {ui.actionGuideHelp,
             {{MessageCodes::QSGController, QSGController::OpenQSGMessage, ""}}},
            {ui.actionShowStartupWizard,
             {{MessageCodes::FirstLaunchController, FirstLaunchController::ShowWizardMessage,
               "{\"force\":true}\n"}}},
            {ui.actionShare_App,
             {{MessageCodes::SocializeController, SocializeController::ShowSocializeDialogMessage,
               "{\"request\":\"#share\"}\n"}}},
            {ui.actionFeature_Request,
             {{MessageCodes::SocializeController, SocializeController::ShowSocializeDialogMessage,
               "{\"request\":\"#feature\"}\n"}}},
            {ui.actionHuman_Support,
             {{MessageCodes::FileSystemController, FileSystemController::OpenURLMessage,
               compact(supportUrl)}}},
            {ui.actionAbout,
             {{MessageCodes::SplashController, SplashController::ShowAboutModeMessage, ""}}},
    };
    for (const Case &c : cases) {
        // Earlier entries and their side effects must not count towards this action.
        log.clear();
        c.action->trigger();
        // Compares all the traffic, not just the interesting part: an extra message to any
        // replaced controller fails the case as well.
        EXPECT_EQ(received(), c.expected) << c.action->objectName().toStdString();
    }

    // Toolbar signals and buttons.
    log.clear();
    emit ui.mainToolBar->activateToolbar();
    emit ui.mainToolBar->deactivateToolbar(true);
    // The button does the same as the default preview entry: it asks for a preview with an empty
    // title.
    window.previewOnButton()->click();
    // Activation carries a JSON null as its parameters, written as the string "null" plus a
    // newline. That differs from a call with no parameters at all, so the message is spelled out
    // here.
    const std::vector<Message> toolbar = {
            {MessageCodes::WebBrowserController, WebBrowserController::SendMessageMessage,
             compact("{\"method\":14242,\"params\":\"null\\n\"}")},
            page(WebBrowserController::DeactivateEditorToolbar, "{\"focus\":true}"),
            {MessageCodes::PreviewController, PreviewController::RunPreviewInBrowserMessage,
             "{\"title\":\"\"}\n"}};
    EXPECT_EQ(received(), toolbar);
}

TEST_F(MainWindowActions, RunTimeEntriesRouteTheirData)
{
    Ui_MainWindowClass &ui = window.form();

    // Open Recents: the id, and the window comes forward.
    window.addRecentProject(7, "Spring sale.pwt");
    ASSERT_EQ(ui.menuOpen_Recents->actions().size(), 1);
    EXPECT_EQ(ui.menuOpen_Recents->actions()[0]->text(), "Spring sale.pwt");
    // Cleared after the entry was added, so that the list below shows the effect of the click
    // alone.
    log.clear();
    ui.menuOpen_Recents->actions()[0]->trigger();
    EXPECT_EQ(received(),
              (std::vector<Message> {{MessageCodes::AppController,
                                      AppController::OpenRecentProjectActionMessage,
                                      "{\"id\":7}\n"}}));
    // Nothing in this test calls show(), so a visible window shows that the entry brought it
    // forward.
    EXPECT_TRUE(window.isVisible());
    window.clearRecentProjects();
    EXPECT_TRUE(ui.menuOpen_Recents->actions().isEmpty());

    // A browser: one entry in both preview menus, routed by its name.
    QPixmap icon(32, 32);
    icon.fill(Qt::red);
    window.addBrowser("Web Browser", icon);
    // A new browser is added at the end of the preview menu, so last() finds it. The same action
    // object must also be in the toolbar button's menu.
    QAction *browser = ui.menuPreview->actions().last();
    EXPECT_EQ(browser->text(), "Web Browser");
    EXPECT_TRUE(window.browsersMenu()->actions().contains(browser));
    EXPECT_TRUE(window.browsersMenu()->actions().contains(ui.actionDefaultPreview));
    log.clear();
    browser->trigger();
    EXPECT_EQ(received(),
              (std::vector<Message> {{MessageCodes::PreviewController,
                                      PreviewController::RunPreviewInBrowserMessage,
                                      "{\"title\":\"Web Browser\"}\n"}}));

    // Select: rebuilt from 14238 at each Actions validation; an entry selects its parent.
    neighbours[MessageCodes::WebBrowserController]
            ->pageAnswers[WebBrowserController::GetSelectionParents] =
            R"({"selectionParents":["body","tablé"]})";
    // Validated twice on purpose: the entries must be replaced, not added again. With two parents
    // the menu has to hold 2 entries, not 4.
    window.validateMenuActionsItems();
    window.validateMenuActionsItems();
    ASSERT_EQ(ui.menuSelect->actions().size(), 2);
    log.clear();
    // The second entry has a non-ASCII name, which must come back to the page unchanged after
    // passing through the menu.
    ui.menuSelect->actions()[1]->trigger();
    EXPECT_EQ(pageCalls(),
              (std::vector<Message> {
                      page(WebBrowserController::SelectParentElement, R"({"parent":"tablé"})")}));
    // An answer without "selectionParents" means nothing is selected, and the entries of the last
    // answer have to go.
    neighbours[MessageCodes::WebBrowserController]
            ->pageAnswers[WebBrowserController::GetSelectionParents] = "{}";
    window.validateMenuActionsItems();
    EXPECT_TRUE(ui.menuSelect->actions().isEmpty());
}

TEST_F(MainWindowActions, ActionsValidationAsksThePageForGoToAndSelect)
{
    Ui_MainWindowClass &ui = window.form();
    // The enabled round comes first, so that the second round has to switch the entries off again.
    for (bool enabled : {true, false}) {
        const std::string response = enabled ? R"({"response":true})" : R"({"response":false})";
        neighbours[MessageCodes::WebBrowserController]
                ->pageAnswers[WebBrowserController::CanGoToEditorPanel] = response;
        neighbours[MessageCodes::WebBrowserController]
                ->pageAnswers[WebBrowserController::CanSelectParentElement] = response;
        log.clear();
        window.validateMenuActionsItems();
        // The order is fixed: the parents are fetched first, then come the two questions that
        // decide whether the menus are enabled.
        EXPECT_EQ(pageCalls(),
                  (std::vector<Message> {page(WebBrowserController::GetSelectionParents),
                                         page(WebBrowserController::CanGoToEditorPanel),
                                         page(WebBrowserController::CanSelectParentElement)}));
        // One answer governs the whole Go To menu, the menu's own entry as well as the panels
        // inside it.
        EXPECT_EQ(ui.menuGo_To->menuAction()->isEnabled(), enabled);
        EXPECT_EQ(ui.actionLayoutPanel->isEnabled(), enabled);
        EXPECT_EQ(ui.actionPropertiesPanel->isEnabled(), enabled);
        EXPECT_EQ(ui.menuSelect->menuAction()->isEnabled(), enabled);
    }
}

TEST_F(MainWindowActions, FileMenuFollowsChangesAndSavedState)
{
    Ui_MainWindowClass &ui = window.form();
    // The first two fields are what the project answers, the last two are the expected states.
    // Save follows the changes alone, while Revert needs both changes and a saved file.
    struct Case
    {
        bool changes, saved, saveEnabled, revertEnabled;
    };
    const Case cases[] = {
            {true, true, true, true},
            {true, false, true, false}, // never saved: nothing to revert to
            {false, true, false, false},
            {false, false, false, false},
    };
    for (const Case &c : cases) {
        Neighbour &project = *neighbours[MessageCodes::ProjectController];
        // Stays in place for the whole round, so both changes queries get the same answer.
        project.answers[ProjectController::IsThereChangesDataMessage] =
                c.changes ? R"({"changes":true})" : R"({"changes":false})";
        project.answers[ProjectController::IsAlreadySavedDataMessage] =
                c.saved ? R"({"saved":true})" : R"({"saved":false})";
        log.clear();
        window.validateMenuFileItems();
        EXPECT_EQ(ui.actionSave->isEnabled(), c.saveEnabled);
        EXPECT_EQ(ui.actionRevert_to_Saved_File->isEnabled(), c.revertEnabled);
        // The second changes query is handed the saved answer.
        const std::vector<Message> expected = {
                {MessageCodes::ProjectController, ProjectController::IsThereChangesDataMessage, ""},
                {MessageCodes::ProjectController, ProjectController::IsAlreadySavedDataMessage, ""},
                {MessageCodes::ProjectController, ProjectController::IsThereChangesDataMessage,
                 compact(project.answers[ProjectController::IsAlreadySavedDataMessage])}};
        // In the first row, for example, the third message is the changes query with
        // {"saved":true} as its request, while the first one was sent with an empty request.
        EXPECT_EQ(received(), expected);
    }
}

TEST_F(MainWindowActions, EditCommandsGoToThePageWhileTheWindowIsActive)
{
    // The page receives Edit commands while the main window is the active one, so this has to come
    // before any trigger.
    activateMainWindow();
    Ui_MainWindowClass &ui = window.form();
    Neighbour &web = *neighbours[MessageCodes::WebBrowserController];
    // answers holds what the page replies in this case, by method; a method that is absent is
    // answered with "{}".
    struct Case
    {
        QAction *action;
        std::map<int, std::string> answers;
        std::vector<Message> expected;
    };
    // A non-empty "response" means the page handled the command. If it is empty or absent, the
    // browser's own command follows: Copy answered with "done" sends one message, Copy answered
    // with "{}" sends the page call and then CopyBrowserMessage. Delete first asks whether it may,
    // and stops on false. Select All goes straight to the browser.
    const Case cases[] = {
            {ui.actionCopy,
             {{WebBrowserController::CopyEditorSelection, R"({"response":"done"})"}},
             {page(WebBrowserController::CopyEditorSelection)}},
            {ui.actionCopy,
             {},
             {page(WebBrowserController::CopyEditorSelection),
              {MessageCodes::WebBrowserController, WebBrowserController::CopyBrowserMessage, ""}}},
            {ui.actionCut,
             {{WebBrowserController::CutEditorSelection, R"({"response":""})"}},
             {page(WebBrowserController::CutEditorSelection),
              {MessageCodes::WebBrowserController, WebBrowserController::CutBrowserMessage, ""}}},
            {ui.actionPaste,
             {},
             {page(WebBrowserController::PasteIntoEditor),
              {MessageCodes::WebBrowserController, WebBrowserController::PasteBrowserMessage, ""}}},
            {ui.actionDelete,
             {{WebBrowserController::CanDeleteEditorSelection, R"({"response":false})"}},
             {page(WebBrowserController::CanDeleteEditorSelection)}},
            {ui.actionDelete,
             {{WebBrowserController::CanDeleteEditorSelection, R"({"response":true})"}},
             {page(WebBrowserController::CanDeleteEditorSelection),
              page(WebBrowserController::DeleteEditorSelection),
              {MessageCodes::WebBrowserController, WebBrowserController::DeleteBrowserMessage,
               ""}}},
            {ui.actionDelete,
             {{WebBrowserController::CanDeleteEditorSelection, R"({"response":true})"},
              {WebBrowserController::DeleteEditorSelection, R"({"response":"gone"})"}},
             {page(WebBrowserController::CanDeleteEditorSelection),
              page(WebBrowserController::DeleteEditorSelection)}},
            {ui.actionSelectAll,
             {},
             {{MessageCodes::WebBrowserController, WebBrowserController::SelectAllBrowserMessage,
               ""}}},
    };
    for (const Case &c : cases) {
        // Replaces the whole map, so that no answer from the previous case is left over.
        web.pageAnswers = c.answers;
        log.clear();
        // trigger() does nothing on a disabled action, and a validation may have switched this one
        // off.
        c.action->setEnabled(true);
        c.action->trigger();
        EXPECT_EQ(pageCalls(), c.expected) << c.action->objectName().toStdString();
    }

    // Undo, Redo, Duplicate and Edit Text are followed by both validations.
    const std::pair<QAction *, int> followed[] = {
            {ui.actionUndo, WebBrowserController::UndoEditorChange},
            {ui.actionRedo, WebBrowserController::RedoEditorChange},
            {ui.actionDuplicate, WebBrowserController::DuplicateEditorElement},
            {ui.actionEditText, WebBrowserController::EditElementText}};
    // The first nine calls belong to the Edit validation and the last three to the Actions
    // validation. The copy question is really asked twice in a row, so both entries are needed.
    const std::vector<int> validations = {WebBrowserController::CanUndoEditorChange,
                                          WebBrowserController::CanRedoEditorChange,
                                          WebBrowserController::CanCopyEditorSelection,
                                          WebBrowserController::CanCopyEditorSelection,
                                          WebBrowserController::CanPasteIntoEditor,
                                          WebBrowserController::CanDuplicateEditorElement,
                                          WebBrowserController::CanEditElementText,
                                          WebBrowserController::CanDeleteEditorSelection,
                                          WebBrowserController::CanSelectAllInEditor,
                                          WebBrowserController::GetSelectionParents,
                                          WebBrowserController::CanGoToEditorPanel,
                                          WebBrowserController::CanSelectParentElement};
    // From here on the page answers every call with "{}".
    web.pageAnswers.clear();
    for (const auto &entry : followed) {
        log.clear();
        // The validations of the previous round got "{}" for their questions, which leaves entries
        // disabled, so each one is enabled again before its trigger.
        entry.first->setEnabled(true);
        entry.first->trigger();
        // The command itself must come first: the validations ask about the state it leaves
        // behind.
        std::vector<Message> expected = {page(entry.second)};
        for (int method : validations)
            expected.push_back(page(method));
        EXPECT_EQ(pageCalls(), expected) << entry.first->objectName().toStdString();
    }
}

TEST_F(MainWindowActions, EditCommandsGoToAFocusedLineEditOfADialog)
{
    Ui_MainWindowClass &ui = window.form();
    window.show();
    QDialog dialog(&window);
    auto *line = new QLineEdit(&dialog);
    // Gets its parent when it is added to the dialog's layout. It has Q_OBJECT and therefore a
    // class name of its own, although it behaves like a QLineEdit.
    auto *derived = new DerivedLineEdit;
    auto *box = new QCheckBox("Remember", &dialog);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(line);
    layout->addWidget(derived);
    layout->addWidget(box);
    dialog.show();
    dialog.activateWindow();
    // The commands are routed by the active window, so the dialog must really be active before
    // anything is checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    line->setText("hello");
    line->setFocus();
    // Focus also arrives through the event loop, and validation looks at the focused widget.
    ASSERT_TRUE(QTest::qWaitFor([line] { return line->hasFocus(); }));

    // Not cleared again until the page calls are checked below, so the validation is covered by
    // that check too.
    log.clear();
    window.validateMenuEditItems();
    for (QAction *entry : ui.menuEdit->actions())
        EXPECT_TRUE(entry->isEnabled()) << entry->objectName().toStdString();

    // The steps build on each other: Select All marks "hello", Delete removes the marked text and
    // Undo brings it back.
    ui.actionSelectAll->trigger();
    EXPECT_EQ(line->selectedText(), "hello");
    ui.actionDelete->trigger();
    EXPECT_EQ(line->text(), "");
    // setText starts a new undo history, so the deletion is the one step there is to undo.
    ui.actionUndo->trigger();
    EXPECT_EQ(line->text(), "hello");
    // Duplicate and Edit Text do nothing while a dialog is active.
    ui.actionDuplicate->trigger();
    ui.actionEditText->trigger();
    // While the dialog was active neither the validation nor any of the commands reached the page.
    EXPECT_TRUE(pageCalls().empty());

    // Another class, or a class that merely derives from the line edit: everything off.
    for (QWidget *other : std::vector<QWidget *> {box, derived}) {
        other->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([other] { return other->hasFocus(); }));
        // Both rounds must end with all entries off. The derived class could do the editing, but
        // it is not accepted in place of a plain QLineEdit.
        window.validateMenuEditItems();
        for (QAction *entry : ui.menuEdit->actions())
            EXPECT_FALSE(entry->isEnabled()) << entry->objectName().toStdString();
    }
}

TEST_F(MainWindowActions, VariationsMenuPlacesPagesAboveTheFixedEntries)
{
    Ui_MainWindowClass &ui = window.form();
    QMenu *pages = ui.menuPages;
    // The entries that are there before any page is added. Pages go above them, so later positions
    // are counted from this number.
    const int fixed = pages->actions().size();
    // A position of one number is a page, and one of two numbers is a variation of that page. A
    // position with three numbers, as in the last call, adds nothing.
    window.addPageToMenu("Home", {0});
    window.addPageToMenu("Offers", {1});
    window.addPageToMenu("Offers A", {1, 0});
    window.addPageToMenu("Offers B", {1, 1});
    window.addPageToMenu("ignored", {1, 2, 3});

    // Two more entries for five calls: Home and Offers. The two variations are in the sub-menu of
    // Offers and do not count here.
    ASSERT_EQ(pages->actions().size(), fixed + 2);
    EXPECT_EQ(pages->actions()[0]->text(), "Home");
    EXPECT_EQ(pages->actions()[1]->text(), "Offers");
    // The fixed part starts with its separator, which now follows the last page.
    EXPECT_TRUE(pages->actions()[2]->isSeparator());
    EXPECT_EQ(pages->actions()[3], ui.actionAddBlankPage);
    QMenu *variations = pages->actions()[1]->menu();
    ASSERT_NE(variations, nullptr);
    ASSERT_EQ(variations->actions().size(), 2);
    EXPECT_EQ(variations->actions()[1]->text(), "Offers B");
    // The entry carries its complete request as data, and the click below sends exactly this text.
    EXPECT_EQ(variations->actions()[1]->data().toString(), "{\"position\":[1,1]}\n");

    log.clear();
    // A variation and a plain page send the same message type; the length of the position tells
    // them apart.
    variations->actions()[1]->trigger();
    pages->actions()[0]->trigger();
    EXPECT_EQ(
            received(),
            (std::vector<Message> {
                    {MessageCodes::MultipageController,
                     MultipageController::ActivatePageInPositionMessage, "{\"position\":[1,1]}\n"},
                    {MessageCodes::MultipageController,
                     MultipageController::ActivatePageInPositionMessage, "{\"position\":[0]}\n"}}));

    // A new first variation gives the page a new sub-menu.
    window.addPageToMenu("Offers C", {1, 0});
    // The menu is looked up again instead of using variations, because the page has been given
    // another one. It holds a single entry, so A and B are gone.
    ASSERT_NE(pages->actions()[1]->menu(), nullptr);
    ASSERT_EQ(pages->actions()[1]->menu()->actions().size(), 1);
    EXPECT_EQ(pages->actions()[1]->menu()->actions()[0]->text(), "Offers C");

    window.clearPages();
    // All page entries are gone, their sub-menus with them, and the fixed entries are back at the
    // top: the separator at 0, Add Blank Page at 1.
    ASSERT_EQ(pages->actions().size(), fixed);
    EXPECT_EQ(pages->actions()[1], ui.actionAddBlankPage);
}

// Names people give show in the menus as typed, an "&" included (Qt would take a single one
// as the mark of a shortcut letter); the entries still route the names unchanged.
TEST_F(MainWindowActions, MenusShowNamesAsTyped)
{
    Ui_MainWindowClass &ui = window.form();
    QPixmap icon(32, 32);
    icon.fill(Qt::red);
    // Covers an "&" in the middle, a double one, one at either end and none at all. To show "&" a
    // menu text needs "&&", so "Tom && Jerry" has to be set with four of them.
    const QString names[] = {"Short B #2 & co", "Tom && Jerry", "&Lead", "trail&", "plain"};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // The window takes page and project names as UTF-8 text but the browser name as a QString,
        // so both forms are kept.
        const std::string typed = name.toUtf8().toStdString();
        // What a menu shows of an entry: its text with the shortcut marks taken out.
        const auto shown = [](QAction *entry) { return entry->iconText().toStdString(); };

        // Removes the pages of the previous name; otherwise the fixed indexes below would find old
        // entries.
        window.clearPages();
        window.addPageToMenu("Home", {0});
        // The name is used once as a variation and once as a page, since the two are shown in
        // different menus.
        window.addPageToMenu(typed, {0, 0});
        window.addPageToMenu(typed, {1});
        EXPECT_EQ(shown(ui.menuPages->actions()[1]), typed);
        ASSERT_NE(ui.menuPages->actions()[0]->menu(), nullptr);
        QAction *variation = ui.menuPages->actions()[0]->menu()->actions()[0];
        EXPECT_EQ(shown(variation), typed);

        window.clearRecentProjects();
        window.addRecentProject(3, typed);
        EXPECT_EQ(shown(ui.menuOpen_Recents->actions()[0]), typed);

        window.addBrowser(name, icon);
        // Browsers are not cleared between rounds, so the menu grows and the newest one is the
        // last.
        QAction *browser = ui.menuPreview->actions().last();
        EXPECT_EQ(shown(browser), typed);

        Json::Value parents(Json::objectValue);
        // The prefix gives the parent a text that differs from the bare name, so this entry cannot
        // be mistaken for one of the others.
        parents["selectionParents"].append("p#" + typed);
        neighbours[MessageCodes::WebBrowserController]
                ->pageAnswers[WebBrowserController::GetSelectionParents] =
                JsonHelper::WriteJsonToString(parents);
        // Fetches the parents from the answer set above and rebuilds the Select menu from them.
        window.validateMenuActionsItems();
        ASSERT_EQ(ui.menuSelect->actions().size(), 1);
        EXPECT_EQ(shown(ui.menuSelect->actions()[0]), "p#" + typed);

        log.clear();
        // The four triggers run in the same order as the expected messages further down.
        variation->trigger();
        ui.menuOpen_Recents->actions()[0]->trigger();
        browser->trigger();
        ui.menuSelect->actions()[0]->trigger();
        // Built as JSON values rather than by joining texts, so that the writer does any escaping
        // a name needs.
        Json::Value title(Json::objectValue);
        title["title"] = typed;
        Json::Value parent(Json::objectValue);
        parent["parent"] = "p#" + typed;
        const std::vector<Message> expected = {
                {MessageCodes::MultipageController,
                 MultipageController::ActivatePageInPositionMessage, "{\"position\":[0,0]}\n"},
                {MessageCodes::AppController, AppController::OpenRecentProjectActionMessage,
                 "{\"id\":3}\n"},
                {MessageCodes::PreviewController, PreviewController::RunPreviewInBrowserMessage,
                 JsonHelper::WriteJsonToString(title)},
                page(WebBrowserController::SelectParentElement,
                     JsonHelper::WriteJsonToString(parent))};
        // Keeps the messages that carry a name or a position. Of the traffic to the browser
        // controller just the select call stays; other page calls are not the subject here.
        std::vector<Message> routed;
        for (const Message &m : received()) {
            // A plain text search is enough because received() has already brought the requests
            // into the compact form, with no blank after the colon.
            const std::string selectCall =
                    "\"method\":" + std::to_string(WebBrowserController::SelectParentElement);
            if (std::get<0>(m) != MessageCodes::WebBrowserController
                || std::get<2>(m).find(selectCall) != std::string::npos)
                routed.push_back(m);
        }
        EXPECT_EQ(routed, expected);
    }
}

TEST_F(MainWindowActions, PreviewToggleAndHideToolbar)
{
    Ui_MainWindowClass &ui = window.form();
    window.resize(1200, 700);
    activateMainWindow();
    QToolBar *bar = ui.mainToolBar;
    // The tool bar makes its own button for the action. The state is a property on that button,
    // not on the action.
    auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(ui.actionPreview));
    ASSERT_NE(button, nullptr);

    ui.actionPreview->trigger();
    EXPECT_EQ(button->property("status").toString(), "activated");
    ui.actionPreview->trigger();
    // Switching the preview off removes the property altogether, rather than giving it another
    // value.
    EXPECT_FALSE(button->property("status").isValid());
    // Both clicks send the same message without a state, so the page has to keep track of whether
    // the preview is on.
    EXPECT_EQ(pageCalls(),
              (std::vector<Message> {page(WebBrowserController::ToggleEditorPreview),
                                     page(WebBrowserController::ToggleEditorPreview)}));

    ui.actionHideToolBar->trigger();
    EXPECT_FALSE(bar->isVisible());
    // Hiding moves the bar out of the window's tool bar area into another parent, so showing it
    // again has to put it back at the top as well as make it visible.
    EXPECT_EQ(bar->parentWidget(), ui.frameHidden);
    EXPECT_EQ(ui.actionHideToolBar->text(), "Show Toolbar");
    ui.actionHideToolBar->trigger();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(window.toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_EQ(ui.actionHideToolBar->text(), "Hide Toolbar");
}

TEST_F(MainWindowActions, ContextMenuOpensAfterValidatingAtThePointer)
{
    activateMainWindow();
    // Undo alone is answered with yes. Redo gets "{}", which counts as no, so the two entries must
    // differ after the validation.
    neighbours[MessageCodes::WebBrowserController]
            ->pageAnswers[WebBrowserController::CanUndoEditorChange] = R"({"response":true})";
    QMenu *menu = window.customMenu();
    ASSERT_EQ(menu->actions().size(), 11);
    // Go To and Select are the main window's own menus placed in this one, so a single validation
    // covers both places.
    EXPECT_EQ(menu->actions()[8]->menu(), window.form().menuGo_To);
    EXPECT_EQ(menu->actions()[10]->menu(), window.form().menuSelect);

    // Set up before the call that leads to the menu opening, since the wait below relies on it to
    // tell that the menu was shown.
    MenuCloser closer(menu);
    window.prepareShowCustomMenu();
    // Validated before it opens: the Edit and the Actions queries.
    EXPECT_EQ(pageCalls().size(), 12u);
    EXPECT_TRUE(window.form().actionUndo->isEnabled());
    EXPECT_FALSE(window.form().actionRedo->isEnabled());
    // The menu is not opened within the call itself; that is left to the event loop, which
    // qWaitFor below keeps running.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return closer.shown(); }));
    EXPECT_EQ(window.customMenuPosition(), QCursor::pos());
}

} // namespace

#include "MainWindowActionsTest.moc"
