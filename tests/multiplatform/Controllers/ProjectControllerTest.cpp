/*
 * Tests the project controller by routing JSON messages to it inside a ProjectWorld, which records
 * the calls that reach its peers, and by looking at the files left on disk. A typical test starts
 * a new project or opens an archive, edits it, saves or opens again, and compares the answer with
 * the record, the archive and the recorded calls. Saved archives are read back with the unzip
 * tool, so the file format is checked apart from the controller's own reading. Recorded calls pile
 * up from the first message on, so tests that count them after some setup clear the list first.
 */
#include "ProjectController.h"
#include "AppController.h"
#include "FileSystemController.h"
#include "ListsController.h"
#include "PathUtils.h"
#include "ProfilesController.h"
#include "ProjectControllerTestPeers.h"
#include "ResourcesController.h"
#include "WebBrowserController.h"

#include <QDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace ProjectTestPeers;
using TestEnvironment::capture;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;

namespace {

// Makes one shell word of the path, so spaces in it do no harm. The path must hold no single
// quote, as that would end the word early.
std::string quoted(const std::string &path)
{
    return "'" + path + "'";
}

// A project edited the way the page and the settings window would leave it.
Json::Value editedProject()
{
    // The variation has no "pages" key at all, while the second page below has an empty list. The
    // save test relies on this difference: a stored variation must not gain a "pages" member. The
    // check mark and the umlauts make the text leave plain ASCII, so the round trip covers UTF-8
    // too.
    Json::Value variation(Json::objectValue);
    variation["name"] = "Welcome Mobile";
    variation["html"] = "<html><body>Short ✓</body></html>";
    variation["headerContent"] = "";
    variation["footerContent"] = "<p>bye</p>";
    Json::Value page(Json::objectValue);
    page["name"] = "Welcome";
    page["html"] = "<html><body><img src=\"./images/a.png\"> Grüße</body></html>";
    page["headerContent"] = "<meta name=\"x\">";
    page["footerContent"] = "";
    // Appending stores a copy, so the variation has to be complete before it goes into the page,
    // and the page before it goes into the project.
    page["pages"].append(variation);
    Json::Value second(Json::objectValue);
    second["name"] = "Offer";
    second["html"] = "<html></html>";
    second["pages"] = Json::Value(Json::arrayValue);
    Json::Value project(Json::objectValue);
    project["layout_name"] = "Spring: Sale?";
    project["pages"].append(page);
    project["pages"].append(second);
    // The position is a path into the page tree: [0,0] is the first variation of the first page,
    // here "Welcome Mobile", while [0] would be "Welcome" itself.
    project["position"].append(0);
    project["position"].append(0);
    project["breakpoints"].append("600");
    project["breakpoints"].append("480");
    project["usedFonts"]["Georgia"] = 3;
    // Each missing member on the way is created as an object by the subscript, so this one line
    // builds three nested levels. The key is the same path that the page's img tag uses.
    project["resourcesInUse"]["./images/a.png"]["elements"]["counter"] = 1;
    project["email_server"]["id"] = 4;
    project["email_server"]["server"] = "Office";
    project["email"]["list"] = 2;
    project["email"]["subject"] = "Hello";
    return project;
}

// Prints the one entry to standard output without unpacking anything to disk. The text comes back
// with its final newline, which the save test checks.
std::string projectJsonIn(const std::string &archive)
{
    return capture("unzip -p " + quoted(archive) + " project.json");
}

// Gives the entry names as a set, so neither the order in the archive nor a repeated name shows. A
// test that compares with it therefore proves which names exist, not how often each is stored.
std::set<std::string> listing(const std::string &archive)
{
    std::set<std::string> names;
    std::string all = capture("unzip -Z1 " + quoted(archive));
    size_t start = 0;
    while (start < all.size()) {
        // For "a\nb\n" the loop takes "a" from 0 to 1, then "b" from 2 to 3, and stops at 4, the
        // size. Without a final newline find gives npos, the substring runs to the end of the
        // text, and the start is set to the size so that the loop ends.
        const size_t end = all.find('\n', start);
        names.insert(all.substr(start, end - start));
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return names;
}

// The file itself is not created, only its folder. Tests count or list what lies beside the saved
// file, so that folder must start out empty and be used by one test alone.
std::string savePath(const std::string &name)
{
    return TestEnvironment::makeTempDir("saved") + "/" + name;
}

// Saving and the three ways of opening take this same shape. Building it as JSON rather than by
// joining strings escapes whatever the path contains.
Json::Value saveRequest(const std::string &path)
{
    Json::Value request(Json::objectValue);
    request["path"] = path;
    return request;
}

} // namespace

// Asks for the record before any project was created or opened. All 24 keys are present even then:
// "baseSelectors" is null but still counts as a member, so code that reads the answer can tell an
// unset value from a key that was dropped. A server id of -1 stands for no saved server.
TEST(ProjectControllerTest, FreshRecordWritesEveryKey)
{
    ProjectWorld world;
    const Json::Value project = json(world.routeProject(ProjectController::GetProjectDataMessage));
    EXPECT_EQ(24u, project.getMemberNames().size());
    EXPECT_EQ("[]\n", text(project["pages"]));
    EXPECT_EQ("[]\n", text(project["position"]));
    EXPECT_EQ("[\"600\"]\n", text(project["breakpoints"]));
    EXPECT_TRUE(project["baseSelectors"].isNull());
    EXPECT_EQ("{}\n", text(project["fallbackProperties"]));
    EXPECT_EQ(-1, project["email_server"]["id"].asInt());
    EXPECT_EQ("list", project["email"]["type"].asString());
    EXPECT_EQ(20, project["gridGutter"].asInt());
}

// Follows one project through edit, save and reopening. The answer of the save must equal the
// answer of the edit, so saving may not alter the record, and the reopened project must equal
// both.
TEST(ProjectControllerTest, SaveWritesAProjectFileThatOpensToTheSameProject)
{
    ProjectWorld world;
    world.routeProject(ProjectController::NewProjectDataMessage);
    // The image goes into the working resources after the new project was made and before the
    // save. It has to turn up in the archive under "resources/", with its subfolder kept.
    writeFile(world.path(FileSystemController::WorkResourcesPath) + "/images/a.png", "PNG-bytes");
    const std::string edited =
            world.routeProject(ProjectController::SetProjectDataMessage, text(editedProject()));
    const std::string file = savePath("News.pwt");
    // Forgets the calls made by the new project and the edit, so that the order checked below
    // belongs to the save alone.
    world.calls.clear();

    const std::string answer =
            world.routeProject(ProjectController::SaveProjectDataMessage, text(saveRequest(file)));
    EXPECT_EQ(edited, answer);

    EXPECT_EQ((std::set<std::string> {"project.json", "resources.json", "resources/images/a.png"}),
              listing(file));
    const std::string stored = projectJsonIn(file);
    EXPECT_EQ('\n', stored.back());
    const Json::Value document = json(stored);
    EXPECT_EQ(24u, document.getMemberNames().size());
    EXPECT_EQ("845", document["build_number"].asString());
    EXPECT_EQ("Postwright", document["app_id"].asString());
    // Both sides are parsed and written again by the same writer, so the comparison is about
    // content and not about the layout of the text in the file.
    EXPECT_EQ(text(json(edited)), text(document));
    EXPECT_FALSE(document["pages"][0]["pages"][0].isMember("pages"));

    // The steps of the save reach their peers in order, and the page hears of it last.
    std::vector<int> order;
    // Logger calls are left out because they may fall between any two steps and say nothing about
    // their order. What remains is resources, profiles and lists being saved, then the word that
    // the resources are saved, then the message to the page.
    for (const Call &call : world.calls) {
        if (call.code != MessageCodes::LoggerController)
            order.push_back(call.type);
    }
    EXPECT_EQ((std::vector<int> {ResourcesController::SaveResourcesMessage,
                                 ProfilesController::SaveProfilesMessage,
                                 ListsController::SaveListsMessage,
                                 ResourcesController::ResourcesSavedMessage,
                                 WebBrowserController::SendMessageMessage}),
              order);
    EXPECT_EQ((std::vector<int> {WebBrowserController::NotifyProjectDataSaved}),
              world.pageMethods());
    EXPECT_EQ("{\"path\":\"" + file + "\",\"saved\":true}\n",
              world.routeProject(ProjectController::IsAlreadySavedDataMessage));
    EXPECT_EQ("News",
              JsonHelper::getString(
                      json(world.routeProject(ProjectController::GetProjectFileNameMessage)),
                      "projectFileName"));

    // This world never received the edit, so an equal answer can only have come out of the file.
    // Opening must also leave no error and no pending change, and must put the editor page into
    // the work folder.
    ProjectWorld other;
    EXPECT_EQ(
            edited,
            other.routeProject(ProjectController::OpenProjectDataMessage, text(saveRequest(file))));
    EXPECT_TRUE(other.errors().empty());
    EXPECT_EQ("{\"changes\":false}\n",
              other.routeProject(ProjectController::IsThereChangesDataMessage));
    EXPECT_TRUE(fs::is_regular_file(other.work() + "/editor/email/index.html"));
}

// A save that cannot finish leaves the last good file, the path and the last-saved copy.
TEST(ProjectControllerTest, FailedSaveKeepsTheLastGoodFile)
{
    struct Case
    {
        const char *name;
        // Prepares the failure and gives the path to save to. It gets the world because one case
        // spoils the working resources, and the last good file because that case saves over it.
        std::function<std::string(ProjectWorld &, const std::string &)> target;
    };
    const std::vector<Case> cases = {
            {"folder is a file",
             [](ProjectWorld &, const std::string &good) {
                 // The parent of the target is a regular file, so no folder can be made there and
                 // nothing can be written below it.
                 const std::string blocker = TestEnvironment::makeTempDir("blk") + "/file";
                 writeFile(blocker, "not a folder");
                 return blocker + "/News.pwt";
             }},
            {"staged file unreadable",
             [](ProjectWorld &world, const std::string &good) {
                 // A link to nowhere among the resources: packing stops half way.
                 const fs::path working = world.path(FileSystemController::WorkResourcesPath);
                 fs::create_directories(working);
                 fs::create_symlink("/nonexistent/image.png", working / "broken.png");
                 // Saving over the good file itself is the harder case: were the target written in
                 // place, its bytes would already be damaged when packing stops at the link.
                 return good;
             }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectWorld world;
        world.routeProject(ProjectController::NewProjectDataMessage);
        const std::string good = savePath("Good.pwt");
        // This first save must succeed. It sets the path and the last-saved copy that the failed
        // save has to leave alone, and it provides the bytes to compare with.
        world.routeProject(ProjectController::SaveProjectDataMessage, text(saveRequest(good)));
        const std::string goodBytes = readFile(good);
        const std::string before = world.routeProject(ProjectController::IsAlreadySavedDataMessage);
        world.calls.clear();

        Json::Value change(Json::objectValue);
        change["layout_name"] = "Changed";
        world.routeProject(ProjectController::SetProjectDataMessage, text(change));
        // The target is prepared only now, after the good save. With the broken link already in
        // place, that first save would fail as well and there would be no good file to protect.
        const std::string target = c.target(world, good);
        EXPECT_EQ("{\"success\":false}\n",
                  world.routeProject(ProjectController::SaveProjectDataMessage,
                                     text(saveRequest(target))));

        EXPECT_EQ(goodBytes, readFile(good));
        EXPECT_EQ(before, world.routeProject(ProjectController::IsAlreadySavedDataMessage));
        EXPECT_TRUE(world.pageMethods().empty());
        // The staged resources are not the saved ones: changes made only to them still count.
        for (const Call &call : world.calls)
            EXPECT_NE(call.type, ResourcesController::ResourcesSavedMessage);
        // The new layout name is still unsaved. If the failed save had taken the record over as
        // the last-saved copy, this would answer false and the edit could be lost without a
        // question.
        EXPECT_EQ("{\"changes\":true}\n",
                  world.routeProject(ProjectController::IsThereChangesDataMessage));
        // An assert and not an expect, because the next line reads the first element and must not
        // run on an empty list.
        ASSERT_EQ(1u, world.errors().size());
        EXPECT_NE(std::string::npos, world.errors()[0].find("SaveProjectData failed"));
        // No temporary file is left beside the target.
        size_t entries = 0;
        for (auto it = fs::directory_iterator(fs::path(good).parent_path());
             it != fs::directory_iterator(); ++it)
            ++entries;
        // The one entry is Good.pwt. In the first case the target lies in another folder, so this
        // count bites mainly in the second, where the save aims at this folder.
        EXPECT_EQ(1u, entries);
    }
}

// Each request does carry a "path", but as the number 5: a value of the wrong type counts as
// missing. The answer is empty, exactly one error names the message concerned, and neither the
// record nor the path changes.
TEST(ProjectControllerTest, MissingPathIsReportedAndChangesNothing)
{
    const std::vector<std::pair<int, std::string>> cases = {
            {ProjectController::SaveProjectDataMessage,
             "Missing \"path\" param on SaveProjectData"},
            {ProjectController::OpenProjectDataMessage,
             "Missing \"path\" param on OpenProjectData"},
            {ProjectController::OpenStartProjectMessage,
             "Missing \"path\" param on OpenStartProject"},
    };
    for (const auto &c : cases) {
        ProjectWorld world;
        world.routeProject(ProjectController::NewProjectDataMessage);
        const std::string before = world.routeProject(ProjectController::GetProjectDataMessage);
        EXPECT_EQ("", world.routeProject(c.first, "{\"path\": 5}"));
        EXPECT_EQ(std::vector<std::string> {c.second}, world.errors());
        EXPECT_EQ(before, world.routeProject(ProjectController::GetProjectDataMessage));
        EXPECT_EQ("{\"path\":\"\",\"saved\":false}\n",
                  world.routeProject(ProjectController::IsAlreadySavedDataMessage));
    }
}

// Files from anywhere: refused with a report, and the open project, its editor copy and
// everything outside the work folder stay as they were.
TEST(ProjectControllerTest, HostileProjectFilesAreRefused)
{
    // A project that would open without trouble. Cases that add a bad entry or trailing text to it
    // therefore fail for that reason and not because the project itself is poor.
    const std::string good = "{\"pages\":[{\"name\":\"A\",\"html\":\"<p>a</p>\"}]}";
    struct Case
    {
        const char *name;
        Json::Value entries; // null: not a zip at all
    };
    // Turns a braced list into a JSON array, so that each case below fits on a line or two. An
    // empty or filled array means an archive; only a null value means a plain text file.
    auto list = [](std::initializer_list<Json::Value> items) {
        Json::Value entries(Json::arrayValue);
        for (const Json::Value &item : items)
            entries.append(item);
        return entries;
    };
    // Some of these come close to opening. Text after the closing brace must be refused although
    // its first part parses on its own, and the byte e9 is a letter in Latin-1 but no valid UTF-8
    // before a quote or a space. One entry name climbs out with "..", another starts at the root.
    const std::vector<Case> cases = {
            {"not a zip", Json::Value()},
            {"no project.json", list({entry("resources.json", "{}")})},
            {"broken project.json", list({entry("project.json", "{\"layout_name\":\"X\",\"pa")})},
            {"project.json not an object", list({entry("project.json", "[1,2]")})},
            {"project.json followed by more text",
             list({entry("project.json", good + "{\"pages\":[]}")})},
            {"project.json not UTF-8",
             list({bytesEntry("project.json",
                              "{\"pages\":[{\"name\":\"Caf\xe9\",\"html\":\"<p>\xe9 M</p>\"}]}")})},
            {"entry escapes",
             list({entry("../../../../../escaped.txt", "x"), entry("project.json", good)})},
            {"absolute entry",
             list({entry(TestEnvironment::home() + "/absolute.txt", "x"),
                   entry("project.json", good)})},
            {"project.json is a folder", list({entry("project.json/", "")})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectWorld world;
        world.routeProject(ProjectController::NewProjectDataMessage);
        Json::Value change(Json::objectValue);
        change["layout_name"] = "Current";
        // Gives the open project a name of its own. Without it, a refused file that left a fresh
        // project behind could pass for an untouched record.
        world.routeProject(ProjectController::SetProjectDataMessage, text(change));
        const std::string current = world.routeProject(ProjectController::GetProjectDataMessage);
        // A file the application knows nothing about. If a refused open had already cleared or
        // replaced the editor folder, the marker would be gone.
        const std::string marker = world.work() + "/editor/marker.txt";
        writeFile(marker, "still here");
        world.calls.clear();

        const std::string file = TestEnvironment::makeTempDir("in") + "/Hostile.pwt";
        if (c.entries.isNull())
            writeFile(file, "This is a plain text file, not a project.");
        else
            makeArchive(file, c.entries);

        EXPECT_EQ("",
                  world.routeProject(ProjectController::OpenProjectDataMessage,
                                     text(saveRequest(file))));
        EXPECT_EQ("",
                  world.routeProject(ProjectController::OpenStartProjectMessage,
                                     text(saveRequest(file))));
        // One error for each of the two open messages above, so neither refusal is silent and
        // neither is reported twice.
        EXPECT_EQ(2u, world.errors().size());
        EXPECT_EQ(current, world.routeProject(ProjectController::GetProjectDataMessage));
        EXPECT_EQ("{\"path\":\"\",\"saved\":false}\n",
                  world.routeProject(ProjectController::IsAlreadySavedDataMessage));
        EXPECT_EQ("still here", readFile(marker));
        // The calls were cleared after the new project was made, so any entry here would mean that
        // a refused file had got as far as the resources.
        EXPECT_TRUE(world.callsTo(MessageCodes::ResourcesController).empty());
        // Searches the whole test home for the two names used by the escaping entries, wherever
        // they might have landed. No output means that neither was written.
        EXPECT_EQ("",
                  TestEnvironment::capture("find '" + TestEnvironment::home()
                                           + "' -name escaped.txt -o -name absolute.txt"));
        fs::remove(marker);
    }
}

// Page names from a file become file names in the canvas: they are cleaned, and names that
// would share a file are told apart, the first in tree order keeping its name.
TEST(ProjectControllerTest, OpenMakesPageNamesSafeAndUnique)
{
    // Applying the project needs an application controller that writes the canvas files, so one is
    // attached to this world's dispatcher before the file is opened.
    ProjectWorld world;
    AppController app(&world.dispatcher);
    world.dispatcher.AttachReceiver(MessageCodes::AppController, &app);

    Json::Value project(Json::objectValue);
    // Each name tests one rule: separators and a climbing path, two names that differ only in
    // case, both kinds of slash, an empty name, and a name made of dots alone.
    const char *names[] = {"../x", "Email", "email", "a/b\\c", "", ".."};
    for (const char *name : names) {
        Json::Value page(Json::objectValue);
        page["name"] = name;
        page["html"] = std::string("<p>") + name + "</p>";
        project["pages"].append(page);
    }
    Json::Value variation(Json::objectValue);
    variation["name"] = "EMAIL";
    variation["html"] = "<p>variation</p>";
    project["pages"][1]["pages"].append(variation);
    project["position"].append(9); // names no entry
    const std::string file = TestEnvironment::makeTempDir("in") + "/Names.pwt";
    // The lambda is called on the spot, so the entry list needs no variable outside the call.
    makeArchive(file, [&] {
        Json::Value entries(Json::arrayValue);
        entries.append(entry("project.json", text(project)));
        return entries;
    }());

    // The tree is walked page by page, each page before its variations, which is the order in
    // which names are claimed.
    const Json::Value opened = json(
            world.routeProject(ProjectController::OpenProjectDataMessage, text(saveRequest(file))));
    std::vector<std::string> got;
    for (const Json::Value &page : opened["pages"]) {
        got.push_back(page["name"].asString());
        for (const Json::Value &v : page["pages"])
            got.push_back(v["name"].asString());
    }
    // "../x" loses its slash and becomes "..x". "Email" comes first and keeps its name, its
    // variation "EMAIL" gets _1, and the later page "email" gets _2, as case does not tell files
    // apart. The empty name becomes "Blank", so ".." has to become "Blank_1".
    EXPECT_EQ((std::vector<std::string> {"..x", "Email", "EMAIL_1", "email_2", "abc", "Blank",
                                         "Blank_1"}),
              got);
    // Six of the seven names were changed, all but "Email", and the number of reports matches.
    EXPECT_EQ(6u, world.errors().size());
    EXPECT_EQ("[0]\n", text(opened["position"]));

    // Every page has its own file in the canvas, and nothing lands beside it.
    world.route(MessageCodes::AppController, AppController::ApplyProjectActionMessage);
    const std::string canvas = world.work() + "/editor/email/canvas";
    // Canvas files carry the name in lower case. That is why names differing only in case would
    // share a file and have to be told apart beforehand.
    for (const std::string &name : got)
        EXPECT_TRUE(fs::is_regular_file(canvas + "/" + PathUtils::asciiLower(name) + ".html"))
                << name;
    // These are the places where the raw names would have led: "../x" to a file beside the canvas
    // folder, and "a/b\c" to a folder "a" within it.
    EXPECT_FALSE(fs::exists(world.work() + "/editor/email/x.html"));
    EXPECT_FALSE(fs::exists(canvas + "/a"));
}

// Opens files that hold little or badly typed data. Each must still open to a complete record,
// with at least one page and a position that fits the pages.
TEST(ProjectControllerTest, OpenFillsGapsOfSparseFiles)
{
    struct Case
    {
        const char *projectJson;
        const char *expectSubset; // members that must read so
    };
    // Absent and null differ for lists: without "breakpoints" the default ["600"] stays, while
    // null gives an empty list. A wrong type costs only its own member: the server id "x" becomes
    // -1, but the server name "S" beside it is kept. The build number 900 is a number and not
    // text, so it reads as absent and gives "845". Without pages the position [3,1] points nowhere
    // and becomes [0].
    const std::vector<Case> cases = {
            // Nothing but one page: absent keys read empty, position [0], defaults kept.
            {R"({"pages":[{"name":"P"}]})",
             R"({"position":[0],"breakpoints":["600"],"build_number":"845","gridWidth":0,
                 "gridFluid":false,"layout_name":"","gridLowerMediaQueries":null})"},
            // Wrong types read as absent; null lists read as empty lists.
            {R"({"pages":[{"name":"P","pages":[{"name":"V"}]}],"layout_name":7,"gridWidth":"wide",
                 "email_server":{"id":"x","server":"S"},"build_number":900,"position":[0,0],
                 "breakpoints":null})",
             R"({"position":[0,0],"layout_name":"","gridWidth":0,"build_number":"845",
                 "breakpoints":[],"email_server":{"id":-1,"server":"S","username":""}})"},
            // No pages at all: the first page of a new project.
            {R"({"layout_name":"L","position":[3,1]})", R"({"position":[0],"layout_name":"L"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.projectJson);
        ProjectWorld world;
        const std::string file = TestEnvironment::makeTempDir("in") + "/Sparse.pwt";
        Json::Value entries(Json::arrayValue);
        entries.append(entry("project.json", c.projectJson));
        makeArchive(file, entries);
        const Json::Value opened = json(world.routeProject(
                ProjectController::OpenProjectDataMessage, text(saveRequest(file))));
        ASSERT_TRUE(opened.isObject());
        const Json::Value expected = json(c.expectSubset);
        // Only the members named by the case are compared. Reading a missing key of a constant
        // JSON value gives null, so an expected null is also met by a key that is absent.
        for (const std::string &key : expected.getMemberNames())
            EXPECT_EQ(text(expected[key]), text(opened[key])) << key;
        EXPECT_FALSE(opened["pages"].empty());
        // The only page in the files is called "P". The case without a "pages" key gets the page
        // of a new project, whose name is "Email".
        EXPECT_EQ(json(c.projectJson).isMember("pages") ? "P" : "Email",
                  opened["pages"][0]["name"].asString());
    }
}

