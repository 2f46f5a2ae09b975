// The resources controller inside the project life cycle: saved project files carry the
// resources, the sample project brings its images into the canvas, the web export copies the
// images in use.
#include "ResourcesTestSupport.h"

#include "ProjectController.h"

#include <set>

using namespace ResourcesTestSupport;

namespace {

using R = ResourcesController;

std::set<std::string> archiveListing(const std::string &archive)
{
    std::set<std::string> names;
    const std::vector<std::string> lines =
            TestEnvironment::splitLines(TestEnvironment::capture("unzip -Z1 '" + archive + "'"));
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

} // namespace

TEST(ResourcesProject, SavedProjectFileHoldsTheResourcesAndOpensAgain)
{
    ProjectResourcesWorld world;
    world.routeProject(ProjectController::NewProjectDataMessage);
    const fs::path from = world.source("project");
    writeImage((from / "banner.png").string());
    world.window.answers.push_back(pathsText({(from / "banner.png").string()}));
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
    EXPECT_TRUE(fs::is_regular_file(world.master() / "banner.png"));
    EXPECT_TRUE(fs::is_regular_file(world.canvas() / "banner.png"));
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
