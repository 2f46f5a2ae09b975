#include "MultipageController.h"
#include "AlertsController.h"
#include "AppController.h"
#include "LoggerStandIn.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "MultipageDelegate.h"
#include "PagesTestSupport.h"
#include "PagesTreeWidget.h"
#include "PathUtils.h"
#include "ProjectController.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"

#include <QFile>
#include <QTreeWidgetItem>

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace {

// gtest builds a new fixture object for each test, so the tree, the records and the dialog do not
// carry over from one test to the next. Within one test they do, until setTree or clearRecords is
// called.
class MultipageControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        work = TestEnvironment::makeTempDir("work");
        resources = TestEnvironment::makeTempDir("resources");
        // The canvas folder has to exist in both places: the resources hold the blank page, and
        // the work folder receives the page files that the tests read back. The quotes keep a path
        // with spaces in one piece.
        TestEnvironment::run("mkdir -p '" + work + "/editor/email/canvas' '" + resources
                             + "/editor/email/canvas'");
        // AddBlankPageMessage must give a new entry exactly this text as its html, which
        // AddBlankAndDuplicate checks.
        TestEnvironment::writeFile(resources + "/editor/email/canvas/index.html", kBlankHtml);
        files = std::make_unique<TestFileSystem>(&dispatcher, resources, work);
        dialog = std::make_unique<MultipageDelegate>(&dispatcher);
        // The controller takes a plain pointer to the dialog, so the dialog is built before it and
        // stays owned by the fixture.
        controller = std::make_unique<MultipageController>(dialog.get(), nullptr, &dispatcher);
        dispatcher.AttachReceiver(MessageCodes::ProjectController, &project);
        dispatcher.AttachReceiver(MessageCodes::AppController, &app);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, files.get());
        dispatcher.AttachReceiver(MessageCodes::WebBrowserController, &editor);
        dispatcher.AttachReceiver(MessageCodes::AlertsController, &alerts);
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
        dispatcher.AttachReceiver(MessageCodes::MainWindowController, &mainWindow);
        dispatcher.AttachReceiver(MessageCodes::MultipageController, controller.get());
    }

    // Replaces the whole project with the given tree and makes the given position current. The
    // position is stored as it is, so a test can also pass one that names no entry, such as {7},
    // or an empty one.
    void setTree(const TreeSpec &tree, const std::vector<int> &position)
    {
        std::string text = JsonHelper::WriteJsonToString(makeTree(tree, position));
        dispatcher.RouteMessage(ProjectController::SetProjectDataMessage, text);
        // Whatever storing the tree has caused is dropped here, so the records a test looks at
        // come from its own messages.
        clearRecords();
    }

    // Empties the records and nothing else: the stored project, the dialog and the files on disk
    // stay as they are.
    void clearRecords()
    {
        editor.clear();
        logger.clear();
        alerts.clear();
        mainWindow.clear();
        app.clear();
    }

    // Asks the project controller anew on each call and returns a separate value, so a result
    // taken before a message can be compared with one taken after it.
    Json::Value stored()
    {
        std::string text;
        dispatcher.RouteMessage(ProjectController::GetProjectDataMessage, text);
        return JsonHelper::readObject(text);
    }

    // The answer replaces the request in the same string. A test that sends a non-empty request
    // and expects "" therefore also checks that the text was emptied.
    std::string route(int type, const std::string &request)
    {
        std::string text = request;
        dispatcher.RouteMessage(MessageCodes::MultipageController, type, text);
        return text;
    }

    // Tests compare the whole list with the expected one, so an unexpected extra log line fails
    // them too.
    std::vector<std::string> errors() const { return logger.messages(); }

    // Names taken from the SetPageNameToUIMessage requests, which tell the window what is on show.
    // An empty list means that nothing was announced since the last clear.
    std::vector<std::string> announced() const
    {
        std::vector<std::string> out;
        for (const std::string &r :
             mainWindow.requests(MainWindowController::SetPageNameToUIMessage))
            out.push_back(JsonHelper::getString(JsonHelper::readObject(r), "name"));
        return out;
    }

    // The message numbers alone, for tests that check which calls reach the editor page and in
    // what order. The second half of each pair is the parameter text, read with param().
    std::vector<int> methods() const
    {
        std::vector<int> out;
        for (const auto &call : pageCalls(editor))
            out.push_back(call.first);
        return out;
    }

    // Display text and position text of every item of the dialog's tree, in tree order.
    std::vector<std::string> dialogItems() const
    {
        std::vector<std::string> out;
        QTreeWidget *tree = dialog->pagesTree();
        // Two levels cover the whole tree: a page can have variations, and a position with three
        // indices is refused.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *page = tree->topLevelItem(i);
            out.push_back(item(page));
            for (int j = 0; j < page->childCount(); ++j)
                out.push_back(item(page->child(j)));
        }
        return out;
    }
    // The item keeps its position as JSON text under Qt::UserRole. Trimming removes the white
    // space around that text, so the first page reads as A {"position":[0]} on one line.
    static std::string item(QTreeWidgetItem *item)
    {
        return item->text(0).toStdString() + " "
                + item->data(0, Qt::UserRole).toString().trimmed().toStdString();
    }

    static constexpr const char *kBlankHtml = "<html><body>blank</body></html>";
    std::string work;
    std::string resources;
    DispatcherManager dispatcher;
    ProjectController project {&dispatcher};
    RecordingReceiver app {&dispatcher, {{AppController::UpdateProjectActionMessage, ""}}};
    RecordingReceiver editor {&dispatcher, {{WebBrowserController::SendMessageMessage, ""}}};
    RecordingReceiver alerts {&dispatcher,
                              {{AlertsController::DisplayEditorAlertDialogMessage, "{}"}}};
    RecordingReceiver logger {&dispatcher, loggerStandInAnswers()};
    RecordingReceiver mainWindow {&dispatcher,
                                  {{MainWindowController::SetPageNameToUIMessage, ""}}};
    std::unique_ptr<TestFileSystem> files;
    std::unique_ptr<MultipageDelegate> dialog;
    std::unique_ptr<MultipageController> controller;
};

