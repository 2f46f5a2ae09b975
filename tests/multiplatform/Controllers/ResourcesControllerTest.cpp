/*
 * Sends messages to the resources controller inside a ResourcesWorld and checks the tree it
 * answers with, the copies on disk, the log, the alerts and the notices to the page. An import is
 * prepared by queueing the picker's answer before the message is sent. Saving has two steps:
 * SaveResources stages the tree, and only ResourcesSaved makes it the last-saved state against
 * which changes are judged and to which a revert returns. Opening reads the decompress folder, so
 * the tests about it fill that folder first. Every test makes its own World, and table-driven ones
 * often make one for each case.
 */
#include "ResourcesTestSupport.h"

#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <unistd.h>

using namespace ResourcesTestSupport;

namespace {

using R = ResourcesController;
using World = ResourcesWorld<>;

// Ends in a blank line because the alert adds what is in conflict: the full path for a picked
// file, the bare name for a folder, as in kConflict + "deep".
const std::string kConflict =
        "The resource name is already in use or it is reserved. Please choose a different one.\n\n";

// A file node has no "children" and gives an empty array here, which is what ends the recursion in
// largestId.
Json::Value children(const Json::Value &node)
{
    return JsonHelper::getArray(node, "children");
}

// Lists direct children only, in tree order, so comparing the result with a fixed list also checks
// the order.
std::vector<std::string> childNames(const Json::Value &node)
{
    std::vector<std::string> names;
    const Json::Value nodes = children(node);
    for (const Json::Value &child : nodes)
        names.push_back(JsonHelper::getString(child, "name"));
    return names;
}

// Looks at direct children only and gives -1 when none has the name; the removal test uses that to
// show that a node is gone.
int idOf(const Json::Value &node, const std::string &name)
{
    const Json::Value nodes = children(node);
    for (const Json::Value &child : nodes) {
        if (JsonHelper::getString(child, "name") == name)
            return JsonHelper::getInt(child, "id");
    }
    return -1;
}

// An empty name leaves the key out altogether, so this cannot build a request whose "name" is
// present but empty.
std::string idRequest(int parent, int id, const std::string &name = std::string())
{
    Json::Value req(Json::objectValue);
    req["parent_id"] = parent;
    req["id"] = id;
    if (!name.empty())
        req["name"] = name;
    return text(req);
}

std::string parentRequest(int parent, const std::string &mode = std::string())
{
    Json::Value req(Json::objectValue);
    req["parent_id"] = parent;
    if (!mode.empty())
        req["mode"] = mode;
    return text(req);
}

// Compares whole lines, so the expected log text has to be complete; a part of it does not match.
bool contains(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Takes an array of nodes and goes down through all levels. An empty array gives 0, the id of the
// root.
int largestId(const Json::Value &nodes)
{
    int largest = 0;
    for (const Json::Value &node : nodes) {
        largest = std::max(largest, JsonHelper::getInt(node, "id"));
        const Json::Value below = children(node);
        largest = std::max(largest, largestId(below));
    }
    return largest;
}

// A new tree, then an import of the given files from a fresh source folder into the root.
std::string importInto(World &world, int parent, const std::vector<std::string> &paths)
{
    // Has to be queued before the message goes out, since the import asks for the files while the
    // message is being handled. An empty list of paths plays a cancelled picker.
    world.window.answers.push_back(pathsText(paths));
    return world.route(R::AddResourcesFilesMessage, parentRequest(parent));
}

} // namespace

// Checks the start state that other tests rely on: two shared folders under root 0, the hidden one
// first with id 2, and then the exact form of the saved document.
TEST(ResourcesController, NewTreeImportsTheSharedFoldersWithFixedIds)
{
    World world;
    world.route(R::NewResourcesMessage);
    const Json::Value root = world.node(0);
    ASSERT_EQ((std::vector<std::string> {"resource-images", "socialicons"}), childNames(root));
    const Json::Value images = children(root)[0u];
    EXPECT_EQ(2, JsonHelper::getInt(images, "id"));
    EXPECT_TRUE(JsonHelper::getBool(images, "hidden"));
    EXPECT_FALSE(JsonHelper::getBool(children(root)[1u], "hidden"));
    EXPECT_TRUE(fs::is_regular_file(world.master() / "resource-images/placeholder-1x1.png"));

    // The saved text: counter = the largest id, compact, keys in byte order, one line feed.
    world.route(R::SaveResourcesMessage);
    world.route(R::ResourcesSavedMessage);
    const std::string saved = TestEnvironment::readFile(
            world.path(FileSystemController::CompressFolderPath) + "/resources.json");
    const Json::Value document = json(saved);
    // The next id is taken from the counter, so it must match the largest id found anywhere in the
    // tree or a later node could repeat one.
    EXPECT_EQ(largestId(world.tree()), JsonHelper::getInt(document, "counter"));
    // Parsing and serializing the saved text gives the same bytes again, which proves the compact
    // form and the key order without a copy of the whole document here.
    EXPECT_EQ(text(document), saved);
    EXPECT_EQ(0u, saved.find("{\"counter\":"));
    // The match begins with the comma after "children", whose content is left open, and fixes the
    // remaining keys of the folder node and their order.
    EXPECT_NE(std::string::npos,
              saved.find(",\"hidden\":true,\"id\":2,\"name\":\"resource-images\",\"path\":"
                         "\"./resource-images\",\"type\":\"folder\"}"));
    EXPECT_EQ('\n', saved.back());

    const Json::Value files = json(world.route(R::GetResourcesFileListMessage));
    ASSERT_GT(files.size(), 0u);
    // The file list follows the tree, so its first entry lies in the first folder.
    EXPECT_EQ(0u, JsonHelper::getString(files[0u], "path").find("./resource-images/"));
    EXPECT_EQ("{\"changes\":false}\n", world.route(R::AreThereResourcesChangesMessage));
    // An unknown id gives an empty answer and a log line, not an error object.
    EXPECT_EQ("", world.route(R::GetResourcesDataMessage, "{\"id\":9999}"));
    EXPECT_TRUE(
            contains(world.logger.messages(), "Couldn't found resource element with id specified"));
}

// Goes through one project's life in order: import, staged save, confirmed save, rename, revert,
// and opening what was saved. Later steps compare with savedTree, so the tree must not change
// between the confirmed save and that snapshot.
TEST(ResourcesController, SaveOpenAndRevertKeepTreeAndFoldersInStep)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("import");
    writeImage((from / "logo.png").string());
    ASSERT_EQ(1u, json(importInto(world, 0, {(from / "logo.png").string()})).size());
    EXPECT_EQ("{\"changes\":true}\n", world.route(R::AreThereResourcesChangesMessage));

