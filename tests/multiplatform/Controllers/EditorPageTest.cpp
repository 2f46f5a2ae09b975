/*
 * Drives the editor page in a real web view and checks its canvas, its undo history, its project
 * record and its two export renderings against each other. A test stores a project and its page
 * files, reloads the view, then acts as the user does (mouse, keys, tool clicks) or as native
 * components do (numbered page methods sent through the dispatcher). Results come back as JSON
 * text or as values of evaluated script. The fixture's dispatcher ties real controllers to
 * recording receivers, and useProject has to run before loadEditor. The later tests compare the
 * page's rewriting of HTML text with script that does the same job by parsing.
 */
#include "AlertsController.h"
#include "AppController.h"
#include "EmailPagesSupport.h"
#include "FirstLaunchController.h"
#include "GuiTestSupport.h"
#include "LoggerController.h"
#include "LoggerStandIn.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "MultipageController.h"
#include "MultipageDelegate.h"
#include "NetworkController.h"
#include "PagesTestSupport.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "ResourcesController.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"
#include "WebBrowserLinuxController.h"
#include "WebBrowserLinuxDelegate.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebFrame>
#include <QWebPage>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace {

using GuiTestSupport::waitFor;
using W = WebBrowserController;

// The run "</div></body>" at the end is searched for by the helpers and tests that put content
// into the e-mail, so nothing may come between the two tags. If the search found nothing,
// std::string::replace would throw std::out_of_range.
const char kEmailPage[] = "<!DOCTYPE html><html><head><title>Spring</title></head>"
                          "<body style=\"background-color:#f4f5f7;\"><div class=\"pw-email\" "
                          "data-pw-width=\"%W\" style=\"max-width:%Wpx;\"></div></body></html>";

// Fills both places of the width: editorPage(320) gives data-pw-width="320" and max-width:320px,
// so the width the editor reads and the width the page is drawn with agree.
std::string editorPage(int width)
{
    return std::regex_replace(kEmailPage, std::regex("%W"), std::to_string(width));
}

// The editor page in a real web view with the real project controller, file services, page
// tree and bridge; the neighbours that only record are stand-ins.
class EditorPageTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps GoogleTest from running the test body, but TearDown still runs.
    // The temporary folder comes first because the file services take its path, and attaching
    // comes last, when each receiver exists.
    void SetUp() override
    {
        work = TestEnvironment::makeTempDir("work");
        ASSERT_TRUE(GuiTestSupport::copyEditorPage(work));
        files = std::make_unique<TestFileSystem>(&dispatcher, TestEnvironment::shareDir(), work);
        // The view lives in the parent widget, which is sized and shown so that page elements have
        // real positions for the mouse clicks of the tests.
        bridge = std::make_unique<WebBrowserLinuxController>(&dispatcher, &parent);
        parent.resize(1100, 800);
        parent.show();
        bridge->view()->resize(1100, 800);
        pages = std::make_unique<MultipageController>(&dialog, nullptr, &dispatcher);
        // Pairs each message code with its receiver. The network controller has no entry, so a
        // test that needs it attaches one of its own and detaches it again.
        for (auto pair : std::vector<std::pair<int, MessageReceiver *>> {
                     {MessageCodes::ProjectController, &project},
                     {MessageCodes::AppController, &app},
                     {MessageCodes::FileSystemController, files.get()},
                     {MessageCodes::WebBrowserController, bridge.get()},
                     {MessageCodes::AlertsController, &alerts},
                     {MessageCodes::LoggerController, &logger},
                     {MessageCodes::PreferencesController, &preferences},
                     {MessageCodes::MainWindowController, &mainWindow},
                     {MessageCodes::MultipageController, pages.get()},
                     {MessageCodes::ResourcesController, &resources},
                     {MessageCodes::FirstLaunchController, &firstLaunch}})
            dispatcher.AttachReceiver(pair.first, pair.second);
    }

    // The bridge goes first, while the receivers it talks to still exist; left to member
    // destruction, the page controller declared after it would go before it. It is detached before
    // it is destroyed, so that the dispatcher holds no pointer to a deleted receiver.
    void TearDown() override
    {
        dispatcher.DeAttachReceiver(MessageCodes::WebBrowserController);
        bridge.reset();
    }

    // Stores the project and writes its pages into the canvas folder, as opening does.
    void useProject(const Json::Value &tree)
    {
        // Writes the top-level pages and one level of variations below them, which is the depth
        // the test projects have.
        for (const Json::Value &page : JsonHelper::getArray(tree, "pages")) {
            writePage(page);
            for (const Json::Value &variation : JsonHelper::getArray(page, "pages"))
                writePage(variation);
        }
        std::string text = JsonHelper::WriteJsonToString(tree);
        dispatcher.RouteMessage(ProjectController::SetProjectDataMessage, text);
    }
    void writePage(const Json::Value &page)
    {
        std::string name = JsonHelper::getString(page, "name");
        // File names are the page names in lower case: "Spring Small" is written as "spring
        // small.html". The cast to unsigned char is needed because std::tolower is undefined for
        // negative values, which bytes of UTF-8 names can be where char is signed.
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        TestEnvironment::writeFile(work + "/editor/email/canvas/" + name + ".html",
                                   JsonHelper::getString(page, "html"));
    }

    // Waits in two stages: first until the page's side of the bridge reports ready, then until the
    // page named current is on show in the canvas. A test that wants the editor without a page on
    // show has to do the first stage by itself.
    void loadEditor(const std::string &current)
    {
        dispatcher.Ask(W::RefreshWebBrowserMessage);
        ASSERT_TRUE(waitFor([this] { return js("!!(window.__pwt && __pwt.ready)").toBool(); }));
        waitShown(current);
    }
    void waitShown(const std::string &name)
    {
        // While the canvas is loading the script gives false, which becomes the text "false" and
        // equals none of the page names used here, so one comparison covers both conditions. A
        // timeout prints the name waited for.
        ASSERT_TRUE(waitFor([&] {
            return js("pw.editor.isLoaded() && pw.editor.current").toString().toStdString() == name;
        })) << name;
    }

    // Runs in the editor page, not in the canvas, which is an iframe; scripts reach the canvas
    // document through pw.editor.doc(). Arrays come back as lists, and a script that throws gives
    // an invalid value whose toList() is empty.
    QVariant js(const QString &script)
    {
        return bridge->view()->page()->mainFrame()->evaluateJavaScript(script);
    }
    // A page method through the bridge, as native components call it.
    std::string call(int method, const Json::Value &params = Json::Value())
    {
        // The parameters travel as JSON text inside the JSON request, for example
        // {"method":N,"params":"{\"type\":\"simple\"}"}. A null value leaves the key out, whereas
        // an empty object would still be sent. Requests with params of another form are built by
        // the tests themselves and given to the dispatcher directly.
        Json::Value request(Json::objectValue);
        request["method"] = method;
        if (!params.isNull())
            request["params"] = JsonHelper::WriteJsonToString(params);
        return dispatcher.Ask(W::SendMessageMessage, JsonHelper::WriteJsonToString(request));
    }
    // For methods whose response is a boolean. Copying and pasting answer with words such as
    // "copied" or "pasted", which their tests read with asString.
    bool response(int method) { return JsonHelper::readObject(call(method))["response"].asBool(); }

    // What the user does with the mouse: a tool of the panels, a click into the canvas.
    void useTool(const QString &selector)
    {
        // The click is made by script, so it needs neither a visible tool nor a pointer position.
        // The selector is set between single quotes, so attribute values inside it have to use
        // double quotes.
        js("document.querySelector('" + selector + "').click()");
    }
    // A real click of the mouse near the top left corner of a part of the canvas.
    void clickCanvas(const QString &selector, int index = 0)
    {
        // Adds up the frame's position, its border of 1 pixel, the element's position in the frame
        // and a small inset. With a frame at left 300 and an element 600 wide at left 20 the click
        // lands at 300 + 1 + 20 + min(300, 4) = 325. The element is scrolled into view before it
        // is measured, or the point could lie outside the visible canvas.
        const QVariantList at =
                js(QString("(function () { var e = pw.editor.doc().querySelectorAll('%1')[%2];"
                           " e.scrollIntoView(); var f = document.getElementById('canvas')"
                           ".getBoundingClientRect(), r = e.getBoundingClientRect();"
                           " return [Math.round(f.left + 1 + r.left + Math.min(r.width / 2, 4)),"
                           " Math.round(f.top + 1 + r.top + Math.min(r.height / 2, 4))]; })()")
                           .arg(selector)
                           .arg(index))
                        .toList();
        // If the selector and index match nothing the script throws and the list is empty; this
        // stops before the list is indexed.
        ASSERT_EQ(at.size(), 2) << selector.toStdString();
        QTest::mouseClick(bridge->view(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(at[0].toInt(), at[1].toInt()));
    }
    // A real click of the mouse on the middle of an element of the editor page itself.
    void clickPage(const QString &selector)
    {
        ASSERT_TRUE(GuiTestSupport::clickPageElement(bridge->view(), selector));
    }
    bool shownOnPage(const QString &id)
    {
        return js(QString("getComputedStyle(pw.byId('%1')).display !== 'none'").arg(id)).toBool();
    }
    // Selects the parent of the selection whose name starts with prefix ("Row", "Column").
    void selectParent(const std::string &prefix)
    {
        // Asks the page for the names of the selection's parents and sends back the full name of
        // the first one that starts with prefix; rfind with position 0 tests only the start of the
        // text. Something has to be selected in the canvas beforehand, and a prefix without a
        // match fails the test.
        const Json::Value parents =
                JsonHelper::readObject(call(W::GetSelectionParents))["selectionParents"];
        for (const Json::Value &name : parents) {
            if (name.asString().rfind(prefix, 0) == 0) {
                Json::Value request(Json::objectValue);
                request["parent"] = name.asString();
                call(W::SelectParentElement, request);
                return;
            }
        }
        ADD_FAILURE() << "no parent " << prefix;
    }
    // Setting a value by script fires no event, so the change event that a user's edit would cause
    // is sent by hand; without it the page would not apply the style. Single quotes in the value
    // are escaped because the value sits in a single-quoted script string.
    void design(const QString &style, const QString &value)
    {
        js(QString("(function () { var i = document.querySelector('[data-style=\"%1\"]');"
                   " i.value = '%2'; i.dispatchEvent(new Event('change')); })()")
                   .arg(style, QString(value).replace("'", "\\'")));
    }
    void designEmail(const QString &key, const QString &value)
    {
        // Both arguments go into one arg call, which fills the two markers at once, so a percent
        // sign in the value cannot be taken for a marker. The escaping matters for the font list
        // "Georgia, 'Times New Roman', serif" used by buildNewsletter.
        js(QString("(function () { var i = document.querySelector('[data-email=\"%1\"]');"
                   " i.value = '%2'; i.dispatchEvent(new Event('change')); })()")
                   .arg(key, QString(value).replace("'", "\\'")));
    }
    // Pastes the clipboard's markup (if any) and text over the only text of the page's text
    // element, with the notice of an earlier paste hidden.
    void pasteIntoText(const std::string &html, const std::string &text)
    {
        // Gives the text element one paragraph and selects its content, so that the paste replaces
        // the "x" and what the element holds afterwards comes from the paste. Hiding the notice
        // lets a test tell a new notice from the one an earlier paste left.
        js("pw.show(pw.byId('notice'), false);"
           "var t = pw.editor.doc().querySelector('[data-pw-type=text]'); t.innerHTML = '<p>x</p>';"
           "var r = pw.editor.doc().createRange(); r.selectNodeContents(t.querySelector('p'));"
           "pw.editor.doc().getSelection().removeAllRanges(); "
           "pw.editor.doc().getSelection().addRange(r); t.focus();");
        // The clipboard takes ownership of the object in setMimeData, so it is neither deleted nor
        // reused here.
        auto *mime = new QMimeData;
        // The HTML format is left out altogether when there is no markup, which makes this a
        // plain-text paste for the page instead of a paste of empty markup.
        if (!html.empty())
            mime->setHtml(QString::fromStdString(html));
        mime->setText(QString::fromStdString(text));
        QApplication::clipboard()->setMimeData(mime);
        dispatcher.Ask(W::PasteBrowserMessage);
    }
    // The canvas document as the editor writes it for storing. Tests compare this text before and
    // after undo and redo, which is stricter than counting elements.
    std::string pageHtml() { return js("pw.tidy(pw.editor.doc())").toString().toStdString(); }
    int count(const QString &selector)
    {
        return js("pw.editor.doc().querySelectorAll('" + selector + "').length").toInt();
    }
    std::string projectNow()
    {
        // Hands the stored project to the page and gets it back with the page's current edits
        // merged in. Nothing is stored by this: a test that means to save has to route the result
        // to the project controller.
        return call(
                W::GetEditorProjectData,
                JsonHelper::readObject(dispatcher.Ask(ProjectController::GetProjectDataMessage)));
    }
    // Lists each logged call whose message code is at or above the warning code, with its code and
    // text. Tests compare the list with an empty vector instead of checking a count, so a failure
    // prints what was logged.
    std::vector<std::string> warnings() const
    {
        std::vector<std::string> out;
        for (const auto &c : logger.calls())
            if (c.type >= LoggerController::LogWarnMessagesMessage)
                out.push_back(std::to_string(c.type) + " " + c.text);
        return out;
    }

    // Builds a newsletter with every kind of row, element and style; answers the number of
    // changes made.
    int buildNewsletter()
    {
        // Counted by hand next to each change, and compared with the number of undos later. Clicks
        // that only select something are not counted. The sequence makes 27 changes, and a change
        // added here without its increment breaks the undo test.
        int steps = 0;
        useTool(".pw-tool[data-row=\"1\"]");
        ++steps;
        useTool(".pw-tool[data-type=\"heading\"]");
        ++steps;
        design("color", "#1f3a5f");
        ++steps;
        design("font-size", "30");
        ++steps;
        design("text-align", "center");
        ++steps;
        useTool(".pw-tool[data-type=\"image\"]");
        ++steps;
        design("alt", "Spring garden");
        ++steps;
        useTool(".pw-tool[data-row=\"2\"]");
        ++steps;
        useTool(".pw-tool[data-type=\"text\"]");
        ++steps;
        // Columns are numbered over the whole canvas: the first row has column 0 and the
        // two-column row has 1 and 2. Index 2 therefore puts the button into the second column,
        // beside the text.
        clickCanvas(".pw-col", 2);
        useTool(".pw-tool[data-type=\"button\"]");
        ++steps;
        design("background-color", "#dd6b20");
        ++steps;
        design("href", "https://example.com/shop");
        ++steps;
        useTool(".pw-tool[data-row=\"3\"]");
        ++steps;
        // The three-column row is the last one at this moment, so :last-child finds it. Each
        // column is clicked before its image is added, so that each column gets one.
        for (int col = 0; col < 3; ++col) {
            clickCanvas(".pw-row:last-child .pw-col", col);
            useTool(".pw-tool[data-type=\"image\"]");
            ++steps;
        }
        useTool(".pw-tool[data-row=\"4\"]");
        ++steps;
        useTool(".pw-tool[data-type=\"spacer\"]");
        ++steps;
        useTool(".pw-tool[data-row=\"1\"]");
        ++steps;
        useTool(".pw-tool[data-type=\"divider\"]");
        ++steps;
        useTool(".pw-tool[data-type=\"social\"]");
        ++steps;
        useTool(".pw-tool[data-type=\"spacer\"]");
        ++steps;
        // Selects the social element again, because the design field applies to the selection and
        // the spacer was added after it. The click itself is not a change and is not counted.
        clickCanvas("[data-pw-type=social]");
        design("padding", "20");
        ++steps;
        // The two fields set here belong to the e-mail as a whole and not to the selected element,
        // and each counts as one step.
        designEmail("background", "#eef2f7");
        ++steps;
        designEmail("font", "Georgia, 'Times New Roman', serif");
        ++steps;
        // The four-column row moves up above the three-column one, then goes away.
        clickCanvas(".pw-row", 3);
        // The click lands on something within the fourth row, so the row itself is selected
        // through its parent name. The row stays selected while it moves up, and so the remove
        // button takes away that same row along with its spacer.
        selectParent("Row");
        js("document.getElementById('btn-row-up').click()");
        ++steps;
        js("document.getElementById('btn-row-remove').click()");
        ++steps;
        return steps;
    }

    std::string work;
    // Declared ahead of the receivers because their initialisers take its address; members are
    // destroyed in reverse order, so it also outlives them.
    DispatcherManager dispatcher;
    ProjectController project {&dispatcher};
    RecordingReceiver app {&dispatcher,
                           {{AppController::UpdateProjectActionMessage, ""},
                            {AppController::SaveProjectActionMessage, ""},
                            {AppController::ExportAsWebActionMessage, ""}}};
    RecordingReceiver alerts {&dispatcher,
                              {{AlertsController::DisplayEditorAlertDialogMessage, "{}"}}};
    // Shared by the whole fixture. warnings() reads its record, and tests that expect particular
    // messages clear it first, to leave out what loading the page logged.
    RecordingReceiver logger {&dispatcher, loggerStandInAnswers()};
    RecordingReceiver preferences {&dispatcher,
                                   {{PreferencesController::GetFirstStartDateMessage, ""}}};
    RecordingReceiver mainWindow {&dispatcher,
                                  {{MainWindowController::OpenFromDragMessage, ""},
                                   {MainWindowController::SetPageNameToUIMessage, ""}}};
    // The answer a resource choice gives by default. Tests that need another file replace it with
    // answer() before they press the image button, since the page asks anew at each press.
    RecordingReceiver resources {
            &dispatcher,
            {{ResourcesController::SelectFromResourceWindowMessage,
              "{\"id\":7,\"path\":\"./resource-images/placeholder-3x2.png\"}"}}};
    // The empty object stands for somebody being logged in: the wizard then shows no log-in step.
    // The wizard test changes it to {"show":true} for the other case.
    RecordingReceiver firstLaunch {&dispatcher,
                                   {{FirstLaunchController::ShowWizardMessage, ""},
                                    {FirstLaunchController::CheckLoginWizardDialogMessage, "{}"}}};
    // Held by pointer because it is built from the temporary folder, which is known only in SetUp.
    // The bridge and the page controller are built there too.
    std::unique_ptr<TestFileSystem> files;
    // Declared before the bridge that is given its address, so it is still there when the bridge
    // is destroyed.
    QWidget parent;
    std::unique_ptr<WebBrowserLinuxController> bridge;
    MultipageDelegate dialog {&dispatcher};
    std::unique_ptr<MultipageController> pages;
};