TEST_F(MultipageControllerTest, NextAndPreviousWalkTheTreeAndWrap)
{
    // One row per walk: the tree, the starting position, the message, and the position text and
    // name expected afterwards. The expected text ends in a line break because that is how
    // positionText gives it.
    struct Case
    {
        TreeSpec tree;
        std::vector<int> start;
        int message;
        const char *expected;
        const char *name;
    };
    const TreeSpec ab = {{"A", {"a1", "a2"}}, {"B", {}}};
    // This tree ends in a variation, so going back from the first page must land on b2 at [1,1]
    // and not on its page B at [1].
    const TreeSpec abVar = {{"A", {}}, {"B", {"b1", "b2"}}};
    // The walk visits a page, then its variations, then the next page. From [0,1] in A(a1,a2) B
    // the next entry is [1], and going back from [1] enters A at its last variation, [0,1].
    const Case cases[] = {
            {ab, {0}, MultipageController::ActivateNextPageMessage, "[0,0]\n", "a1"},
            {ab, {0, 1}, MultipageController::ActivateNextPageMessage, "[1]\n", "B"},
            {ab, {1}, MultipageController::ActivateNextPageMessage, "[0]\n", "A"},
            {abVar, {1, 1}, MultipageController::ActivateNextPageMessage, "[0]\n", "A"},
            {{{"A", {}}}, {0}, MultipageController::ActivateNextPageMessage, "[0]\n", "A"},
            {ab, {0}, MultipageController::ActivatePrevPageMessage, "[1]\n", "B"},
            {abVar, {0}, MultipageController::ActivatePrevPageMessage, "[1,1]\n", "b2"},
            {ab, {1}, MultipageController::ActivatePrevPageMessage, "[0,1]\n", "a2"},
            {ab, {0, 0}, MultipageController::ActivatePrevPageMessage, "[0]\n", "A"},
            {{{"A", {}}}, {0}, MultipageController::ActivatePrevPageMessage, "[0]\n", "A"},
            {{{"A", {"a1", "a2"}}},
             {0},
             MultipageController::ActivatePrevPageMessage,
             "[0,1]\n",
             "a2"},
            // A stored position that names no entry starts again at the first page.
            {ab, {7}, MultipageController::ActivateNextPageMessage, "[0]\n", "A"},
    };
    for (const Case &c : cases) {
        setTree(c.tree, c.start);
        EXPECT_EQ(route(c.message, ""), "");
        EXPECT_EQ(positionText(stored()), c.expected) << c.message << " " << c.expected;
        // The single-page rows, where [0] stays [0], still have to send one activation, one
        // announcement and one project update.
        ASSERT_EQ(pageCalls(editor).size(), 1u);
        EXPECT_EQ(pageCalls(editor)[0].first, WebBrowserController::ActivateEditorPage);
        EXPECT_EQ(param(pageCalls(editor)[0].second, "pageName"), c.name);
        EXPECT_EQ(announced(), std::vector<std::string> {c.name});
        EXPECT_EQ(app.requests(AppController::UpdateProjectActionMessage).size(), 1u);
    }
}

TEST_F(MultipageControllerTest, LoadPagesSendsEveryEntryButTheCurrentThenPagesLoaded)
{
    // The current entry is s1 at [1,0], so it must be missing from the list below. The others come
    // with the variations ahead of their page: a1 before A, then s2 before Summer Sale.
    setTree({{"A", {"a1"}}, {"Summer Sale", {"s1", "s2"}}}, {1, 0});
    EXPECT_EQ(route(MultipageController::LoadPagesMessage, ""), "");
    std::vector<std::string> loaded;
    const auto calls = pageCalls(editor);
    // The last call is left out here and checked on its own below. Writing k + 1 < size() keeps
    // the unsigned bound from wrapping when there are no calls.
    for (size_t k = 0; k + 1 < calls.size(); ++k) {
        EXPECT_EQ(calls[k].first, WebBrowserController::LoadEditorPage);
        loaded.push_back(param(calls[k].second, "pageName") + " "
                         + param(calls[k].second, "pagePath"));
    }
    EXPECT_EQ(
            loaded,
            (std::vector<std::string> {"a1 canvas/a1.html", "A canvas/a.html", "s2 canvas/s2.html",
                                       "Summer Sale canvas/summer sale.html"}));
    EXPECT_EQ(calls.back(),
              std::make_pair(int(WebBrowserController::NotifyPagesLoaded), std::string("{}")));

    // A name that can not be a file name is not handed to the page as a path.
    setTree({{"A", {}}, {"bad/name", {}}}, {0});
    route(MultipageController::LoadPagesMessage, "");
    // A is current and so not sent, and bad/name is refused, which leaves just the closing notice.
    // One refused name must not keep that notice from going out.
    EXPECT_EQ(methods(), (std::vector<int> {WebBrowserController::NotifyPagesLoaded}));
    EXPECT_EQ(errors(),
              std::vector<std::string> {
                      "Page name \"bad/name\" can not be a file name on LoadPages"});
}

TEST_F(MultipageControllerTest, InitShowsTheCurrentEntryAndListsTheTree)
{
    setTree({{"A", {"a1", "a2"}}, {"Summer Sale", {}}}, {1});
    EXPECT_EQ(route(MultipageController::InitMultipageMessage, ""), "");
    // A single call is expected because this message loads just the current entry; the others are
    // sent by LoadPagesMessage.
    ASSERT_EQ(pageCalls(editor).size(), 1u);
    EXPECT_EQ(pageCalls(editor)[0].first, WebBrowserController::LoadEditorPage);
    EXPECT_EQ(param(pageCalls(editor)[0].second, "pageName"), "Summer Sale");
    // The path is made from the name in lower case, while pageName above keeps the spelling shown
    // to the user.
    EXPECT_EQ(param(pageCalls(editor)[0].second, "pagePath"), "canvas/summer sale.html");
    EXPECT_EQ(announced(), std::vector<std::string> {"Summer Sale"});
    EXPECT_EQ(dialogItems(),
              (std::vector<std::string> {"A {\"position\":[0]}", "a1 {\"position\":[0,0]}",
                                         "a2 {\"position\":[0,1]}",
                                         "Summer Sale {\"position\":[1]}"}));
    // Variations take no drops; pages do.
    EXPECT_FALSE(dialog->pagesTree()->topLevelItem(0)->child(0)->flags() & Qt::ItemIsDropEnabled);
    EXPECT_TRUE(dialog->pagesTree()->topLevelItem(0)->flags() & Qt::ItemIsDropEnabled);
}