    // An empty answer means success here; a failed save answers {"success":false}.
    EXPECT_EQ("", world.route(R::SaveResourcesMessage));
    // Only the tree is staged: the project file packs the work resources where they lie.
    const fs::path staging = world.path(FileSystemController::CompressFolderPath);
    EXPECT_TRUE(fs::is_regular_file(staging / "resources.json"));
    EXPECT_FALSE(fs::exists(staging / "resources"));
    // Staged is not saved: that waits for the project file.
    EXPECT_FALSE(fs::exists(world.work() / "last_saved_resources/logo.png"));
    EXPECT_EQ("{\"changes\":true}\n", world.route(R::AreThereResourcesChangesMessage));
    EXPECT_EQ("", world.route(R::ResourcesSavedMessage));
    EXPECT_TRUE(fs::is_regular_file(world.work() / "last_saved_resources/logo.png"));
    EXPECT_EQ("{\"changes\":false}\n", world.route(R::AreThereResourcesChangesMessage));
    const std::string savedTree = text(world.tree());

    // Rename and back: no change. Then a new file and a revert.
    const int logo = idOf(world.node(0), "logo.png");
    ASSERT_NE("", world.route(R::ChangeResourcesNameMessage, idRequest(0, logo, "mark.png")));
    ASSERT_NE("", world.route(R::ChangeResourcesNameMessage, idRequest(0, logo, "logo.png")));
    // Renaming there and back gives no change, so the answer rests on comparing states and not on
    // a mark set by each edit.
    EXPECT_EQ("{\"changes\":false}\n", world.route(R::AreThereResourcesChangesMessage));
    writeImage((from / "extra.png").string());
    importInto(world, 0, {(from / "extra.png").string()});
    world.route(R::RevertResourcesDataMessage);
    EXPECT_EQ(savedTree, text(world.tree()));
    EXPECT_FALSE(fs::exists(world.master() / "extra.png"));
    // A revert takes the new file out of the tree and the master, but its canvas copy stays on
    // disk.
    EXPECT_TRUE(fs::exists(world.canvas() / "extra.png"));

    // Open what was saved: same tree, files in every copy.
    const fs::path unpacked = world.path(FileSystemController::DecompressFolderPath);
    fs::remove_all(unpacked);
    fs::create_directories(unpacked);
    fs::copy(staging, unpacked, fs::copy_options::recursive);
    // Builds by hand what an unpacked project looks like: the staged resources.json beside a
    // "resources" folder. The copy is made while the master still holds logo.png, before
    // NewResources replaces the tree.
    fs::copy(world.master(), unpacked / "resources", fs::copy_options::recursive);
    // Taken away so that finding it again after opening proves that opening fills the canvas copy
    // too.
    fs::remove_all(world.canvas() / "logo.png");
    world.route(R::NewResourcesMessage);
    world.route(R::OpenResourcesMessage);
    EXPECT_EQ(savedTree, text(world.tree()));
    EXPECT_TRUE(fs::is_regular_file(world.canvas() / "logo.png"));
    EXPECT_TRUE(fs::is_regular_file(world.master() / "logo.png"));
    EXPECT_TRUE(fs::is_regular_file(world.work() / "last_saved_resources/logo.png"));
    // The unpacked resources became the work copy: moved, not copied.
    EXPECT_FALSE(fs::exists(unpacked / "resources"));
    EXPECT_EQ("{\"changes\":false}\n", world.route(R::AreThereResourcesChangesMessage));
}

// The decompress folder exists but is empty. The result equals that of NewResources and counts as
// unchanged.
TEST(ResourcesController, OpenWithoutResourcesJsonGivesANewTree)
{
    World world;
    const fs::path unpacked = world.path(FileSystemController::DecompressFolderPath);
    fs::remove_all(unpacked);
    fs::create_directories(unpacked);
    world.route(R::OpenResourcesMessage);
    EXPECT_EQ((std::vector<std::string> {"resource-images", "socialicons"}),
              childNames(world.node(0)));
    EXPECT_EQ("{\"changes\":false}\n", world.route(R::AreThereResourcesChangesMessage));
}

// Each case puts one node into an otherwise valid resources.json beside a real a.png. A node that
// breaks a rule must vanish with a log line, while the file itself still appears in the tree under
// a node made for it.
TEST(ResourcesController, OpenDropsNodesThatWouldLeaveTheProject)
{
    struct Case
    {
        const char *node;
        // True when the node with id 5 survives, whatever happens to nodes inside it.
        bool kept;
        // The root's children after opening: the kept node and the file's own node.
        std::vector<std::string> names;
    };
    // After one valid node come a ".." name, a path that climbs out, an absolute path, a slash in
    // a name, a file with children, the root's id 0, a text id and an unknown type. The last case
    // keeps folder d but drops the ".." inside it; a.png then follows d as a node of its own.
    const Case cases[] = {
            {R"({"id":5,"name":"a.png","path":"./a.png","type":"file"})", true, {"a.png"}},
            {R"({"id":5,"name":"..","path":"./..","type":"folder","children":[]})",
             false,
             {"a.png"}},
            {R"({"id":5,"name":"x","path":"./../x","type":"file"})", false, {"a.png"}},
            {R"({"id":5,"name":"a.png","path":"/etc/a.png","type":"file"})", false, {"a.png"}},
            {R"({"id":5,"name":"a/b.png","path":"./a/b.png","type":"file"})", false, {"a.png"}},
            {R"({"id":5,"name":"a.png","path":"./a.png","type":"file","children":[]})",
             false,
             {"a.png"}},
            {R"({"id":0,"name":"a.png","path":"./a.png","type":"file"})", false, {"a.png"}},
            {R"({"id":"5","name":"a.png","path":"./a.png","type":"file"})", false, {"a.png"}},
            {R"({"id":5,"name":"a.png","path":"./a.png","type":"link"})", false, {"a.png"}},
            {R"({"id":5,"name":"d","path":"./d","type":"folder","children":[
                {"id":9,"name":"..","path":"./d/..","type":"folder","children":[]}]})",
             true,
             {"d", "a.png"}},
    };
    for (const Case &c : cases) {
        World world;
        const fs::path unpacked = world.path(FileSystemController::DecompressFolderPath);
        fs::remove_all(unpacked);
        fs::create_directories(unpacked);
        // The file the valid node names: a node without its file is not kept either.
        writeImage((unpacked / "resources/a.png").string());
        // The closing piece needs the js delimiter: "/ (root folder)" contains a parenthesis
        // followed by a quote, which would end a plain raw string too early.
        TestEnvironment::writeFile(
                (unpacked / "resources.json").string(),
                std::string(R"({"counter":3,"resources":[{"children":[)") + c.node
                        + R"js(],"id":0,"name":"/ (root folder)","path":".","type":"folder"}]})js");
        world.route(R::OpenResourcesMessage);
        const Json::Value root = world.node(0);
        // The file is in the tree either way: under the node when it is kept, else under a
        // node of its own. No dropped node comes back.
        bool keptNode = false;
        // No child may have children of its own; for the last case this shows that the ".." folder
        // inside d was dropped.
        for (const Json::Value &child : children(root)) {
            keptNode = keptNode || JsonHelper::getInt(child, "id") == 5;
            EXPECT_EQ(0u, children(child).size()) << c.node;
        }
        EXPECT_EQ(c.kept, keptNode) << c.node;
        EXPECT_EQ(c.names, childNames(root)) << c.node;
        // Requires a log line only where the node was dropped; a case that keeps its node may log
        // or stay silent.
        EXPECT_FALSE(world.logger.messages().empty() && !c.kept) << c.node;
    }
}

