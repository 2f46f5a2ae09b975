// The resources controller inside the project life cycle: saved project files carry the
// resources, the sample project brings its images into the canvas, the web export copies the
// images in use.
#include "ResourcesTestSupport.h"

#include "ProjectController.h"
#include "ProjectControllerTestPeers.h"

#include <QByteArray>
#include <QListView>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace ResourcesTestSupport;

namespace {

using R = ResourcesController;

// The entry names as Python's zipfile reads them.
std::set<std::string> archiveListing(const std::string &archive)
{
    std::set<std::string> names;
    const std::vector<std::string> lines = TestEnvironment::splitLines(
            TestEnvironment::capture("/usr/bin/python3 -c 'import sys, zipfile\n"
                                     "for name in zipfile.ZipFile(sys.argv[1]).namelist():\n"
                                     "    sys.stdout.buffer.write(name.encode() + b\"\\n\")' '"
                                     + archive + "'"));
    for (const std::string &line : lines)
        names.insert(line);
    return names;
}

struct ProjectResourcesWorld : ResourcesWorld<>
{
    ProjectResourcesWorld()
    {
        dispatcher.DeAttachReceiver(MessageCodes::ProjectController);
        dispatcher.AttachReceiver(MessageCodes::ProjectController, &realProject);
        page.replies[WebBrowserController::SendMessageMessage] = [](const std::string &request) {
            const int method = JsonHelper::getInt(json(request), "method");
            if (method != WebBrowserController::GetWebExportPages)
                return std::string("{}");
            Json::Value entry(Json::objectValue);
            entry["name"] = "Email";
            entry["html"] =
                    "<html><head></head><body><img src=\"./images/logo.png\"></body></html>";
            entry["headerContent"] = "";
            entry["footerContent"] = "";
            entry["pages"] = Json::Value(Json::arrayValue);
            Json::Value rendered(Json::objectValue);
            rendered["pages"].append(entry);
            rendered["elementsCss"] = "";
            rendered["gridCss"] = "";
            return text(rendered);
        };
    }
    ~ProjectResourcesWorld() { dispatcher.DeAttachReceiver(MessageCodes::ProjectController); }

    std::string routeProject(int type, const std::string &request = std::string())
    {
        return route(type, request);
    }

    ProjectController realProject {&dispatcher};
    RecordingReceiver profiles {&dispatcher, MessageCodes::ProfilesController, &calls};
    RecordingReceiver lists {&dispatcher, MessageCodes::ListsController, &calls};
    RecordingReceiver mainWindow {&dispatcher, MessageCodes::MainWindowController, &calls};
    RecordingReceiver hosted {&dispatcher, MessageCodes::BrightfenResourcesController, &calls};
};

std::string pathRequest(const std::string &path)
{
    return JsonHelper::pathText(path);
}

// A new project saved as base.pwt in a folder of its own; base is the file's path.
void saveNewProject(ProjectResourcesWorld &world, std::string &base)
{
    world.routeProject(ProjectController::NewProjectDataMessage);
    base = TestEnvironment::makeTempDir("base") + "/base.pwt";
    ASSERT_TRUE(JsonHelper::has(
            json(world.routeProject(ProjectController::SaveProjectDataMessage, pathRequest(base))),
            "pages"));
}

// The bytes of an image a.png of the given size, written into a source folder of the world.
std::string writtenImage(ProjectResourcesWorld &world, int width = 4, int height = 4)
{
    const std::string image = world.source("image").string() + "/a.png";
    writeImage(image, width, height);
    return TestEnvironment::readFile(image);
}

} // namespace