TEST_F(MultipageControllerTest, ActivateInPositionAndCurrentPageAndContents)
{
    setTree({{"A", {}}, {"B", {"b1", "b2"}}, {"C", {}}}, {1, 1});
    route(MultipageController::ActivatePageInPositionMessage, R"({"position":[2]})");
    EXPECT_EQ(positionText(stored()), "[2]\n");
    route(MultipageController::ActivatePageInPositionMessage, R"({"position":[1,0]})");
    EXPECT_EQ(positionText(stored()), "[1,0]\n");
    // Both names are in the list because the records were not cleared between the two activations.
    EXPECT_EQ(announced(), (std::vector<std::string> {"C", "b1"}));
    EXPECT_EQ(route(MultipageController::GetCurrentPageMessage, ""), "{\"position\":[1,0]}\n");

    // The request names [0], but the current entry is [1,0] and that one gets the header. The
    // check further down that A still has "head of A" shows that the position is not used here.
    route(MultipageController::SavePageHeaderContentMessage,
          R"({"content":"<style>h</style>","position":[0]})");
    route(MultipageController::SavePageFooterContentMessage, R"({"content":"<p>f</p>"})");
    // A request without "content" must leave the footer alone: the "<p>f</p>" saved just before is
    // still there below.
    route(MultipageController::SavePageFooterContentMessage, R"({"other":"x"})");
    EXPECT_EQ(route(MultipageController::GetPageHeaderContentMessage, ""),
              "{\"headerContent\":\"<style>h</style>\"}\n");
    EXPECT_EQ(route(MultipageController::GetPageFooterContentMessage, ""),
              "{\"footerContent\":\"<p>f</p>\"}\n");
    const Json::Value b1 = stored()["pages"][1]["pages"][0];
    EXPECT_EQ(b1["footerContent"].asString(), "<p>f</p>");
    EXPECT_EQ(stored()["pages"][0]["headerContent"].asString(), "head of A");

    // With an empty stored position the controller answers as if the first page were current.
    setTree({{"A", {}}}, {});
    EXPECT_EQ(route(MultipageController::GetCurrentPageMessage, ""), "{\"position\":[0]}\n");
}

TEST_F(MultipageControllerTest, AddPagePlacesNamesWritesAndAnnouncesTheNewEntry)
{
    // In tree2 the pages are separated by spaces and the variations of a page stand in brackets:
    // "A(x,v)" is page A with variations x and v.
    struct Case
    {
        TreeSpec tree;
        std::vector<int> current;
        const char *request;
        const char *tree2;
        const char *position;
        const char *name;
    };
    // A new entry goes right behind the position it names: [0] in A B C puts it at [1], and [0,0]
    // in A(x,y) puts it between x and y. A negative variation index such as [0,-3] adds it behind
    // the last variation, and no position adds a page at the end. A name already taken gets a
    // number, so A becomes A_1.
    const Case cases[] = {
            {{{"A", {}}, {"B", {}}, {"C", {}}},
             {2},
             R"({"name":"A","html":"<p>new</p>","position":[0]})",
             "A A_1 B C",
             "[1]\n",
             "A_1"},
            {{{"A", {"x"}}},
             {0},
             R"({"name":"v","html":"<p>new</p>","position":[0,0]})",
             "A(x,v)",
             "[0,1]\n",
             "v"},
            {{{"A", {"x", "y"}}},
             {0},
             R"({"name":"v","html":"<p>new</p>","position":[0,0]})",
             "A(x,v,y)",
             "[0,1]\n",
             "v"},
            {{{"A", {"x", "y"}}},
             {0},
             R"({"name":"v","html":"<p>new</p>","position":[0,-3]})",
             "A(x,y,v)",
             "[0,2]\n",
             "v"},
            {{{"A", {}}, {"B", {}}},
             {0},
             R"({"name":"N","html":"<p>new</p>"})",
             "A B N",
             "[2]\n",
             "N"},
            // Names are unique ignoring case: page files are named in lower case.
            {{{"Email", {}}},
             {0},
             R"({"name":"EMAIL","html":"<p>new</p>"})",
             "Email EMAIL_1",
             "[1]\n",
             "EMAIL_1"},
    };
    for (const Case &c : cases) {
        setTree(c.tree, c.current);
        // A placed entry opens the page manager when it is not open yet.
        if (std::string(c.request).find("position") != std::string::npos)
            whenModal([](QWidget *w) { static_cast<QDialog *>(w)->accept(); });
        // For a placed entry this call opens a modal dialog, and the hook set just above accepts
        // it. Without the hook the call would wait for somebody to close the dialog.
        EXPECT_EQ(route(MultipageController::AddPageMessage, c.request), "");
        const Json::Value p = stored();
        EXPECT_EQ(treeText(p), c.tree2) << c.request;
        EXPECT_EQ(positionText(p), c.position) << c.request;
        // The order is part of the check, and the lines below rely on it: index 1 is the notice
        // about the added page and index 2 the activation.
        EXPECT_EQ(methods(),
                  (std::vector<int> {WebBrowserController::RefreshEditorPages,
                                     WebBrowserController::NotifyPageAdded,
                                     WebBrowserController::ActivateEditorPage}))
                << c.request;
        // The entry keeps its spelling, while its file and path use the lower-case form: EMAIL_1
        // is stored in canvas/email_1.html.
        const std::string lower = PathUtils::asciiLower(c.name);
        EXPECT_EQ(param(pageCalls(editor)[1].second, "pageName"), c.name);
        // The new entry is current, and the editor page shows it.
        EXPECT_EQ(param(pageCalls(editor)[2].second, "pageName"), c.name);
        EXPECT_EQ(param(pageCalls(editor)[1].second, "pagePath"), "canvas/" + lower + ".html");
        // The html of the request must land in the work folder, under the same name that pagePath
        // gave to the editor page.
        EXPECT_EQ(TestEnvironment::readFile(work + "/editor/email/canvas/" + lower + ".html"),
                  "<p>new</p>");
        EXPECT_EQ(announced(), std::vector<std::string> {c.name});
        EXPECT_EQ(app.requests(AppController::UpdateProjectActionMessage).size(), 1u);
    }

    setTree({{"A", {}}, {"B", {}}}, {0});
    whenModal([](QWidget *w) { static_cast<QDialog *>(w)->accept(); });
    route(MultipageController::AddPageMessage, R"({"name":"N","position":[-1]})");
    // A page index of -1 is logged but does not stop the request: N is still added behind the last
    // page. AddPage does refuse [4,0], as the test of invalid positions shows.
    EXPECT_EQ(treeText(stored()), "A B N");
    EXPECT_EQ(errors(), std::vector<std::string> {"Index value is smaller than 0"});
}