// Shortens the building of project entries in the tests. Variations are entries of the same form
// nested under their page.
Json::Value page(const std::string &name, const std::string &html,
                 const std::vector<Json::Value> &variations = {})
{
    return EmailPagesSupport::pageEntry(name, html, variations);
}

// The position is a path of indexes into the page tree: {0} is the first page and {0, 0} its first
// variation. The default opens the first page, which is why tests load the editor with the name of
// the first entry.
Json::Value projectOf(std::vector<Json::Value> list, std::vector<int> position = {0})
{
    Json::Value project(Json::objectValue);
    project["pages"] = Json::Value(Json::arrayValue);
    for (auto &p : list)
        project["pages"].append(p);
    project["position"] = Json::Value(Json::arrayValue);
    for (int i : position)
        project["position"].append(i);
    return project;
}

// Separates two states in which there is nothing to ask about: no editor page at all, where the
// answer is an empty text, and an editor page without a document, where it is an explicit false.
// Callers have to cope with both.
TEST_F(EditorPageTest, QueriesBeforeTheFirstPageAnswerNoAndLogNothing)
{
    // Before the editor page has loaded: the Edit menu's questions get an empty answer and
    // nothing is logged.
    for (int method : {W::CanUndoEditorChange, W::CanRedoEditorChange, W::CanCopyEditorSelection,
                       W::CanPasteIntoEditor, W::CanDuplicateEditorElement, W::CanEditElementText,
                       W::CanDeleteEditorSelection, W::CanSelectAllInEditor})
        EXPECT_EQ(call(method), "") << method;
    EXPECT_EQ(warnings(), std::vector<std::string>());

    // Loaded, but no page on show yet: every question answers false.
    useProject(projectOf({page("Email", editorPage(600))}));
    // Without the page controller nobody tells the loaded editor which page to show, and this
    // holds it in the state the second half is about.
    dispatcher.DeAttachReceiver(MessageCodes::MultipageController);
    dispatcher.Ask(W::RefreshWebBrowserMessage);
    // Waits for the ready flag only. loadEditor would go on to wait for a page on show, which does
    // not come here.
    ASSERT_TRUE(waitFor([this] { return js("!!(window.__pwt && __pwt.ready)").toBool(); }));
    for (int method : {W::CanUndoEditorChange, W::CanRedoEditorChange, W::CanCopyEditorSelection,
                       W::CanPasteIntoEditor, W::CanDuplicateEditorElement, W::CanEditElementText,
                       W::CanDeleteEditorSelection, W::CanSelectAllInEditor, W::CanGoToEditorPanel,
                       W::CanSelectParentElement})
        EXPECT_EQ(call(method), "{\"response\":false}") << method;
}

// Walks the whole undo history down and up again and compares the page text at both ends, so a
// step that restores almost everything is caught as well.
TEST_F(EditorPageTest, BuildsAnEmailThenUndoesToEmptyAndRedoesToTheEnd)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    // Taken from the canvas after loading, not from the HTML that was stored, because the
    // comparison after the undos is with the text the editor writes.
    const std::string empty = pageHtml();
    EXPECT_FALSE(response(W::CanUndoEditorChange));

    const int steps = buildNewsletter();
    const std::string built = pageHtml();
    // Five rows are added (1, 2, 3, 4 and 1 columns) and one is removed, leaving 4. Eleven
    // elements are added and the spacer in the removed row goes with it, leaving 10.
    EXPECT_EQ(count(".pw-row"), 4);
    EXPECT_EQ(count("[data-pw-type]"), 10);
    for (const char *type : {"heading", "text", "image", "button", "divider", "spacer", "social"})
        EXPECT_GE(count(QString("[data-pw-type=%1]").arg(type)), 1) << type;
    // The web engine writes colours in decimal: #1f3a5f becomes rgb(31, 58, 95), since 0x1f is 31,
    // 0x3a is 58 and 0x5f is 95.
    EXPECT_NE(built.find("color: rgb(31, 58, 95)"), std::string::npos) << built;
    EXPECT_NE(built.find("href=\"https://example.com/shop\""), std::string::npos);
    EXPECT_NE(built.find("alt=\"Spring garden\""), std::string::npos);
    EXPECT_EQ(JsonHelper::readObject(call(W::GetEditorChanges))["changes"].asBool(), true);

    int undone = 0;
    // The bound of 100 ends the loop if the page went on offering undo for ever; the comparison
    // with steps then fails instead of the test hanging.
    while (response(W::CanUndoEditorChange) && undone < 100) {
        call(W::UndoEditorChange);
        ++undone;
    }
    EXPECT_EQ(undone, steps);
    EXPECT_EQ(pageHtml(), empty);
    // Undoing back to the loaded state counts as having nothing to save, because the state reached
    // is the one the editor started from.
    EXPECT_EQ(JsonHelper::readObject(call(W::GetEditorChanges))["changes"].asBool(), false);

    int redone = 0;
    while (response(W::CanRedoEditorChange) && redone < 100) {
        call(W::RedoEditorChange);
        ++redone;
    }
    EXPECT_EQ(redone, steps);
    EXPECT_EQ(pageHtml(), built);

    // A duplicate and typing are steps of their own.
    clickCanvas("[data-pw-type=heading]");
    // The duplicate is a step made by a command. The text set by script afterwards stands for
    // typing, of which the editor is not told, so the next undo has to notice it for itself.
    call(W::DuplicateEditorElement);
    EXPECT_EQ(count("[data-pw-type=heading]"), 2);
    js("pw.editor.doc().querySelector('[data-pw-type=heading] h2').textContent = 'Hello';");
    call(W::UndoEditorChange);
    // The first undo takes back only the typed text: both headings remain and the first one has
    // its default text again. The second undo takes back the duplicate. If typing were merged into
    // the step before it, one heading would already be left here.
    EXPECT_EQ(count("[data-pw-type=heading]"), 2);
    EXPECT_EQ(
            js("pw.editor.doc().querySelector('[data-pw-type=heading] h2').textContent").toString(),
            "Your headline");
    call(W::UndoEditorChange);
    EXPECT_EQ(count("[data-pw-type=heading]"), 1);
    EXPECT_EQ(warnings(), std::vector<std::string>());
}

// A design field that keeps the focus (a menu's undo leaves it there) shows no value once its
// element is no longer selected.
TEST_F(EditorPageTest, FocusedDesignFieldEmptiesWhenTheSelectionGoes)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    useTool(".pw-tool[data-row=\"1\"]");
    useTool(".pw-tool[data-type=\"image\"]");
    // Gives the field a value to show, and gives the history a step that is undone while the
    // element is still selected.
    design("background-color", "#ffd700");
    const QString field = "document.querySelector('[data-style=\"background-color\"]')";
    // The user opens the design panel and clicks into the field.
    useTool("#tab-design");
    // Keyboard focus goes to widgets of the active window, so the window is made active before the
    // view gets the focus; the check of document.activeElement depends on it.
    QApplication::setActiveWindow(bridge->view()->window());
    bridge->view()->setFocus();
    // The field belongs to the editor page and not to the canvas frame, so its rectangle needs no
    // frame offset as in clickCanvas. Four pixels inward keeps the click off the border.
    const QVariantList at = js("(function () { var r = " + field
                               + ".getBoundingClientRect();"
                                 " return [Math.round(r.left + 4), Math.round(r.top + 4)]; })()")
                                    .toList();
    ASSERT_EQ(at.size(), 2);
    QTest::mouseClick(bridge->view(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(at[0].toInt(), at[1].toInt()));
    ASSERT_TRUE(js("document.activeElement === " + field).toBool());
    EXPECT_EQ(js(field + ".value").toString(), "#ffd700");

    // Undo is called as a page method, the way a menu does it, so the focus never leaves the
    // field. The loop ends as soon as the selected element is undone away.
    while (response(W::CanUndoEditorChange) && js("!!pw.editor.selectedBlock()").toBool())
        call(W::UndoEditorChange);
    // Tells the two ends of the loop apart: running out of undo steps with the element still
    // selected would make the final check meaningless.
    ASSERT_FALSE(js("!!pw.editor.selectedBlock()").toBool());
    EXPECT_EQ(js(field + ".value").toString(), "");
    EXPECT_EQ(warnings(), std::vector<std::string>());
}

// Follows edits through page switches, a copy between pages, a save and a reload. The entries
// differ in width on purpose, so that a page shown with another page's width is noticed.
TEST_F(EditorPageTest, PagesAndVariationsKeepTheirOwnEditsHistoryAndWidth)
{
    useProject(projectOf(
            {page("Spring", editorPage(600), {page("Spring Small", editorPage(320))}),
             page("Offer", editorPage(640), {page("Offer Small", editorPage(360))}),
             page("Old", "<html><body><p id=\"kept\">Made elsewhere</p></body></html>")}));
    loadEditor("Spring");
    // The page asked for the other entries itself.
    ASSERT_TRUE(waitFor([this] { return js("Object.keys(pw.editor.pages).length").toInt() == 5; }));
    // The slider takes its width from the page's own data-pw-width, which is 600 here.
    EXPECT_EQ(js("pw.slider.width").toInt(), 600);

    useTool(".pw-tool[data-row=\"2\"]");
    useTool(".pw-tool[data-type=\"heading\"]");
    EXPECT_EQ(count(".pw-row"), 1);

    struct Stop
    {
        // The position is kept as JSON text, because it is pasted into the request as it stands:
        // "[1,0]" is the first variation of the second page.
        const char *position;
        const char *name;
        int width;
    };
    // "Old" carries no width marker, and the expected 600 is what the editor uses for such a page.
    const Stop stops[] = {{"[0,0]", "Spring Small", 320},
                          {"[1]", "Offer", 640},
                          {"[1,0]", "Offer Small", 360},
                          {"[2]", "Old", 600}};
    for (const Stop &stop : stops) {
        dispatcher.Ask(MultipageController::ActivatePageInPositionMessage,
                       std::string("{\"position\":") + stop.position + "}");
        waitShown(stop.name);
        EXPECT_EQ(js("pw.slider.width").toInt(), stop.width) << stop.name;
        // offsetWidth includes the canvas border of 1 pixel on each side, so a page of 320
        // measures 322 and the 2 is taken off.
        EXPECT_EQ(js("document.getElementById('canvas').offsetWidth").toInt() - 2, stop.width);
        // "Spring" has two undoable steps by now. A page shown for the first time must offer none,
        // so a history shared between pages would fail here.
        EXPECT_FALSE(response(W::CanUndoEditorChange)) << stop.name;
    }
    // The page made elsewhere is on show as it was, editable as text.
    EXPECT_EQ(js("pw.editor.doc().getElementById('kept').textContent").toString(),
              "Made elsewhere");
    // A page without the editor's e-mail structure has no elements to select, so its whole body is
    // made editable.
    EXPECT_EQ(js("pw.editor.doc().body.getAttribute('contenteditable')").toString(), "true");

    // Copy a row in one page, paste it into another.
    dispatcher.Ask(MultipageController::ActivatePageInPositionMessage, "{\"position\":[0]}");
    waitShown("Spring");
    // Coming back finds both the row and its undo step, so the edits and the history of a page
    // outlast the time it is off the canvas.
    EXPECT_EQ(count(".pw-row"), 1);
    EXPECT_TRUE(response(W::CanUndoEditorChange));
    clickCanvas(".pw-row");
    // The click selects something inside the row; the row itself has to be selected for the copy
    // to take it with its heading.
    selectParent("Row");
    EXPECT_EQ(JsonHelper::readObject(call(W::CopyEditorSelection))["response"].asString(),
              "copied");
    dispatcher.Ask(MultipageController::ActivatePageInPositionMessage, "{\"position\":[1]}");
    waitShown("Offer");
    EXPECT_EQ(count(".pw-row"), 0);
    // The row copied on "Spring" arrives on "Offer" as a single step with its heading inside: one
    // undo removes it and one redo brings it back.
    EXPECT_EQ(JsonHelper::readObject(call(W::PasteIntoEditor))["response"].asString(), "pasted");
    EXPECT_EQ(count(".pw-row"), 1);
    EXPECT_EQ(count("[data-pw-type=heading]"), 1);
    call(W::UndoEditorChange);
    EXPECT_EQ(count(".pw-row"), 0);
    call(W::RedoEditorChange);

    // Save: the project takes the pages, the page marks its saved point.
    std::string saved = projectNow();
    // Saving takes two steps in this order: the project controller stores the record, then the
    // page is told and marks its current state as the saved one. Without the notice the page would
    // go on reporting changes.
    dispatcher.RouteMessage(ProjectController::SetProjectDataMessage, saved);
    call(W::NotifyProjectDataSaved);
    EXPECT_FALSE(JsonHelper::readObject(call(W::GetEditorChanges))["changes"].asBool());
    const Json::Value before = JsonHelper::readObject(saved);

    // Reopen: the pages are written to the canvas again and the editor page reloads.
    useProject(before);
    // The record was saved with "Offer" on show, and reopening it starts there, so the position
    // came through the save.
    loadEditor("Offer");
    ASSERT_TRUE(waitFor([this] { return js("Object.keys(pw.editor.pages).length").toInt() == 5; }));
    EXPECT_EQ(count(".pw-row"), 1);
    const Json::Value after = JsonHelper::readObject(projectNow());
    // Compares the HTML of each page and the whole array of its variations with the record saved
    // before the reload. Equality means that loading and handing back a page adds nothing to it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(after["pages"][i]["html"], before["pages"][i]["html"]) << i;
        EXPECT_EQ(after["pages"][i]["pages"], before["pages"][i]["pages"]) << i;
    }
    EXPECT_NE(after["pages"][2]["html"].asString().find("<p id=\"kept\">Made elsewhere</p>"),
              std::string::npos);
    // A freshly loaded project has no changes, even though the pages went through the canvas
    // again.
    EXPECT_FALSE(JsonHelper::readObject(call(W::GetEditorChanges))["changes"].asBool());
}

// Checks the e-mail rendering for form, with an outside HTML checker as second opinion, then for
// the encoding of image names, and last against the web rendering of the same project.
TEST_F(EditorPageTest, EmailRenderingIsTableHtmlThatTidyAccepts)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    buildNewsletter();
    js("document.getElementById('btn-image').click()"); // the image chosen from the resources
    // The export methods take the project record as projectNow gives it, with the target folder
    // added as export_path.
    Json::Value projectData = JsonHelper::readObject(projectNow());
    projectData["export_path"] = work + "/export";
    const Json::Value rendered = JsonHelper::readObject(call(W::GetEmailExportPages, projectData));
    const std::string html = JsonHelper::getString(rendered["pages"][0], "html");
    ASSERT_FALSE(html.empty());
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("data-pw"), std::string::npos);
    EXPECT_EQ(html.find("<div"), std::string::npos);
    EXPECT_NE(html.find("<table role=\"presentation\""), std::string::npos);
    // The media query starts one pixel below the e-mail's width: 600 - 1 = 599. At the full width
    // the rules for narrow screens do not apply.
    EXPECT_NE(html.find("@media only screen and (max-width: 599px)"), std::string::npos);
    // Every image has its width, height and alt text.
    const std::regex img("<img [^>]*>");
    int images = 0;
    // Goes over each image tag of the rendering, because mail programs may lay out an image before
    // it is loaded or never load it, and the size and alternative text then stand in its place.
    for (auto it = std::sregex_iterator(html.begin(), html.end(), img);
         it != std::sregex_iterator(); ++it, ++images) {
        const std::string tag = it->str();
        for (const char *attribute : {" width=\"", " height=\"", " alt=\"", " src=\""})
            EXPECT_NE(tag.find(attribute), std::string::npos) << tag;
    }
    // Four images come from buildNewsletter and one from the resources. The bound of 8 therefore
    // also requires images that other elements bring along.
    EXPECT_GE(images, 8);

    const std::string file = work + "/email.html";
    TestEnvironment::writeFile(file, html);
    // The command's output goes to a file so that it can be searched and shown on failure. A wait
    // status holds the exit code times 256, and tidy exits with 1 for warnings and 2 for errors,
    // so a value below 512 lets warnings pass.
    const int status = TestEnvironment::run("tidy -errors -quiet '" + file + "' > '" + work
                                            + "/tidy.txt' 2>&1");
    EXPECT_LT(status, 2 * 256) << TestEnvironment::readFile(work + "/tidy.txt");
    EXPECT_EQ(TestEnvironment::readFile(work + "/tidy.txt").find("Error:"), std::string::npos)
            << TestEnvironment::readFile(work + "/tidy.txt");

    // Project image names reach the e-mail percent-encoded, the form the upload rewriting finds.
    resources.answer(ResourcesController::SelectFromResourceWindowMessage,
                     "{\"id\":8,\"path\":\"./images/logo@2x one(1)%20é:'#.png\"}");
    js("document.getElementById('btn-image').click()");
    // The path holds characters that mean something in an address, and the "@" in encoded form
    // shows that the image is in the canvas under its encoded name. Waiting is needed because the
    // image is looked for before the export is asked for.
    ASSERT_TRUE(waitFor(
            [&] { return js("!!pw.editor.doc().querySelector('img[src*=\"logo%402x\"]')").toBool(); }));
    const std::string encoded = JsonHelper::getString(
            JsonHelper::readObject(call(W::GetEmailExportPages, projectData))["pages"][0], "html");
    // Each name is encoded once from the file's own name: "@" becomes %40, a blank %20, "(" %28
    // and "#" %23. The "%20" in the name is part of the file name, so its percent sign is encoded
    // too and gives %2520. The colon stays as it is.
    EXPECT_NE(encoded.find("src=\"./images/logo%402x%20one%281%29%2520%C3%A9:%27%23.png\""),
              std::string::npos)
            << encoded;

    // The web rendering is the page itself, without editor markers.
    const Json::Value web = JsonHelper::readObject(call(W::GetWebExportPages, projectData));
    const std::string page = JsonHelper::getString(web["pages"][0], "html");
    // Unlike the e-mail, the web page keeps the editor's own structure and class names. Only what
    // belongs to editing, such as the selection mark and contenteditable, is taken out.
    EXPECT_NE(page.find("class=\"pw-email\""), std::string::npos);
    EXPECT_EQ(page.find("contenteditable"), std::string::npos);
    EXPECT_EQ(page.find("pw-selected"), std::string::npos);
}