// Files the project file holds without a node join the tree when an import would take their
// names; the others, a name in another encoding than UTF-8 among them, stay on disk, and the
// tree still saves as a readable resources.json.
TEST(ResourcesController, OpenShowsTheFilesWithoutANodeThatAnImportWouldTake)
{
    World world;
    const fs::path unpacked = world.path(FileSystemController::DecompressFolderPath);
    fs::remove_all(unpacked);
    // A single byte E9 is an accented e in Latin-1 but not valid UTF-8, so this name cannot be put
    // into a JSON document as it stands.
    const std::string latin1 = "caf\xe9.png";
    // Written as bytes: a Qt file name would read them as UTF-8.
    writeImage((unpacked / "resources/a.png").string());
    const std::string png = TestEnvironment::readFile((unpacked / "resources/a.png").string());
    // All four files get the same image bytes, so only their names decide. sub/b.gif can join the
    // tree; the two names with the stray byte and the .txt file cannot.
    for (const std::string &name :
         {std::string("sub/b.gif"), latin1, std::string("sub\xe9/c.png"), std::string("notes.txt")})
        TestEnvironment::writeFile((unpacked / "resources" / name).string(), png);
    world.route(R::OpenResourcesMessage);
    const Json::Value root = world.node(0);
    // No resources.json was unpacked, so the two shared folders of a new tree come first and the
    // files found on disk after them.
    EXPECT_EQ((std::vector<std::string> {"resource-images", "socialicons", "a.png", "sub"}),
              childNames(root));
    EXPECT_EQ((std::vector<std::string> {"b.gif"}), childNames(children(root)[3u]));
    for (const std::string &name : {latin1, std::string("sub\xe9/c.png"), std::string("notes.txt")})
        EXPECT_TRUE(fs::is_regular_file(world.master() / name)) << name;
    // Nodes added while opening belong to the opened state and do not count as a change by the
    // user.
    EXPECT_EQ("{\"changes\":false}\n", world.route(R::AreThereResourcesChangesMessage));

    world.route(R::SaveResourcesMessage);
    const std::string saved = TestEnvironment::readFile(
            world.path(FileSystemController::CompressFolderPath) + "/resources.json");
    // The saved bytes are read back and compared with the live tree. A name that is not UTF-8 in
    // the tree would make the document unreadable at this point.
    EXPECT_EQ(text(world.tree()), text(JsonHelper::ReadDocument(saved)["resources"]));
}

TEST(ResourcesController, ImportFiltersNamesAndWalksFoldersInOrder)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("pick");
    // Every file here gets real image content, so a refusal rests on the name alone. Upper and
    // mixed case endings pass; ".png" has nothing before its ending, and "x.png.bak" ends in
    // something else.
    for (const char *name : {"PHOTO.JPG", "a.WebP", "notes.txt", ".png", "x.png.bak", ".DS_Store"})
        writeImage((from / name).string());
    fs::create_directories(from / "set/.hidden");
    writeImage((from / "set/inner.gif").string());

    std::vector<std::string> picked;
    for (const char *name : {"PHOTO.JPG", "a.WebP", "notes.txt", ".png", "x.png.bak", ".DS_Store"})
        picked.push_back((from / name).string());
    picked.push_back((from / "set").string());
    const Json::Value added = json(importInto(world, 0, picked));
    // Three of the seven picked entries are added: the two images and the folder.
    ASSERT_EQ(3u, added.size());
    EXPECT_EQ("PHOTO.JPG", JsonHelper::getString(added[0u], "name"));
    EXPECT_EQ("a.WebP", JsonHelper::getString(added[1u], "name"));
    const Json::Value set = added[2u];
    // The two entries are inner.gif and the folder .hidden, so the dot rule that stops .DS_Store
    // does not stop a folder.
    EXPECT_EQ("./set", JsonHelper::getString(set, "path"));
    // The folder first, its entries after it; hidden folders are folders too.
    EXPECT_EQ(2u, children(set).size());
    const Json::Value entries = children(set);
    // Ids are given out on the way down, so each entry has a larger id than the folder that holds
    // it.
    for (const Json::Value &entry : entries) {
        EXPECT_GT(JsonHelper::getInt(entry, "id"), JsonHelper::getInt(set, "id"));
    }
    EXPECT_TRUE(fs::is_regular_file(world.master() / "set/inner.gif"));
    EXPECT_TRUE(fs::is_regular_file(world.canvas() / "set/inner.gif"));
    EXPECT_TRUE(fs::is_directory(world.master() / "set/.hidden"));
    EXPECT_FALSE(fs::exists(world.master() / "notes.txt"));
    EXPECT_TRUE(world.alertTexts().empty());
    // Import does not tell the page; the progress dialog closed again.
    EXPECT_TRUE(world.page.calls().empty());
    EXPECT_FALSE(world.progress.isVisible());

    // Cancelling the picker answers empty and shows nothing.
    EXPECT_EQ("", importInto(world, 0, {}));
    EXPECT_EQ("", world.route(R::AddResourcesFilesMessage, parentRequest(12345)));
    EXPECT_TRUE(contains(world.logger.messages(),
                         "Couldn't found resource element with id specified on AddResourcesFiles"));
}