TEST_F(MultipageControllerTest, AddPageMakesUnsafeNamesSafeAndLogsIt)
{
    struct Case
    {
        const char *request;
        const char *name;
    };
    // Forbidden characters are removed and not replaced: "../../x/evil" loses its slashes and
    // becomes "....xevil". The control character in the second row goes too. A name that is
    // missing, has nothing left, or is just ".." falls back to "Blank".
    const Case cases[] = {
            {R"({"name":"../../x/evil"})", "....xevil"},
            {R"({"name":"a\\b:c*d?e\"f<g>h|i\u0001j"})", "abcdefghij"},
            {R"({"name":".."})", "Blank"},
            {R"({"name":"/"})", "Blank"},
            {R"({})", "Blank"},
    };
    for (const Case &c : cases) {
        setTree({{"Email", {}}}, {0});
        route(MultipageController::AddPageMessage, c.request);
        EXPECT_EQ(treeText(stored()), std::string("Email ") + c.name) << c.request;
        // One log line per request, also when the request had no name at all.
        ASSERT_EQ(errors().size(), 1u) << c.request;
        EXPECT_NE(errors()[0].find(std::string("changed to \"") + c.name + "\""), std::string::npos)
                << errors()[0];
        EXPECT_TRUE(QFile::exists(QString::fromStdString(
                work + "/editor/email/canvas/" + PathUtils::asciiLower(c.name) + ".html")));
    }
    // Nothing was written outside the canvas folder.
    EXPECT_EQ(TestEnvironment::capture("find '" + work + "' -type f | wc -l"), "3\n");
}

TEST_F(MultipageControllerTest, AddBlankAndDuplicate)
{
    // Blank pages go to the end and count up like other names, and the newest is current, hence
    // [2] after two of them.
    setTree({{"Email", {"v"}}}, {0});
    route(MultipageController::AddBlankPageMessage, "");
    route(MultipageController::AddBlankPageMessage, "");
    Json::Value p = stored();
    EXPECT_EQ(treeText(p), "Email(v) Blank Blank_1");
    EXPECT_EQ(positionText(p), "[2]\n");
    EXPECT_EQ(p["pages"][1]["html"].asString(), kBlankHtml);
    EXPECT_EQ(announced(), (std::vector<std::string> {"Blank", "Blank_1"}));

    setTree({{"Email", {"v"}}}, {0});
    route(MultipageController::DuplicatePageMessage, "");
    // A copy becomes the current entry, so Email is made current again and the second copy is
    // taken from Email too.
    route(MultipageController::ActivatePageInPositionMessage, R"({"position":[0]})");
    route(MultipageController::DuplicatePageMessage, "");
    p = stored();
    // The copies come without the variation v, and they are added at the end: the second one
    // stands behind Email_1 and not directly behind Email.
    EXPECT_EQ(treeText(p), "Email(v) Email_1 Email_2");
    EXPECT_EQ(p["pages"][1]["headerContent"].asString(), "head of Email");
    EXPECT_EQ(p["pages"][1]["footerContent"].asString(), "foot of Email");
    EXPECT_EQ(p["pages"][1]["html"].asString(), "<html><body>Email</body></html>");

    setTree({{"Email", {"v", "w"}}}, {0});
    dialog->show(); // the dialog's own request does not open it again
    route(MultipageController::DuplicatePageMessage, R"({"position":[0,0]})");
    dialog->hide();
    // A copied variation goes right behind its source, so v_1 stands before w, and it becomes
    // current at [0,1].
    EXPECT_EQ(treeText(stored()), "Email(v,v_1,w)");
    EXPECT_EQ(positionText(stored()), "[0,1]\n");
}