// Each case lists text that has to be left after the paste and text that has to be gone, so both
// too little and too much filtering fail.
TEST_F(EditorPageTest, PastedMarkupKeepsOnlyTextAndSafeLinks)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    useTool(".pw-tool[data-row=\"1\"]");
    useTool(".pw-tool[data-type=\"text\"]");
    std::string deep;
    // Nesting 3000 levels deep shows that the filter copes with depth: the innermost text comes
    // through and none of the wrappers do.
    for (int i = 0; i < 3000; ++i)
        deep += "<div>";
    deep += "deep";
    struct Case
    {
        std::string pasted;
        std::vector<std::string> kept;
        std::vector<std::string> gone;
    };
    // Covers script, event handlers, script addresses, harmless links, frames and form controls,
    // deep nesting and sheer size. A refused link loses its tag but keeps its text, as "bad"
    // shows, while the label "Go" goes away with its button.
    const Case cases[] = {
            {"<p>Hi <script>window.parent.hit=1</script><b>there</b></p>",
             {"Hi ", "there"},
             {"<script", "hit"}},
            {"<img src=x onerror=\"parent.hit=1\"><a href=\"javascript:parent.hit=1\">bad</a>",
             {"bad"},
             {"<img", "onerror", "javascript:", "<a "}},
            {"<a href=\"https://example.com/a\" onclick=\"x()\">web</a> "
             "<a href=\"mailto:ann@example.com\">mail</a>",
             {"<a href=\"https://example.com/a\">web</a>",
              "<a href=\"mailto:ann@example.com\">mail</a>"},
             {"onclick"}},
            {"<iframe src=\"https://example.com/\"></iframe><form action=\"https://e.com\">"
             "<input value=\"v\"><button>Go</button></form>tail",
             {"tail"},
             {"<iframe", "<form", "<input", "Go"}},
            {deep, {"deep"}, {"<div"}},
            {std::string(3000000, 'a'), {"aaaa"}, {}},
    };
    for (const Case &c : cases) {
        // Resets the element before each case, as pasteIntoText does, so that nothing from the
        // previous paste is found by the searches below.
        js("var t = pw.editor.doc().querySelector('[data-pw-type=text]'); t.innerHTML = '<p>x</p>';"
           "var r = pw.editor.doc().createRange(); r.selectNodeContents(t.querySelector('p'));"
           "pw.editor.doc().getSelection().removeAllRanges(); "
           "pw.editor.doc().getSelection().addRange(r);"
           "t.focus();");
        auto *mime = new QMimeData;
        mime->setHtml(QString::fromStdString(c.pasted));
        // Both clipboard formats carry the markup. The page has to prefer the HTML one, otherwise
        // the tags would show up as visible text.
        mime->setText(QString::fromStdString(c.pasted));
        QApplication::clipboard()->setMimeData(mime);
        // The page leaves a text paste to the native command, which the page then cleans.
        EXPECT_EQ(JsonHelper::readObject(call(W::PasteIntoEditor))["response"].asString(), "");
        dispatcher.Ask(W::PasteBrowserMessage);
        const std::string text =
                js("pw.editor.doc().querySelector('[data-pw-type=text]').innerHTML")
                        .toString()
                        .toStdString();
        for (const auto &k : c.kept)
            EXPECT_NE(text.find(k), std::string::npos)
                    << c.pasted.substr(0, 80) << " -> " << text.substr(0, 300);
        for (const auto &g : c.gone)
            EXPECT_EQ(text.find(g), std::string::npos)
                    << c.pasted.substr(0, 80) << " -> " << text.substr(0, 300);
        // Applies to each case, but it is the 3,000,000 characters that put it to the test:
        // 200,000 characters are kept, and 100 more are allowed for the markup around them.
        EXPECT_LE(text.size(), 200100u);
    }
    // The pasted handlers would set "hit" on the canvas's parent, which is the editor page where
    // this script runs. Undefined means that none of them ran.
    EXPECT_EQ(js("typeof window.hit").toString(), "undefined");
}

// Pins down what native components may rely on when a request is wrong: an empty answer, exactly
// one warning that names the method, and an editor that goes on working.
TEST_F(EditorPageTest, UnknownMethodsAndUnreadableParamsAnswerEmptyAndAreLogged)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    // Drops what loading the editor recorded; the loop clears again for each case, so the count of
    // 1 belongs to a single request.
    logger.clear();
    struct Case
    {
        std::string request;
        std::string logged;
    };
    // A method number that the page does not know, and parameters it cannot read.
    const std::string load = std::to_string(W::LoadEditorPage);
    const std::string panel = std::to_string(W::GoToEditorPanel);
    // Four kinds of refusal: a number the page does not know, params that are not JSON, params
    // that are JSON but an array instead of an object, and an object whose value the method does
    // not accept. The requests are written out as text because call() could not produce the
    // unreadable ones.
    const Case cases[] = {
            {"{\"method\":14299}\n", "Unknown page method 14299"},
            {"{\"method\":14202}\n", "Unknown page method 14202"},
            {"{\"method\":" + load + ",\"params\":\"not json\"}\n",
             "Unreadable params for page method " + load},
            {"{\"method\":" + panel + ",\"params\":\"[1,2]\"}\n",
             "Unreadable params for page method " + panel},
            {"{\"method\":" + panel + R"(,"params":"{\"panelName\":\"x\"}"})" + "\n",
             "Page method " + panel + " refused its params"},
    };
    for (const Case &c : cases) {
        logger.clear();
        EXPECT_EQ(dispatcher.Ask(W::SendMessageMessage, c.request), "") << c.request;
        // An ASSERT and not an EXPECT, because the next check takes element 0 of the recorded
        // requests.
        ASSERT_EQ(logger.count(LoggerController::LogWarnMessagesMessage), 1) << c.request;
        EXPECT_EQ(JsonHelper::getString(JsonHelper::readObject(logger.requests(
                                                LoggerController::LogWarnMessagesMessage)[0]),
                                        "message"),
                  c.logged);
    }
    // The refused request to load a page has left the page on show as it was.
    EXPECT_EQ(js("pw.editor.current").toString(), "Email");
}

} // namespace

namespace {

// Follows images, footers and a page from elsewhere through the editor. The second page is never
// shown, so each check on it covers the path that works on stored text and not on the canvas.
TEST_F(EditorPageTest, ResourcesFootersAndForeignPagesFollowEveryPage)
{
    // One image of the project, one hosted image and one inside a social link, so that the counts
    // below can tell them apart.
    const std::string images =
            "<div class=\"pw-row\"><div class=\"pw-col\" style=\"width:100%;\">"
            "<div data-pw-type=\"image\"><img src=\"./images/a.png\" alt=\"A\" "
            "width=\"200\" height=\"100\"></div>"
            "<div data-pw-type=\"image\"><img src=\"https://cdn.example.com/x.png\" "
            "alt=\"X\" width=\"20\" height=\"20\"></div>"
            "<div data-pw-type=\"social\"><a href=\"https://example.com/\">"
            "<img src=\"./s.png\" alt=\"S\" width=\"32\" height=\"32\"></a></div>"
            "</div></div>";
    std::string email = editorPage(600);
    // Replaces the 6 characters of "</div>" with the images followed by the same tag, which puts
    // them inside the e-mail's container just before it closes.
    email.replace(email.find("</div></body>"), 6, images + "</div>");
    // Holds a script, an event handler and a script address. Each would set "hit" on the parent
    // window, which the end of the test looks for.
    const std::string foreign = "<html><head><script>parent.hit = 1;</script></head><body>"
                                "<img src=\"./images/a.png\" onerror=\"parent.hit = 1\">"
                                "<a href=\"javascript:parent.hit = 1\">x</a></body></html>";
    useProject(projectOf({page("Email", email), page("Foreign", foreign)}));
    loadEditor("Email");

    // A click on a link in the canvas does not take the canvas anywhere.
    clickCanvas("[data-pw-type=social] img");
    // A navigation would start after the click has returned, so the test gives it 200 ms before it
    // looks at the address.
    QTest::qWait(200);
    // Takes the part after the last slash. The name is in lower case because the page files are
    // written that way.
    EXPECT_EQ(js("pw.editor.doc().location.href").toString().section('/', -1), "email.html");
    EXPECT_EQ(
            js("pw.editor.selected && pw.editor.selected.getAttribute('data-pw-type')").toString(),
            "social");

    // Hosted images in use, for the hosted-images controller.
    const Json::Value inUse = JsonHelper::readObject(call(W::GetEditorResourcesInUse));
    // The record is keyed by the full address of the hosted image, and the counter gives the
    // number of elements that use it.
    EXPECT_EQ(inUse["resourcesInUse"]["https://cdn.example.com/x.png"]["elements"]["counter"], 1);
    EXPECT_EQ(inUse["resourcesInUse"]["selector"], "img");

    // A moved resource is followed on the page on show and on the page never shown.
    Json::Value moved(Json::objectValue);
    // The paths are those of the resource files. The page itself has to find the references to
    // them, on the canvas as well as in the stored text.
    moved["oldPath"] = "./images/a.png";
    moved["newPath"] = "./images/b.png";
    call(W::NotifyResourceRenamed, moved);
    Json::Value project = JsonHelper::readObject(projectNow());
    for (int i = 0; i < 2; ++i) {
        const std::string html = project["pages"][i]["html"].asString();
        EXPECT_NE(html.find("./images/b.png"), std::string::npos) << html;
        EXPECT_EQ(html.find("./images/a.png"), std::string::npos) << html;
    }
    // One reference on each of the two pages gives 2, so the count under the new name includes the
    // page that was never shown.
    EXPECT_EQ(project["resourcesInUse"]["./images/b.png"]["elements"]["counter"], 2);
    Json::Value removed(Json::objectValue);
    removed["path"] = "./images/b.png";
    call(W::NotifyResourceRemoved, removed);
    project = JsonHelper::readObject(projectNow());
    // A removed file must not be named any longer on either page. Here only its absence is
    // checked; what replaces it is checked by the tests with reference tables.
    EXPECT_EQ(project["pages"][0]["html"].asString().find("b.png"), std::string::npos);
    EXPECT_EQ(project["pages"][1]["html"].asString().find("b.png"), std::string::npos);

    // Footers: offered, applied, reported, and a change of the page.
    const Json::Value footers = JsonHelper::readObject(call(W::GetEditorFooters))["footers"];
    ASSERT_TRUE(footers.isObject());
    ASSERT_EQ(footers.size(), 2u);
    // Marks the present state as saved, so that the change reported after the footer is set can
    // come from the footer alone.
    call(W::NotifyProjectSaved);
    // Takes the second of the names offered instead of a fixed one, so the check holds for
    // whatever the page calls its footers. The size check above makes the index valid.
    const std::string type = footers.getMemberNames()[1];
    Json::Value footer(Json::objectValue);
    footer["type"] = type;
    call(W::SetEditorFooter, footer);
    EXPECT_EQ(JsonHelper::readObject(call(W::GetEditorFooterType))["type"].asString(), type);
    EXPECT_EQ(count("[data-pw-footer]"), 1);
    EXPECT_TRUE(JsonHelper::readObject(call(W::GetEditorChanges))["changes"].asBool());
    // The footer is an ordinary step of the page's history, so one undo takes it off again.
    call(W::UndoEditorChange);
    EXPECT_EQ(count("[data-pw-footer]"), 0);

    // The page made elsewhere is exported without anything that could run.
    Json::Value request = JsonHelper::readObject(projectNow());
    request["export_path"] = work + "/export";
    // Both renderings get the same search. The image has to survive in them, so dropping the whole
    // foreign page would not pass.
    for (int method : {W::GetEmailExportPages, W::GetWebExportPages}) {
        const Json::Value pages = JsonHelper::readObject(call(method, request))["pages"];
        const std::string html = pages[1]["html"].asString();
        for (const char *gone : {"<script", "onerror", "javascript:"})
            EXPECT_EQ(html.find(gone), std::string::npos) << method << ": " << html;
        EXPECT_NE(html.find("<img"), std::string::npos) << html;
    }
    EXPECT_EQ(js("typeof window.hit").toString(), "undefined");
}

} // namespace

TEST_F(EditorPageTest, AWebExportedPageLooksAsTheEditorPageWithoutItsMarkers)
{
    // The canvas's own page, with an image wider than the e-mail.
    std::string email = TestEnvironment::readFile(work + "/editor/email/canvas/index.html");
    // The style rule that limits image widths is written for "[data-pw-type] img". The export
    // removes those markers, so this makes sure the page has the rule whose effect the test
    // measures.
    ASSERT_NE(email.find("[data-pw-type] img"), std::string::npos);
    // The canvas's own page has a line break between the two closing tags, unlike the page made by
    // editorPage, so the search text differs here. The 6 characters replaced are again the
    // container's closing tag.
    email.replace(email.find("</div>\n</body>"), 6,
                  "<div class=\"pw-row\"><div class=\"pw-col\"><div data-pw-type=\"image\">"
                  "<img src=\"./wide.png\" alt=\"w\" width=\"900\" height=\"90\"></div></div>"
                  "</div></div>");
    useProject(projectOf({page("Email", email)}));
    loadEditor("Email");
    Json::Value request = JsonHelper::readObject(projectNow());
    request["export_path"] = work + "/export";
    // Only the web rendering is looked at, since it keeps the page's style sheet and is therefore
    // the one whose rules must still match.
    const std::string exported =
            JsonHelper::readObject(call(W::GetWebExportPages, request))["pages"][0]["html"]
                    .asString();
    EXPECT_EQ(exported.find("data-pw-"), std::string::npos) << exported;

    // The image keeps to the e-mail's width in the exported page as in the stored one.
    QWebPage shown;
    // The view is wider than both the e-mail and the image, so a result of 600 can only come from
    // the page's own rule and not from the edge of the window.
    shown.setViewportSize(QSize(1000, 600));
    // The image says it is 900 wide. The stored page limits it to 600 through the marker, and the
    // exported page has to reach the same width without the marker.
    for (const std::string &html : {JsonHelper::getString(request["pages"][0], "html"), exported}) {
        shown.mainFrame()->setHtml(QString::fromStdString(html));
        EXPECT_EQ(shown.mainFrame()
                          ->evaluateJavaScript("document.querySelector('img').offsetWidth")
                          .toInt(),
                  600)
                << html;
    }
}

namespace {

// A page with the footer of type (written as the editor writes it) at the end of its body.
std::string footed(std::string html, const std::string &type)
{
    // "simple" and "default" get the wording the editor uses for them; another type, such as
    // "brand", gets a text of its own and stands for a footer that the editor did not make.
    const std::string text = type == "simple"
            ? "You receive this e-mail because you subscribed to our list."
            : type == "default" ? "Designed and sent with Postwright"
                                : "Our own footer";
    // Inserts before the last "</body>", so applying the function twice puts two footers into the
    // page, which the "Twice" entry of the test needs.
    html.insert(html.rfind("</body>"),
                "<div data-pw-footer=\"" + type
                        + "\" style=\"font-size:11px;color:#888;text-align:center;padding:12px;\">"
                        + text + "</div>");
    return html;
}

// A table e-mail made elsewhere: no e-mail container, a doctype of its own and a relative image.
// It shows whether pages the editor did not make pass through without being rewritten.
const char kXhtmlPage[] =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n<html "
        "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Old</title></head><body><table><tr>"
        "<td><img src=\"./resource-images/a.png\" alt=\"a\" width=\"60\"></td></tr></table>"
        "</body></html>";

} // namespace

// Without a footer choice the editor hands every page on as it always did: the project data and
// both exports of pages never shown, and of pages shown whose footer is the one of the page
// shown first, are byte for byte what the earlier editor gave (recorded from it in
// PageTreeExpected/unchosen-footers.txt), and so are its footer answer and its changes.
TEST_F(EditorPageTest, WithoutAFooterChoiceEveryPageLeavesAsBefore)
{
    // Two widths, so that the page and its variation never have the same text and cannot be mixed
    // up in the record.
    const std::string email = editorPage(600);
    const std::string small = editorPage(480);
    struct Case
    {
        const char *name;
        std::vector<Json::Value> pages;
        std::vector<std::pair<std::string, std::string>> shown; // position text, name
    };
    // Builds a project of one page with a variation and one further page, the shape most cases
    // share.
    auto all = [](const std::string &a, const std::string &a2, const std::string &b) {
        return std::vector<Json::Value> {page("Spring", a, {page("Spring Small", a2)}),
                                         page("Old", b)};
    };
    // Visits the other entries and comes back to the first, so the outputs are taken with "Spring"
    // on show and the other pages held with their histories.
    const std::vector<std::pair<std::string, std::string>> everyPage = {
            {"[0,0]", "Spring Small"}, {"[1]", "Old"}, {"[0]", "Spring"}};
    // Cases differ in which footer each page has and in which pages get shown, because a page once
    // shown is written from the canvas while the rest are handed on as text. An empty list of
    // stops means that only the first page was ever on the canvas.
    const std::vector<Case> cases = {
            {"no footer", all(email, small, kXhtmlPage), everyPage},
            {"default everywhere",
             all(footed(email, "default"), footed(small, "default"), footed(kXhtmlPage, "default")),
             everyPage},
            {"simple everywhere",
             all(footed(email, "simple"), footed(small, "simple"), footed(kXhtmlPage, "simple")),
             everyPage},
            {"a footer this editor does not make",
             all(footed(email, "brand"), footed(small, "brand"), kXhtmlPage),
             {{"[0,0]", "Spring Small"}}},
            {"mixed, only the first shown",
             {page("Spring", email, {page("Spring Small", footed(small, "default"))}),
              page("Old", footed(kXhtmlPage, "simple")),
              page("Twice", footed(footed(email, "default"), "default"))},
             {}},
            {"mixed, the ones shown alike",
             {page("Spring", footed(email, "default"),
                   {page("Spring Small", footed(small, "default"))}),
              page("Old", kXhtmlPage), page("Other", footed(email, "simple"))},
             {{"[0,0]", "Spring Small"}, {"[0]", "Spring"}}},
    };
    std::string record;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case stores its project and reloads the editor in the same fixture, so no page or
        // history of the case before is left.
        useProject(projectOf(c.pages));
        loadEditor("Spring");
        for (const auto &stop : c.shown) {
            dispatcher.Ask(MultipageController::ActivatePageInPositionMessage,
                           "{\"position\":" + stop.first + "}");
            waitShown(stop.second);
        }
        Json::Value request =
                JsonHelper::readObject(dispatcher.Ask(ProjectController::GetProjectDataMessage));
        // A fixed path in place of the temporary folder, so that nothing in the recorded output
        // can change from run to run.
        request["export_path"] = "/nowhere/export";
        const std::pair<const char *, std::string> outputs[] = {
                {"project data", projectNow()},
                {"web export", call(W::GetWebExportPages, request)},
                {"e-mail export", call(W::GetEmailExportPages, request)},
                {"footer", call(W::GetEditorFooterType)},
                {"changes", call(W::GetEditorChanges)},
        };
        // Writes one line per output: case, kind and text separated by tabs. Line breaks in the
        // text are written as a backslash and an n, which keeps the record readable line by line;
        // 6 cases with 5 outputs make 30 lines.
        for (const auto &output : outputs)
            record += std::string(c.name) + "\t" + output.first + "\t"
                    + std::regex_replace(output.second, std::regex("\n"), "\\n") + "\n";
    }
    // With this variable set the test writes the record into the folder it names and compares
    // nothing. That renews the expected file, so it must be used only when the present output is
    // known to be right.
    if (const char *to = getenv("PW_RECORD_EXPECTED")) {
        TestEnvironment::writeFile(std::string(to) + "/unchosen-footers.txt", record);
        return;
    }
    const std::string expected =
            TestEnvironment::readFile(TestEnvironment::sourceDir()
                                      + "/tests/multiplatform/Controllers/PageTreeExpected/"
                                        "unchosen-footers.txt");
    // An expected file that could not be read would otherwise give a comparison of no lines.
    ASSERT_FALSE(expected.empty());
    std::istringstream was(expected);
    std::istringstream is(record);
    std::string before;
    std::string now;
    // Compares line by line, so a failure shows the one output that differs. The check after the
    // loop catches lines that the expected file does not have.
    while (std::getline(was, before)) {
        ASSERT_TRUE(std::getline(is, now));
        EXPECT_EQ(now, before);
    }
    EXPECT_FALSE(std::getline(is, now));
}