// Images under plain and accented names: other zip tools list them as typed.
TEST(ResourcesProject, SavedProjectFileHoldsTheResourcesAndOpensAgain)
{
    ProjectResourcesWorld world;
    world.routeProject(ProjectController::NewProjectDataMessage);
    const fs::path from = world.source("project");
    const std::string photo = "My photo \xc3\xa9t\xc3\xa9.png";
    writeImage((from / "banner.png").string());
    writeImage((from / photo).string(), 6, 3);
    world.window.answers.push_back(
            pathsText({(from / "banner.png").string(), (from / photo).string()}));
    ASSERT_NE("", world.route(R::AddResourcesFilesMessage, "{\"parent_id\":0}"));

    const std::string file = TestEnvironment::makeTempDir("saved") + "/news.pwt";
    const Json::Value saved =
            json(world.routeProject(ProjectController::SaveProjectDataMessage, pathRequest(file)));
    // A saved project answers its record; a failure {"success": false}.
    ASSERT_TRUE(JsonHelper::has(saved, "pages")) << text(saved);
    const std::set<std::string> names = archiveListing(file);
    EXPECT_TRUE(names.count("project.json"));
    EXPECT_TRUE(names.count("resources.json"));
    EXPECT_TRUE(names.count("resources/banner.png"));
    EXPECT_TRUE(names.count("resources/" + photo));
    EXPECT_TRUE(names.count("resources/resource-images/placeholder-1x1.png"));
    // Packed from the work resources as they are, byte for byte.
    EXPECT_EQ(TestEnvironment::readFile((world.master() / "banner.png").string()),
              TestEnvironment::capture("unzip -p '" + file + "' resources/banner.png"));
    const std::string savedTree = text(world.tree());
    EXPECT_EQ(savedTree,
              text(json(TestEnvironment::capture("unzip -p '" + file
                                                 + "' resources.json"))["resources"]));

    world.routeProject(ProjectController::NewProjectDataMessage);
    EXPECT_FALSE(fs::exists(world.master() / "banner.png"));
    world.routeProject(ProjectController::OpenProjectDataMessage, pathRequest(file));
    EXPECT_EQ(savedTree, text(world.tree()));
    for (const std::string &name : {std::string("banner.png"), photo}) {
        EXPECT_TRUE(fs::is_regular_file(world.master() / name)) << name;
        EXPECT_TRUE(fs::is_regular_file(world.canvas() / name)) << name;
        EXPECT_EQ(TestEnvironment::readFile((from / name).string()),
                  TestEnvironment::readFile((world.master() / name).string()))
                << name;
    }
}

TEST(ResourcesProject, SampleShowsItsImagesAndExportsThem)
{
    ProjectResourcesWorld world;
    const std::string sample = TestEnvironment::shareDir() + "/Fast Start.pwt";
    ASSERT_TRUE(fs::exists(sample));
    const Json::Value opened = json(
            world.routeProject(ProjectController::OpenStartProjectMessage, pathRequest(sample)));
    ASSERT_TRUE(opened.isObject());
    // Every image the design uses lies in the canvas copy the editor page loads.
    const Json::Value inUse = JsonHelper::getObject(opened, "resourcesInUse");
    ASSERT_GT(inUse.size(), 0u);
    const std::vector<std::string> keys = inUse.getMemberNames();
    for (const std::string &key : keys) {
        EXPECT_TRUE(fs::is_regular_file(world.canvas() / key)) << key;
    }
    EXPECT_TRUE(fs::is_regular_file(world.canvas() / "images/hero.png"));
    EXPECT_EQ("{\"changes\":false}\n", world.route(R::AreThereResourcesChangesMessage));
    EXPECT_GT(json(world.route(R::GetResourcesFileListMessage)).size(), 10u);

    // The project answers its own data: the web export copies every image in use.
    const fs::path exported = world.source("web");
    Json::Value request(Json::objectValue);
    request["path"] = exported.string();
    world.logger.clear();
    EXPECT_EQ("",
              world.routeProject(ProjectController::ExportAsWebProjectDataMessage, text(request)));
    EXPECT_TRUE(world.logger.messages().empty()) << world.logger.messages().front();
    for (const std::string &key : keys) {
        EXPECT_TRUE(fs::is_regular_file(exported / key)) << key;
    }
}