TEST_F(MultipageControllerTest, DeletePageAdjustsAndAnnouncesTheCurrentEntry)
{
    struct Case
    {
        TreeSpec tree;
        std::vector<int> current;
        const char *request;
        const char *tree2;
        const char *position;
        const char *announced; // "" when nothing is announced
    };
    const TreeSpec abc = {{"A", {}}, {"B", {}}, {"C", {}}};
    // When the current entry is deleted, the next one in walk order takes over, starting again at
    // the top if there is none: B gives way to C, but C at the end gives way to A. When another
    // entry is deleted, the position moves so that it still names the same one: C goes from [2] to
    // [1]. Variations of a deleted page become pages at the end, unless deleteChildren is set.
    const Case cases[] = {
            {abc, {2}, R"({"position":[1]})", "A C", "[1]\n", ""},
            {abc, {1}, R"({"position":[1]})", "A C", "[1]\n", "C"},
            {abc, {2}, R"({"position":[2]})", "A B", "[0]\n", "A"},
            {{{"A", {"x", "y"}}}, {0}, R"({"position":[0]})", "x y", "[0]\n", "x"},
            {{{"A", {"x", "y"}}, {"B", {}}},
             {0, 1},
             R"({"position":[0,1]})",
             "A(x) B",
             "[1]\n",
             "B"},
            {{{"A", {"x", "y"}}}, {0, 1}, R"({"position":[0,1]})", "A(x)", "[0]\n", "A"},
            {{{"A", {"x", "y"}}}, {0, 1}, R"({"position":[0,0]})", "A(y)", "[0,0]\n", ""},
            // The variation on show stays in the tree, as a page: it stays current.
            {{{"A", {"x", "y"}}, {"B", {}}}, {0, 1}, R"({"position":[0]})", "B x y", "[2]\n", ""},
            {{{"A", {"x", "y"}}, {"B", {}}},
             {0, 1},
             R"({"position":[0],"deleteChildren":true})",
             "B",
             "[0]\n",
             "B"},
    };
    for (const Case &c : cases) {
        setTree(c.tree, c.current);
        EXPECT_EQ(route(MultipageController::DeletePageMessage, c.request), "");
        const Json::Value p = stored();
        EXPECT_EQ(treeText(p), c.tree2) << c.request;
        EXPECT_EQ(positionText(p), c.position) << c.request;
        const auto calls = pageCalls(editor);
        // The first and last calls are read next, and calls[1] when a name is announced, so fewer
        // than two must stop the test here.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front().first, WebBrowserController::NotifyPageDeleted);
        EXPECT_EQ(calls.back().first, WebBrowserController::RefreshEditorPages);
        if (*c.announced) {
            EXPECT_EQ(announced(), std::vector<std::string> {c.announced}) << c.request;
            EXPECT_EQ(param(calls[1].second, "pageName"), c.announced);
        } else {
            EXPECT_TRUE(announced().empty()) << c.request;
            // The entry on show has not changed, so nothing but the delete notice and the refresh
            // may reach the editor page.
            EXPECT_EQ(calls.size(), 2u);
        }
    }
}

namespace {

// Every position of a tree, in tree order.
std::vector<std::vector<int>> positionsOf(const TreeSpec &tree)
{
    // A page comes directly before its variations: A(x,y) B gives [0], [0,0], [0,1], [1].
    std::vector<std::vector<int>> out;
    for (size_t i = 0; i < tree.size(); ++i) {
        out.push_back({static_cast<int>(i)});
        for (size_t j = 0; j < tree[i].variations.size(); ++j)
            out.push_back({static_cast<int>(i), static_cast<int>(j)});
    }
    return out;
}

// Writes the indices without spaces or a line break, so {1,0} becomes "[1,0]" and an empty
// position "[]". The text is used both inside requests and in the keys of the recorded cases.
std::string positionJson(const std::vector<int> &position)
{
    std::string out = "[";
    for (size_t k = 0; k < position.size(); ++k)
        out += (k ? "," : "") + std::to_string(position[k]);
    return out + "]";
}

// The name of the entry that the project's position names ("" for none).
std::string currentName(const Json::Value &project)
{
    // A position that is empty, does not start with an integer or points outside the list on
    // either level gives "", so nothing past the end is read.
    const Json::Value position = JsonHelper::getArray(project, "position");
    if (position.empty() || !position[0].isInt())
        return "";
    const Json::Value pages = JsonHelper::getArray(project, "pages");
    const int i = position[0].asInt();
    if (i < 0 || i >= static_cast<int>(pages.size()))
        return "";
    if (position.size() == 1)
        return JsonHelper::getString(pages[i], "name");
    const Json::Value variations = JsonHelper::getArray(pages[i], "pages");
    const int j = position[1].asInt();
    return j >= 0 && j < static_cast<int>(variations.size())
            ? JsonHelper::getString(variations[j], "name")
            : "";
}

// The recorded cases are read from the source tree, not from the temporary folders that the tests
// create.
std::string expectedFile(const std::string &name)
{
    return TestEnvironment::sourceDir() + "/tests/multiplatform/Controllers/PageTreeExpected/"
            + name;
}

} // namespace