// A footer choice is the footer of every page at once: the page on show, a page shown before
// and held with its history, and a page never shown; no undo on another page brings the old
// one back, and undoing the choice where it was made takes it back from every page.
TEST_F(EditorPageTest, AFooterChoiceReachesEveryPageAndEveryUndoState)
{
    useProject(projectOf({page("Spring", editorPage(600),
                               {page("Spring Small", footed(editorPage(480), "default"))}),
                          page("Old", kXhtmlPage)}));
    loadEditor("Spring");
    dispatcher.Ask(MultipageController::ActivatePageInPositionMessage, R"({"position":[0,0]})");
    waitShown("Spring Small");
    // Gives "Spring Small" an undo step of its own, made before the footer is chosen. Undoing it
    // later leads back to a state in which the page had its old default footer.
    useTool(".pw-tool[data-row=\"1\"]");
    dispatcher.Ask(MultipageController::ActivatePageInPositionMessage, R"({"position":[0]})");
    waitShown("Spring");

    // Lists each page and variation as its name and the footers found, for example
    // "Spring:simple", or "Spring:simple+default" if both were there. The footers are found by
    // their wording, because the exports carry no footer markers.
    auto footersOf = [this](int method) {
        Json::Value request =
                JsonHelper::readObject(dispatcher.Ask(ProjectController::GetProjectDataMessage));
        request["export_path"] = work + "/export";
        const Json::Value answer = JsonHelper::readObject(call(method, request));
        std::vector<std::string> out;
        auto add = [&out, method](const Json::Value &entry) {
            const std::string html = JsonHelper::getString(entry, "html");
            std::string found;
            for (const auto &footer :
                 {std::make_pair("simple", "You receive this e-mail because you subscribed"),
                  std::make_pair("default", "Designed and sent with Postwright")})
                for (size_t at = html.find(footer.second); at != std::string::npos;
                     at = html.find(footer.second, at + 1))
                    found += std::string(found.empty() ? "" : "+") + footer.first;
            out.push_back(JsonHelper::getString(entry, "name") + ":" + found);
        };
        for (const Json::Value &entry : JsonHelper::getArray(answer, "pages")) {
            add(entry);
            for (const Json::Value &variation : JsonHelper::getArray(entry, "pages"))
                add(variation);
        }
        return out;
    };
    const std::vector<std::string> simple = {"Spring:simple", "Spring Small:simple", "Old:simple"};
    const std::vector<std::string> none = {"Spring:", "Spring Small:", "Old:"};

    Json::Value footer(Json::objectValue);
    footer["type"] = "simple";
    // The choice is made with "Spring" on show. The three ways out of the editor are then checked
    // alike, since each of them assembles the pages separately.
    call(W::SetEditorFooter, footer);
    for (int method : {W::GetEditorProjectData, W::GetWebExportPages, W::GetEmailExportPages})
        EXPECT_EQ(footersOf(method), simple) << method;

    // An undo on another page keeps the project's footer.
    dispatcher.Ask(MultipageController::ActivatePageInPositionMessage, R"({"position":[0,0]})");
    waitShown("Spring Small");
    EXPECT_EQ(count("[data-pw-footer=simple]"), 1);
    // Takes back the row, whose earlier state was recorded with the default footer. The page must
    // come out with the simple one, exactly once, so the choice has reached the stored undo states
    // as well.
    call(W::UndoEditorChange);
    EXPECT_EQ(count("[data-pw-footer]"), 1);
    EXPECT_EQ(count("[data-pw-footer=simple]"), 1);
    EXPECT_EQ(JsonHelper::readObject(call(W::GetEditorFooterType))["type"].asString(), "simple");
    for (int method : {W::GetEditorProjectData, W::GetWebExportPages, W::GetEmailExportPages})
        EXPECT_EQ(footersOf(method), simple) << method;

    // Undoing the choice where it was made takes it back from every page.
    dispatcher.Ask(MultipageController::ActivatePageInPositionMessage, R"({"position":[0]})");
    waitShown("Spring");
    // The undo has to be made on "Spring", where the choice is a step. It restores a state without
    // a footer, and that then holds for the whole project: "Spring Small" also comes out without
    // one, although it was stored with the default footer.
    call(W::UndoEditorChange);
    EXPECT_EQ(JsonHelper::readObject(call(W::GetEditorFooterType))["type"].asString(), "none");
    for (int method : {W::GetEditorProjectData, W::GetWebExportPages, W::GetEmailExportPages})
        EXPECT_EQ(footersOf(method), none) << method;
}

// Takes the wizard through its two openings, a log-in with awkward characters, a failure and the
// closing.
TEST_F(EditorPageTest, WizardLogInStepSendsTheTypedAccountAndFollowsTheAnswer)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    // Local to this test because the fixture has no network receiver. It is detached at the end,
    // before it goes out of scope and the dispatcher would be left with its address.
    RecordingReceiver network {&dispatcher,
                               {{NetworkController::CloudberthStartGetAccountInfoMessage, "{}"}}};
    dispatcher.AttachReceiver(MessageCodes::NetworkController, &network);
    const auto shown = [this](const char *id) {
        return js(QString("getComputedStyle(pw.byId('%1')).display !== 'none'").arg(id)).toBool();
    };

    // Somebody is logged in: a welcome without the log-in step.
    call(W::ShowStartupWizard);
    EXPECT_TRUE(shown("wizard-text"));
    EXPECT_FALSE(shown("wizard-login"));

    // Nobody is: the step asks for the account and sends it once both fields are filled.
    firstLaunch.answer(FirstLaunchController::CheckLoginWizardDialogMessage, "{\"show\":true}");
    // The wizard asks about the log-in each time it opens, so the changed answer takes effect
    // without a reload.
    call(W::ShowStartupWizard);
    ASSERT_TRUE(shown("wizard-login"));
    EXPECT_TRUE(js("pw.byId('btn-wizard-login').disabled").toBool());
    // The blanks around the address have to be trimmed, while the password has to arrive
    // unchanged, with its quotation mark and its accented letter. The input event is sent by hand
    // because values set by script fire none, and the button depends on it.
    js("pw.byId('wizard-email').value = ' ann@brightfen.test ';"
       "var p = pw.byId('wizard-password'); p.value = 'pa\"ss \u00e9';"
       "p.dispatchEvent(new Event('input'));");
    ASSERT_FALSE(js("pw.byId('btn-wizard-login').disabled").toBool());
    js("pw.byId('btn-wizard-login').click()");
    const std::vector<std::string> logins =
            network.requests(NetworkController::CloudberthStartGetAccountInfoMessage);
    // Exactly one request, which also makes the index below valid.
    ASSERT_EQ(logins.size(), 1u);
    const Json::Value login = JsonHelper::readObject(logins[0]);
    EXPECT_EQ(JsonHelper::getString(login, "userEmail"), "ann@brightfen.test");
    // The accented letter arrives as the two bytes C3 A9 of its UTF-8 form, so the password passed
    // through script and JSON without a change of encoding.
    EXPECT_EQ(JsonHelper::getString(login, "userPassword"), "pa\"ss \xc3\xa9");
    EXPECT_TRUE(js("pw.byId('wizard-password').value === ''").toBool()); // not kept in the page

    // A failed log-in asks again; a good one closes the wizard.
    call(W::ShowWizardLoginFailed);
    // After a failure the log-in step is on show again with a new text above it, and only the
    // close message takes the wizard away.
    EXPECT_TRUE(shown("wizard-login"));
    EXPECT_EQ(js("pw.byId('wizard-text').textContent").toString(),
              "Logging in failed. Please check your e-mail and password.");
    call(W::CloseStartupWizard);
    EXPECT_FALSE(shown("wizard"));
    dispatcher.DeAttachReceiver(MessageCodes::NetworkController);
}

// Uses real pointer events from start to end, because the drag is handled by script in the page
// and not by a command.
TEST_F(EditorPageTest, ToolsAreDraggedIntoTheCanvasWithTheMouse)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    // Dragging is set up only once the pointer has come over a tool.
    EXPECT_EQ(js("document.querySelectorAll('.pw-tool.ui-draggable').length").toInt(), 0);

    QWidget *view = bridge->view();
    // Gives the middle of an element, or a null point if the selector matches nothing; the two
    // assertions below turn that into a clear failure instead of a drag from the corner.
    const auto centre = [this](const QString &selector) {
        const QVariantList box =
                js(QString("(function (r) { return [r.left + r.width / 2, r.top + r.height / 2]; })"
                           "(document.querySelector('%1').getBoundingClientRect())")
                           .arg(selector))
                        .toList();
        return box.size() == 2 ? QPoint(box[0].toInt(), box[1].toInt()) : QPoint();
    };
    const QPoint tool = centre(".pw-tool[data-row=\"2\"]");
    const QPoint canvas = centre("iframe");
    ASSERT_FALSE(tool.isNull());
    ASSERT_FALSE(canvas.isNull());

    QTest::mouseMove(view, tool);
    // Eleven tools: rows with 1 to 4 columns and the seven element types. The move onto one tool
    // prepares all of them.
    EXPECT_TRUE(GuiTestSupport::waitFor([this] {
        return js("document.querySelectorAll('.pw-tool.ui-draggable').length").toInt() == 11;
    }));
    // Moves with the button held (QTest's moves carry no button).
    const auto dragTo = [view](const QPoint &at) {
        // The fourth argument is the button that caused the event, none for a move, and the fifth
        // the buttons held down. Without the held button the page would see a mere move and no
        // drag.
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTest::qWait(10);
    };
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, tool);
    // Ten even steps, as a drag begins only when the pointer is seen to move. From (100, 200) to
    // (600, 400) the first step is at (150, 220) and the last one exactly on the target.
    for (int step = 1; step <= 10; ++step)
        dragTo(tool + (canvas - tool) * step / 10);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, canvas);
    EXPECT_TRUE(GuiTestSupport::waitFor([this] { return count(".pw-row") == 1; }))
            << count(".pw-row");
}