// Shows two kinds of conflict: a picked file whose path is taken, and a picked folder whose name
// is taken.
TEST(ResourcesController, ConflictsRaiseTheAlertAndEndOnlyWhatTheyShould)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("conflict");
    writeImage((from / "logo.png").string());
    writeImage((from / "after.png").string());
    writeImage((from / "deep/logo.png").string());
    importInto(world, 0, {(from / "logo.png").string()});

    // A conflict on a picked path ends the import; the nodes added before stay.
    writeImage((from / "first.png").string());
    const Json::Value added =
            json(importInto(world, 0,
                            {(from / "first.png").string(), (from / "logo.png").string(),
                             (from / "after.png").string()}));
    // first.png was added before logo.png met the conflict, and after.png was not reached, so the
    // answer lists one node.
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ(kConflict + (from / "logo.png").string(), world.alertTexts().back());
    EXPECT_FALSE(fs::exists(world.master() / "after.png"));

    // A folder whose name is taken: the alert names the folder.
    importInto(world, 0, {(from / "deep").string()});
    // Imports the same folder twice: the first run takes the name, the second meets it and raises
    // the alert.
    importInto(world, 0, {(from / "deep").string()});
    EXPECT_EQ(kConflict + "deep", world.alertTexts().back());
}

// Links inside a picked folder count by where they lead: one to a file within the folder is
// imported, while links leading outside or back to the folder itself are left out.
TEST(ResourcesController, FolderWalkDoesNotFollowLinksOutOfThePickedFolder)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path outside = world.source("outside");
    writeImage((outside / "secret.png").string());
    const fs::path from = world.source("links");
    writeImage((from / "pick/own.png").string());
    fs::create_symlink(outside, from / "pick/out-folder");
    // Points at the folder that holds it; a walk that followed it would go round in circles.
    fs::create_symlink(from / "pick", from / "pick/loop");
    fs::create_symlink(outside / "secret.png", from / "pick/out-file.png");
    fs::create_symlink(from / "pick/own.png", from / "pick/in-file.png");

    const Json::Value added = json(importInto(world, 0, {(from / "pick").string()}));
    ASSERT_EQ(1u, added.size());
    std::vector<std::string> names = childNames(added[0u]);
    // Sorted first, so the check does not depend on the order in which the folder's entries were
    // read.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string> {"in-file.png", "own.png"}), names);
    EXPECT_FALSE(fs::exists(world.master() / "pick/out-file.png"));
    EXPECT_FALSE(fs::exists(world.master() / "pick/out-folder"));
    EXPECT_FALSE(fs::exists(world.master() / "pick/loop"));
}

TEST(ResourcesController, StopEndsTheImportAfterTheItemThatSawIt)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("stop");
    std::vector<std::string> picked;
    for (const char *name : {"a.png", "b.png", "c.png"}) {
        writeImage((from / name).string());
        picked.push_back((from / name).string());
    }
    // Stop is pressed while the first label is shown; a message that would change the tree
    // arrives at the same time.
    std::string refusedAnswer = "unset";
    // The import blocks inside route(), so the stop has to come from the event loop. A zero timer
    // fires as soon as the import lets events run, which puts the nested message into the middle
    // of the import.
    QTimer::singleShot(0, &world.progress, [&world, &refusedAnswer] {
        world.progress.stopProcessing();
        refusedAnswer = world.route(R::NewResourcesMessage);
    });
    const Json::Value added = json(importInto(world, 0, picked));
    // The item in hand is finished before the stop takes effect: a.png is added, b.png and c.png
    // are not.
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ("a.png", JsonHelper::getString(added[0u], "name"));
    EXPECT_FALSE(fs::exists(world.master() / "b.png"));
    // The variable began as "unset", so an empty text proves both that the timer ran and that the
    // nested message was answered with nothing.
    EXPECT_EQ("", refusedAnswer);
    EXPECT_TRUE(contains(world.logger.messages(),
                         "Resources import in progress: message 37102 refused"));

    // The next import starts with the flag cleared.
    world.window.answers.push_back(pathsText({picked[1]}));
    // Imports b.png, which the stopped run left out. If the stop were remembered, this run would
    // end early as well.
    EXPECT_EQ(1u, json(world.route(R::AddResourcesFilesMessage, parentRequest(0))).size());
}

// The node must not exist without its file: when copying into the master fails, the tree stays
// byte for byte the same and the user sees an alert naming the source path.
TEST(ResourcesController, FailedMasterCopyAddsNoNode)
{
    World world;
    world.route(R::NewResourcesMessage);
    // A picked file that cannot be read: a link whose target is gone.
    const fs::path from = world.source("unreadable");
    // The link's name ends in .png and passes the name filter, so the failure comes only when the
    // file is to be copied.
    fs::create_symlink(from / "gone.png", from / "broken.png");
    const std::string before = text(world.tree());
    const Json::Value added = json(importInto(world, 0, {(from / "broken.png").string()}));
    EXPECT_EQ(0u, added.size());
    EXPECT_EQ(before, text(world.tree()));
    ASSERT_FALSE(world.alertTexts().empty());
    EXPECT_EQ("The resource could not be copied into the project.\n\n"
                      + (from / "broken.png").string(),
              world.alertTexts().back());
}