// Deleting, moving, renaming and walking the tree, over every position of several trees: where
// the entry on show stays the current one, the tree, the position and every message to the
// editor page, the window and the log are what they were (recorded from the earlier page
// controller in PageTreeExpected/edits.txt). Where the old position came to name another entry
// while the one on show stayed in the tree, that entry now stays current.
TEST_F(MultipageControllerTest, EditsThatKeepTheEntryOnShowSendWhatTheyAlwaysSent)
{
    const std::vector<TreeSpec> trees = {{{"A", {}}, {"B", {}}, {"C", {}}},
                                         {{"A", {"x", "y"}}, {"B", {}}},
                                         {{"A", {"x"}}, {"B", {"y", "z"}}, {"C", {}}},
                                         {{"A", {"x", "y"}}}};
    struct Step
    {
        int message;
        std::string request;
    };
    // Per case: the tree, the position, and the messages sent, tab-separated.
    std::string record;
    // All three maps use the key of a case. now holds the tree, the position and the sent messages
    // after the step, while before and nameAfter hold the name of the current entry on either side
    // of it.
    std::map<std::string, std::vector<std::string>> now;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> nameAfter;
    int index = 0;
    for (const TreeSpec &tree : trees) {
        // A tree with n entries has n steps of each of four kinds, n × n moves and two walks, each
        // run from n starting positions. For n = 3 that is 3 × (12 + 9 + 2) = 69 cases, and the
        // four trees give 69 + 136 + 372 + 69 = 646.
        const auto positions = positionsOf(tree);
        std::vector<Step> steps;
        for (const auto &p : positions) {
            steps.push_back({MultipageController::DeletePageMessage,
                             "{\"position\":" + positionJson(p) + "}"});
            steps.push_back({MultipageController::DeletePageMessage,
                             "{\"position\":" + positionJson(p) + ",\"deleteChildren\":true}"});
            steps.push_back({MultipageController::ActivatePageInPositionMessage,
                             "{\"position\":" + positionJson(p) + "}"});
            steps.push_back({MultipageController::ChangePageNameMessage,
                             "{\"name\":\"Renamed\",\"position\":" + positionJson(p) + "}"});
            for (const auto &q : positions)
                steps.push_back({MultipageController::MovePageMessage,
                                 "{\"initial_pos\":" + positionJson(p)
                                         + ",\"new_pos\":" + positionJson(q) + "}"});
        }
        steps.push_back({MultipageController::ActivateNextPageMessage, ""});
        steps.push_back({MultipageController::ActivatePrevPageMessage, ""});
        for (const auto &current : positions) {
            for (const Step &step : steps) {
                setTree(tree, current);
                // The running number makes each key unique, and it depends on the order of the
                // trees and steps. Adding or moving one shifts the keys after it, and the message
                // numbers are in the key as well, so edits.txt then has to be recorded again.
                const std::string key = std::to_string(index++) + " "
                        + treeText(makeTree(tree, current)) + " " + positionJson(current) + " "
                        + std::to_string(step.message) + " " + step.request;
                // Has to be read before the step is routed, since it is compared later with the
                // name found afterwards.
                before[key] = currentName(stored());
                route(step.message, step.request);
                const Json::Value after = stored();
                nameAfter[key] = currentName(after);
                // Collected receiver by receiver: page calls, announced names, errors, alerts. A
                // change in the order between two receivers would not show up here, but one within
                // the page calls would.
                std::string sent;
                for (const auto &call : pageCalls(editor))
                    sent += " " + std::to_string(call.first) + ":" + call.second;
                for (const std::string &name : announced())
                    sent += " shown:" + name;
                for (const std::string &error : errors())
                    sent += " error:" + error;
                for (const std::string &alert :
                     alerts.requests(AlertsController::DisplayEditorAlertDialogMessage))
                    sent += " alert:" + alert;
                // Line breaks are dropped from the position and turned into "|" in the messages,
                // because a record must fit on one line of the file.
                now[key] = {treeText(after),
                            std::regex_replace(positionText(after), std::regex("\n"), ""),
                            std::regex_replace(sent, std::regex("\n"), "|")};
                record += key + "\t" + now[key][0] + "\t" + now[key][1] + "\t" + now[key][2] + "\n";
            }
        }
    }
    // With this variable set to a folder, the run writes a new edits.txt there and returns before
    // anything is compared.
    if (const char *to = getenv("PW_RECORD_EXPECTED")) {
        TestEnvironment::writeFile(std::string(to) + "/edits.txt", record);
        return;
    }
    std::istringstream expected(TestEnvironment::readFile(expectedFile("edits.txt")));
    size_t same = 0;
    size_t followed = 0;
    for (std::string line; std::getline(expected, line);) {
        std::vector<std::string> old;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            old.push_back(field);
        // A step that sent nothing leaves a line ending in a tab, and getline yields no field for
        // the empty rest. Padding to four puts that empty field back, so the comparison below has
        // three values on each side.
        old.resize(4);
        const std::string &key = old[0];
        // Checked before now[key] is used, because the index operator would add an empty entry for
        // an unknown key and so spoil the final count.
        ASSERT_EQ(now.count(key), 1u) << key;
        const std::vector<std::string> &got = now[key];
        if (got == std::vector<std::string>(old.begin() + 1, old.end())) {
            ++same;
            continue;
        }
        // Only the position differs: the old one named another entry although the one on
        // show stayed in the tree, and that entry is now the current one.
        EXPECT_EQ(got[0], old[1]) << key;
        EXPECT_EQ(got[2], old[3]) << key;
        EXPECT_NE(got[1], old[2]) << key;
        // This is the condition for accepting another position: the name that was current before
        // the step must be current after it.
        EXPECT_EQ(nameAfter[key], before[key]) << key;
        ++followed;
    }
    // Each expected line has found its case above, so equal totals mean that no case ran without a
    // line in the file.
    EXPECT_EQ(same + followed, now.size());
    // Most of the 646 cases must match the record exactly, so a change that moves many positions
    // fails even if the current name is kept.
    EXPECT_GT(same, 500u);
    EXPECT_GT(followed, 0u);
}

TEST_F(MultipageControllerTest, TheTreeNeverLosesItsLastPage)
{
    // In the first row A is the only entry. In the second, x would go together with A because of
    // deleteChildren, which would leave the tree empty too.
    const std::pair<TreeSpec, const char *> cases[] = {
            {{{"A", {}}}, R"({"position":[0]})"},
            {{{"A", {"x"}}}, R"({"position":[0],"deleteChildren":true})"},
    };
    for (const auto &c : cases) {
        setTree(c.first, {0});
        const std::string before = JsonHelper::WriteJsonToString(stored());
        EXPECT_EQ(route(MultipageController::DeletePageMessage, c.second), "");
        // The whole project is compared as text, so a change to the position or to an entry's
        // content would be noticed as well as one to the tree.
        EXPECT_EQ(JsonHelper::WriteJsonToString(stored()), before);
        EXPECT_EQ(errors(), std::vector<std::string> {"Trying to remove all available variations"});
        ASSERT_EQ(alerts.requests(AlertsController::DisplayEditorAlertDialogMessage).size(), 1u);
        EXPECT_EQ(alerts.requests(AlertsController::DisplayEditorAlertDialogMessage)[0],
                  "{\"message\":\"Trying to remove all available "
                  "variations\",\"okButton\":\"OK\"}\n");
        // The refusal is logged and shown as an alert, but the editor page hears nothing, not even
        // a refresh.
        EXPECT_TRUE(pageCalls(editor).empty());
    }
}