namespace {

// Three project images on two pages, a variation and a page made elsewhere (which names them
// in a background, a style, a link and an image written without "./").
const char kImageA[] = "./resource-images/a.png";
// Has blanks and accented letters written as UTF-8 bytes, so that the file name and its address in
// a page differ; the encoded form is My%20photo%20%C3%A9t%C3%A9.png.
const char kImageB[] = "./resource-images/My photo \xC3\xA9t\xC3\xA9.png";
const char kImageC[] = "./resource-images/c.png";
// Has no slash at its end. Tests type it both with and without one, and the rows must come out the
// same.
const char kFolder[] = "http://127.0.0.1:8000/news/imgs";

// The width and height are given so that the element takes up room although its file does not
// exist in the canvas folder.
std::string imageElement(const std::string &src)
{
    return "<div data-pw-type=\"image\"><img src=\"" + src
            + "\" alt=\"i\" width=\"100\" height=\"75\"></div>";
}

std::string emailWith(const std::vector<std::string> &images)
{
    std::string body = "<div class=\"pw-row\"><div class=\"pw-col\" style=\"width:100%;\">";
    for (const std::string &src : images)
        body += imageElement(src);
    std::string email = editorPage(600);
    // Overwrites the container's closing tag, so three closing tags follow the images: for the
    // column, for the row and for the container itself.
    email.replace(email.find("</div></body>"), 6, body + "</div></div></div>");
    return email;
}

Json::Value imagesProject()
{
    // Names a.png in a style and in an image without "./", the photo in a link and c.png in a
    // background attribute. Together with the two e-mail pages that makes four uses of a.png and
    // two each of the others.
    const std::string old = "<html><body background=\"./resource-images/c.png\">"
                            "<p style=\"background-image:url('./resource-images/a.png')\">Old</p>"
                            "<a href=\"./resource-images/My%20photo%20%C3%A9t%C3%A9.png\">big</a>"
                            "<img src=\"resource-images/a.png\"></body></html>";
    return projectOf({page("Spring", emailWith({kImageA, kImageB, kImageA}),
                           {page("Spring Small", emailWith({kImageC}))}),
                      page("Old", old)});
}

// The images-in-use record of the project's images, as the settings window hands it over.
std::string linksRequest(const std::vector<std::string> &images)
{
    // Here params is a JSON object and not JSON text as call() sends it, so the page has to accept
    // both. Sending this request opens the image-link panel, as showPanel checks.
    Json::Value record(Json::objectValue);
    record["resourcesInUse"] = Json::Value(Json::arrayValue);
    for (const std::string &image : images)
        record["resourcesInUse"].append(image);
    record["numberOfResourcesInUse"] = static_cast<int>(images.size());
    record["resourceSelector"] = "img[src*=\"./\"]";
    Json::Value request(Json::objectValue);
    request["method"] = W::CancelImageLinkUpdate;
    request["params"] = record;
    return JsonHelper::WriteJsonToString(request);
}

// Every page's and variation's HTML of a project record, by name.
std::map<std::string, std::string> pagesOf(const Json::Value &project)
{
    // The map is keyed by name alone, so pages and variations of a test project need names that
    // differ; a repeated name would overwrite the earlier entry.
    std::map<std::string, std::string> out;
    for (const Json::Value &p : JsonHelper::getArray(project, "pages")) {
        out[JsonHelper::getString(p, "name")] = JsonHelper::getString(p, "html");
        for (const Json::Value &v : JsonHelper::getArray(p, "pages"))
            out[JsonHelper::getString(v, "name")] = JsonHelper::getString(v, "html");
    }
    return out;
}

// Counts from one character after each hit, so overlapping hits count as well. The part must not
// be empty, since an empty text is found at each position.
size_t occurrences(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// An image reference of a page, told apart by its alt text: where it points before, after the
// project's images are renamed and after they are removed.
struct Reference
{
    // The three texts are columns of the table below, and the rename test picks one through a
    // pointer to member. They hold the attribute as written in the page, with its encoding.
    const char *before;
    const char *renamed;
    const char *removed;
    bool own; // given its address by the person in the image-link panel
};

const char kPlaceholder[] = "./resource-images/placeholder-4x3.png";
// This and the following addresses end in the name of a project file without pointing to it. A
// comparison by file name or by the end of the path would change them wrongly.
const char kRed[] = "http://127.0.0.1:8000/imgs/product-red.png";
const char kLogo[] = "http://127.0.0.1:8000/imgs/logo.png";
const char kCdn[] = "https://cdn.example.com/images/product-red.png";
const char kNoScheme[] = "//localhost/logo.png";
const char kFile[] = "file:///srv/site/images/product-red.png";
const char kElsewhere[] = "other/images/product-red.png";

// The first four entries point to project files in different spellings, with and without "./" and
// percent-encoded, and follow a rename and a removal. The other six keep their text through both.
// An entry's index is its name in the page: the first is the image with alt text "r0".
const Reference kReferences[] = {
        {"./images/product-red.png", "./images/product-blue.png", kPlaceholder, false},
        {"images/product-red.png", "images/product-blue.png", kPlaceholder, false},
        {"./images/My%20photo%20%C3%A9t%C3%A9.png", "./images/My%20photo%202.png", kPlaceholder,
         false},
        {"./logo.png", "./brand.png", kPlaceholder, false},
        {kRed, kRed, kRed, true},
        {kLogo, kLogo, kLogo, true},
        {kCdn, kCdn, kCdn, false},
        {kNoScheme, kNoScheme, kNoScheme, false},
        {kFile, kFile, kFile, false},
        {kElsewhere, kElsewhere, kElsewhere, false},
};

// Numbers the images by their place in the table, which is how srcIn finds them again. Those
// marked as given by the person also get the data-pw-address marker.
std::string referencesPage()
{
    std::string body = "<div class=\"pw-row\"><div class=\"pw-col\" style=\"width:100%;\">";
    int i = 0;
    for (const Reference &r : kReferences)
        body += std::string("<div data-pw-type=\"image\"><img src=\"") + r.before + "\" alt=\"r"
                + std::to_string(i++) + "\" width=\"100\" height=\"75\""
                + (r.own ? " data-pw-address=\"1\"" : "") + "></div>";
    std::string email = editorPage(600);
    email.replace(email.find("</div></body>"), 6, body + "</div></div></div>");
    return email;
}

// Renames and then removes three files and looks at the same ten references after each stage, on
// shown and unshown pages and in the undo histories.
TEST_F(EditorPageTest, RenamedOrRemovedImagesChangeOnlyReferencesToTheProjectFile)
{
    useProject(projectOf({page("Email", referencesPage()), page("Other", referencesPage()),
                          page("Never", referencesPage())}));
    loadEditor("Email");
    ASSERT_TRUE(waitFor([this] { return js("Object.keys(pw.editor.pages).length").toInt() == 3; }));
    // Two pages with a history of their own; the third is never shown.
    designEmail("background", "#eef2f7");
    // Moving to another page puts the first one, with its step, away into the held histories, and
    // coming back at the end leaves "Other" held in the same way.
    dispatcher.Ask(MultipageController::ActivatePageInPositionMessage, "{\"position\":[1]}");
    waitShown("Other");
    designEmail("background", "#eef2f7");
    dispatcher.Ask(MultipageController::ActivatePageInPositionMessage, "{\"position\":[0]}");
    waitShown("Email");

    const auto srcIn = [this](const std::string &html, size_t alt) {
        // Lets the browser parse the page, so that entities and attribute order do not matter, and
        // reads the attribute as written. The second arg call fills only the lowest marker left,
        // %2, so a "%20" in the inserted page text, which Qt takes for marker 20, stays as it is.
        return js(QString("new DOMParser().parseFromString(%1, 'text/html')"
                          ".querySelector('img[alt=\"r%2\"]').getAttribute('src')")
                          .arg(QString::fromStdString(W::ScriptStringLiteral(html)))
                          .arg(alt))
                .toString()
                .toStdString();
    };
    // Every page of the project and every stored state of the pages' undo histories.
    const auto expectEverywhere = [&](const char *Reference::*stage, const char *when) {
        // Collects seven texts: the three pages of the project and two undo states for each of the
        // two pages with a history. With ten references each, a stage makes 70 comparisons.
        std::vector<std::pair<std::string, std::string>> places;
        for (const auto &entry : pagesOf(JsonHelper::readObject(projectNow())))
            places.emplace_back(entry.first, entry.second);
        for (const char *name : {"Email", "Other"}) {
            const QVariantList states =
                    js(QString("pw.editor.hist['%1'].states").arg(name)).toList();
            // Two states are the page as loaded and the page with the new background. References
            // have to be right in both, or an undo would bring back the name of a file that is
            // gone.
            EXPECT_EQ(states.size(), 2) << name;
            for (int s = 0; s < states.size(); ++s)
                places.emplace_back(std::string(name) + " state " + std::to_string(s),
                                    states[s].toString().toStdString());
        }
        for (const auto &place : places) {
            for (size_t i = 0; i < std::size(kReferences); ++i) {
                const char *expected = kReferences[i].*stage;
                EXPECT_EQ(srcIn(place.second, i), expected) << when << ", " << place.first;
                // An absolute address stays as it was written, byte for byte.
                const bool absolute = std::string(expected).find("//") != std::string::npos;
                // The parsed attribute would hide a change in how the tag is written, so absolute
                // addresses are also searched for as raw text with their quotes.
                EXPECT_TRUE(!absolute
                            || place.second.find(std::string("src=\"") + expected + "\"")
                                    != std::string::npos)
                        << when << ", " << place.first << ": " << expected;
            }
        }
    };
    expectEverywhere(&Reference::before, "before");

    const std::pair<const char *, const char *> renames[] = {
            {"./images/product-red.png", "./images/product-blue.png"},
            {"./images/My photo \xC3\xA9t\xC3\xA9.png", "./images/My photo 2.png"},
            {"./logo.png", "./brand.png"}};
    // The paths are plain file names, with blanks and accents, while the page holds them
    // percent-encoded; matching the two is the page's work.
    for (const auto &rename : renames) {
        Json::Value moved(Json::objectValue);
        moved["oldPath"] = rename.first;
        moved["newPath"] = rename.second;
        call(W::NotifyResourceRenamed, moved);
    }
    call(W::RefreshEditorPages);
    expectEverywhere(&Reference::renamed, "renamed");

    for (const auto &rename : renames) {
        Json::Value removed(Json::objectValue);
        // Uses the names the files were given by the renames, as those are the ones the pages hold
        // by now.
        removed["path"] = rename.second;
        call(W::NotifyResourceRemoved, removed);
    }
    call(W::RefreshEditorPages);
    expectEverywhere(&Reference::removed, "removed");
    EXPECT_EQ(warnings(), std::vector<std::string>());
}

// Adds the image-link panel to the fixture, with a project of three images spread over two pages
// and a variation, and with helpers to read and fill its rows.
class ImageLinksTest : public EditorPageTest
{
protected:
    void openPanel()
    {
        useProject(imagesProject());
        loadEditor("Spring");
        // The record of the pages is complete only once the editor has fetched all three entries,
        // two pages and one variation; the copy taken next relies on that.
        ASSERT_TRUE(
                waitFor([this] { return js("Object.keys(pw.editor.pages).length").toInt() == 3; }));
        // Taken through the page and before the panel opens, so tests that cancel can compare the
        // project with it for equality.
        before = pagesOf(JsonHelper::readObject(projectNow()));
        showPanel();
    }
    void showPanel()
    {
        // The panel opens while the message is being handled, so it can be checked at once without
        // waiting.
        dispatcher.Ask(W::SendMessageMessage, linksRequest({kImageA, kImageB, kImageC}));
        ASSERT_TRUE(shownOnPage("links"));
    }
    std::string rowValue(int row)
    {
        // Rows are numbered from 0 in the order of the images in the request, and the ids of the
        // fields and of the error lines carry that number.
        return js(QString("pw.byId('link-address-%1').value").arg(row)).toString().toStdString();
    }
    std::string rowError(int row)
    {
        return js(QString("pw.byId('link-error-%1').textContent").arg(row))
                .toString()
                .toStdString();
    }
    std::string focused() { return js("document.activeElement.id").toString().toStdString(); }
    void typeInto(const QString &id, const QString &text)
    {
        // Clicks into the field and selects its whole content, so that the typed text replaces it.
        // An empty text types nothing and leaves the selection in place, which is why tests that
        // want an empty field press Delete afterwards.
        clickPage("#" + id);
        js(QString("pw.byId('%1').select()").arg(id));
        QTest::keyClicks(bridge->view(), text);
    }

    std::map<std::string, std::string> before;
};

// The long way through the panel: what it lists, cancelling, filling by folder, applying, the
// records of images in use, the export, and one undo on each page.
TEST_F(ImageLinksTest, FolderAddressAndApplyRewriteEveryPageAsOneUndoableStepEach)
{
    openPanel();
    // One row per image, with where it is used; the keyboard starts in the folder field.
    EXPECT_EQ(js("document.querySelectorAll('#links .link-row').length").toInt(), 3);
    EXPECT_EQ(js("document.querySelectorAll('.link-name')[1].textContent").toString(),
              QString::fromUtf8("My photo \xC3\xA9t\xC3\xA9.png"));
    // The count is written only when an image is used more than once on a page: "Spring (2 times)"
    // but plain "Spring Small" in the third row. Uses in styles, links and backgrounds are counted
    // too.
    EXPECT_EQ(js("document.querySelectorAll('.link-where')[0].textContent").toString(),
              "Used on Spring (2 times), Old (2 times)");
    EXPECT_EQ(js("document.querySelectorAll('.link-where')[2].textContent").toString(),
              "Used on Spring Small, Old");
    EXPECT_EQ(focused(), "links-folder");

    // Cancel changes nothing.
    clickPage("#btn-links-cancel");
    EXPECT_FALSE(shownOnPage("links"));
    // Compares the whole text of each page, so cancelling must not leave even a marker behind, nor
    // a step in the history.
    EXPECT_EQ(pagesOf(JsonHelper::readObject(projectNow())), before);
    EXPECT_FALSE(response(W::CanUndoEditorChange));

    // The folder fills every row with its path in the project's resources, each name encoded
    // as the e-mail export encodes it; Enter applies.
    showPanel();
    // Typed with a slash at the end, and the rows must not have two. The file
    // resource-images/a.png becomes the folder, one slash, and resource-images/a.png.
    typeInto("links-folder", QString(kFolder) + "/");
    const std::string folder = std::string(kFolder) + "/resource-images/";
    EXPECT_EQ(rowValue(0), folder + "a.png");
    EXPECT_EQ(rowValue(1), folder + "My%20photo%20%C3%A9t%C3%A9.png");
    EXPECT_EQ(rowValue(2), folder + "c.png");
    QTest::keyClick(bridge->view(), Qt::Key_Return);
    ASSERT_FALSE(shownOnPage("links"));
    EXPECT_TRUE(shownOnPage("notice"));
    // Three pages are the two pages and the variation, each with at least one image of the list.
    EXPECT_EQ(js("pw.byId('notice-text').textContent").toString(),
              "Image links updated on 3 pages. Export or send the e-mail again to use them.");

    const Json::Value project = JsonHelper::readObject(projectNow());
    const auto after = pagesOf(project);
    for (const auto &entry : after) {
        // No reference to the project's files is left: each names the folder given.
        EXPECT_EQ(occurrences(entry.second, "resource-images/"), occurrences(entry.second, folder))
                << entry.first << ": " << entry.second;
        // The count before this one would also hold for a page without references, so each page
        // has to have at least one new address.
        EXPECT_GE(occurrences(entry.second, folder), 1u) << entry.first << ": " << entry.second;
    }
    EXPECT_EQ(occurrences(after.at("Spring"), "src=\"" + folder + "a.png\""), 2u);
    EXPECT_NE(after.at("Old").find("background=\"" + folder + "c.png\""), std::string::npos);
    EXPECT_NE(after.at("Old").find("href=\"" + folder + "My%20photo%20%C3%A9t%C3%A9.png\""),
              std::string::npos);
    // Inside the double-quoted style attribute the quotes around the address are written as
    // entities.
    EXPECT_NE(after.at("Old").find("url(&quot;" + folder + "a.png&quot;)"), std::string::npos)
            << after.at("Old");

    // The records of images in use no longer list them: nothing local, nothing hosted.
    EXPECT_EQ(project["resourcesInUse"], Json::Value(Json::objectValue));
    // Given addresses are counted neither as files of the project nor as hosted images, although
    // they look like hosted ones.
    EXPECT_EQ(JsonHelper::readObject(call(W::GetEditorResourcesInUse))["resourcesInUse"],
              Json::Value(Json::objectValue));
    // The e-mail carries exactly the addresses given.
    Json::Value request = project;
    request["export_path"] = work + "/export";
    const Json::Value rendered = JsonHelper::readObject(call(W::GetEmailExportPages, request));
    const std::string spring = rendered["pages"][0]["html"].asString();
    EXPECT_EQ(occurrences(spring, "<img "), 3u);
    // Each of the three images of "Spring" starts with exactly this text, so the e-mail names the
    // folder as typed, and the second check finds no marker beside it.
    EXPECT_EQ(occurrences(spring, "<img class=\"pw-fluid\" src=\"" + folder), 3u) << spring;
    EXPECT_EQ(spring.find("data-pw-address"), std::string::npos);

    // One undo on each page brings its own images back.
    struct Stop
    {
        const char *position;
        const char *name;
    };
    for (const Stop &stop :
         {Stop {"[0]", "Spring"}, Stop {"[0,0]", "Spring Small"}, Stop {"[1]", "Old"}}) {
        dispatcher.Ask(MultipageController::ActivatePageInPositionMessage,
                       std::string("{\"position\":") + stop.position + "}");
        waitShown(stop.name);
        // There is one undo step on each page, no matter how many of its references changed: undo
        // is offered once, and after it no longer.
        ASSERT_TRUE(response(W::CanUndoEditorChange)) << stop.name;
        call(W::UndoEditorChange);
        EXPECT_FALSE(response(W::CanUndoEditorChange)) << stop.name;
        EXPECT_EQ(pageHtml().find(folder), std::string::npos) << stop.name << ": " << pageHtml();
        EXPECT_TRUE(response(W::CanRedoEditorChange)) << stop.name;
    }
    const Json::Value undone = JsonHelper::readObject(projectNow());
    // The counters take in the images written with "./": two for the first file on "Spring" and
    // one for each of the others. The four references in "Old" are written in other ways and add
    // nothing here, though the panel lists them.
    EXPECT_EQ(undone["resourcesInUse"][kImageA]["elements"]["counter"], 2);
    EXPECT_EQ(undone["resourcesInUse"][kImageB]["elements"]["counter"], 1);
    EXPECT_EQ(undone["resourcesInUse"][kImageC]["elements"]["counter"], 1);
    // With the step undone on each page the project is back at its loaded state, so there is
    // nothing to save.
    EXPECT_FALSE(JsonHelper::readObject(call(W::GetEditorChanges))["changes"].asBool());
    EXPECT_EQ(warnings(), std::vector<std::string>());
}

// Brings both kinds of marker, for footers and for given addresses, into the pages and then
// separates what is stored from what is exported.
TEST_F(ImageLinksTest, ExportsCarryNoneOfTheEditorsOwnMarkers)
{
    openPanel();
    typeInto("links-folder", QString(kFolder) + "/");
    QTest::keyClick(bridge->view(), Qt::Key_Return);
    ASSERT_FALSE(shownOnPage("links"));
    Json::Value footer(Json::objectValue);
    footer["type"] = "default";
    call(W::SetEditorFooter, footer);

    // The editor keeps its markers in the pages it stores.
    Json::Value project = JsonHelper::readObject(projectNow());
    const auto stored = pagesOf(project);
    // The markers have to be in the stored pages, otherwise finding none in the exports would
    // prove nothing.
    EXPECT_NE(stored.at("Spring").find("data-pw-footer=\"default\""), std::string::npos);
    for (const char *name : {"Spring", "Spring Small", "Old"})
        EXPECT_NE(stored.at(name).find("data-pw-address=\"1\""), std::string::npos) << name;

    // What leaves it, as web pages or as e-mail, carries none of them.
    project["export_path"] = work + "/export";
    for (int method : {W::GetWebExportPages, W::GetEmailExportPages}) {
        const auto pages = pagesOf(JsonHelper::readObject(call(method, project)));
        EXPECT_EQ(pages.size(), 3u) << method;
        for (const auto &entry : pages) {
            EXPECT_EQ(entry.second.find("data-pw-"), std::string::npos)
                    << method << ", " << entry.first << ": " << entry.second;
            // The given addresses stay while their markers go, so an export that dropped the
            // images would fail.
            EXPECT_GE(occurrences(entry.second, kFolder), 1u) << method << ", " << entry.first;
        }
    }
}

TEST_F(ImageLinksTest, AddressesThatAreNotAbsoluteWebAddressesAreRefusedInTheirRow)
{
    openPanel();
    // Fills the rows with valid addresses, so that in each case only row 1, which is typed over,
    // can be refused.
    typeInto("links-folder", "https://example.com/imgs");
    struct Case
    {
        const char *typed;
        const char *reason;
    };
    // Pairs a typed text with the reason shown for it: empty, relative, without a scheme, with
    // another scheme, without a host, and with a blank. The scheme is named in the reason, as "not
    // ftp:." shows.
    const Case cases[] = {
            {"", "Enter the web address of this image."},
            {"imgs/a.png", "Not a full web address: it must start with http:// or https://."},
            {"//example.com/a.png",
             "Not a full web address: it must start with http:// or https://."},
            {"ftp://example.com/a.png",
             "Only http:// and https:// addresses can be used, not ftp:."},
            {"javascript:alert(1)",
             "Only http:// and https:// addresses can be used, not javascript:."},
            {"https://", "The address names no web server after \"//\"."},
            {"https://example.com/a b.png",
             "The address holds blanks or characters an address cannot hold; write them encoded "
             "(a blank as %20)."},
    };
    for (const Case &c : cases) {
        typeInto("link-address-1", c.typed);
        // Typing an empty text leaves the old content selected, and Delete removes it.
        if (!*c.typed)
            QTest::keyClick(bridge->view(), Qt::Key_Delete);
        clickPage("#btn-links-apply");
        EXPECT_TRUE(shownOnPage("links")) << c.typed;
        // The reason stands under the refused row alone and the row beside it stays without one.
        // The focus goes to the refused field, so the person can correct it at once.
        EXPECT_EQ(rowError(1), c.reason) << c.typed;
        EXPECT_EQ(rowError(0), "") << c.typed;
        EXPECT_EQ(js("pw.byId('links-summary').textContent").toString(),
                  "One address needs a change before the links can be updated.");
        EXPECT_EQ(focused(), "link-address-1") << c.typed;
    }
    // Escape cancels: nothing changed.
    QTest::keyClick(bridge->view(), Qt::Key_Escape);
    EXPECT_FALSE(shownOnPage("links"));
    // The valid addresses in the other rows were not applied either: one refused row holds back
    // the whole Apply.
    EXPECT_EQ(pagesOf(JsonHelper::readObject(projectNow())), before);
    EXPECT_FALSE(response(W::CanUndoEditorChange));
}

TEST_F(ImageLinksTest, EveryApplyShowsTheReasonUnderEachRefusedRow)
{
    openPanel();
    const char *blank = "Enter the web address of this image.";
    const char *ftp = "Only http:// and https:// addresses can be used, not ftp:.";
    const char *relative = "Not a full web address: it must start with http:// or https://.";
    // Each try types into the rows (nullptr leaves a row as it is) and applies; each row then
    // shows its reason, or no reason line at all when its address is taken.
    struct Try
    {
        // One entry for each row. In typed, nullptr leaves the row alone, whereas an empty text
        // empties it.
        const char *typed[3];
        const char *reason[3];
        const char *summary;
    };
    // The rows keep their content from one try to the next. In the second try row 2 is left alone
    // and is still empty from the first, so its reason is the one for an empty field; in the third
    // the ftp address in row 0 is emptied and the reason changes with it.
    const Try tries[] = {
            {{nullptr, nullptr, nullptr},
             {blank, blank, blank},
             "3 addresses need a change before the links can be updated."},
            {{"ftp://example.com/a.png", "https://example.com/b.png", nullptr},
             {ftp, "", blank},
             "2 addresses need a change before the links can be updated."},
            {{"", "imgs/b.png", "ftp://example.com/c.png"},
             {blank, relative, ftp},
             "3 addresses need a change before the links can be updated."},
    };
    for (const Try &t : tries) {
        for (int row = 0; row < 3; ++row) {
            if (!t.typed[row])
                continue;
            typeInto(QString("link-address-%1").arg(row), t.typed[row]);
            if (!*t.typed[row])
                QTest::keyClick(bridge->view(), Qt::Key_Delete);
        }
        clickPage("#btn-links-apply");
        ASSERT_TRUE(shownOnPage("links"));
        EXPECT_EQ(js("pw.byId('links-summary').textContent").toString().toStdString(), t.summary);
        for (int row = 0; row < 3; ++row) {
            const QString error = QString("pw.byId('link-error-%1')").arg(row);
            EXPECT_EQ(rowError(row), t.reason[row]) << t.summary << " row " << row;
            // Compares visibility with whether a reason is expected: an accepted row takes up no
            // height for an error line.
            EXPECT_EQ(js(error + ".offsetHeight > 0").toBool(), *t.reason[row] != '\0')
                    << t.summary << " row " << row;
            // The role is there whether or not a reason is shown, since screen readers announce
            // text that appears inside such an element.
            EXPECT_EQ(js(error + ".getAttribute('role')").toString(), "alert");
        }
    }
    // Leaving a field for a button of the panel does not move the button from under the
    // pointer: one click on Cancel closes the panel.
    typeInto("link-address-1", "ftp://example.com/b.png");
    clickPage("#btn-links-cancel");
    EXPECT_FALSE(shownOnPage("links"));
}

// Keeps the keyboard inside the panel while it is open, and covers the panel without a single row.
TEST_F(ImageLinksTest, TabStaysInThePanelAndAnEmptyRecordOnlyCloses)
{
    openPanel();
    // Tab runs through the folder, the rows, Cancel and Apply, then back to the folder.
    const std::vector<std::string> order = {"link-address-0",   "link-address-1",  "link-address-2",
                                            "btn-links-cancel", "btn-links-apply", "links-folder"};
    for (const std::string &id : order) {
        QTest::keyClick(bridge->view(), Qt::Key_Tab);
        EXPECT_EQ(focused(), id);
    }
    QTest::keyClick(bridge->view(), Qt::Key_Escape);
    EXPECT_FALSE(shownOnPage("links"));

    dispatcher.Ask(W::SendMessageMessage, linksRequest({}));
    ASSERT_TRUE(shownOnPage("links"));
    EXPECT_EQ(js("pw.byId('links-summary').textContent").toString(),
              "The e-mail uses no images that need a web address.");
    // There is nothing to apply, so the button is disabled and the focus goes to Cancel instead of
    // a folder field that would have no effect.
    EXPECT_TRUE(js("pw.byId('btn-links-apply').disabled").toBool());
    EXPECT_EQ(focused(), "btn-links-cancel");
    clickPage("#btn-links-cancel");
    EXPECT_FALSE(shownOnPage("links"));
    EXPECT_EQ(pagesOf(JsonHelper::readObject(projectNow())), before);
}

// Once an Apply refused rows, the summary is worked out again after every edit: it counts the
// rows that still show a reason. Before the first Apply it stays empty.
TEST_F(ImageLinksTest, TheSummaryFollowsEveryEditAfterAnApply)
{
    openPanel();
    const std::string one = "One address needs a change before the links can be updated.";
    const std::string two = "2 addresses need a change before the links can be updated.";
    const std::string three = "3 addresses need a change before the links can be updated.";
    struct Step
    {
        const char *field; // "apply" presses Apply
        const char *typed;
        bool leave; // Tab leaves the field
        std::string summary;
    };
    // Before the first Apply nothing is counted, whatever is typed. A valid folder then refills
    // the rows, the one holding the ftp address included, and the count goes. Emptying row 0 adds
    // nothing until the next Apply turns one into two. Correcting a row lowers the count while
    // typing, without leaving the field.
    const Step steps[] = {
            {"link-address-1", "ftp://example.com/b.png", true, ""},
            {"links-folder", "example.com/imgs", false, ""},
            {"apply", "", false, three},
            {"links-folder", "https://example.com/imgs", false, ""},
            {"link-address-2", "imgs/c.png", true, one},
            {"link-address-0", "", true, one},
            {"apply", "", false, two},
            {"link-address-0", "https://example.com/a.png", false, one},
            {"link-address-2", "ftp://example.com/c.png", true, one},
            {"link-address-2", "https://example.com/c.png", false, ""},
    };
    for (const Step &step : steps) {
        const std::string field = step.field;
        if (field == "apply") {
            clickPage("#btn-links-apply");
        } else {
            // An empty text needs Delete as in the other tests. The Tab afterwards makes the field
            // lose the focus, which is a different moment for the page than a keystroke in it.
            typeInto(QString::fromStdString(field), step.typed);
            if (!*step.typed)
                QTest::keyClick(bridge->view(), Qt::Key_Delete);
            if (step.leave)
                QTest::keyClick(bridge->view(), Qt::Key_Tab);
        }
        ASSERT_TRUE(shownOnPage("links")) << field << " " << step.typed;
        EXPECT_EQ(js("pw.byId('links-summary').textContent").toString().toStdString(), step.summary)
                << field << " " << step.typed;
    }
    // The addresses are valid by now, so the same button that was refused twice closes the panel.
    clickPage("#btn-links-apply");
    EXPECT_FALSE(shownOnPage("links"));
    EXPECT_EQ(warnings(), std::vector<std::string>());
}

// The folder field keeps each image's folders in the project's resources, every name encoded,
// so that images of one name in two folders get two addresses; a web address gives its file
// name. Apply gives each reference its own address.
TEST_F(ImageLinksTest, ImagesOfOneNameInTwoFoldersGetTwoAddresses)
{
    struct Row
    {
        const char *ref;
        const char *filled; // after the folder
    };
    // Each row pairs a reference as a page writes it with the path expected after the folder. Two
    // x.png in different folders stay apart because the folders are kept. References already
    // encoded are not encoded again: %2520 stays, while a plain "(" becomes %28.
    const Row rows[] = {
            {"./icons/x.png", "icons/x.png"},
            {"./photos/x.png", "photos/x.png"},
            {"./x.png", "x.png"},
            {"./resource-images/socialicons/x.png", "resource-images/socialicons/x.png"},
            {"./\xC3\x89t\xC3\xA9 icons/x y.png", "%C3%89t%C3%A9%20icons/x%20y.png"},
            {"./%C3%89t%C3%A9%20icons/z.png", "%C3%89t%C3%A9%20icons/z.png"},
            // A "%" of a file's name is written encoded, as the page writes it for that file.
            {"./images/percent%2520name.png", "images/percent%2520name.png"},
            {"./Tom's%20best%20%26%20100%25%20%231.png", "Tom%27s%20best%20%26%20100%25%20%231.png"},
            // Files in no folder and web addresses are filled as before.
            {"./a b.png", "a%20b.png"},
            {"c (1).png", "c%20%281%29.png"},
            {"./%C3%A9t%C3%A9.png", "%C3%A9t%C3%A9.png"},
            {"http://hosted.example.test/u/7/x2.png", "x2.png"},
    };
    std::vector<std::string> refs;
    for (const Row &row : rows)
        refs.push_back(row.ref);
    useProject(projectOf({page("Mixed", emailWith(refs))}));
    loadEditor("Mixed");
    dispatcher.Ask(W::SendMessageMessage, linksRequest(refs));
    ASSERT_TRUE(shownOnPage("links"));
    // One row per reference, so that the indexes of the rows match those of the table.
    ASSERT_EQ(js("document.querySelectorAll('#links .link-row').length").toInt(),
              static_cast<int>(std::size(rows)));
    // Typed without a slash at the end, so the slash expected between folder and path has to come
    // from the page.
    typeInto("links-folder", QString(kFolder));
    std::set<std::string> addresses;
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rowValue(static_cast<int>(i)), std::string(kFolder) + "/" + rows[i].filled)
                << rows[i].ref;
        addresses.insert(rowValue(static_cast<int>(i)));
    }
    // A set drops repeats, so having as many addresses as rows means that no two images share one.
    EXPECT_EQ(addresses.size(), std::size(rows));
    QTest::keyClick(bridge->view(), Qt::Key_Return);
    ASSERT_FALSE(shownOnPage("links"));
    // Each address must stand exactly once in the page, so no reference was given the address of
    // another image.
    const std::string html = pageHtml();
    for (const std::string &address : addresses)
        EXPECT_EQ(occurrences(html, "src=\"" + address + "\""), 1u) << address << ": " << html;
}