// Separates two refusals: a name that breaks the rule is turned down without an alert, while a
// taken or reserved name raises the conflict alert.
TEST(ResourcesController, CreateFolderChecksTheNameRule)
{
    struct Case
    {
        const char *name;
        bool created;
    };
    // A question mark is accepted; a colon, slash, pipe or tab is not, nor is a blank or dot at
    // the end of a name, nor an empty name.
    const Case cases[] = {{"photos", true},  {"what?", true},  {"a:b", false}, {"a/b", false},
                          {"trail ", false}, {"dot.", false},  {"", false},    {"..", false},
                          {"pipe|x", false}, {"tab\tx", false}};
    World world;
    world.route(R::NewResourcesMessage);
    for (const Case &c : cases) {
        world.alerts.clear();
        world.window.answers.push_back(c.name);
        const std::string answer = world.route(R::CreateResourcesFolderMessage, parentRequest(0));
        EXPECT_EQ(c.created, !answer.empty()) << c.name;
        if (c.created) {
            EXPECT_TRUE(fs::is_directory(world.master() / c.name)) << c.name;
        }
        // ".." passes the rule but is reserved: the alert says so.
        EXPECT_EQ(std::string(c.name) == "..", !world.alerts.calls().empty()) << c.name;
    }
    // The loop has already created this folder, so the same name now meets a conflict.
    world.window.answers.push_back("photos");
    EXPECT_EQ("", world.route(R::CreateResourcesFolderMessage, parentRequest(0)));
    EXPECT_EQ(kConflict + "photos", world.alertTexts().back());
    EXPECT_TRUE(fs::is_directory(world.canvas() / "photos"));
    EXPECT_TRUE(world.page.calls().empty());
}

// A folder rename has to reach the tree, the master, the canvas and the page. The second half
// sends requests that must be refused and checks that none of these changed.
TEST(ResourcesController, RenameMovesFilesAndTellsThePageOfEveryPath)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("rename");
    writeImage((from / "a/x/y.png").string());
    writeImage((from / "a/z.png").string());
    writeImage((from / "b.png").string());
    importInto(world, 0, {(from / "a").string(), (from / "b.png").string()});
    const int a = idOf(world.node(0), "a");
    std::vector<std::string> below = childNames(world.node(a));
    world.page.clear();

    const Json::Value renamed =
            json(world.route(R::ChangeResourcesNameMessage, idRequest(0, a, "c")));
    EXPECT_EQ("./c", JsonHelper::getString(renamed, "path"));
    EXPECT_TRUE(fs::is_regular_file(world.master() / "c/x/y.png"));
    EXPECT_TRUE(fs::is_regular_file(world.canvas() / "c/x/y.png"));
    EXPECT_FALSE(fs::exists(world.master() / "a"));
    const std::vector<std::string> notices = world.pageNotices();
    ASSERT_FALSE(notices.empty());
    // The renamed folder itself is told first; the notices for what lies below it follow, and
    // 14227 closes the series.
    EXPECT_EQ("14240 {\"newPath\":\"./c\",\"oldPath\":\"./a\"}\n", notices.front());
    EXPECT_EQ("14227 null\n", notices.back());
    // Children before their folder.
    const auto at = [&notices](const std::string &oldPath) {
        return std::find_if(notices.begin(), notices.end(),
                            [&oldPath](const std::string &n) {
                                // The closing quote is part of the search text, so "./a/x" does
                                // not also match the notice for "./a/x/y.png".
                                return n.find("\"oldPath\":\"" + oldPath + "\"")
                                        != std::string::npos;
                            })
                - notices.begin();
    };
    EXPECT_LT(at("./a/x/y.png"), at("./a/x"));
    // Four path changes, for ./a, ./a/x, ./a/x/y.png and ./a/z.png, and the closing notice.
    EXPECT_EQ(5u, notices.size());
    // The node is still found under the id a: a rename changes the names and paths but keeps the
    // ids.
    EXPECT_EQ("./c/x/y.png",
              JsonHelper::getString(children(world.node(idOf(world.node(a), "x")))[0u], "path"));

    // Refusals: a taken name, a name that breaks the rule, the root, a node that is no child.
    struct Refusal
    {
        // An empty log text means that no particular log line is asked for; the alert flag is
        // checked in both directions.
        std::string request;
        std::string log;
        bool alert;
    };
    const int b = idOf(world.node(0), "b.png");
    // Giving b.png its own name counts as taken, as does the folder name c; index.php and
    // page.html raise the alert too. A forbidden character, the root, a wrong parent and a missing
    // name are logged without an alert.
    const Refusal refusals[] = {
            {idRequest(0, b, "b.png"), "", true},
            {idRequest(0, b, "c"), "", true},
            {idRequest(0, b, "index.php"), "", true},
            {idRequest(0, b, "page.html"), "", true},
            {idRequest(0, b, "a:b.png"), "Invalid \"name\" param on ChangeResourcesName", false},
            {idRequest(0, 0, "root"),
             "Couldn't found resource element or parent with id specified on ChangeResourcesName",
             false},
            {idRequest(a, b, "q.png"),
             "Couldn't found resource element or parent with id specified on ChangeResourcesName",
             false},
            {"{\"id\":3}", "Missing \"name\" or \"id\" param on ChangeResourcesName", false},
    };
    // Page, alerts and log are emptied for each request, so what is found afterwards belongs to
    // that request alone.
    for (const Refusal &r : refusals) {
        world.page.clear();
        world.alerts.clear();
        world.logger.clear();
        const std::string before = text(world.tree());
        EXPECT_EQ("", world.route(R::ChangeResourcesNameMessage, r.request)) << r.request;
        EXPECT_EQ(before, text(world.tree())) << r.request;
        EXPECT_TRUE(world.page.calls().empty()) << r.request;
        EXPECT_EQ(r.alert, !world.alerts.calls().empty()) << r.request;
        if (!r.log.empty()) {
            EXPECT_TRUE(contains(world.logger.messages(), r.log)) << r.request;
        }
    }
    EXPECT_TRUE(fs::is_regular_file(world.master() / "b.png"));
    // ".php" itself is short enough to pass; a change of case only is a new name here.
    EXPECT_NE("", world.route(R::ChangeResourcesNameMessage, idRequest(0, b, ".php")));
    EXPECT_NE("", world.route(R::ChangeResourcesNameMessage, idRequest(0, b, "B.png")));
    EXPECT_TRUE(fs::is_regular_file(world.master() / "B.png"));
}