TEST_F(MultipageControllerTest, MovePageKeepsTheCurrentEntryCurrent)
{
    struct Case
    {
        TreeSpec tree;
        std::vector<int> current;
        const char *request;
        const char *tree2;
        const char *position;
    };
    const TreeSpec abc = {{"A", {}}, {"B", {}}, {"C", {}}};
    const TreeSpec xyz = {{"A", {"x", "y", "z"}}, {"B", {"b0", "b1"}}};
    // new_pos counts in the tree as it was before the move, and the entry lands in front of what
    // stood there: A moved from [0] to [2] ends up before C, at [1]. With [2,0] the target is C,
    // which slides to index 1 once A is taken out, so A becomes [1,0]. An index past the end, such
    // as [9] or [0,5], adds at the end.
    const Case cases[] = {
            {abc, {0}, R"({"initial_pos":[0],"new_pos":[2]})", "B A C", "[1]\n"},
            {abc, {0}, R"({"initial_pos":[2],"new_pos":[0]})", "C A B", "[1]\n"},
            {abc, {1}, R"({"initial_pos":[0],"new_pos":[9]})", "B C A", "[0]\n"},
            {xyz,
             {0, 0},
             R"({"initial_pos":[0,0],"new_pos":[0,2]})",
             "A(y,x,z) B(b0,b1)",
             "[0,1]\n"},
            {xyz,
             {0, 0},
             R"({"initial_pos":[0,0],"new_pos":[1,1]})",
             "A(y,z) B(b0,x,b1)",
             "[1,1]\n"},
            {xyz, {1}, R"({"initial_pos":[0,2],"new_pos":[1]})", "A(x,y) z B(b0,b1)", "[2]\n"},
            {abc, {0}, R"({"initial_pos":[0],"new_pos":[2,0]})", "B C(A)", "[1,0]\n"},
            {abc, {2}, R"({"initial_pos":[2],"new_pos":[0,5]})", "A(C) B", "[0,0]\n"},
    };
    for (const Case &c : cases) {
        setTree(c.tree, c.current);
        EXPECT_EQ(route(MultipageController::MovePageMessage, c.request), "");
        const Json::Value p = stored();
        EXPECT_EQ(treeText(p), c.tree2) << c.request;
        EXPECT_EQ(positionText(p), c.position) << c.request;
        // The entry on show is the same after each move, so the editor page needs no message.
        EXPECT_TRUE(pageCalls(editor).empty());
        EXPECT_TRUE(errors().empty()) << c.request;
    }
}

TEST_F(MultipageControllerTest, PositionsNamingNoEntryAreRefusedAndChangeNothing)
{
    struct Case
    {
        int message;
        const char *request;
        const char *handler;
        const char *answer;
    };
    // The tree is A(x) B, so the valid positions are [0], [0,0] and [1]. The rows cover indices
    // just past the end, negative ones, a fraction, a string, three levels, an empty list and a
    // missing position.
    const Case cases[] = {
            {MultipageController::ActivatePageInPositionMessage, R"({"position":[5]})",
             "ActivatePageInPosition", ""},
            {MultipageController::ActivatePageInPositionMessage, R"({"position":[0,2]})",
             "ActivatePageInPosition", ""},
            {MultipageController::ActivatePageInPositionMessage, R"({"position":[0,0,0]})",
             "ActivatePageInPosition", ""},
            {MultipageController::ActivatePageInPositionMessage, R"({"position":"0"})",
             "ActivatePageInPosition", ""},
            {MultipageController::ActivatePageInPositionMessage, R"({})", "ActivatePageInPosition",
             ""},
            {MultipageController::DuplicatePageMessage, R"({"position":[-1]})", "DuplicatePage",
             ""},
            {MultipageController::DuplicatePageMessage, R"({"position":[1,0]})", "DuplicatePage",
             ""},
            {MultipageController::AddPageMessage, R"({"name":"N","position":[4,0]})", "AddPage",
             ""},
            {MultipageController::AddPageMessage, R"({"name":"N","position":[]})", "AddPage", ""},
            {MultipageController::DeletePageMessage, R"({"position":[2]})", "DeletePage", ""},
            {MultipageController::DeletePageMessage, R"({"position":[0,-1]})", "DeletePage", ""},
            {MultipageController::DeletePageMessage, R"({"position":[1.5]})", "DeletePage", ""},
            {MultipageController::MovePageMessage, R"({"initial_pos":[3],"new_pos":[0]})",
             "MovePage", ""},
            {MultipageController::MovePageMessage, R"({"initial_pos":[1],"new_pos":[-1]})",
             "MovePage", ""},
            {MultipageController::MovePageMessage, R"({"initial_pos":[1],"new_pos":[0,-1]})",
             "MovePage", ""},
            // A page with variations never becomes a variation.
            {MultipageController::MovePageMessage, R"({"initial_pos":[0],"new_pos":[1,0]})",
             "MovePage", ""},
            // No page at the adjusted index: B moved below itself.
            {MultipageController::MovePageMessage, R"({"initial_pos":[1],"new_pos":[2,0]})",
             "MovePage", ""},
            {MultipageController::MovePageMessage, R"({"initial_pos":[1]})", "MovePage", ""},
            {MultipageController::ChangePageNameMessage, R"({"name":"New","position":[3]})",
             "ChangePageName", "{\"name\":\"New\",\"success\":false}\n"},
            {MultipageController::ChangePageNameMessage, R"({"name":" New ","position":[0,1]})",
             "ChangePageName", "{\"name\":\"New\",\"success\":false}\n"},
    };
    for (const Case &c : cases) {
        setTree({{"A", {"x"}}, {"B", {}}}, {0});
        const std::string before = JsonHelper::WriteJsonToString(stored());
        // A refused rename still answers, with the trimmed name it was given and success false.
        // The other messages answer with empty text.
        EXPECT_EQ(route(c.message, c.request), c.answer) << c.request;
        EXPECT_EQ(JsonHelper::WriteJsonToString(stored()), before) << c.request;
        // One line is logged per refusal, and it names the handler that refused, so the wording is
        // fixed by the handler column.
        EXPECT_EQ(errors(),
                  std::vector<std::string> {std::string("Invalid \"position\" param on ")
                                            + c.handler})
                << c.message << " " << c.request;
        EXPECT_TRUE(pageCalls(editor).empty()) << c.request;
        EXPECT_TRUE(announced().empty());
    }
}