// The button works through the application controller: the page sends the action and the recorder
// of the fixture counts it.
TEST_F(EditorPageTest, ExportAsWebPagesControlSendsTheApplicationAction)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    clickPage("#btn-export-web");
    EXPECT_EQ(app.count(AppController::ExportAsWebActionMessage), 1);
}

TEST_F(EditorPageTest, AShortenedPasteSaysHowMuchWasKept)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    useTool(".pw-tool[data-row=\"1\"]");
    useTool(".pw-tool[data-type=\"text\"]");
    struct Case
    {
        std::string html;
        std::string text;
        const char *notice; // "" when the paste is whole
    };
    // The first two cases are over the limit of 200,000 characters, once as markup and once as
    // plain text. The third is short and has to leave the notice hidden.
    const Case cases[] = {
            {"<p>" + std::string(300000, 'a') + "</p>", "",
             "The pasted text was too long: 200,000 of its 300,000 characters were kept."},
            {"", std::string(250000, 'b'),
             "The pasted text was too long: 200,000 of its 250,000 characters were kept."},
            {"", std::string(500, 'c'), ""},
    };
    for (const Case &c : cases) {
        // A case without a plain text of its own puts its markup into the text format too, so the
        // clipboard never holds an empty text.
        pasteIntoText(c.html, c.text.empty() ? c.html : c.text);
        // pasteIntoText hides the notice beforehand, so a visible one belongs to this paste.
        EXPECT_EQ(shownOnPage("notice"), *c.notice != '\0') << c.notice;
        if (*c.notice) {
            EXPECT_EQ(js("pw.byId('notice-text').textContent").toString().toStdString(), c.notice);
        }
    }
}

// Both numbers count characters of the pasted text with each line break as one character: the
// kept number is what the text element then holds, its line breaks included (a line break that
// ends a paragraph draws no line: the editing engine's own placeholder).
TEST_F(EditorPageTest, AShortenedPasteCountsLineBreaksInBothNumbers)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    useTool(".pw-tool[data-row=\"1\"]");
    useTool(".pw-tool[data-type=\"text\"]");
    std::vector<std::string> lines;
    // Each line is its number in six digits and 92 letters, 98 characters in all. As no two lines
    // are alike, a line lost or moved within the kept text breaks the comparison with the start of
    // the paste.
    for (int i = 0; i < 3000; ++i) {
        std::string number = std::to_string(i);
        lines.push_back(std::string(6 - number.size(), '0') + number + std::string(92, 'x'));
    }
    // Joins the lines in the form a case needs: with a separator between them, or with tags around
    // each. The separator is left out before the first line, so 3000 lines have 2999 breaks.
    auto joined = [&](const std::string &between, const std::string &before = "",
                      const std::string &after = "") {
        std::string out;
        for (const std::string &line : lines)
            out += (out.empty() ? "" : between) + before + line + after;
        return out;
    };
    auto thousands = [](size_t n) {
        std::string s = std::to_string(n);
        // Inserts from the right, so earlier positions stay valid: 1234567 gets its first comma at
        // 4 and its second at 1, giving 1,234,567. The loop stops above 0, so 293999 becomes
        // 293,999 without a comma in front.
        for (int at = static_cast<int>(s.size()) - 3; at > 0; at -= 3)
            s.insert(static_cast<size_t>(at), ",");
        return s;
    };
    const std::string text = joined("\n");
    struct Case
    {
        const char *name;
        std::string html;
        std::string plain;
        std::string pasted; // as the page counts it: each line break one "\n"
    };
    // The same lines with four kinds of break. With a carriage return and a line feed the
    // clipboard text is longer than the count expected, as the pair is one character for the page.
    const Case cases[] = {
            {"text, \\n", "", text.substr(0, 293999), text.substr(0, 293999)},
            {"text, \\r\\n", "", joined("\r\n"), text},
            {"paragraphs", joined("", "<p>", "</p>"), text, text},
            {"line breaks", joined("<br>"), text, text},
    };
    for (const Case &c : cases) {
        pasteIntoText(c.html, c.plain);
        // Rebuilds the text from the element: text nodes as they are and a BR as a line break,
        // unless it is the last child of its parent. The end of a paragraph adds nothing, so
        // pasted paragraphs have to be held with line breaks between them to match.
        const std::string held =
                js("(function () { var out = [];"
                   " (function walk(n) { for (var c = n.firstChild; c; c = c.nextSibling) {"
                   " if (c.nodeType === 3) { out.push(c.nodeValue); }"
                   " else if (c.nodeName === 'BR') { if (c.nextSibling) { out.push('\\n'); } }"
                   " else { walk(c); } } })"
                   "(pw.editor.doc().querySelector('[data-pw-type=text]'));"
                   " return out.join(''); })()")
                        .toString()
                        .toStdString();
        // These bounds make sure that something was cut off and that a good part was kept. The
        // second one is needed by std::equal as well, which reads as many characters from the
        // paste as the element holds.
        ASSERT_GT(held.size(), 150000u) << c.name;
        ASSERT_LT(held.size(), c.pasted.size()) << c.name;
        EXPECT_TRUE(std::equal(held.begin(), held.end(), c.pasted.begin()))
                << c.name << ": the element holds more than the start of the paste";
        // The first number must be the length of what was just read from the element, not a fixed
        // limit. The text is plain ASCII, so bytes and characters are the same here.
        EXPECT_EQ(js("pw.byId('notice-text').textContent").toString().toStdString(),
                  "The pasted text was too long: " + thousands(held.size()) + " of its "
                          + thousands(c.pasted.size()) + " characters were kept.")
                << c.name;
    }
}

// A real image: the PNG bytes of a picture of width by height pixels.
std::string pngBytes(int width, int height)
{
    // The width is what tells the images apart later, as the browser's natural width, so the tests
    // give each file another one.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before the image is saved into it. It writes into the
    // byte array declared above it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The file an address written in a page of folder leads to, as a browser finds it: resolved
// against the page's own address and percent-decoded; "" for an address of another scheme.
std::string fileOfAddress(const std::string &folder, const std::string &src)
{
    // The page file need not exist, it only gives the address that relative ones are resolved
    // against. Decoding happens once: percent%2520name.png leads to a file called
    // percent%20name.png.
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString(folder + "/page.html"));
    const QUrl target = page.resolved(QUrl::fromEncoded(QByteArray::fromStdString(src)));
    return target.isLocalFile() ? target.toLocalFile().toStdString() : std::string();
}