// Removing a folder tells the page about each file below it, not about the folders, and then sends
// one closing notice. The answer is empty both when it works and when it is refused, so the checks
// look at the tree and the disk.
TEST(ResourcesController, RemovalTellsThePageOfEveryFileAndSparesTheRoot)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("remove");
    writeImage((from / "d/one.png").string());
    writeImage((from / "d/sub/two.png").string());
    importInto(world, 0, {(from / "d").string()});
    const int d = idOf(world.node(0), "d");
    world.page.clear();

    EXPECT_EQ("", world.route(R::RemoveResourcesMessage, idRequest(0, d)));
    EXPECT_FALSE(fs::exists(world.master() / "d"));
    EXPECT_FALSE(fs::exists(world.canvas() / "d"));
    EXPECT_EQ(-1, idOf(world.node(0), "d"));
    std::vector<std::string> notices = world.pageNotices();
    ASSERT_EQ(3u, notices.size());
    // The order of the two file notices is left open, so they are sorted; the closing notice is
    // kept out of the sort because it has to stay last.
    std::sort(notices.begin(), notices.end() - 1);
    EXPECT_EQ("14241 {\"path\":\"./d/one.png\"}\n", notices[0]);
    EXPECT_EQ("14241 {\"path\":\"./d/sub/two.png\"}\n", notices[1]);
    EXPECT_EQ("14227 null\n", notices[2]);
    EXPECT_EQ("{\"changes\":true}\n", world.route(R::AreThereResourcesChangesMessage));

    // The root, a child named under the wrong parent, an unknown id: nothing changes.
    const std::string before = text(world.tree());
    world.page.clear();
    // The first two requests aim at the root, the third names id 1003, which does not exist, and
    // the last names node 3 under a folder that is not its parent.
    for (const std::string &request : {idRequest(-1, 0), idRequest(0, 0), idRequest(2, 3 + 1000),
                                       idRequest(idOf(world.node(0), "socialicons"), 3)}) {
        EXPECT_EQ("", world.route(R::RemoveResourcesMessage, request));
        EXPECT_EQ(before, text(world.tree())) << request;
    }
    EXPECT_TRUE(world.page.calls().empty());
    EXPECT_TRUE(fs::is_directory(world.master()));
    EXPECT_TRUE(
            contains(world.logger.messages(),
                     "Couldn't found resource element with id specified on RemoveResourcesFolder"));
}

// The project data lists, for each resource path, how often elements use it and which selectors
// use it in breakpoints. The controller adds these up, names one selector and lists the paths that
// count.
TEST(ResourcesController, ResourcesInUseCountSelectorAndList)
{
    struct Case
    {
        const char *inUse;
        int count;
        const char *selector;
        const char *list;
    };
    // Case 2 has three selectors in one breakpoint, so the count is 3, and td.b is the first in
    // byte order. Case 3 adds one element and one breakpoint use to 2 and takes the breakpoint's
    // selector; its breakpoints are an object, not an array. An empty breakpoint, a text count and
    // a number in place of an entry add nothing.
    const Case cases[] = {
            {R"({"./a.png":{"elements":{"counter":2},"breakpoints":[]}})", 2, "img[src*=\"./\"]",
             R"(["./a.png"])"},
            {R"({"./a.png":{"elements":{"counter":0},"breakpoints":[{"td.z":1,"td.b":1,"td.c":1}]}})",
             3, "td.b", R"(["./a.png"])"},
            {R"({"./a.png":{"elements":{"counter":1}},"./b.png":{"breakpoints":{"0":{"p.x":1}}}})",
             2, "p.x", R"(["./a.png","./b.png"])"},
            {R"({"./a.png":{"elements":{"counter":0},"breakpoints":[{}]}})", 0, "", "[]"},
            {R"({"./a.png":{"elements":{"counter":"2"},"breakpoints":"x"},"./b.png":7})", 0, "",
             "[]"},
            {R"([1,2])", 0, "", "[]"},
    };
    for (const Case &c : cases) {
        World world;
        // Replaces the project's reply, so the JSON of the case is all the controller learns about
        // use. Both messages below read it.
        world.project.answer(ProjectController::GetProjectDataMessage,
                             std::string("{\"resourcesInUse\":") + c.inUse + "}");
        const Json::Value answer = json(world.route(R::GetResourcesInUseMessage));
        EXPECT_EQ(c.count, JsonHelper::getInt(answer, "numberOfResourcesInUse")) << c.inUse;
        EXPECT_EQ(c.selector, JsonHelper::getString(answer, "resourceSelector")) << c.inUse;
        EXPECT_EQ(std::string(c.list) + "\n", text(JsonHelper::getArray(answer, "resourcesInUse")))
                << c.inUse;
        const Json::Value check = json(world.route(R::CheckResourcesInUseMessage));
        // The yes-or-no answer has to agree with the count from the first message.
        EXPECT_EQ(c.count > 0, JsonHelper::getBool(check, "hasResourcesInUse")) << c.inUse;
    }
}

// Exports three times from the same imported files: resources in use with repaired names, the same
// with names untouched, and finally the whole folder.
TEST(ResourcesController, ExportCopiesWhatIsInUseWithSafeNames)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("export");
    writeImage((from / "img/logo@2x.png").string());
    writeImage((from / "a#b?.png").string());
    writeImage((from / "bp.png").string());
    importInto(world, 0,
               {(from / "img").string(), (from / "a#b?.png").string(), (from / "bp.png").string()});
    // bp.png has no element use and one empty breakpoint. That adds nothing to the count of
    // resources in use, yet the file is exported. The web address is passed over without making
    // the export fail, and unused.png, which was not imported, is not looked for.
    world.project.answer(ProjectController::GetProjectDataMessage, R"({"resourcesInUse":{
        "./img/logo@2x.png":{"elements":{"counter":1}},
        "./a#b?.png":{"elements":{"counter":3}},
        "./bp.png":{"elements":{"counter":0},"breakpoints":[{}]},
        "https://cdn.example.org/x.png":{"elements":{"counter":1}},
        "./unused.png":{"elements":{"counter":0},"breakpoints":[]}}})");

    const fs::path target = world.source("target");
    Json::Value request(Json::objectValue);
    request["path"] = target.string();
    request["need_fixes"] = true;
    EXPECT_EQ("{\"success\":true}\n", world.route(R::ExportResourcesMessage, text(request)));
    // Each special character becomes a word: "@" turns into "_at_", "#" into "_pound_" and "?"
    // into "_question_". So "a#b?.png" arrives as "a_pound_b_question_.png", and the folder img
    // keeps its name.
    EXPECT_TRUE(fs::is_regular_file(target / "img/logo_at_2x.png"));
    EXPECT_TRUE(fs::is_regular_file(target / "a_pound_b_question_.png"));
    EXPECT_TRUE(fs::is_regular_file(target / "bp.png"));
    EXPECT_FALSE(fs::exists(target / "unused.png"));

    // Without fixes the names stay; with "all" the whole folder goes, hidden folders included.
    const fs::path plain = world.source("plain");
    request["path"] = plain.string();
    request["need_fixes"] = false;
    EXPECT_EQ("{\"success\":true}\n", world.route(R::ExportResourcesMessage, text(request)));
    EXPECT_TRUE(fs::is_regular_file(plain / "img/logo@2x.png"));
    const fs::path all = world.source("all");
    request["path"] = all.string();
    request["all"] = true;
    EXPECT_EQ("{\"success\":true}\n", world.route(R::ExportResourcesMessage, text(request)));
    // This image is not in the list of resources in use, so its arrival shows that "all" does not
    // go by that list.
    EXPECT_TRUE(fs::is_regular_file(all / "resource-images/placeholder-1x1.png"));
    EXPECT_EQ("", world.route(R::ExportResourcesMessage, "{}"));
    EXPECT_TRUE(contains(world.logger.messages(), "Missing \"path\" param on ExportResources"));
}

