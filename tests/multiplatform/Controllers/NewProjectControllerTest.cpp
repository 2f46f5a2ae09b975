#include "NewProjectController.h"
#include "AppController.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "PathUtils.h"
#include "ProjectController.h"
#include "ProjectControllerTestPeers.h"
#include "SaveActionsController.h"
#include "WebBrowserController.h"

#include <gtest/gtest.h>

using namespace ProjectTestPeers;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;

namespace {

// The project world plus the new-project controller, the real application-flow controller
// (which writes the pages into the canvas) and stand-ins for the settings window.
struct NewProjectWorld : ProjectWorld
{
    NewProjectWorld()
    {
        // The members below are fully built before this body runs, so the addresses handed to the
        // dispatcher belong to finished objects.
        dispatcher.AttachReceiver(MessageCodes::NewProjectController, &newProject);
        dispatcher.AttachReceiver(MessageCodes::AppController, &app);
    }

    std::string routeNew(int type, const std::string &request = std::string())
    {
        return route(MessageCodes::NewProjectController, type, request);
    }

    // Lists names in document order, with each page followed directly by its variations. Only
    // these two levels are walked, so the result can be compared with a flat list such as
    // kSamplePages.
    std::vector<std::string> pageNames()
    {
        std::vector<std::string> names;
        // The parsed value is kept in a local because the loops hold references into it.
        const Json::Value project = json(routeProject(ProjectController::GetProjectDataMessage));
        for (const Json::Value &page : project["pages"]) {
            names.push_back(page["name"].asString());
            for (const Json::Value &variation : page["pages"])
                names.push_back(variation["name"].asString());
        }
        return names;
    }

    // The base class is built first, so its dispatcher and call list already exist when these
    // initialisers take their addresses.
    NewProjectController newProject {&dispatcher};
    AppController app {&dispatcher};
    Recorder settings {&dispatcher, MessageCodes::SettingsController, &calls};
};

const std::vector<std::string> kSamplePages = {"Newsletter", "Newsletter Short", "Announcement",
                                               "Announcement Dark", "Workshop Invite"};

} // namespace

// Start-up: the sample is copied into the work folder, then the first project starts from it
// in a fresh copy of the editor, with every page written into the canvas.
TEST(NewProjectControllerTest, StartUpShowsTheSampleInTheWorkFolder)
{
    NewProjectWorld world;
    // Init has to come before apply: it puts the sample copy in place, and without that copy apply
    // would start a blank project.
    EXPECT_EQ("", world.routeNew(NewProjectController::InitNewProjectMessage));
    const std::string work = world.work();
    EXPECT_EQ(readFile(TestEnvironment::shareDir() + "/Fast Start.pwt"),
              readFile(work + "/Fast Start.pwt"));

    EXPECT_EQ("", world.routeNew(NewProjectController::NewProjectApplyMessage));
    EXPECT_TRUE(world.errors().empty());
    EXPECT_EQ(kSamplePages, world.pageNames());
    EXPECT_EQ(readFile(TestEnvironment::shareDir() + "/editor/email/index.html"),
              readFile(work + "/editor/email/index.html"));
    const Json::Value project = json(world.routeProject(ProjectController::GetProjectDataMessage));
    for (const std::string &name : kSamplePages) {
        // The canvas file takes its name from the page in lower case, so the page Newsletter is
        // expected as newsletter.html.
        const std::string file =
                work + "/editor/email/canvas/" + PathUtils::asciiLower(name) + ".html";
        // A missing file ends the test here, and the message names the path that was looked for.
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
    }
    EXPECT_EQ(project["pages"][0]["html"].asString(),
              readFile(work + "/editor/email/canvas/newsletter.html"));
    // Although the project was started from a file, that file must not become its own path: it
    // still counts as never saved.
    EXPECT_EQ("{\"path\":\"\",\"saved\":false}\n",
              world.routeProject(ProjectController::IsAlreadySavedDataMessage));

    // The project is applied (the page reloaded), then the title, then the footer type.
    std::vector<std::pair<int, int>> order;
    for (const Call &call : world.calls) {
        if (call.code == MessageCodes::WebBrowserController
            || call.code == MessageCodes::MainWindowController)
            order.push_back({call.code, call.type});
    }
    EXPECT_EQ((std::vector<std::pair<int, int>> {
                      {MessageCodes::WebBrowserController,
                       WebBrowserController::RefreshWebBrowserMessage},
                      {MessageCodes::MainWindowController,
                       MainWindowController::UpdateWindowTitleMessage},
                      {MessageCodes::WebBrowserController,
                       WebBrowserController::SetBrandedFooterOnLoadMessage}}),
              order);
    EXPECT_EQ("{\"title\":\"New Project\"}\n",
              world.callsTo(MessageCodes::MainWindowController)[0].text);
    // The footer message is the last one sent to the browser, after the refresh, which is why the
    // last call is read here and not the first.
    EXPECT_EQ("{\"type\":\"default\"}\n",
              world.callsTo(MessageCodes::WebBrowserController).back().text);
    // The application-flow controller is the real one in this world, so its state after the whole
    // flow can be asked for through the dispatcher.
    EXPECT_EQ("{\"currentaction\":11200}\n",
              world.route(MessageCodes::AppController, AppController::GetCurrentActionMessage));
}