std::vector<std::string> imageSources(const std::string &html)
{
    std::vector<std::string> out;
    // Takes the text between the double quotes as it stands, without decoding entities, so it
    // suits renderings that write src in double quotes.
    const std::regex src("<img [^>]*src=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), src);
         it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

// An image of any file name placed from the resources is written as an address that finds
// that file: the canvas shows it, both renderings name it, and renames and removals follow.
TEST_F(EditorPageTest, ImagesOfAnyFileNameShowAndEveryRenderingFindsThem)
{
    const std::string canvas = work + "/editor/email/canvas";
    // The names are difficult in different ways: one contains what looks like an encoded blank,
    // the other a quote, an ampersand, a percent sign and a hash. The number is the width of the
    // picture.
    const std::vector<std::pair<std::string, int>> images = {
            {"percent%20name.png", 40}, {"Tom's best & 100% #1.png", 60}};
    std::map<std::string, std::string> bytes;
    for (const auto &image : images) {
        const std::string file = canvas + "/resource-images/" + image.first;
        bytes[file] = pngBytes(image.second, 30);
        TestEnvironment::writeFile(file, bytes[file]);
    }
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    useTool(".pw-tool[data-row=\"1\"]");
    // Selects the images of the canvas that are not placeholders, so the counts and lists below
    // are about the two files alone.
    const QString placed = "[].filter.call(pw.editor.doc().images, function (i) {"
                           " return !/placeholder/.test(i.getAttribute('src')); })";
    for (size_t i = 0; i < images.size(); ++i) {
        Json::Value chosen(Json::objectValue);
        chosen["id"] = 9;
        chosen["path"] = "./resource-images/" + images[i].first;
        resources.answer(ResourcesController::SelectFromResourceWindowMessage,
                         JsonHelper::WriteJsonToString(chosen));
        // The selection is cleared first, and the count has to grow by one with each choice, so
        // the second image is added and does not take the place of the first.
        js("pw.editor.select(null); document.getElementById('btn-image').click()");
        ASSERT_TRUE(waitFor([&] { return js(placed + ".length").toUInt() == i + 1; })) << i;
    }
    EXPECT_EQ(js(placed + ".map(function (i) { return i.getAttribute('src'); }).join(' | ')")
                      .toString()
                      .toStdString(),
              "./resource-images/percent%2520name.png | "
              "./resource-images/Tom%27s%20best%20%26%20100%25%20%231.png");
    // Loaded in the canvas: each has its own natural size.
    ASSERT_TRUE(waitFor([&] {
        // Pictures load after they are placed, so this waits. Widths of 40 and 60 in this order
        // show that each address led to its own file; a picture that did not load has a natural
        // width of 0.
        return js(placed + ".map(function (i) { return i.complete + ':' + i.naturalWidth; })"
                           ".join(' ')")
                       .toString()
                       .toStdString()
                == "true:40 true:60";
    })) << js(placed + ".map(function (i) { return i.naturalWidth; }).join(' ')")
                    .toString()
                    .toStdString();

    // Both renderings write addresses that find the same files from beside the page.
    Json::Value projectData = JsonHelper::readObject(projectNow());
    projectData["export_path"] = work + "/export";
    for (int method : {W::GetWebExportPages, W::GetEmailExportPages}) {
        const std::string html = JsonHelper::getString(
                JsonHelper::readObject(call(method, projectData))["pages"][0], "html");
        std::set<std::string> found;
        for (const std::string &src : imageSources(html)) {
            // Resolves the address as a browser would from beside the page and looks the file up
            // among those written at the start, so a wrongly encoded name leads to a path that is
            // not in the map.
            const std::string file = fileOfAddress(canvas, src);
            if (file.find("placeholder") != std::string::npos)
                continue;
            ASSERT_EQ(bytes.count(file), 1u) << method << ": " << src << " -> " << file;
            EXPECT_EQ(TestEnvironment::readFile(file), bytes[file]) << src;
            found.insert(file);
        }
        // Counts different files, so a rendering that named one image twice and lost the other
        // would fail.
        EXPECT_EQ(found.size(), 2u) << method << ": " << html;
    }

    // A rename and a removal, told with the files' own paths, follow the encoded addresses.
    Json::Value renamed(Json::objectValue);
    // The paths are given as file names without encoding. The new name also has a hash and a
    // percent sign, which the page must write as %23 and %25.
    renamed["oldPath"] = "./resource-images/Tom's best & 100% #1.png";
    renamed["newPath"] = "./resource-images/Tom's #2 50%.png";
    call(W::NotifyResourceRenamed, renamed);
    Json::Value removed(Json::objectValue);
    removed["path"] = "./resource-images/percent%20name.png";
    call(W::NotifyResourceRemoved, removed);
    // The first image was removed and shows the placeholder, the second has its new name in
    // encoded form. The order of the images is that of the canvas.
    EXPECT_EQ(js("[].map.call(pw.editor.doc().images, function (i) {"
                 " return i.getAttribute('src'); }).filter(function (s) {"
                 " return s.indexOf('resource-images/') >= 0; }).join(' | ')")
                      .toString()
                      .toStdString(),
              "./resource-images/placeholder-4x3.png | ./resource-images/Tom%27s%20%232%2050%25.png");
}

// The export's marker removal as the editor had it before: the page parsed and written again.
const char kMarkersByParsing[] = R"JS(
window.__markersByParsing = function (html) {
    var d, nodes, i, j, name;
    if (typeof html !== "string" || !/\sdata-pw-/i.test(html)) { return html; }
    d = new DOMParser().parseFromString(html, "text/html");
    nodes = d.getElementsByTagName("style");
    for (i = 0; i < nodes.length; i += 1) {
        if (nodes[i].textContent.indexOf("[data-pw-type] img") >= 0) {
            nodes[i].textContent = nodes[i].textContent.split("[data-pw-type] img").join(".pw-email img");
        }
    }
    nodes = d.getElementsByTagName("*");
    for (i = 0; i < nodes.length; i += 1) {
        for (j = nodes[i].attributes.length - 1; j >= 0; j -= 1) {
            name = nodes[i].attributes[j].name;
            if (name.toLowerCase().indexOf("data-pw-") === 0) { nodes[i].removeAttribute(name); }
        }
    }
    return (/^\s*<!doctype/i.test(html) ? "<!DOCTYPE html>\n" : "") + d.documentElement.outerHTML;
};
window.__reparsed = function (html) {
    var d = new DOMParser().parseFromString(html, "text/html");
    return (/^\s*<!doctype/i.test(html) ? "<!DOCTYPE html>\n" : "") + d.documentElement.outerHTML;
};
/* Pages put together from pieces that each pass a tokenizer state: markers in every way of
   writing an attribute, and look-alikes in quoted values, comments, CDATA and raw text. */
window.__generatedPages = function (count, withMarkers) {
    var seed = 12345, pages = [], i, k, parts;
    function next(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; }
    var doctypes = ["", "<!DOCTYPE html>\n",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" " +
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"];
    var marks = [" data-pw-type=\"image\"", " DATA-PW-ADDRESS='1'", " data-pw-width=600",
        " data-pw-footer", "\n  data-pw-x = \"a > b\"", " data-pw-=\"\"", "/data-pw-z=1 ",
        "\tdata-pw-address=\"1\"/"];
    var attrs = [" class=\"x\"", " title=\"a > data-pw-x=1\"", " alt='it \" is'", " width=100",
        " src=\"./a%20b.png\"", " data-pwx=\"kept\"", " checked", " style=\"color:red\"",
        " title='<img data-pw-address=\"1\">'", " =odd", " id=x/"];
    var tags = ["div", "p", "img", "table", "td", "tr", "span", "a", "b", "br", "hr", "IMG", "Td"];
    var texts = ["text &amp; more", " a > b ", "x < y", "<3", "\n", "&nbsp;",
        "<!-- <img data-pw-address=\"1\" src=x> -->", "<!---->", "<!-- a -- b --!>",
        "<![CDATA[ x ]]>", "<?php echo 1 ?>", "</ p>",
        "<script>/*<![CDATA[*/ var s = '<img data-pw-a=\"1\">'; /*]]>*/</script>",
        "<style>[data-pw-type] img{max-width:100%} td[data-pw-x]{}</style>",
        "<STYLE type=\"text/css\">p{}</STYLE >", "<textarea> <b data-pw-t=\"1\"> </textarea>",
        "<title>T <i data-pw-t=1></title>", "<script></scriptx> <i data-pw-a=1> </script>"];
    /* Pages without markers hold no look-alike either. */
    function plain(list) { return list.filter(function (t) { return withMarkers || !/data-pw-/.test(t); }); }
    attrs = plain(attrs);
    texts = plain(texts);
    function tag() {
        var name = tags[next(tags.length)], s = "<" + name, n = next(4), j;
        for (j = 0; j < n; j += 1) {
            s += withMarkers && next(2) ? marks[next(marks.length)] : attrs[next(attrs.length)];
        }
        return s + (next(5) ? ">" : " />");
    }
    for (i = 0; i < count; i += 1) {
        parts = [doctypes[next(doctypes.length)], "<html><head><title>P</title>",
                 next(2) ? "<style>[data-pw-type] img{display:block}</style>" : "",
                 "</head><body>"];
        for (k = 0; k < 12; k += 1) {
            switch (next(3)) {
            case 0: parts.push(tag()); break;
            case 1: parts.push(texts[next(texts.length)]); break;
            default: parts.push("</" + tags[next(tags.length)] + ">");
            }
        }
        parts.push(withMarkers ? "<img src=\"x.png\" data-pw-address=\"1\">" : "<img src=\"x.png\">");
        parts.push("</body></html>");
        pages.push(parts.join(""));
    }
    return pages;
};
)JS";

// The markers leave an exported page as written otherwise: pages without markers come out as
// they went in, pages made by the editor come out as before, and any other page comes out as
// the same document that parsing and writing it again gave before, in its own text.
TEST_F(EditorPageTest, MarkersLeaveExportedPagesWithoutWritingThemAgain)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    buildNewsletter();
    // The helper functions are added to the loaded editor page, so this has to come after
    // loadEditor: a reload would drop them.
    js(kMarkersByParsing);

    // Pages without markers, generated: the same text, as before.
    EXPECT_EQ(js("__generatedPages(400, false).filter(function (p) {"
                 " return pw.render.forOutside(p) !== p || __markersByParsing(p) !== p; }).length")
                      .toInt(),
              0);
    // Pages made by this editor, with their footer and given image addresses: as before.
    Json::Value footer(Json::objectValue);
    footer["type"] = "default";
    call(W::SetEditorFooter, footer);
    // Sets the marker directly and commits it as a step, so that it is both in the canvas and in
    // the text the editor keeps of the page.
    js("pw.editor.doc().querySelector('img').setAttribute('data-pw-address', '1');"
       "pw.editor.commit(false)");
    // Script for the two forms the editor has of its pages: the canvas written out, and the stored
    // texts of the pages by name.
    const QString editorPages = "[pw.tidy(pw.editor.doc())].concat(Object.keys(pw.editor.html)"
                                ".map(function (n) { return pw.editor.html[n]; }))";
    // Both forms of the only page must carry both markers. Without this check the comparison that
    // follows could pass on pages with nothing to remove.
    EXPECT_EQ(js(editorPages + ".filter(function (p) { return /data-pw-address/.test(p) &&"
                               " /data-pw-footer/.test(p); }).length")
                      .toInt(),
              2);
    // Gives the pages on which the two ways differ, as text with both results, and expects none; a
    // failure therefore shows the difference itself.
    EXPECT_EQ(js(editorPages + ".filter(function (p) {"
                               " return pw.render.forOutside(p) !== __markersByParsing(p); })"
                               ".map(function (p) { return pw.render.forOutside(p) + '\\n----\\n' +"
                               " __markersByParsing(p); }).join('\\n====\\n')")
                      .toString()
                      .toStdString(),
              "");
    // Generated pages with markers: no marker is left, and the text is the document that the
    // parsing gave, written as the page wrote it.
    EXPECT_EQ(js("__generatedPages(1500, true).filter(function (p) {"
                 " var out = pw.render.forOutside(p), d = new DOMParser().parseFromString(out,"
                 " 'text/html');"
                 " return __reparsed(out) !== __markersByParsing(p) ||"
                 " [].some.call(d.getElementsByTagName('*'), function (e) {"
                 " return [].some.call(e.attributes, function (a) {"
                 " return /^data-pw-/i.test(a.name); }); }); })"
                 ".slice(0, 3).map(function (p) { return p + '\\n----\\n' +"
                 " pw.render.forOutside(p); }).join('\\n====\\n')")
                      .toString()
                      .toStdString(),
              "");
    // Two pages that differ only by a given address leave the same bytes, with their doctype.
    const std::string xhtml =
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>N</title></head><body>"
            "<table width=\"600\"><tr><td><img src=\"https://cdn.example/a.png\"%M "
            "width=\"600\" style=\"display:block\" /></td></tr></table></body></html>";
    // Puts a marker, or nothing, at the place of %M. As the marker text brings its own blank in
    // front, the page without it is what must be left after the removal, down to that blank.
    const auto page = [&](const std::string &marker) {
        return std::regex_replace(xhtml, std::regex("%M"), marker);
    };
    const auto outside = [&](const std::string &html) {
        return js("pw.render.forOutside(" + QString::fromStdString(W::ScriptStringLiteral(html))
                  + ")")
                .toString()
                .toStdString();
    };
    // Equality of bytes, not of documents: the blank before the marker goes with it, and the XHTML
    // slash and the doctype stay as written.
    EXPECT_EQ(outside(page(" data-pw-address=\"1\"")), page(""));
    EXPECT_EQ(outside(page("")), page(""));
}

// A plain text whose markup is too long to be read whole (many short lines, or characters the
// markup writes longer) is cut by the element or size limit of the paste: the notice still
// gives both numbers, counted as the text is (each line end one character). The other cuts say
// what they said: a text over the paste's size and a markup read whole give both numbers; a
// markup too long to be read whole has no total to give.
TEST_F(EditorPageTest, ACutPlainTextPasteGivesBothNumbers)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    useTool(".pw-tool[data-row=\"1\"]");
    useTool(".pw-tool[data-type=\"text\"]");
    // Puts the line end between lines only, so 100,000 lines of "a" have 99,999 ends and count
    // 199,999 characters.
    auto lines = [](const std::string &line, const std::string &end, int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += (i ? end : "") + line;
        return out;
    };
    struct Case
    {
        const char *name;
        std::string html;
        std::string text;
        const char *notice;
    };
    const Case cases[] = {
            {"100,000 short lines", "", lines("a", "\n", 100000),
             "The pasted text was too long: 20,000 of its 199,999 characters were kept."},
            {"100,000 short lines, \\r\\n", "", lines("a", "\r\n", 100000),
             "The pasted text was too long: 20,000 of its 199,999 characters were kept."},
            {"100,000 ampersands", "", std::string(100000, '&'),
             "The pasted text was too long: 40,000 of its 100,000 characters were kept."},
            {"a text over the paste's size", "", lines("bb", "\n", 100000),
             "The pasted text was too long: 30,000 of its 299,999 characters were kept."},
            {"markup read whole", lines("<p>a</p>", "", 30000), lines("a", "\n", 30000),
             "The pasted text was too long: 20,000 of its 59,999 characters were kept."},
            {"markup too long to be read whole", "<p>" + std::string(500000, 'c') + "</p>",
             std::string(500000, 'c'),
             "The pasted text was too long: only its first 200,000 characters were kept."},
    };
    for (const Case &c : cases) {
        pasteIntoText(c.html, c.text);
        // pasteIntoText hid the notice, so it being visible shows that this paste was cut; reading
        // the text of a hidden one would compare with the case before.
        ASSERT_TRUE(shownOnPage("notice")) << c.name;
        EXPECT_EQ(js("pw.byId('notice-text').textContent").toString().toStdString(), c.notice)
                << c.name;
    }
}

// The page writers as they were before a page's own doctype was kept: every page written
// again came out as "<!DOCTYPE html>".
const char kOldWriters[] = R"JS(
window.__oldSerialize = function (doc) {
    return "<!DOCTYPE html>\n" + doc.documentElement.outerHTML;
};
window.__oldTidy = function (doc) {
    if (!doc || !doc.documentElement) { return "<html></html>"; }
    var copy = doc.documentElement.cloneNode(true), i, nodes;
    nodes = copy.querySelectorAll("[data-pw-editor]");
    for (i = nodes.length - 1; i >= 0; i -= 1) { nodes[i].parentNode.removeChild(nodes[i]); }
    nodes = copy.querySelectorAll("[contenteditable]");
    for (i = 0; i < nodes.length; i += 1) { nodes[i].removeAttribute("contenteditable"); }
    nodes = copy.querySelectorAll(".pw-selected");
    for (i = 0; i < nodes.length; i += 1) { pw.toggleClass(nodes[i], "pw-selected", false); }
    nodes = copy.querySelectorAll("[class='']");
    for (i = 0; i < nodes.length; i += 1) { nodes[i].removeAttribute("class"); }
    return "<!DOCTYPE html>\n" + copy.outerHTML;
};
window.__oldPassThrough = function (html) {
    var d, nodes, i, j, a, name;
    if (typeof html !== "string") { return ""; }
    if (!/<\s*(script|iframe|object|embed|frame|applet)|\son[a-z]+\s*=|javascript\s*:/i.test(html)) { return html; }
    d = new DOMParser().parseFromString(html, "text/html");
    nodes = d.querySelectorAll("script, iframe, object, embed, frame, frameset, applet");
    for (i = nodes.length - 1; i >= 0; i -= 1) { nodes[i].parentNode.removeChild(nodes[i]); }
    nodes = d.getElementsByTagName("*");
    for (i = 0; i < nodes.length; i += 1) {
        for (j = nodes[i].attributes.length - 1; j >= 0; j -= 1) {
            a = nodes[i].attributes[j];
            name = a.name.toLowerCase();
            if (name.indexOf("on") === 0 ||
                (/^(href|src|action|formaction|xlink:href|background)$/.test(name) &&
                 /^\s*(javascript|vbscript|data\s*:\s*text\/html)/i.test(a.value))) {
                nodes[i].removeAttribute(a.name);
            }
        }
    }
    return (/^\s*<!doctype/i.test(html) ? "<!DOCTYPE html>\n" : "") + d.documentElement.outerHTML;
};
/* Each doctype with the text a page written again now starts with ("" where it is written as
   before), over generated pages; answers the number of pages with a doctype of their own, then
   the first differences from what is expected. */
window.__doctypeDifferences = function (doctypes) {
    var out = [], own = 0, bodies;
    bodies = __generatedPages(150, false).concat(__generatedPages(150, true)).map(function (p, i) {
        p = p.replace(/^<!DOCTYPE[^>]*>\n?/i, "");
        return i % 2 ? p.replace("</body>", "<script>x()</script></body>") : p;
    });
    doctypes.forEach(function (t) {
        bodies.forEach(function (body) {
            var page = t[0] + body, d = new DOMParser().parseFromString(page, "text/html");
            function expect(what, now, old, withOwn) {
                var want = old;
                if (withOwn && t[1]) {
                    want = old.indexOf("<!DOCTYPE html>\n") === 0 ?
                        t[1] + "\n" + old.slice("<!DOCTYPE html>\n".length) : "(no doctype) " + old;
                }
                if (now !== want && out.length < 3) {
                    out.push(what + ": " + page + "\n----\n" + now + "\n----\n" + want);
                }
            }
            var old = __oldPassThrough(page);
            own += t[1] ? 1 : 0;
            expect("tidy", pw.tidy(d), __oldTidy(d), true);
            expect("serialize", pw.serialize(d), __oldSerialize(d), true);
            expect("passThrough", pw.render.passThrough(page), old,
                   old !== page && /^\s*<!doctype/i.test(page));
        });
    });
    return own + "|" + out.join("\n====\n");
};
)JS";

// A page written again (as the canvas gives it back, with resources renamed, or cleaned of
// scripts for an export) keeps a doctype that names a public or system identifier; every other
// page comes out as before, byte for byte.
TEST_F(EditorPageTest, PagesWrittenAgainKeepTheirOwnLegacyDoctypeAndNothingElseChanges)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    // The order counts for the calls that follow, not for the definitions: the doctype comparison
    // uses the page generator of the first script together with the writers of the second, so both
    // must be in the page.
    js(kMarkersByParsing);
    js(kOldWriters);
    const std::string xhtml = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                              "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";
    // What the page starts with, and the doctype it is written with ("" for as before).
    const std::vector<std::pair<std::string, std::string>> doctypes = {
            {"", ""},
            {"<!DOCTYPE html>\n", ""},
            {"<!doctype HTML>", ""},
            {"<!DOCTYPE html PUBLIC \"\" \"\">\n", ""},
            {xhtml + "\n", xhtml},
            {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
             "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"},
            {"<!doctype html public '-//W3C//DTD XHTML 1.0 Strict//EN'\n"
             "  'http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd' >\n",
             "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
             "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"},
            {"<!DOCTYPE html SYSTEM \"about:legacy-compat\">",
             "<!DOCTYPE html SYSTEM \"about:legacy-compat\">"},
            {"<!DOCTYPE html PUBLIC 'a \"quoted\" id' \"s.dtd\">",
             "<!DOCTYPE html PUBLIC 'a \"quoted\" id' \"s.dtd\">"},
            {"<!-- first -->" + xhtml, xhtml},
    };
    // Turns the pairs into a JSON array of arrays, which is valid script as it stands and takes
    // care of the quotes and line breaks in the doctypes.
    Json::Value table(Json::arrayValue);
    for (const auto &entry : doctypes) {
        Json::Value row(Json::arrayValue);
        row.append(entry.first);
        row.append(entry.second);
        table.append(row);
    }
    // The number counts generated pages whose doctype has to be kept: 6 of the 10 doctypes are
    // expected to stay, over 300 bodies each, which makes 1800. Nothing after the bar means that
    // no difference was found.
    EXPECT_EQ(js("__doctypeDifferences("
                 + QString::fromStdString(JsonHelper::WriteJsonToString(table)) + ")")
                      .toString()
                      .toStdString(),
              "1800|");
}