// Each key is tried alone, so a single bad key must turn the whole answer to false and leave a log
// line. "./missing.png" is a well-formed path without a file and covers the failed copy.
TEST(ResourcesController, ExportRefusesKeysThatLeaveTheFoldersAndReportsFailedCopies)
{
    const char *keys[] = {
            "../outside.png", "./img/../../outside.png", "/etc/hostname", "./a\\b.png",
            "./missing.png",  "./img/./x.png",           "./x/..",        "."};
    for (const char *key : keys) {
        World world;
        world.route(R::NewResourcesMessage);
        // A real file right above the master, exactly where "../outside.png" leads. The copy would
        // work if the key were accepted, so a missing source cannot explain the refusal.
        const fs::path secret = world.master().parent_path() / "outside.png";
        writeImage(secret.string());
        Json::Value inUse(Json::objectValue);
        // The key is used as a plain member name, slashes and dots included; the nested objects
        // are created along the way.
        inUse["resourcesInUse"][key]["elements"]["counter"] = 1;
        world.project.answer(ProjectController::GetProjectDataMessage, text(inUse));
        // One level deeper than the source folder, so a key that climbs out of the target would
        // write into a folder this test can look at.
        const fs::path target = world.source("t") / "deep";
        fs::create_directories(target);
        Json::Value request(Json::objectValue);
        request["path"] = target.string();
        EXPECT_EQ("{\"success\":false}\n", world.route(R::ExportResourcesMessage, text(request)))
                << key;
        EXPECT_FALSE(fs::exists(target.parent_path() / "outside.png")) << key;
        EXPECT_FALSE(world.logger.messages().empty()) << key;
    }
}

TEST(ResourcesController, FailedSaveIsReportedAndKeepsTheLastSavedState)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("unsaved");
    writeImage((from / "new.png").string());
    importInto(world, 0, {(from / "new.png").string()});
    // A folder stands where the staged tree goes.
    const fs::path staging = world.path(FileSystemController::CompressFolderPath);
    fs::remove_all(staging);
    // A folder with the name of the staged file makes writing it impossible.
    fs::create_directories(staging / "resources.json");
    EXPECT_EQ("{\"success\":false}\n", world.route(R::SaveResourcesMessage));
    // The failed save must not pass for a saved state: the import still counts as a change.
    EXPECT_EQ("{\"changes\":true}\n", world.route(R::AreThereResourcesChangesMessage));
    EXPECT_FALSE(world.logger.messages().empty());
    // Takes the blocking folder away again so that it does not stay behind after the test.
    fs::remove_all(staging);
}

// The last-saved folder holds the project open now only: a revert brings back nothing of a
// project that was open before.
TEST(ResourcesController, RevertBringsBackNothingOfAnEarlierProject)
{
    // The same steps run twice, once ending in a new project and once in an opened one, because
    // both must replace the last-saved folder.
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "new");
        World world;
        world.route(R::NewResourcesMessage);
        const fs::path from = world.source("earlier");
        writeImage((from / "earlier.png").string());
        importInto(world, 0, {(from / "earlier.png").string()});
        world.route(R::SaveResourcesMessage);
        world.route(R::ResourcesSavedMessage);
        // A condition for the rest: if earlier.png had not reached the last-saved folder, its
        // absence later would prove nothing.
        ASSERT_TRUE(fs::is_regular_file(world.work() / "last_saved_resources/earlier.png"));

        world.route(R::NewResourcesMessage);
        if (open) {
            // A project whose file holds one image of its own.
            const fs::path unpacked = world.path(FileSystemController::DecompressFolderPath);
            fs::remove_all(unpacked);
            fs::create_directories(unpacked);
            // This tree still names earlier.png, but the unpacked resources do not hold it, so
            // opening must not bring the file back from the earlier project's copies.
            fs::copy(world.path(FileSystemController::CompressFolderPath) + "/resources.json",
                     unpacked / "resources.json");
            writeImage((unpacked / "resources/own.png").string());
            world.route(R::OpenResourcesMessage);
        }
        world.route(R::RevertResourcesDataMessage);
        EXPECT_FALSE(fs::exists(world.master() / "earlier.png"));
        EXPECT_FALSE(fs::exists(world.work() / "last_saved_resources/earlier.png"));
        // own.png has no node in that tree and is there only because opening took it from the
        // unpacked files; the revert must keep it.
        EXPECT_EQ(open, fs::is_regular_file(world.master() / "own.png"));
        // The shared images come with a new project. The opened one contains own.png alone, so the
        // placeholder must be missing there.
        EXPECT_EQ(!open,
                  fs::is_regular_file(world.master() / "resource-images/placeholder-1x1.png"));
    }
}