namespace {

// Every node of the tree has its file or folder in the work resources, in the canvas copy and
// (for files) in the last-saved copy; answers the node paths of the files.
std::vector<std::string> expectTreeOnDisk(ProjectResourcesWorld &world, const std::string &when)
{
    std::vector<std::string> files;
    const fs::path lastSaved = world.work() / "last_saved_resources";
    std::function<void(const Json::Value &)> walk = [&](const Json::Value &nodes) {
        for (const Json::Value &node : nodes) {
            const std::string path = JsonHelper::getString(node, "path");
            if (JsonHelper::getString(node, "type") == "file") {
                files.push_back(path);
                EXPECT_TRUE(fs::is_regular_file(world.master() / path)) << when << ": " << path;
                EXPECT_TRUE(fs::is_regular_file(world.canvas() / path)) << when << ": " << path;
                EXPECT_TRUE(fs::is_regular_file(lastSaved / path)) << when << ": " << path;
            } else {
                EXPECT_TRUE(fs::is_directory(world.master() / path)) << when << ": " << path;
                EXPECT_TRUE(fs::is_directory(world.canvas() / path)) << when << ": " << path;
            }
            walk(JsonHelper::getArray(node, "children"));
        }
    };
    walk(world.tree());
    return files;
}

bool contains(const std::vector<std::string> &items, const std::string &item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

// The file paths of a tree, depth first.
std::vector<std::string> filesOf(const Json::Value &nodes)
{
    std::vector<std::string> files;
    std::function<void(const Json::Value &)> walk = [&](const Json::Value &level) {
        for (const Json::Value &node : level) {
            if (JsonHelper::getString(node, "type") == "file")
                files.push_back(JsonHelper::getString(node, "path"));
            walk(JsonHelper::getArray(node, "children"));
        }
    };
    walk(nodes);
    return files;
}

// The file paths the resources.json of a saved project file lists.
std::vector<std::string> savedFiles(const std::string &file)
{
    const Json::Value saved =
            json(TestEnvironment::capture("unzip -p '" + file + "' resources.json"));
    return filesOf(JsonHelper::getArray(saved, "resources"));
}

// The id of the node at path; -1 when there is none.
int idOf(const Json::Value &nodes, const std::string &path)
{
    for (const Json::Value &node : nodes) {
        if (JsonHelper::getString(node, "path") == path)
            return JsonHelper::getInt(node, "id");
        const int id = idOf(JsonHelper::getArray(node, "children"), path);
        if (id >= 0)
            return id;
    }
    return -1;
}

// The files the resources window lists for the folder at path, in order.
std::vector<std::string> windowFiles(ProjectResourcesWorld &world, const std::string &path)
{
    const QModelIndex folder = world.window.findFolderId(idOf(world.tree(), path));
    EXPECT_TRUE(folder.isValid()) << path;
    world.window.findChild<QTreeView *>("resourcesFolderView")->setCurrentIndex(folder);
    std::vector<std::string> names;
    const QAbstractItemModel *model =
            world.window.findChild<QListView *>("resourcesFilesView")->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
        names.push_back(model->index(row, 0).data().toString().toStdString());
    return names;
}

// A copy of the project file with resources.json replaced by content (none when absent),
// without the shared editor folders when withShared is false (a project file made elsewhere).
std::string withResourcesJson(const std::string &file, const std::string &name, const char *content,
                              bool withShared)
{
    const std::string copy = TestEnvironment::makeTempDir("variant") + "/" + name + ".pwt";
    const std::string script =
            "import sys, zipfile\n"
            "src, dst, shared = sys.argv[1], sys.argv[2], sys.argv[3] == 'shared'\n"
            "dropped = ('resources/resource-images/', 'resources/socialicons/')\n"
            "with zipfile.ZipFile(src) as i, zipfile.ZipFile(dst, 'w') as o:\n"
            "    for e in i.infolist():\n"
            "        if e.filename != 'resources.json' and (\n"
            "                shared or not e.filename.startswith(dropped)):\n"
            "            o.writestr(e, i.read(e))\n"
            "    if len(sys.argv) > 4:\n"
            "        o.writestr('resources.json', sys.argv[4])\n";
    const std::string scriptFile = TestEnvironment::makeTempDir("script") + "/variant.py";
    TestEnvironment::writeFile(scriptFile, script);
    std::string command = "/usr/bin/python3 '" + scriptFile + "' '" + file + "' '" + copy + "' "
            + (withShared ? "shared" : "none");
    if (content)
        command += std::string(" '") + content + "'";
    EXPECT_EQ(0, TestEnvironment::run(command));
    return copy;
}

} // namespace

// A project file whose resources.json is missing, empty, not JSON, not a tree, or names a
// file the project file lacks: the tree and the disk agree after opening, reverting and
// saving, and the saved file packs every file of the tree.
TEST(ResourcesProject, TreeAndDiskStayInStepWithoutAUsableResourcesJson)
{
    ProjectResourcesWorld world;
    world.routeProject(ProjectController::NewProjectDataMessage);
    const fs::path from = world.source("album");
    writeImage((from / "album/banner.png").string());
    Json::Value batch(Json::objectValue);
    batch["path"] = (from / "album").string();
    batch["parent_id"] = 0;
    batch["use_dialog"] = false;
    ASSERT_NE("", world.route(R::BatchFolderFilesMessage, text(batch)));
    Json::Value inUse(Json::objectValue);
    inUse["resourcesInUse"]["./resource-images/placeholder-4x3.png"]["elements"]["counter"] = 1;
    world.routeProject(ProjectController::SetProjectDataMessage, text(inUse));
    const std::string original = TestEnvironment::makeTempDir("original") + "/news.pwt";
    ASSERT_TRUE(JsonHelper::has(json(world.routeProject(ProjectController::SaveProjectDataMessage,
                                                        pathRequest(original))),
                                "pages"));

    struct Case
    {
        const char *name;
        const char *resourcesJson; // null: no resources.json at all
        bool withShared;
    };
    const Case cases[] = {
            {"absent", nullptr, false},
            {"absent-shared", nullptr, true},
            {"empty", "", false},
            {"text", "not json", false},
            {"no-tree", "{\"counter\":3,\"resources\":5}", false},
            {"missing-file",
             "{\"counter\":9,\"resources\":[{\"children\":["
             "{\"hidden\":false,\"id\":8,\"name\":\"gone.png\",\"path\":\"./gone.png\","
             "\"type\":\"file\"},"
             "{\"children\":[],\"hidden\":false,\"id\":9,\"name\":\"empty\",\"path\":\"./empty\","
             "\"type\":\"folder\"}],\"id\":0,\"name\":\"/ (root folder)\",\"path\":\".\","
             "\"type\":\"folder\"}]}",
             true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = withResourcesJson(original, c.name, c.resourcesJson, c.withShared);
        ASSERT_NE("",
                  world.routeProject(ProjectController::OpenProjectDataMessage, pathRequest(file)));
        // What the project file held is in the work copy and in the tree; the editor's
        // placeholder images stay hidden as in a new tree.
        EXPECT_TRUE(contains(expectTreeOnDisk(world, "opened"), "./album/banner.png"));
        EXPECT_TRUE(fs::is_regular_file(world.master() / "album/banner.png"));
        const Json::Value placeholders =
                world.node(idOf(world.tree(), "./resource-images/placeholder-4x3.png"));
        EXPECT_TRUE(JsonHelper::getBool(placeholders, "hidden", false)) << text(placeholders);

        world.routeProject(ProjectController::RevertProjectDataMessage);
        EXPECT_TRUE(contains(expectTreeOnDisk(world, "reverted"), "./album/banner.png"));
        const fs::path exported = world.source("export");
        Json::Value request(Json::objectValue);
        request["path"] = exported.string();
        EXPECT_EQ("{\"success\":true}\n", world.route(R::ExportResourcesMessage, text(request)));
        EXPECT_TRUE(fs::is_regular_file(exported / "resource-images/placeholder-4x3.png"));

        const std::string saved = TestEnvironment::makeTempDir("again") + "/news.pwt";
        ASSERT_TRUE(
                JsonHelper::has(json(world.routeProject(ProjectController::SaveProjectDataMessage,
                                                        pathRequest(saved))),
                                "pages"));
        const std::vector<std::string> files = expectTreeOnDisk(world, "saved");
        EXPECT_TRUE(contains(files, "./album/banner.png"));
        EXPECT_EQ(files, savedFiles(saved));
        const std::set<std::string> names = archiveListing(saved);
        for (const std::string &path : files)
            EXPECT_TRUE(names.count("resources/" + path.substr(2))) << path;
        const std::string tree = text(world.tree());
        ASSERT_NE(
                "",
                world.routeProject(ProjectController::OpenProjectDataMessage, pathRequest(saved)));
        EXPECT_EQ(tree, text(world.tree()));
        expectTreeOnDisk(world, "opened again");
    }
}

// A project file made elsewhere holds images, some in sub-folders, with a resources.json that
// is missing, unreadable or lists only some of them. After opening, reverting and saving, the
// tree, the resources window and the saved resources.json show every image under a name an
// import takes; a file under another name is neither shown nor lost: it stays in the work copy
// and in the saved project file.
TEST(ResourcesProject, EveryImageOfTheProjectFileIsInTheTree)
{
    ProjectResourcesWorld world;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(saveNewProject(world, base));
    const std::string png = writtenImage(world);

    const std::vector<std::string> shown = {"./images/a.png", "./images/deep/b.png",
                                            "./images/\xc3\xa9t\xc3\xa9.png", "./top.png"};
    const std::vector<std::string> kept = {"./notes.txt", "./index.html", "./images/a:b.png",
                                           "./images/ lead.png", "./bad|folder/c.png"};
    struct Case
    {
        const char *name;
        const char *resourcesJson; // null: no resources.json at all
    };
    const Case cases[] = {
            {"absent", nullptr},
            {"text", "not json"},
            {"partial",
             "{\"counter\":3,\"resources\":[{\"children\":[{\"children\":["
             "{\"hidden\":false,\"id\":3,\"name\":\"a.png\",\"path\":\"./images/a.png\","
             "\"type\":\"file\"}],\"hidden\":false,\"id\":2,\"name\":\"images\","
             "\"path\":\"./images\",\"type\":\"folder\"}],\"id\":0,"
             "\"name\":\"/ (root folder)\",\"path\":\".\",\"type\":\"folder\"}]}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value entries(Json::arrayValue);
        entries.append(ProjectTestPeers::entry(
                "project.json", TestEnvironment::capture("unzip -p '" + base + "' project.json")));
        for (const std::string &path : shown)
            entries.append(ProjectTestPeers::bytesEntry("resources/" + path.substr(2), png));
        for (const std::string &path : kept)
            entries.append(ProjectTestPeers::bytesEntry("resources/" + path.substr(2), png));
        if (c.resourcesJson)
            entries.append(ProjectTestPeers::entry("resources.json", c.resourcesJson));
        const std::string file = TestEnvironment::makeTempDir("made") + "/made.pwt";
        ProjectTestPeers::makeArchive(file, entries);
        world.logger.clear();
        ASSERT_NE("",
                  world.routeProject(ProjectController::OpenProjectDataMessage, pathRequest(file)));

        const auto expectShown = [&](const std::string &when) {
            const std::vector<std::string> files = expectTreeOnDisk(world, when);
            for (const std::string &path : shown)
                EXPECT_TRUE(contains(files, path)) << when << ": " << path;
            for (const std::string &path : kept) {
                EXPECT_FALSE(contains(files, path)) << when << ": " << path;
                EXPECT_TRUE(fs::is_regular_file(world.master() / path)) << when << ": " << path;
            }
            return files;
        };
        expectShown("opened");
        EXPECT_TRUE(contains(world.logger.messages(),
                             "A resource the tree cannot show is kept in the project as it is: "
                             "\"./images/a:b.png\""));
        // The window shows the images of each folder.
        world.route(R::ShowResourcesWindowMessage);
        EXPECT_EQ((std::vector<std::string> {"a.png", "\xc3\xa9t\xc3\xa9.png"}),
                  windowFiles(world, "./images"));
        EXPECT_EQ((std::vector<std::string> {"b.png"}), windowFiles(world, "./images/deep"));
        world.window.hide();

        world.routeProject(ProjectController::RevertProjectDataMessage);
        expectShown("reverted");
        const std::string saved = TestEnvironment::makeTempDir("again") + "/news.pwt";
        ASSERT_TRUE(
                JsonHelper::has(json(world.routeProject(ProjectController::SaveProjectDataMessage,
                                                        pathRequest(saved))),
                                "pages"));
        const std::vector<std::string> files = expectShown("saved");
        EXPECT_EQ(files, savedFiles(saved));
        const std::set<std::string> names = archiveListing(saved);
        for (const std::vector<std::string> *paths : {&shown, &kept}) {
            for (const std::string &path : *paths)
                EXPECT_TRUE(names.count("resources/" + path.substr(2))) << path;
        }
    }
}

// A project file made by another zip tool holds an image whose name is in a legacy code page
// ("caf\xe9.png", not UTF-8, stored without the UTF-8 flag) beside a UTF-8 name. Opened and
// saved, the file stays readable: Python's zipfile lists every entry under its stored bytes,
// the legacy name unflagged and the UTF-8 one flagged, unzip lists them, and the image's bytes
// are in the file under its name as it came.
TEST(ResourcesProject, ALegacyCodePageNameKeepsItsBytesAndTheFileStaysReadable)
{
    ProjectResourcesWorld world;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(saveNewProject(world, base));
    const std::string png = writtenImage(world, 5, 7);

    const std::string legacy = "resources/caf\xe9.png";
    const std::string utf8 = "resources/images/\xc3\xa9t\xc3\xa9.png";
    Json::Value entries(Json::arrayValue);
    entries.append(ProjectTestPeers::entry(
            "project.json", TestEnvironment::capture("unzip -p '" + base + "' project.json")));
    Json::Value raw = ProjectTestPeers::bytesEntry(std::string(), png);
    raw.removeMember("name");
    raw["nameBase64"] = EncodeHelper::encodeBase64(legacy);
    entries.append(raw);
    entries.append(ProjectTestPeers::bytesEntry(utf8, png));
    const std::string file = TestEnvironment::makeTempDir("made") + "/made.pwt";
    ProjectTestPeers::makeArchive(file, entries);

    ASSERT_NE("", world.routeProject(ProjectController::OpenProjectDataMessage, pathRequest(file)));
    EXPECT_EQ(png, TestEnvironment::readFile((world.master() / "caf\xe9.png").string()));
    const std::string saved = TestEnvironment::makeTempDir("again") + "/news.pwt";
    ASSERT_TRUE(JsonHelper::has(
            json(world.routeProject(ProjectController::SaveProjectDataMessage, pathRequest(saved))),
            "pages"));

    // Every entry as Python's zipfile reads it: stored name bytes, flags and data, in hex.
    const std::string script = TestEnvironment::makeTempDir("script") + "/list.py";
    TestEnvironment::writeFile(script,
                               "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1]) as archive:\n"
                               "    for info in archive.infolist():\n"
                               "        utf8 = info.flag_bits & 0x800\n"
                               "        name = info.filename.encode('utf-8' if utf8 else 'cp437')\n"
                               "        print(name.hex(), utf8, archive.read(info).hex())\n");
    ASSERT_EQ(0,
              TestEnvironment::run("/usr/bin/python3 '" + script + "' '" + saved + "' > '" + saved
                                   + ".txt'"));
    const std::string listing = TestEnvironment::readFile(saved + ".txt");
    std::map<std::string, std::pair<int, std::string>> read;
    for (const std::string &line : TestEnvironment::splitLines(listing)) {
        std::istringstream words(line);
        std::string name, data;
        int flag = -1;
        words >> name >> flag >> data;
        read[QByteArray::fromHex(QByteArray::fromStdString(name)).toStdString()] = {
                flag, QByteArray::fromHex(QByteArray::fromStdString(data)).toStdString()};
    }
    EXPECT_TRUE(read.count("project.json"));
    EXPECT_TRUE(read.count("resources.json"));
    ASSERT_TRUE(read.count(legacy)) << listing;
    EXPECT_EQ(0, read[legacy].first);
    EXPECT_EQ(png, read[legacy].second);
    ASSERT_TRUE(read.count(utf8)) << listing;
    EXPECT_EQ(0x800, read[utf8].first);
    EXPECT_EQ(png, read[utf8].second);
    const std::vector<std::string> listed =
            TestEnvironment::splitLines(TestEnvironment::capture("unzip -Z1 '" + saved + "'"));
    EXPECT_EQ(read.size(), listed.size());
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), legacy));
    EXPECT_EQ(png, TestEnvironment::capture("unzip -p '" + saved + "' 'resources/caf?.png'"));
    EXPECT_EQ(0, TestEnvironment::run("unzip -tqq '" + saved + "' >/dev/null"));