// An update is merged into the record key by key. The application id and the build number in it
// are ignored, and so is a grid width that is text, which leaves the layout name as the only
// difference.
TEST(ProjectControllerTest, SetProjectDataTakesOnlyPresentKeys)
{
    ProjectWorld world;
    world.routeProject(ProjectController::NewProjectDataMessage);
    const Json::Value before = json(world.routeProject(ProjectController::GetProjectDataMessage));
    const Json::Value after = json(world.routeProject(
            ProjectController::SetProjectDataMessage,
            R"({"layout_name":"Only","app_id":"Other","build_number":"1","gridWidth":"x"})"));
    Json::Value expected = before;
    expected["layout_name"] = "Only";
    EXPECT_EQ(text(expected), text(after));
    // Text that is no JSON changes nothing, yet the answer is still the whole record and not an
    // empty string.
    EXPECT_EQ(text(after),
              text(json(world.routeProject(ProjectController::SetProjectDataMessage, "not json"))));
}

// Whether there are unsaved changes is put together from three sources: the page, the resources
// and the record compared with its last-saved copy. Each row lets at most one of them report a
// change, so a source that is no longer asked makes its own row fail.
TEST(ProjectControllerTest, ChangesComeFromPageResourcesOrRecord)
{
    struct Case
    {
        const char *name;
        bool pageChanges;
        bool resourceChanges;
        const char *update;
        bool expected;
    };
    // A difference in a page's html alone does not count in the record, while a different page
    // name does. The subject of a mailing does not count here either, as this project has no saved
    // server.
    const std::vector<Case> cases = {
            {"nothing", false, false, "{}", false},
            {"page html only", false, false,
             R"({"pages":[{"name":"Email","html":"<p>new</p>","pages":[]}]})", false},
            {"page name", false, false, R"({"pages":[{"name":"Other","pages":[]}]})", true},
            {"sending settings without saved server", false, false,
             R"({"email":{"subject":"New"}})", false},
            {"page says so", true, false, "{}", true},
            {"resources say so", false, true, "{}", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectWorld world;
        // The replies are set before the new project is made, so they hold for the whole case.
        // They refer to the case itself, which outlives the world created inside the loop.
        world.page.replies[WebBrowserController::SendMessageMessage] = [&c](const std::string &) {
            return std::string(c.pageChanges ? "{\"changes\":true}" : "{\"changes\":false}");
        };
        world.resources.replies[ResourcesController::AreThereResourcesChangesMessage] =
                [&c](const std::string &) {
                    return std::string(c.resourceChanges ? "{\"changes\":true}"
                                                         : "{\"changes\":false}");
                };
        world.routeProject(ProjectController::NewProjectDataMessage);
        world.routeProject(ProjectController::SetProjectDataMessage, c.update);
        // Drops what the new project and the update sent to the peers, so that the two calls
        // counted below come from the question alone.
        world.calls.clear();
        const Json::Value answer =
                json(world.routeProject(ProjectController::IsThereChangesDataMessage));
        EXPECT_EQ(c.expected, answer["changes"].asBool());
        // Both peers are asked in every case, the page first. In the row where the page already
        // says yes, the resources are still asked, so the first yes does not cut the question
        // short.
        ASSERT_EQ(2u, world.calls.size());
        EXPECT_EQ(WebBrowserController::SendMessageMessage, world.calls[0].type);
        EXPECT_EQ(ResourcesController::AreThereResourcesChangesMessage, world.calls[1].type);
    }
}

TEST(ProjectControllerTest, NewRevertAndNames)
{
    // The value of "gridConfig" is itself JSON text inside a JSON string, which explains the
    // doubled escaping. Its breakpoints replace the default ["600"].
    ProjectWorld world;
    const Json::Value fresh =
            json(world.routeProject(ProjectController::NewProjectDataMessage,
                                    R"({"gridConfig":"{\"breakpoints\":[\"480\",\"600\"]}"})"));
    EXPECT_EQ("[\"480\",\"600\"]\n", text(fresh["breakpoints"]));
    EXPECT_EQ("Email", fresh["pages"][0]["name"].asString());
    EXPECT_EQ("[0]\n", text(fresh["position"]));
    // The first page takes its html unchanged from the canvas file among the shared files, so both
    // must be the same to the byte.
    EXPECT_EQ(readFile(TestEnvironment::shareDir() + "/editor/email/canvas/index.html"),
              fresh["pages"][0]["html"].asString());
    EXPECT_EQ(1u, world.callsTo(MessageCodes::ResourcesController).size());
    EXPECT_TRUE(fs::is_regular_file(world.work() + "/editor/email/index.html"));

    // The project name comes from the layout name with the characters dropped that do not suit a
    // file name: "Spring: Sale?" gives "Spring Sale". An empty layout name, or one like ":?*" of
    // which nothing remains, gives "New Project".
    EXPECT_EQ("{\"projectName\":\"New Project\"}\n",
              world.routeProject(ProjectController::GetProjectNameMessage));
    world.routeProject(ProjectController::SetProjectDataMessage,
                       R"({"layout_name":"Spring: Sale?"})");
    EXPECT_EQ("{\"projectName\":\"Spring Sale\"}\n",
              world.routeProject(ProjectController::GetProjectNameMessage));
    world.routeProject(ProjectController::SetProjectDataMessage, R"({"layout_name":":?*"})");
    EXPECT_EQ("{\"projectName\":\"New Project\"}\n",
              world.routeProject(ProjectController::GetProjectNameMessage));

    // Nothing was saved since the project was made, so reverting goes back to its first state, and
    // both changes of the layout name are undone. The resources are told to revert as well,
    // otherwise the record and its files would drift apart.
    const std::string reverted = world.routeProject(ProjectController::RevertProjectDataMessage);
    EXPECT_EQ(text(fresh), text(json(reverted)));
    EXPECT_EQ(ResourcesController::RevertResourcesDataMessage,
              world.callsTo(MessageCodes::ResourcesController).back().type);
}

// Projects written by older builds are brought up to date on open, step by step.
TEST(ProjectControllerTest, OldBuildsAreUpgradedOnOpen)
{
    // The tags and paths found in old projects, and below them what they turn into. The html is
    // later compared as one string, so the attribute order and the runs of spaces between tags
    // count.
    const std::string inkLink = "<link rel=\"stylesheet\" href=\"css/ink/ink.css\">";
    const std::string inkLess = "<link class=\"less-ink-style\" rel=\"stylesheet/less\" "
                                "type=\"text/css\" href=\"../../shared/ink-less/ink.less\">";
    const std::string wireframe = "<link href=\"css/wireframe.css\" rel=\"stylesheet\">";
    const std::string icon = "/resource-images/socialicons/webicon-facebook.png";
    const std::string lessTags =
            "<link class=\"less-tarnwellmailer-style\" rel=\"stylesheet/less\" type=\"text/css\" "
            "href=\"../../shared/divirididoviva-less/divirididoviva.less\" />        "
            "<script class=\"less-tarnwellmailer-config\" "
            "src=\"../../shared/divirididoviva-less/config.js\"></script>        "
            "<script class=\"less\" src=\"../../shared/less/less-1.7.3.js\"></script>";

    struct Case
    {
        // The build decides which upgrade steps run; the other members say what the record, the
        // html and the peers must show afterwards. The rows are chosen so that neighbours differ
        // in few steps: 64 and 65 differ only in the server id.
        const char *build; // nullptr: no "build_number"
        int serverId;
        int width, gutter, mediaQuery;
        const char *lower;
        bool fluid;
        bool inkReplaced, lessReplaced, iconsMoved, fallbackCleared;
        int placeholderImports, sharedImports, socialImports;
        bool changes;
    };
    // Later steps apply to older files too, so the changes grow fewer from row to row. Up to 150
    // the media query follows the width and the lower queries are the breakpoints below it: a
    // width of 600 leaves 480 and 320, a width of 720 also keeps 600. The text "abc" is no number
    // and drops out. From 500 on the stored grid values stay. A file without a build number counts
    // as current, so no step runs.
    const std::vector<Case> cases = {
            {"64", -1, 600, 20, 600, "[480,320]", true, true, true, true, true, 9, 1, 1, true},
            {"65", 7, 600, 20, 600, "[480,320]", true, true, true, true, true, 9, 1, 1, true},
            {"150", 7, 720, 10, 720, "[600,480,320]", true, false, true, true, true, 9, 1, 1, true},
            {"500", 7, 720, 10, 480, "[]", false, false, false, true, true, 0, 0, 1, false},
            {"590", 7, 720, 10, 480, "[]", false, false, false, true, true, 0, 0, 1, false},
            {"619", 7, 720, 10, 480, "[]", false, false, false, false, true, 0, 0, 0, false},
            {"620", 7, 720, 10, 480, "[]", false, false, false, false, false, 0, 0, 0, false},
            {nullptr, 7, 720, 10, 480, "[]", false, false, false, false, false, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.build ? c.build : "absent");
        Json::Value project(Json::objectValue);
        if (c.build)
            project["build_number"] = c.build;
        // Every row starts from these same values, so whatever differs in the opened project was
        // done by the upgrade. The numbers 720, 10 and 480 differ from the 600 and 20 that the
        // oldest builds are set to.
        project["email_server"]["id"] = 7;
        project["gridWidth"] = 720;
        project["gridGutter"] = 10;
        project["gridMediaQuery"] = 480;
        project["gridFluid"] = false;
        project["gridLowerMediaQueries"] = Json::Value(Json::arrayValue);
        for (const char *b : {"600", "480", "320", "abc"})
            project["breakpoints"].append(b);
        project["fallbackProperties"]["color"] = "red";
        project["elementsCss"] = "a{background:url(." + icon + ")}";
        project["resourcesInUse"]["." + icon]["elements"]["counter"] = 1;
        Json::Value page(Json::objectValue);
        page["name"] = "Page";
        // The first link appears twice because every occurrence has to be replaced, not just the
        // first one.
        page["html"] = "<head>" + inkLink + inkLink + inkLess + wireframe + "</head><img src=\"."
                + icon + "\">";
        // Copied before anything is appended to the page, so the variation has the same html but
        // no "pages" of its own. It shows that the upgrade reaches variations as well as pages.
        Json::Value variation = page;
        variation["name"] = "Variation";
        page["pages"].append(variation);
        project["pages"].append(page);

        ProjectWorld world;
        // The file checks below need an empty start. Placeholder images left by build 64 would
        // otherwise still lie there for build 619, which must not have them.
        fs::remove_all(world.work()); // left by the case before
        const std::string file = TestEnvironment::makeTempDir("old") + "/Old.pwt";
        Json::Value entries(Json::arrayValue);
        entries.append(entry("project.json", text(project)));
        makeArchive(file, entries);

        const Json::Value opened = json(world.routeProject(
                ProjectController::OpenProjectDataMessage, text(saveRequest(file))));
        ASSERT_TRUE(opened.isObject());
        // The record keeps the build number it was opened with, even though its content is already
        // upgraded. Only a missing number is filled in with the current one.
        EXPECT_EQ(c.build ? c.build : "845", opened["build_number"].asString());
        EXPECT_EQ(c.serverId, opened["email_server"]["id"].asInt());
        EXPECT_EQ(c.width, opened["gridWidth"].asInt());
        EXPECT_EQ(c.gutter, opened["gridGutter"].asInt());
        EXPECT_EQ(c.mediaQuery, opened["gridMediaQuery"].asInt());
        EXPECT_EQ(std::string(c.lower) + "\n", text(opened["gridLowerMediaQueries"]));
        EXPECT_EQ(c.fluid, opened["gridFluid"].asBool());
        EXPECT_EQ(c.fallbackCleared ? "{}\n" : "{\"color\":\"red\"}\n",
                  text(opened["fallbackProperties"]));

        const std::string newIcon = "/socialicons/webicon-facebook.png";
        // The upgrade removes the folder "/resource-images" from the icon's path. The same new
        // path must appear in the html, in the stylesheet text and as a key of the used resources,
        // or the icon would be lost in one of them.
        const std::string shownIcon = c.iconsMoved ? newIcon : icon;
        for (const Json::Value &entryHtml :
             {opened["pages"][0]["html"], opened["pages"][0]["pages"][0]["html"]}) {
            // Builds the whole expected html and compares it in one go, so a stray change anywhere
            // in it is noticed. Where the less link is replaced, the wireframe link after it
            // vanishes without a successor.
            std::string expected = "<head>";
            expected += c.inkReplaced ? lessTags + lessTags : inkLink + inkLink;
            if (c.lessReplaced)
                expected += "<link class=\"less-tarnwellmailer-style\" rel=\"stylesheet/less\" "
                            "type=\"text/css\" "
                            "href=\"../../shared/divirididoviva-less/divirididoviva.less\" />";
            else
                expected += inkLess + wireframe;
            expected += "</head><img src=\"." + shownIcon + "\">";
            EXPECT_EQ(expected, entryHtml.asString());
        }
        EXPECT_EQ("a{background:url(." + shownIcon + ")}", opened["elementsCss"].asString());
        EXPECT_TRUE(opened["resourcesInUse"].isMember("." + shownIcon));

        int placeholders = 0, shared = 0, social = 0;
        // Imports are told apart by the message type and the parent id of the request. A batch
        // under parent 2 counts only when it is marked hidden, so a visible one would be missing
        // from the count.
        for (const Call &call : world.callsTo(MessageCodes::ResourcesController)) {
            const Json::Value request = json(call.text);
            if (call.type == ResourcesController::InitSharedResourcesMessage)
                ++shared;
            if (call.type == ResourcesController::BatchFolderFilesMessage
                && request["parent_id"].asInt() == 2 && request["hidden"].asBool())
                ++placeholders;
            if (call.type == ResourcesController::BatchFolderFilesMessage
                && request["parent_id"].asInt() == 0)
                ++social;
        }
        EXPECT_EQ(c.placeholderImports, placeholders);
        EXPECT_EQ(c.sharedImports, shared);
        EXPECT_EQ(c.socialImports, social);

        // Files of the work folder: placeholders copied into the working resources by 550,
        // the old social-icons folders removed by 590.
        const std::string build = c.build ? c.build : "845";
        // These two limits lie between rows of the table: 500 still gets the placeholder files and
        // 590 does not, while 590 loses the old icon folder and 619 keeps it. A file without a
        // build number is taken as 845.
        const int number = std::stoi(build);
        EXPECT_EQ(number <= 550,
                  fs::exists(world.path(FileSystemController::WorkResourcesPath)
                             + "/resource-images/placeholder-3x4.png"));
        EXPECT_EQ(number > 590,
                  fs::exists(world.work() + "/editor/email/canvas/resource-images/socialicons"));
        EXPECT_TRUE(world.errors().empty());
        // Must hold right after opening, with no edit made: in the rows up to 150 the upgrade
        // itself counts as an unsaved change, in the later ones it does not, although they too
        // were altered.
        EXPECT_EQ(c.changes,
                  json(world.routeProject(ProjectController::IsThereChangesDataMessage))["changes"]
                          .asBool());
    }
}

// A project upgraded on open is saved in the current form; its file then says so.
TEST(ProjectControllerTest, SavedUpgradeCarriesTheCurrentBuild)
{
    ProjectWorld world;
    const std::string file = TestEnvironment::makeTempDir("old") + "/Old.pwt";
    Json::Value entries(Json::arrayValue);
    entries.append(entry("project.json", R"({"build_number":"550","pages":[{"name":"P"}]})"));
    makeArchive(file, entries);
    // No step between the opening and the save edits the project, so the new build number can only
    // come from the save itself.
    world.routeProject(ProjectController::OpenProjectDataMessage, text(saveRequest(file)));
    const std::string saved = savePath("New.pwt");
    world.routeProject(ProjectController::SaveProjectDataMessage, text(saveRequest(saved)));
    EXPECT_EQ("845", json(projectJsonIn(saved))["build_number"].asString());
    // The save writes the current build number into the file only. The open record still says 550,
    // as an opened project keeps its number until the file is opened again.
    EXPECT_EQ("550",
              json(world.routeProject(ProjectController::GetProjectDataMessage))["build_number"]
                      .asString());
}

// The sample goes through the start message, which opens the project but remembers no path. The
// next save therefore has to be given one and cannot fall back on the sample.
TEST(ProjectControllerTest, SampleOpensWithoutAFileOfItsOwn)
{
    ProjectWorld world;
    const std::string sample = TestEnvironment::shareDir() + "/Fast Start.pwt";
    const Json::Value opened = json(world.routeProject(ProjectController::OpenStartProjectMessage,
                                                       text(saveRequest(sample))));
    ASSERT_TRUE(opened.isObject());
    EXPECT_GE(opened["pages"].size(), 3u);
    EXPECT_EQ("845", opened["build_number"].asString());
    EXPECT_EQ("{\"path\":\"\",\"saved\":false}\n",
              world.routeProject(ProjectController::IsAlreadySavedDataMessage));
    EXPECT_TRUE(world.errors().empty());
    // The last thing the resources controller hears must be the request to open the project's
    // resources.
    EXPECT_EQ(ResourcesController::OpenResourcesMessage,
              world.callsTo(MessageCodes::ResourcesController).back().type);
}

// A project file opened from the application's resources (also through a link to them) has no
// file of its own, so a save never writes over the shipped copy; a copy elsewhere keeps its
// path.
TEST(ProjectControllerTest, ProjectOpenedFromResourcesHasNoFileOfItsOwn)
{
    ProjectWorld world;
    const std::string resources = world.path(FileSystemController::AppResourcesPath);
    const std::string sample = resources + "/Fast Start.pwt";
    // Stops here when the sample is not in place; otherwise the cases below would fail one by one
    // with a less useful message.
    ASSERT_TRUE(fs::is_regular_file(sample)) << sample;
    const std::string elsewhere = TestEnvironment::makeTempDir("elsewhere");
    fs::create_directory_symlink(resources, elsewhere + "/link");
    fs::copy_file(sample, elsewhere + "/Copy.pwt");
    // Two of the paths lead to the same shipped file by a detour, one over ".." and one over a
    // linked folder. Comparing the paths as plain text would miss both. The last one is a real
    // copy outside the resources and must keep its path.
    struct Case
    {
        std::string opened;
        std::string savedPath;
    } cases[] = {
            {sample, ""},
            {resources + "/../" + fs::path(resources).filename().string() + "/Fast Start.pwt", ""},
            {elsewhere + "/link/Fast Start.pwt", ""},
            {elsewhere + "/Copy.pwt", elsewhere + "/Copy.pwt"}};
    // One world opens all four in turn, so each open also has to replace the state left by the one
    // before it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opened);
        ASSERT_TRUE(json(world.routeProject(ProjectController::OpenProjectDataMessage,
                                            text(saveRequest(c.opened))))
                            .isObject());
        Json::Value saved(Json::objectValue);
        saved["path"] = c.savedPath;
        saved["saved"] = !c.savedPath.empty();
        EXPECT_EQ(text(saved), world.routeProject(ProjectController::IsAlreadySavedDataMessage));
    }
    EXPECT_TRUE(world.errors().empty());
}

// Interrupted saves leave NAME.pwt.tmpDIGITS beside the file: the next successful save of that
// file removes exactly those, and a failed save removes nothing.
TEST(ProjectControllerTest, SuccessfulSaveRemovesItsOwnStaleTemporaries)
{
    ProjectWorld world;
    world.routeProject(ProjectController::NewProjectDataMessage);
    const std::string file = savePath("News.pwt");
    const std::string folder = fs::path(file).parent_path().string();
    // A leftover belongs to the file when its name is the full file name, then ".tmp", then one or
    // more digits and nothing else.
    const std::vector<std::string> stale = {"News.pwt.tmp1", "News.pwt.tmp482113907"};
    // Each of these breaks the pattern in one place: no digits, a letter after or before them,
    // another file's name, more text at the end, or a letter in front. The file itself is in the
    // list because the save replaces it and it must exist afterwards.
    const std::vector<std::string> kept = {"News.pwt.tmp",   "News.pwt.tmp12a",   "News.pwt.tmpx1",
                                           "Other.pwt.tmp5", "News.pwt.tmp7.bak", "xNews.pwt.tmp3",
                                           "News.pwt"};
    for (const std::string &name : stale)
        writeFile(folder + "/" + name, "partial");
    for (const std::string &name : kept)
        writeFile(folder + "/" + name, "keep");
    fs::create_directory(folder + "/News.pwt.tmp9"); // a folder of that name stays
    fs::create_symlink(folder + "/News.pwt", folder + "/News.pwt.tmp8"); // a link stays
    const std::string sub = folder + "/sub";
    fs::create_directory(sub);
    writeFile(sub + "/News.pwt.tmp2", "elsewhere");

    // A save that fails (its target is a folder) removes nothing.
    const std::string blocked = folder + "/Blocked.pwt";
    // A folder at the target's place makes this save fail. The leftover beside it has a fitting
    // name and must survive, since the clean-up belongs to a save that succeeded.
    fs::create_directory(blocked);
    writeFile(folder + "/Blocked.pwt.tmp4", "partial");
    world.routeProject(ProjectController::SaveProjectDataMessage, text(saveRequest(blocked)));
    EXPECT_TRUE(fs::exists(folder + "/Blocked.pwt.tmp4"));

    const Json::Value answer = json(
            world.routeProject(ProjectController::SaveProjectDataMessage, text(saveRequest(file))));
    ASSERT_TRUE(answer.isObject());
    for (const std::string &name : stale)
        EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
    for (const std::string &name : kept)
        EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
    EXPECT_TRUE(fs::is_directory(folder + "/News.pwt.tmp9"));
    EXPECT_TRUE(fs::is_symlink(folder + "/News.pwt.tmp8"));
    EXPECT_TRUE(fs::exists(sub + "/News.pwt.tmp2"));
    // Checked again after the good save: the leftover of another file in the same folder is not
    // its business.
    EXPECT_TRUE(fs::exists(folder + "/Blocked.pwt.tmp4"));
    // The text "keep" written earlier is gone and a real archive stands in its place. No resources
    // were added, so just the two JSON entries are in it.
    EXPECT_EQ((std::set<std::string> {"project.json", "resources.json"}), listing(file));
}

// Start-up unpacks the start project beside the window's construction: the open that follows
// gives what an open without it gives, for that file as it is then. A preparation for another
// file, or for a file changed since, is set aside and the file is unpacked again.
TEST(ProjectControllerTest, APreparedOpenGivesWhatAPlainOpenGives)
{
    const std::string folder = TestEnvironment::makeTempDir("prepared");
    const std::string sample = folder + "/Sample.pwt";
    const std::string other = folder + "/Other.pwt";
    const std::string broken = folder + "/Broken.pwt";
    // Works on a copy, as the shared sample must not be touched by the replacing done further
    // down.
    fs::copy_file(TestEnvironment::shareDir() + "/Fast Start.pwt", sample);
    Json::Value project(Json::objectValue);
    project["pages"][0]["name"] = "Other";
    project["pages"][0]["html"] = "<p>other</p>";
    makeArchive(other, [&] {
        Json::Value entries(Json::arrayValue);
        entries.append(entry("project.json", text(project)));
        return entries;
    }());
    writeFile(broken, "not a zip");

    // What a plain open of each file gives.
    std::map<std::string, std::string> plain;
    // Each file gets a world of its own, so no answer depends on a project opened before. The
    // asserts after the loop make sure that two files open and one does not, else the comparisons
    // below would prove little.
    for (const std::string &file : {sample, other, broken}) {
        ProjectWorld world;
        plain[file] = world.routeProject(ProjectController::OpenProjectDataMessage,
                                         text(saveRequest(file)));
    }
    ASSERT_TRUE(json(plain[sample]).isObject());
    ASSERT_TRUE(json(plain[other]).isObject());
    ASSERT_EQ("", plain[broken]);

    struct Case
    {
        const char *name;
        std::string prepared;
        std::string opened;
        // Also decides which plain answer is expected: after the replacement the file holds the
        // other project, so the prepared content would be the wrong one.
        bool replaceAfterPreparing; // the opened file becomes a copy of the other one
    };
    const Case cases[] = {
            {"the prepared file", sample, sample, false},
            {"another file", sample, other, false},
            {"a file changed since", sample, sample, true},
            {"a prepared file that cannot be unpacked", broken, broken, false},
            {"without waiting for the preparation", other, other, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case opens a fresh copy under another name. The case that overwrites the opened
        // file thus leaves the originals intact, and a copy left from an earlier case is written
        // over.
        const std::string opened = folder + "/opened-" + fs::path(c.opened).filename().string();
        fs::copy_file(c.opened, opened, fs::copy_options::overwrite_existing);
        // When the case prepares and opens the same file, both must use the copy's path. Otherwise
        // the preparation is for the original, which is a different file to the controller.
        const std::string prepared = c.prepared == c.opened ? opened : c.prepared;
        ProjectWorld world;
        // The answer comes at once and is the same for a file that cannot be unpacked. Such a
        // failure only shows in the open that follows, which then answers as a plain open would.
        EXPECT_EQ("{}",
                  world.routeProject(ProjectController::PrepareStartProjectMessage,
                                     text(saveRequest(prepared))));
        if (c.replaceAfterPreparing) {
            // Only this case waits for the preparation. The file has to change after it was
            // unpacked and not during that, or the outcome would hang on timing.
            world.project.Settle();
            fs::copy_file(other, opened, fs::copy_options::overwrite_existing);
        }
        const std::string expected = plain[c.replaceAfterPreparing ? other : c.opened];
        EXPECT_EQ(expected,
                  world.routeProject(ProjectController::OpenProjectDataMessage,
                                     text(saveRequest(opened))));
        // A refused file answers with an empty string and need not leave an editor page, so there
        // is nothing to compare for it.
        if (!expected.empty()) {
            EXPECT_EQ(readFile(TestEnvironment::shareDir() + "/editor/email/index.html"),
                      readFile(world.work() + "/editor/email/index.html"));
        }
    }
}

// A preparation still under way when the controllers go is waited for.
TEST(ProjectControllerTest, TeardownWaitsForAPreparationUnderWay)
{
    const std::string sample = TestEnvironment::shareDir() + "/Fast Start.pwt";
    // Nothing is checked by an expect: the test passes when every round ends without a crash or a
    // hang. Several rounds give the preparation more chances to be at a different point when the
    // world goes away.
    for (int i = 0; i < 5; ++i) {
        auto world = std::make_unique<ProjectWorld>();
        world->routeProject(ProjectController::PrepareStartProjectMessage,
                            text(saveRequest(sample)));
        // Destroys the world right after the message, with no wait in between, so the preparation
        // may still be running while its controllers are taken down.
        world.reset();
    }
}