// A resources.json is one whole document in UTF-8: a tree followed by more text, or with
// bytes that are not UTF-8, is not read as a tree (its node 570 does not appear).
TEST(ResourcesController, OnlyAWholeResourcesJsonIsReadAsTheTree)
{
    // One photo with id 570 under the root. Finding that id after opening is the sign that this
    // very tree was read.
    const std::string tree = R"js({"counter":570,"resources":[{"children":[{"id":570,)js"
                             R"js("name":"photo.png","path":"./photo.png","type":"file"}],)js"
                             R"js("id":0,"name":"/ (root folder)","path":".",)js"
                             R"js("type":"folder"}]})js";
    const struct
    {
        std::string text;
        bool read;
    } cases[] = {
            {tree + "\n", true},
            {tree + "{\"counter\":1}", false},
            {tree + "\n// note", false},
            {"{\"note\":\"\xe9 M\"," + tree.substr(1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        World world;
        world.route(R::NewResourcesMessage);
        const fs::path unpacked = world.path(FileSystemController::DecompressFolderPath);
        fs::remove_all(unpacked);
        fs::create_directories(unpacked);
        TestEnvironment::writeFile((unpacked / "resources.json").string(), c.text);
        // The photo exists in every case, so a missing node 570 cannot come from a missing file.
        writeImage((unpacked / "resources/photo.png").string());
        world.route(R::OpenResourcesMessage);
        EXPECT_EQ(c.read, !world.route(R::GetResourcesDataMessage, "{\"id\":570}").empty());
    }
}

// The master, canvas and last-saved copies may share their data on disk: replacing one (a new
// import under the name, a revert, a revert over a revert) never changes another.
TEST(ResourcesController, CopiesOfAResourceStayApartWhenOneIsReplaced)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path unpacked = world.path(FileSystemController::DecompressFolderPath);
    fs::remove_all(unpacked);
    // The size of 4 by 4 sets this image apart from the 16 by 16 one imported later under the same
    // name.
    writeImage((unpacked / "resources/photo.png").string(), 4, 4);
    const std::string saved =
            TestEnvironment::readFile((unpacked / "resources/photo.png").string());
    TestEnvironment::writeFile((unpacked / "resources.json").string(),
                               R"js({"counter":2,"resources":[{"children":[{"id":2,)js"
                               R"js("name":"photo.png","path":"./photo.png","type":"file"}],)js"
                               R"js("id":0,"name":"/ (root folder)","path":".",)js"
                               R"js("type":"folder"}]})js");
    world.route(R::OpenResourcesMessage);
    const fs::path copies[] = {world.master() / "photo.png", world.canvas() / "photo.png",
                               world.work() / "last_saved_resources/photo.png"};
    // Master and canvas are expected to hold the same content at every step; only the last-saved
    // copy may differ, as it does after the new import.
    auto expectAll = [&](const std::string &master, const std::string &lastSaved,
                         const char *step) {
        EXPECT_EQ(master, TestEnvironment::readFile(copies[0].string())) << step;
        EXPECT_EQ(master, TestEnvironment::readFile(copies[1].string())) << step;
        EXPECT_EQ(lastSaved, TestEnvironment::readFile(copies[2].string())) << step;
    };
    expectAll(saved, saved, "open");
    // After the first revert the restored files may share their data with the last-saved ones, so
    // the second revert, which replaces them again, is the one that could damage the saved copy.
    world.route(R::RevertResourcesDataMessage);
    world.route(R::RevertResourcesDataMessage);
    expectAll(saved, saved, "revert over revert");

    // Removed and imported anew with other content: the last-saved copy keeps the old one.
    world.route(R::RemoveResourcesMessage, idRequest(0, 2));
    const fs::path from = world.source("other");
    writeImage((from / "photo.png").string(), 16, 16);
    const std::string other = TestEnvironment::readFile((from / "photo.png").string());
    // With equal bytes the checks below could not tell an old copy from a new one.
    ASSERT_NE(saved, other);
    ASSERT_EQ(1u, json(importInto(world, 0, {(from / "photo.png").string()})).size());
    expectAll(other, saved, "import");
    world.route(R::RevertResourcesDataMessage);
    expectAll(saved, saved, "revert");
}

// A folder tree of files of every size, under names with blanks, accents, "@2x", "&" and
// "#", arrives whole under its own names in the work copy and the canvas copy, in folders as
// deep as the source; a later change of a source file does not reach the project.
TEST(ResourcesController, ImportedFilesArriveWholeUnderTheirNames)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("whole");
    struct File
    {
        const char *path;
        size_t size;
    };
    // The sizes are 0, 1, 102407, 3145729 and 10 bytes: nothing, a single byte, and amounts just
    // past a round number, so a copy that lost its last piece would be noticed. The .txt file must
    // stay out.
    const File files[] = {{"set/empty.png", 0},
                          {"set/one byte.gif", 1},
                          {"set/caf\xc3\xa9 logo@2x.png", 100 * 1024 + 7},
                          {"set/deep/er/big & wide #1.jpg", 3 * 1024 * 1024 + 1},
                          {"set/deep/er/notes.txt", 10}};
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(11);
    std::map<std::string, std::string> written;
    for (const File &file : files) {
        std::string bytes(file.size, '\0');
        for (char &byte : bytes)
            byte = static_cast<char>(random());
        fs::create_directories((from / file.path).parent_path());
        TestEnvironment::writeFile((from / file.path).string(), bytes);
        written[file.path] = bytes;
    }
    Json::Value batch(Json::objectValue);
    batch["path"] = (from / "set").string();
    batch["parent_id"] = 0;
    // The folder comes from "path" in the request, so no picker answer is queued for this import.
    batch["use_dialog"] = false;
    const Json::Value set = json(world.route(R::BatchFolderFilesMessage, text(batch)));
    ASSERT_EQ("./set", JsonHelper::getString(set, "path"));

    std::vector<std::string> listed;
    // A std::function, because the lambda has to call itself by name to go down into the folders.
    std::function<void(const Json::Value &)> walk = [&](const Json::Value &nodes) {
        for (const Json::Value &node : nodes) {
            if (JsonHelper::getString(node, "type") == "file")
                listed.push_back(JsonHelper::getString(node, "path").substr(2));
            walk(children(node));
        }
    };
    walk(world.tree());
    for (const File &file : files) {
        // Decides for the three checks that follow whether the file must be in the tree and the
        // master or be missing from both.
        const bool image = std::string(file.path).find(".txt") == std::string::npos;
        EXPECT_EQ(image, contains(listed, file.path)) << file.path;
        EXPECT_EQ(image, fs::exists(world.master() / file.path)) << file.path;
        if (!image)
            continue;
        EXPECT_EQ(written[file.path],
                  TestEnvironment::readFile((world.master() / file.path).string()))
                << file.path;
        EXPECT_EQ(written[file.path],
                  TestEnvironment::readFile((world.canvas() / file.path).string()))
                << file.path;
    }
    // Overwrites the one-byte source after the import. If the master were only a link to the
    // source, it would now read "changed".
    TestEnvironment::writeFile((from / files[1].path).string(), "changed");
    EXPECT_EQ(written[files[1].path],
              TestEnvironment::readFile((world.master() / files[1].path).string()));
    EXPECT_TRUE(world.alertTexts().empty());
}