    // Opened again, the image is back under the same bytes.
    world.routeProject(ProjectController::NewProjectDataMessage);
    ASSERT_NE("",
              world.routeProject(ProjectController::OpenProjectDataMessage, pathRequest(saved)));
    EXPECT_EQ(png, TestEnvironment::readFile((world.master() / "caf\xe9.png").string()));
}

namespace {

// A copy of the project file whose project.json says it was written by build (or says no
// build when build is null), with or without its resources and resources.json.
std::string withBuild(const std::string &file, const std::string &name, const char *build,
                      bool withResources)
{
    const std::string copy = TestEnvironment::makeTempDir("build") + "/" + name + ".pwt";
    const std::string script =
            "import json, sys, zipfile\n"
            "src, dst, build, keep = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]\n"
            "with zipfile.ZipFile(src) as i, zipfile.ZipFile(dst, 'w') as o:\n"
            "    for e in i.infolist():\n"
            "        data = i.read(e)\n"
            "        if e.filename == 'project.json':\n"
            "            project = json.loads(data)\n"
            "            project.pop('build_number', None)\n"
            "            if build != '-':\n"
            "                project['build_number'] = build\n"
            "            data = json.dumps(project).encode()\n"
            "        elif keep != 'keep' and (e.filename == 'resources.json'\n"
            "                                 or e.filename.startswith('resources/')):\n"
            "            continue\n"
            "        o.writestr(e, data)\n";
    const std::string scriptFile = TestEnvironment::makeTempDir("script") + "/build.py";
    TestEnvironment::writeFile(scriptFile, script);
    EXPECT_EQ(0,
              TestEnvironment::run("/usr/bin/python3 '" + scriptFile + "' '" + file + "' '" + copy
                                   + "' '" + (build ? build : "-") + "' "
                                   + (withResources ? "keep" : "drop")));
    return copy;
}

} // namespace

