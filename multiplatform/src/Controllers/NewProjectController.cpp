/*
 * Start-up calls InitNewProject, which copies a sample project into the work folder and keeps the
 * copy's path in _samplePath; PrepareSampleProject and NewProjectApply read that path later, so it
 * has to be set before them. A new project then takes two steps. NewProject decides whether the
 * save question must come first, and NewProjectApply obtains the project text, from the sample or
 * blank, and hands it on to be shown. Files, project data and the window are reached through
 * routed messages whose requests and answers are JSON text.
 */
#include "NewProjectController.h"

#include "AppController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "ProjectController.h"
#include "SaveActionsController.h"
#include "WebBrowserController.h"

namespace {

// Starts with a slash because it is appended straight to a folder path: "/opt/res" gives
// "/opt/res/Fast Start.pwt".
const char kSampleName[] = "/Fast Start.pwt";

} // namespace

NewProjectController::NewProjectController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
{
    AddHandler(InitNewProjectMessage, &NewProjectController::InitNewProject);
    AddHandler(NewProjectMessage, &NewProjectController::NewProject);
    AddHandler(NewProjectApplyMessage, &NewProjectController::NewProjectApply);
    AddHandler(PrepareSampleProjectMessage, &NewProjectController::PrepareSampleProject);
}

NewProjectController::~NewProjectController() = default;

std::string NewProjectController::pathTo(int pathId)
{
    Json::Value request(Json::objectValue);
    request["path_id"] = pathId;
    return JsonHelper::getString(
            JsonHelper::readObject(Route(FileSystemController::PathToMessage,
                                         JsonHelper::WriteJsonToString(request))),
            "path");
}

std::string NewProjectController::InitNewProject(const std::string &)
{
    const std::string resources = pathTo(FileSystemController::AppResourcesPath);
    const std::string work = pathTo(FileSystemController::WorkFolderPath);
    // Without a work folder the copy would land at the root of the file system; the sample
    // path then stays empty and every new project starts blank.
    if (work.empty() || work[0] != '/') {
        LogError("InitNewProject: the work folder is unknown, the sample project is not used");
        return std::string();
    }
    Json::Value copy(Json::objectValue);
    copy["source"] = resources + kSampleName;
    copy["target"] = work + kSampleName;
    Route(FileSystemController::CopyFileMessage, JsonHelper::WriteJsonToString(copy));
    // Recorded whatever the copy answered, which is why NewProjectApply asks whether the file
    // exists before opening it.
    _samplePath = work + kSampleName;
    return std::string();
}

std::string NewProjectController::PrepareSampleProject(const std::string &)
{
    // Empty until InitNewProject has found a usable work folder; there is then no file to prepare.
    if (_samplePath.empty())
        return std::string();
    Json::Value prepare(Json::objectValue);
    prepare["path"] = _samplePath;
    Route(ProjectController::PrepareStartProjectMessage, JsonHelper::WriteJsonToString(prepare));
    return std::string();
}

std::string NewProjectController::NewProject(const std::string &)
{
    const bool changes = JsonHelper::getBool(
            JsonHelper::readObject(
                    Route(ProjectController::IsThereChangesDataMessage, std::string())),
            "changes");
    // Exactly one of the two messages goes out. A new project needs no data from this step, so the
    // pending action continues with an empty request.
    if (changes)
        Route(SaveActionsController::ShowAskForSaveMessage, std::string());
    else
        Route(AppController::DoContinueProjectActionMessage, std::string());
    return std::string();
}

std::string NewProjectController::NewProjectApply(const std::string &request)
{
    const bool blank = JsonHelper::getBool(JsonHelper::readObject(request), "blank");

    Json::Value exists(Json::objectValue);
    exists["path"] = _samplePath;
    // Asked again for each new project, since the copy may have been removed after start-up.
    const bool sampleThere = JsonHelper::getBool(
            JsonHelper::readObject(Route(FileSystemController::FileExistsMessage,
                                         JsonHelper::WriteJsonToString(exists))),
            "exists");

    // Stays empty when a blank project was asked for, when the sample is missing and when opening
    // it gave nothing; the single test below covers all three cases.
    std::string project;
    if (sampleThere && !blank) {
        Json::Value open(Json::objectValue);
        open["path"] = _samplePath;
        project = Route(ProjectController::OpenStartProjectMessage,
                        JsonHelper::WriteJsonToString(open));
    }
    // A sample copy that cannot be opened still gives a usable project: a blank one.
    if (project.empty())
        project = Route(ProjectController::NewProjectDataMessage, std::string());

    Route(AppController::ApplyProjectActionMessage, project);
    Json::Value title(Json::objectValue);
    title["title"] = "New Project";
    Route(MainWindowController::UpdateWindowTitleMessage, JsonHelper::WriteJsonToString(title));
    Json::Value footer(Json::objectValue);
    footer["type"] = "default";
    Route(WebBrowserController::SetBrandedFooterOnLoadMessage,
          JsonHelper::WriteJsonToString(footer));
    // Sent last, once the project, the title and the footer are in place.
    Route(AppController::DoFinishProjectActionMessage, std::string());
    return std::string();
}