TEST_F(MultipageControllerTest, ChangePageNameFollowsTheNameRules)
{
    const std::string characters =
            "The following characters  \\ / : * ? \" < > | are not allowed in the layout name.";
    struct Case
    {
        std::string name;
        std::vector<int> position;
        bool success;
        std::string answerName;
        std::string alert;
        const char *tree2;
    };
    const std::string forty(40, 'n');
    const std::string thirtyFive(35, 'm');
    // The name is trimmed before it is checked. A refused name is answered with the one the entry
    // still has, except a name that is too long, which is answered with its first 35 characters:
    // 40 letters n come back as 35. The entry's exact present name counts as taken, but the same
    // name in another letter case is accepted.
    const Case cases[] = {
            {"  Spring\t", {1}, true, "Spring", "", "A(x) Spring"},
            {"b", {1}, true, "b", "", "A(x) b"}, // own name, other letter case
            {"X", {1}, false, "B", "The selected name \"X\" already exists.", "A(x) B"},
            {"B", {1}, false, "B", "The selected name \"B\" already exists.", "A(x) B"},
            {"a/b", {1}, false, "B", characters, "A(x) B"},
            {"..", {1}, false, "B", characters, "A(x) B"},
            {"  ", {0, 0}, false, "x", "The name is empty.", "A(x) B"},
            {forty,
             {1},
             false,
             std::string(35, 'n'),
             "Layout names can not contain more than 35 characters.",
             "A(x) B"},
            {thirtyFive, {0, 0}, true, thirtyFive, "", nullptr},
    };
    for (const Case &c : cases) {
        setTree({{"A", {"x"}}, {"B", {}}}, {1});
        // The request is built as JSON and not as a literal, so tabs and other special characters
        // in a name are escaped by the writer.
        Json::Value request(Json::objectValue);
        request["name"] = c.name;
        request["position"] = Json::Value(Json::arrayValue);
        for (int index : c.position)
            request["position"].append(index);
        const Json::Value answer =
                JsonHelper::readObject(route(MultipageController::ChangePageNameMessage,
                                             JsonHelper::WriteJsonToString(request)));
        EXPECT_EQ(answer["success"].asBool(), c.success) << c.name;
        EXPECT_EQ(answer["name"].asString(), c.answerName) << c.name;
        // The row with 35 characters, the longest name allowed, gives no tree text, so it is
        // checked by the answer and the messages alone.
        if (c.tree2) {
            EXPECT_EQ(treeText(stored()), c.tree2) << c.name;
        }
        const auto calls = pageCalls(editor);
        // The refresh comes last in either case. After a refusal it is the one message the editor
        // page gets, as the size check below shows.
        EXPECT_EQ(calls.back().first, WebBrowserController::RefreshEditorPages);
        if (c.success) {
            EXPECT_TRUE(alerts.requests(AlertsController::DisplayEditorAlertDialogMessage).empty());
            EXPECT_EQ(calls.front().first, WebBrowserController::NotifyPageRenamed);
            EXPECT_EQ(param(calls.front().second, "newName"), c.answerName);
            // Only a rename of the current entry is announced.
            EXPECT_EQ(announced().size(), c.position == std::vector<int> {1} ? 1u : 0u);
        } else {
            ASSERT_EQ(alerts.requests(AlertsController::DisplayEditorAlertDialogMessage).size(), 1u)
                    << c.name;
            const Json::Value alert = JsonHelper::readObject(
                    alerts.requests(AlertsController::DisplayEditorAlertDialogMessage)[0]);
            EXPECT_EQ(alert["message"].asString(), c.alert);
            EXPECT_EQ(alert["okButton"].asString(), "OK");
            EXPECT_EQ(calls.size(), 1u);
            EXPECT_TRUE(announced().empty());
        }
    }
}

TEST_F(MultipageControllerTest, GeneratedNamesKeepCountingAndIgnoreCase)
{
    // These calls go to the controller directly with a project built here, so the tree stored in
    // the project controller plays no part.
    Json::Value project = makeTree({{"base", {"BASE_1"}}}, {0});
    for (int k = 2; k < 500; ++k)
        project["pages"].append(makeEntry("base_" + std::to_string(k)));
    // The names base_2 to base_499 are pages, and BASE_1 is a variation in capitals. It counts as
    // taken all the same, so the first free number is 500.
    EXPECT_EQ(controller->generateName(project, "base"), "base_500");
    EXPECT_EQ(controller->generateName(project, "Other"), "Other");
    EXPECT_TRUE(controller->checkNameExists(project, "Base_1"));
    EXPECT_FALSE(controller->checkNameExists(project, "base_500"));
    EXPECT_EQ(controller->updateCurrentPagePositionByName(project, "BASE_1"),
              (std::vector<int> {0, 0}));
    // An unknown name gives [0], which is also the position this project was built with, and
    // leaves one line in the log.
    EXPECT_EQ(controller->updateCurrentPagePositionByName(project, "gone"), std::vector<int> {0});
    EXPECT_EQ(errors(),
              std::vector<std::string> {"Could not find name \"gone\" in the variations list, not "
                                        "updating current index"});
}

TEST_F(MultipageControllerTest, ShowPageManagerRunsTheDialogWithTheTree)
{
    setTree({{"A", {"x"}}}, {0});
    route(MultipageController::RefreshPagesUIMessage, "");
    bool shown = false;
    // The hook has to be set before the message is routed, because the route call does not return
    // until the modal dialog is closed. It runs inside that call, so shown can be captured by
    // reference.
    whenModal([&](QWidget *w) {
        shown = w == dialog.get() && w->windowTitle() == "Pages";
        static_cast<QDialog *>(w)->accept();
    });
    EXPECT_EQ(route(MultipageController::ShowPageManagerMessage, ""), "");
    EXPECT_TRUE(shown);
    // Page A and its variation x, so the dialog lists both levels.
    EXPECT_EQ(dialogItems().size(), 2u);
}

} // namespace
