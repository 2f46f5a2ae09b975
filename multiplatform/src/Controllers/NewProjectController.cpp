#include "NewProjectController.h"

#include "JsonHelper.h"
#include "MessageCodes.h"

namespace {

// Message types of the neighbouring controllers this one routes to.
enum NeighbourMessage {
    IsThereChangesData = 10103,
    NewProjectData = 10106,
    OpenStartProject = 10108,
    DoFinishProjectAction = 11111,
    DoContinueProjectAction = 11112,
    ApplyProjectAction = 11114,
    PathTo = 13102,
    FileExists = 13103,
    CopyFile = 13104,
    SetBrandedFooterOnLoad = 14113,
    UpdateWindowTitle = 22101,
    ShowAskForSave = 26103,
};

const char kSampleName[] = "/Fast Start.pwt";

} // namespace

NewProjectController::NewProjectController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
{
    AddHandler(InitNewProjectMessage, &NewProjectController::InitNewProject);
    AddHandler(NewProjectMessage, &NewProjectController::NewProject);
    AddHandler(NewProjectApplyMessage, &NewProjectController::NewProjectApply);
}

NewProjectController::~NewProjectController() = default;

std::string NewProjectController::pathTo(int pathId)
{
    Json::Value request(Json::objectValue);
    request["path_id"] = pathId;
    return JsonHelper::getString(
            JsonHelper::readObject(Route(MessageCodes::FileSystemController, PathTo,
                                         JsonHelper::WriteJsonToString(request))),
            "path");
}

std::string NewProjectController::InitNewProject(const std::string &)
{
    const std::string resources = pathTo(MessageCodes::AppResourcesPath);
    const std::string work = pathTo(MessageCodes::WorkFolderPath);
    // Without a work folder the copy would land at the root of the file system; the sample
    // path then stays empty and every new project starts blank.
    if (work.empty() || work[0] != '/') {
        LogError("InitNewProject: the work folder is unknown, the sample project is not used");
        return std::string();
    }
    Json::Value copy(Json::objectValue);
    copy["source"] = resources + kSampleName;
    copy["target"] = work + kSampleName;
    Route(MessageCodes::FileSystemController, CopyFile, JsonHelper::WriteJsonToString(copy));
    _samplePath = work + kSampleName;
    return std::string();
}

std::string NewProjectController::NewProject(const std::string &)
{
    const bool changes =
            JsonHelper::getBool(JsonHelper::readObject(Route(MessageCodes::ProjectController,
                                                             IsThereChangesData, std::string())),
                                "changes");
    if (changes)
        Route(MessageCodes::SaveActionsController, ShowAskForSave, std::string());
    else
        Route(MessageCodes::AppController, DoContinueProjectAction, std::string());
    return std::string();
}

std::string NewProjectController::NewProjectApply(const std::string &request)
{
    const bool blank = JsonHelper::getBool(JsonHelper::readObject(request), "blank");

    Json::Value exists(Json::objectValue);
    exists["path"] = _samplePath;
    const bool sampleThere = JsonHelper::getBool(
            JsonHelper::readObject(Route(MessageCodes::FileSystemController, FileExists,
                                         JsonHelper::WriteJsonToString(exists))),
            "exists");

    std::string project;
    if (sampleThere && !blank) {
        Json::Value open(Json::objectValue);
        open["path"] = _samplePath;
        project = Route(MessageCodes::ProjectController, OpenStartProject,
                        JsonHelper::WriteJsonToString(open));
    }
    // A sample copy that cannot be opened still gives a usable project: a blank one.
    if (project.empty())
        project = Route(MessageCodes::ProjectController, NewProjectData, std::string());

    Route(MessageCodes::AppController, ApplyProjectAction, project);
    Json::Value title(Json::objectValue);
    title["title"] = "New Project";
    Route(MessageCodes::MainWindowController, UpdateWindowTitle,
          JsonHelper::WriteJsonToString(title));
    Json::Value footer(Json::objectValue);
    footer["type"] = "default";
    Route(MessageCodes::WebBrowserController, SetBrandedFooterOnLoad,
          JsonHelper::WriteJsonToString(footer));
    Route(MessageCodes::AppController, DoFinishProjectAction, std::string());
    return std::string();
}