// Three different ways lead to the same blank project. They differ in whether an error is
// reported: a declined or absent sample is normal and gives none, while a copy that exists but
// cannot be read gives exactly one.
TEST(NewProjectControllerTest, BlankWhenAskedOrWhenTheSampleIsUnusable)
{
    struct Case
    {
        const char *name;
        bool initialise;
        const char *sampleContent; // nullptr: leave the copy as start-up made it
        const char *request;
        size_t errors;
    };
    const std::vector<Case> cases = {
            {"blank asked for", true, nullptr, "{\"blank\":true}", 0},
            {"before start-up", false, nullptr, "", 0},
            {"sample copy broken", true, "not a zip", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NewProjectWorld world;
        if (c.initialise) {
            // The blank request is also made after the sample has been prepared, so this case
            // proves that files unpacked ahead of time do not leak into a blank project.
            world.routeNew(NewProjectController::InitNewProjectMessage);
            world.routeNew(NewProjectController::PrepareSampleProjectMessage);
            // The copy breaks after start-up has prepared it.
            world.project.Settle();
        }
        // In the broken case the good copy was already prepared, yet the project must come out
        // blank. What was unpacked earlier may not stand in for a file that has changed since.
        if (c.sampleContent)
            writeFile(world.work() + "/Fast Start.pwt", c.sampleContent);
        world.routeNew(NewProjectController::NewProjectApplyMessage, c.request);
        EXPECT_EQ(std::vector<std::string> {"Email"}, world.pageNames());
        EXPECT_EQ(c.errors, world.errors().size());
        EXPECT_TRUE(fs::is_regular_file(world.work() + "/editor/email/canvas/email.html"));
        // The title is set once even in the broken case, so the failed attempt at the sample must
        // not send a title of its own before the blank project does.
        EXPECT_EQ(1u, world.callsTo(MessageCodes::MainWindowController).size());
        EXPECT_EQ("{\"path\":\"\",\"saved\":false}\n",
                  world.routeProject(ProjectController::IsAlreadySavedDataMessage));
    }
}

// Unsaved changes are offered for saving first; otherwise the pending action goes on.
TEST(NewProjectControllerTest, NewProjectAsksOnlyWhenThereAreChanges)
{
    for (bool changes : {true, false}) {
        SCOPED_TRACE(changes);
        // The plain world is used because NewProjectWorld attaches a real AppController, and here
        // a recorder has to take that place to show which way the flow went.
        ProjectWorld world;
        NewProjectController newProject(&world.dispatcher);
        world.dispatcher.AttachReceiver(MessageCodes::NewProjectController, &newProject);
        Recorder app(&world.dispatcher, MessageCodes::AppController, &world.calls);
        Recorder save(&world.dispatcher, MessageCodes::SaveActionsController, &world.calls);
        world.page.replies[WebBrowserController::SendMessageMessage] =
                [changes](const std::string &) {
                    return std::string(changes ? "{\"changes\":true}" : "{\"changes\":false}");
                };
        EXPECT_EQ("",
                  world.route(MessageCodes::NewProjectController,
                              NewProjectController::NewProjectMessage));
        // Exactly one of the two receivers is called: with changes the counts are 1 and 0, without
        // them 0 and 1. The type check below therefore indexes only the list that should hold a
        // call.
        EXPECT_EQ(changes ? 1u : 0u, world.callsTo(MessageCodes::SaveActionsController).size());
        EXPECT_EQ(changes ? 0u : 1u, world.callsTo(MessageCodes::AppController).size());
        if (changes)
            EXPECT_EQ(SaveActionsController::ShowAskForSaveMessage,
                      world.callsTo(MessageCodes::SaveActionsController)[0].type);
        else
            EXPECT_EQ(AppController::DoContinueProjectActionMessage,
                      world.callsTo(MessageCodes::AppController)[0].type);
    }
}

// The sample's files are made ready only when start-up asks for it (it opens the sample next),
// and only once the sample has been copied; the open that follows gives the sample either way.
TEST(NewProjectControllerTest, TheSampleIsPreparedOnlyWhenStartUpAsks)
{
    struct Case
    {
        const char *name;
        bool copied;
        bool asked;
        bool unpackedBeforeOpening;
    } cases[] = {{"asked after the copy", true, true, true},
                 {"not asked (a project file was given)", true, false, false},
                 {"asked before the copy", false, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NewProjectWorld world;
        // This file appears when a project is unpacked, so its presence tells whether preparation
        // has taken place before anything was opened.
        const std::string unpacked =
                world.path(FileSystemController::DecompressFolderPath) + "/project.json";
        fs::remove(unpacked); // the unpack folder is the process's own, shared by the cases
        if (c.copied)
            world.routeNew(NewProjectController::InitNewProjectMessage);
        // Asking without a copy must be harmless: the reply stays empty and nothing is unpacked.
        if (c.asked)
            EXPECT_EQ("", world.routeNew(NewProjectController::PrepareSampleProjectMessage));
        // Settle is called in all three cases before the check, so a file that must be absent is
        // judged at the same point as one that must be present.
        world.project.Settle();
        EXPECT_EQ(c.unpackedBeforeOpening, fs::exists(unpacked));
        // Without the copy, apply would give the blank project, so the sample pages can be
        // expected only in the other two cases.
        if (!c.copied)
            continue;
        world.routeNew(NewProjectController::NewProjectApplyMessage);
        EXPECT_TRUE(world.errors().empty());
        EXPECT_EQ(kSamplePages, world.pageNames());
    }
}