// How image references were given their addresses before a page not on show kept its text:
// the page parsed, changed in its document and written again.
const char kReferencesByParsing[] = R"JS(
window.__referencesByParsing = function (d, visit) {
    var REF_ATTRS = ["src", "href", "background", "poster"];
    var CSS_URL = /url\(\s*(['"]?)([^'")]*)\1\s*\)/gi;
    var nodes = d.getElementsByTagName("*"), n, i, j, v, to, css, count = 0;
    function inCss(text) {
        return text.replace(CSS_URL, function (all, quote, ref) {
            var t = visit(pw.editor.refKey(ref));
            if (typeof t !== "string") { return all; }
            count += 1;
            return "url(\"" + t + "\")";
        });
    }
    for (i = 0; i < nodes.length; i += 1) {
        n = nodes[i];
        for (j = 0; j < REF_ATTRS.length; j += 1) {
            v = n.getAttribute(REF_ATTRS[j]);
            if (v === null || !v) { continue; }
            to = visit(pw.editor.refKey(v));
            if (typeof to === "string") { n.setAttribute(REF_ATTRS[j], to); n.setAttribute("data-pw-address", "1"); count += 1; }
        }
        v = n.getAttribute("style");
        if (v && v.indexOf("url(") >= 0) {
            css = count;
            to = inCss(v);
            if (count > css) { n.setAttribute("style", to); n.setAttribute("data-pw-address", "1"); }
        }
        if (n.tagName === "STYLE" && !n.hasAttribute("data-pw-editor") && n.id !== "pw-elements-css" &&
            n.textContent.indexOf("url(") >= 0) {
            css = count;
            to = inCss(n.textContent);
            if (count > css) { n.textContent = to; }
        }
    }
    return count;
};
window.__addresses = { "a.png": "https://img.test/a.png",
                       "resource-images/b c.png": "https://img.test/b%20c.png?s=1&t=2",
                       "x'y.png": "https://img.test/x'y.png" };
window.__visit = function (k) {
    return Object.prototype.hasOwnProperty.call(__addresses, k) ? __addresses[k] : undefined;
};
/* Pages put together from tags whose attributes name references in every way of writing
   them, and look-alikes in other values, comments, raw text and end tags. */
window.__referencePages = function (count) {
    var seed = 4242, pages = [], i, k, parts;
    function next(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; }
    var attrs = [" src=\"./a.png\"", " src='a.png'", " src=./a.png", " SRC=\"./resource-images/b%20c.png\"",
        " href=\"./resource-images/b c.png\"", " background=\"a.png\"", " poster=\"./a.png\"",
        " src=\"https://cdn.test/z.png\"", " src=\"./c.png\"", " src=\"\"", " src", " src=\"./a&#46;png\"",
        " src=\"&#32;./a.png \"", " src='./x&#39;y.png'", " href=\"./x'y.png\"",
        " style=\"background:url(./a.png)\"", " style='background:url(\"a.png\"); color:red'",
        " style=\"font-family:&quot;Arial&quot;;background:url(&quot;./a.png&quot;)\"",
        " style=background:url(a.png)", " style=\"x:url(c.png) url( './a.png' ) url(a.png)\"",
        " style=\"color:red\"", " style=\"background:url(./a.png)&amp=x\"",
        " data-pw-address=\"1\"", " data-pw-address='0'", " data-pw-address", " DATA-PW-ADDRESS=1",
        " alt=\"url(./a.png)\"", " title='src=\"./a.png\"'", " id=\"pw-elements-css\"", " class=x",
        "\n   width=\"600\"", " data-pw-editor"];
    var tags = ["img", "p", "div", "a", "video", "span", "IMG", "Div"];
    var texts = ["text &amp; more", " a > b ", "<!-- <img src=\"./a.png\"> -->",
        "<script>var s = '<img src=\"./a.png\">';</script>", "<textarea><img src=./a.png></textarea>",
        "<style>td{background:url('./a.png')} p{background:url(c.png)}</style>",
        "<STYLE type=\"text/css\">td{background:url(\"resource-images/b%20c.png\")}</STYLE >",
        "<style data-pw-editor=\"1\">p{background:url(a.png)}</style>",
        "<style id=\"pw-elements-css\">p{background:url(a.png)}</style>",
        "</img src=\"./a.png\">", "<![CDATA[ x ]]>", "\n"];
    function tag(name) {
        var s = "<" + name, n = 1 + next(4), j;
        for (j = 0; j < n; j += 1) { s += attrs[next(attrs.length)]; }
        return s + (next(5) ? ">" : " />");
    }
    function piece() { return next(2) ? tag(tags[next(tags.length)]) : texts[next(texts.length)]; }
    for (i = 0; i < count; i += 1) {
        parts = [next(2) ? "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" " +
                 "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n" : "",
                 "<html><head><title>P</title></head><body>"];
        for (k = 0; k < 10; k += 1) {
            switch (next(4)) {
            case 0: parts.push(tag(tags[next(tags.length)])); break;
            case 1: parts.push(texts[next(texts.length)]); break;
            /* Table cells where the parser keeps them. */
            case 2:
                parts.push(tag("table").replace(" />", ">"), tag(next(2) ? "tr" : "TR").replace(" />", ">"),
                           tag("td").replace(" />", ">"), piece(), piece(), "</td></tr></table>");
                break;
            default: parts.push("</" + tags[next(tags.length)] + ">");
            }
        }
        parts.push("</body></html>");
        pages.push(parts.join(""));
    }
    return pages;
};
/* The pages whose references the text change and the document change tell apart: the count,
   the document the text gives, or a text changed where no reference was; answers the number
   of pages changed, then the first differences. */
window.__referenceDifferences = function (pages) {
    var out = [], changed = 0;
    pages.forEach(function (page) {
        var d = new DOMParser().parseFromString(page, "text/html"), count = __referencesByParsing(d, __visit),
            now = pw.editor.withImageAddresses(page, __visit),
            read = new DOMParser().parseFromString(now.html, "text/html").documentElement.outerHTML;
        changed += count ? 1 : 0;
        if ((now.count !== count || read !== d.documentElement.outerHTML || (!count && now.html !== page)) &&
            out.length < 3) {
            out.push(page + "\n----\n" + now.count + " " + now.html + "\n----\n" + count + " " +
                     d.documentElement.outerHTML);
        }
    });
    return changed + "|" + out.join("\n====\n");
};
)JS";

// A page not on show is given its image addresses in its text: each reference the panel
// changes is written again in its own quotes and its element gets the marker, every other
// byte stays; the references changed are those the page's document had changed.
TEST_F(EditorPageTest, GivenAddressesChangeAPageNotOnShowInItsTextAlone)
{
    useProject(projectOf({page("Email", editorPage(600))}));
    loadEditor("Email");
    // Brings the parsing version, the table of given addresses and the page generator into the
    // loaded editor page.
    js(kReferencesByParsing);
    struct Case
    {
        // A null pointer in after means that the page has to come out as it went in.
        const char *before;
        const char *after;
        int count;
    };
    // Covers quoting of each kind, references in styles, markers already there in several
    // spellings, repeated attributes and look-alikes in comments, scripts and end tags. A value
    // written without quotes gets double ones. The count is of references and not of elements: an
    // image with its source and its style changed counts 2 but gets one marker.
    const Case cases[] = {
            {"<img src=\"./a.png\" />",
             "<img src=\"https://img.test/a.png\" data-pw-address=\"1\" />", 1},
            {"<IMG SRC=./a.png>", "<IMG SRC=\"https://img.test/a.png\" data-pw-address=\"1\">", 1},
            {"<table><tr><td width=\"600\" background='a.png'\n  align=\"center\">x</td></tr>"
             "</table>",
             "<table><tr><td width=\"600\" background='https://img.test/a.png'\n  "
             "align=\"center\" data-pw-address=\"1\">x</td></tr></table>",
             1},
            {"<p style=\"color:red; background:url(./a.png) no-repeat; "
             "font-family:&#39;Arial&#39;\">x</p>",
             "<p style=\"color:red; background:url(&quot;https://img.test/a.png&quot;) no-repeat; "
             "font-family:&#39;Arial&#39;\" data-pw-address=\"1\">x</p>",
             1},
            {"<div style='background-image: url(\"./resource-images/b%20c.png\")'>x</div>",
             "<div style='background-image: url(\"https://img.test/b%20c.png?s=1&amp;t=2\")' "
             "data-pw-address=\"1\">x</div>",
             1},
            {"<p style=\"font-family:&quot;Arial&quot;;background:url(&quot;./a.png&quot;)\">x</p>",
             "<p style=\"font-family:&quot;Arial&quot;;background:url(&quot;https://img.test/a.png"
             "&quot;)\" data-pw-address=\"1\">x</p>",
             1},
            {"<p style=background:url(a.png)>x</p>",
             "<p style=\"background:url(&quot;https://img.test/a.png&quot;)\" "
             "data-pw-address=\"1\">x</p>",
             1},
            {"<p style=\"background:url(./a.png)&amp=x\">x</p>",
             "<p style=\"background:url(&quot;https://img.test/a.png&quot;)&amp;amp=x\" "
             "data-pw-address=\"1\">x</p>",
             1},
            {"<img data-pw-address=\"0\" src=\"./a.png\" alt=\"a\">",
             "<img data-pw-address=\"1\" src=\"https://img.test/a.png\" alt=\"a\">", 1},
            {"<img DATA-PW-ADDRESS='1' src=\"./a.png\">",
             "<img DATA-PW-ADDRESS='1' src=\"https://img.test/a.png\">", 1},
            {"<img data-pw-address src=\"./a.png\">",
             "<img data-pw-address=\"1\" src=\"https://img.test/a.png\">", 1},
            {"<img src=\"./a.png\" src=\"./c.png\" src=\"./a.png\">",
             "<img src=\"https://img.test/a.png\" src=\"./c.png\" src=\"./a.png\" "
             "data-pw-address=\"1\">",
             1},
            {"<a href=\"./resource-images/b c.png\"><img src=\"./c.png\"></a>",
             "<a href=\"https://img.test/b%20c.png?s=1&amp;t=2\" data-pw-address=\"1\"><img "
             "src=\"./c.png\"></a>",
             1},
            {"<img src='./x&#39;y.png'>",
             "<img src='https://img.test/x&#39;y.png' data-pw-address=\"1\">", 1},
            {"<video poster=\"a.png\" src=\"https://cdn.test/v.mp4\"></video>",
             "<video poster=\"https://img.test/a.png\" src=\"https://cdn.test/v.mp4\" "
             "data-pw-address=\"1\"></video>",
             1},
            {"<img src=\"./a.png\" style=\"background:url(a.png)\">",
             "<img src=\"https://img.test/a.png\" style=\"background:url(&quot;https://img.test/"
             "a.png&quot;)\" data-pw-address=\"1\">",
             2},
            {"<style type=\"text/css\">td { background: url('./a.png') } p { background: "
             "url(c.png) "
             "}</style>",
             "<style type=\"text/css\">td { background: url(\"https://img.test/a.png\") } p { "
             "background: url(c.png) }</style>",
             1},
            {"<style data-pw-editor=\"1\">td{background:url(./a.png)}</style><style "
             "id=\"pw-elements-css\">p{background:url(a.png)}</style>",
             nullptr, 0},
            {"<!-- <img src=\"./a.png\"> --><script>var s = '<img src=\"./a.png\">';</script>"
             "<textarea><img src=\"./a.png\"></textarea>",
             nullptr, 0},
            {"</img src=\"./a.png\"><p title='src=\"./a.png\"'>x</p><img src=\"./c.png\">", nullptr,
             0},
            // An e-mail made elsewhere: its doctype, tables and every other byte stay.
            {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
             "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n<html "
             "xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<meta http-equiv=\"Content-Type\" "
             "content=\"text/html; charset=utf-8\" />\n<style type=\"text/css\">\n  .hero { "
             "background: url(a.png); }\n</style>\n</head>\n<body style=\"margin:0\">\n<table "
             "width=\"600\"><tr><td background=\"./a.png\"><img src=\"./a.png\" width=\"600\" "
             "alt=\"Spring\" style=\"display:block\" /></td></tr>\n<tr><td>Hello&nbsp;there</td>"
             "</tr></table>\n</body>\n</html>\n",
             "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
             "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n<html "
             "xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<meta http-equiv=\"Content-Type\" "
             "content=\"text/html; charset=utf-8\" />\n<style type=\"text/css\">\n  .hero { "
             "background: url(\"https://img.test/a.png\"); }\n</style>\n</head>\n<body "
             "style=\"margin:0\">\n<table width=\"600\"><tr><td "
             "background=\"https://img.test/a.png\" "
             "data-pw-address=\"1\"><img src=\"https://img.test/a.png\" width=\"600\" "
             "alt=\"Spring\" style=\"display:block\" data-pw-address=\"1\" /></td></tr>\n<tr><td>"
             "Hello&nbsp;there</td></tr></table>\n</body>\n</html>\n",
             3},
    };
    for (const Case &c : cases) {
        const QString page = QString::fromStdString(W::ScriptStringLiteral(c.before));
        // Runs both versions on the same text in one script: the page's own on the text, and the
        // parsing one on a document made from it, of which only the count is used.
        const QVariantList now =
                js("(function () { var r = pw.editor.withImageAddresses(" + page
                   + ", __visit); return [r.html, r.count, __referencesByParsing(new DOMParser()"
                     ".parseFromString("
                   + page + ", 'text/html'), __visit)]; })()")
                        .toList();
        ASSERT_EQ(now.size(), 3) << c.before;
        EXPECT_EQ(now[0].toString().toStdString(), c.after ? c.after : c.before);
        EXPECT_EQ(now[1].toInt(), c.count) << c.before;
        // Both counts are compared with the table, so a mistake in the table cannot be hidden by
        // the two versions agreeing with each other.
        EXPECT_EQ(now[2].toInt(), c.count) << c.before;
    }
    // Generated pages: the same references as the document's change, the same document, and
    // a page without any as it was.
    const QString differences = js("__referenceDifferences(__referencePages(1500))").toString();
    // The part after the first bar lists the differences found, three at most, so a failure shows
    // the page and both results.
    EXPECT_EQ(differences.section('|', 1).toStdString(), "");
    // Makes sure the generator produced enough pages with references to change: more than 500 of
    // the 1500. A comparison of pages left alone would say little.
    EXPECT_GT(differences.section('|', 0, 0).toInt(), 500) << differences.toStdString();
}

// An e-mail made elsewhere, in XHTML, whose image is src (a marker after it when marker).
std::string xhtmlNews(const std::string &src, bool marker)
{
    // The marker is needed twice, since both the table cell and the image name src and each
    // element that was given an address carries its own.
    const std::string mark = marker ? " data-pw-address=\"1\"" : "";
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<meta http-equiv="
           "\"Content-Type\" content=\"text/html; charset=utf-8\" />\n<title>News</title>\n"
           "</head>\n<body style=\"margin:0\">\n<table width=\"600\" cellpadding=\"0\" "
           "cellspacing=\"0\" border=\"0\"><tr><td background=\""
            + src + "\"" + mark + "><img src=\"" + src
            + "\" width=\"600\" height=\"200\" alt=\"Spring\" style=\"display:block\"" + mark
            + " /></td></tr>\n"
              "<tr><td>Hello&nbsp;there</td></tr></table>\n</body>\n</html>\n";
}

// The panel's Apply changes a page not on show in its text: an XHTML e-mail keeps its doctype
// and tables, leaves as the same page written with those addresses by hand, and keeps its
// doctype once shown.
TEST_F(ImageLinksTest, ApplyLeavesAPageNotOnShowAsWrittenBesideItsNewAddresses)
{
    // The address that the folder field has to produce for this image, also used to write the page
    // "By Hand" that the exports are compared with.
    const std::string given = std::string(kFolder) + "/resource-images/a.png";
    useProject(projectOf({page("Spring", emailWith({kImageA})),
                          page("News", xhtmlNews(kImageA, false)),
                          page("By Hand", xhtmlNews(given, false))}));
    loadEditor("Spring");
    ASSERT_TRUE(waitFor([this] { return js("Object.keys(pw.editor.pages).length").toInt() == 3; }));
    // The request lists one image, so the panel has the single row 0.
    dispatcher.Ask(W::SendMessageMessage, linksRequest({kImageA}));
    ASSERT_TRUE(shownOnPage("links"));
    typeInto("links-folder", QString(kFolder) + "/");
    EXPECT_EQ(rowValue(0), given);
    QTest::keyClick(bridge->view(), Qt::Key_Return);
    ASSERT_FALSE(shownOnPage("links"));
    // Two pages, not three: "By Hand" already has the web address and holds no reference to the
    // project's file.
    EXPECT_EQ(js("pw.byId('notice-text').textContent").toString(),
              "Image links updated on 2 pages. Export or send the e-mail again to use them.");

    // The page keeps its text, with the addresses and the editor's markers.
    Json::Value project = JsonHelper::readObject(projectNow());
    // The whole text is compared with a page written with the new address and the markers, so each
    // byte beside them must be as stored: doctype, line breaks, entities and the slashes of empty
    // tags.
    EXPECT_EQ(pagesOf(project).at("News"), xhtmlNews(given, true));
    EXPECT_TRUE(JsonHelper::readObject(call(W::GetEditorChanges))["changes"].asBool());

    // Both exports give the bytes of the page written by hand.
    project["export_path"] = work + "/export";
    for (int method : {W::GetWebExportPages, W::GetEmailExportPages}) {
        const auto pages = pagesOf(JsonHelper::readObject(call(method, project)));
        // The page changed by the panel and the page written by hand must leave alike in both
        // renderings, so the panel's markers have no effect on what is sent.
        EXPECT_EQ(pages.at("News"), pages.at("By Hand")) << method;
        // Only the web export hands the page on as it is written. The e-mail rendering may write
        // it in its own way, so it is compared with the other page alone.
        if (method == W::GetWebExportPages)
            EXPECT_EQ(pages.at("News"), xhtmlNews(given, false));
    }

    // Shown, the page is the canvas's again, with its own doctype.
    dispatcher.Ask(MultipageController::ActivatePageInPositionMessage, "{\"position\":[1]}");
    waitShown("News");
    // The doctype is the first line of the page, up to the line break.
    const std::string doctype = xhtmlNews("", false).substr(0, xhtmlNews("", false).find('\n'));
    // Finding the text at position 0 means that the page starts with it. From here on the page is
    // written from the canvas and no longer handed on as text, which is where a doctype could get
    // lost.
    EXPECT_EQ(pageHtml().rfind(doctype + "\n", 0), 0u) << pageHtml();
    EXPECT_NE(pageHtml().find(given), std::string::npos) << pageHtml();
    EXPECT_EQ(pagesOf(JsonHelper::readObject(projectNow())).at("News").rfind(doctype + "\n", 0),
              0u);
    // One undo gives back the page as it was before the panel, with nothing left to save.
    call(W::UndoEditorChange);
    // The change was made before the page had ever been on the canvas, and still it can be undone
    // there as one step, with the doctype in place afterwards.
    EXPECT_EQ(pageHtml().find(given), std::string::npos) << pageHtml();
    EXPECT_EQ(pageHtml().rfind(doctype + "\n", 0), 0u) << pageHtml();
}

} // namespace