// A project saved by an older build runs the upgrade steps that import the editor's
// placeholder images and social icons: what the tree holds already is no conflict, so the
// project opens without a dialog, each file is in the tree once, and the tree and the disk
// agree. Projects of the current build open to the tree they always had.
TEST(ResourcesProject, OlderBuildsOpenWithoutConflictsAndEachFileOnce)
{
    ProjectResourcesWorld world;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(saveNewProject(world, base));
    // The files of a new tree: the shared editor folders.
    const std::string newTreeText = text(world.tree());
    const std::vector<std::string> newTree = filesOf(world.tree());
    std::vector<std::string> upgraded;
    for (const std::string &path : newTree) {
        if (path.rfind("./resource-images/socialicons/", 0) != 0)
            upgraded.push_back(path);
    }
    ASSERT_EQ(newTree.size(), upgraded.size() + 13);

    struct Case
    {
        const char *build; // null: no "build_number"
        bool withResources;
        const std::vector<std::string> &files;
    };
    const Case cases[] = {
            {"400", false, upgraded},  {"100", false, upgraded}, {"400", true, upgraded},
            {"100", true, upgraded},   {"845", false, newTree},  {"845", true, newTree},
            {nullptr, false, newTree},
    };
    for (const Case &c : cases) {
        const std::string name = std::string(c.build ? c.build : "none")
                + (c.withResources ? "-resources" : "-bare");
        SCOPED_TRACE(name);
        const std::string file = withBuild(base, name, c.build, c.withResources);
        world.calls.clear();
        world.logger.clear();
        ASSERT_NE("",
                  world.routeProject(ProjectController::OpenProjectDataMessage, pathRequest(file)));
        EXPECT_EQ(std::vector<std::string>(), world.alertTexts());
        EXPECT_EQ(std::vector<std::string>(), world.logger.messages());

        // Each file once, where the upgraded project keeps it, with its copies on disk.
        std::vector<std::string> files = expectTreeOnDisk(world, "opened");
        std::vector<std::string> expected = c.files;
        std::sort(files.begin(), files.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, files);
        EXPECT_EQ(files.end(), std::adjacent_find(files.begin(), files.end()));
        if (&c.files == &upgraded) {
            EXPECT_EQ(-1, idOf(world.tree(), "./resource-images/socialicons"));
        } else {
            EXPECT_EQ(newTreeText, text(world.tree()));
        }

        // Saved and opened again: the same tree, still without a word.
        const std::string saved = TestEnvironment::makeTempDir("again") + "/news.pwt";
        ASSERT_TRUE(
                JsonHelper::has(json(world.routeProject(ProjectController::SaveProjectDataMessage,
                                                        pathRequest(saved))),
                                "pages"));
        const std::string tree = text(world.tree());
        EXPECT_EQ(files.size(), savedFiles(saved).size());
        ASSERT_NE(
                "",
                world.routeProject(ProjectController::OpenProjectDataMessage, pathRequest(saved)));
        EXPECT_EQ(tree, text(world.tree()));
        EXPECT_EQ(std::vector<std::string>(), world.alertTexts());
        EXPECT_EQ(std::vector<std::string>(), world.logger.messages());
    }
}
