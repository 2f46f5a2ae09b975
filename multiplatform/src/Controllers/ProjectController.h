#pragma once

#include "MessageReceiver.h"
#include "ProjectModel.h"

#include <future>
#include <json/json.h>
#include <string>

// Holds the open project: the current record, its copy as last saved and the path of its
// project file. Everyone reads the project with 10100 and writes their part back with 10101;
// save, open, new project, sample project, revert and the web and e-mail exports are done here.
// A project file is a zip archive with project.json, resources.json and the folder "resources".
class ProjectController : public MessageReceiver
{
public:
    enum MessageType {
        GetProjectDataMessage = 10100,
        SetProjectDataMessage = 10101,
        SaveProjectDataMessage = 10102,
        IsThereChangesDataMessage = 10103,
        IsAlreadySavedDataMessage = 10104,
        RevertProjectDataMessage = 10105,
        NewProjectDataMessage = 10106,
        OpenProjectDataMessage = 10107,
        OpenStartProjectMessage = 10108,
        ExportAsWebProjectDataMessage = 10109,
        ExportAsEmailProjectDataMessage = 10110,
        GetProjectFileNameMessage = 10111,
        GetProjectNameMessage = 10112,
        PrepareStartProjectMessage = 10113,
    };

    explicit ProjectController(DispatcherManager *dispatcher);
    ~ProjectController();

    std::string GetProjectData(const std::string &request);
    std::string SetProjectData(const std::string &request);
    std::string SaveProjectData(const std::string &request);
    std::string IsThereChangesData(const std::string &request);
    std::string IsAlreadySavedData(const std::string &request);
    std::string RevertProjectData(const std::string &request);
    std::string NewProjectData(const std::string &request);
    std::string OpenProjectData(const std::string &request);
    std::string OpenStartProject(const std::string &request);
    std::string GetProjectFileName(const std::string &request);
    std::string GetProjectName(const std::string &request);
    // {"path"}: unpacks the project file and makes a fresh editor copy on a thread of its own,
    // for the open of that file that start-up does next.
    std::string PrepareStartProject(const std::string &request);
    std::string ExportAsWebProjectData(const std::string &request);
    std::string ExportAsEmailProjectData(const std::string &request);

    // The HTML with every reference to a project resource in use pointing at url + "/" + its
    // uploaded name, and hosted-service addresses followed through their redirects.
    std::string replaceResourcesPaths(std::string url, const std::string &html);

    // The project JSON of a record: every key, always.
    static Json::Value projectToJson(const ProjectModel &project);
    // A record read from a project.json document by the open rules.
    static ProjectModel projectFromFile(const Json::Value &document);
    // Applies the keys a document holds to a record (never "app_id" nor "build_number").
    static void updateProject(ProjectModel &project, const Json::Value &document);

    void Settle() override;

protected:
    // Brings a project written by an older build to the current form, in memory.
    void backwardsProjectModel();

private:
    // The request's "path" (and the request as an object into req when given); false, logged
    // as missing, when it has none.
    bool pathRequested(const std::string &request, const char *handler, std::string &path,
                       Json::Value *req = nullptr);
    std::string pathTo(int pathId);
    bool fileOperation(int type, const Json::Value &request);
    std::string readFile(const std::string &path, bool *ok = nullptr);
    bool makeFreshEditorCopy();
    bool emptyFolder(const std::string &folder);
    // The project file at path unpacked into the folder unpack.
    bool unzipInto(const std::string &path, const std::string &unpack);
    // Whether a preparation made the files of the project at path ready. Waits for one under
    // way: nothing else touches the unpack folder or the editor copy while it runs.
    bool takePrepared(const std::string &path);
    static std::string fileStamp(const std::string &path);
    // The project file at path from the staging folder and the work resources folder.
    bool packProject(const std::string &path, const std::string &staging);
    // Page names made safe as file names and unique regardless of case, in tree order.
    void repairPageNames(Json::Value &document);
    // A project without pages gets the page "Email"; a position naming no entry becomes [0].
    void repairPageTree(ProjectModel &project);
    void tellPage(int method);

    // Export helpers.
    Json::Value renderedPages(int method, const std::string &exportPath);
    bool writeExportFile(const std::string &path, const std::string &content, const char *handler);
    bool writeEntryFile(const std::string &folder, const std::string &entryName,
                        const std::string &content, const char *handler);
    bool copyCanvasStyles(const std::string &folder);
    // Every match of pattern replaced by the replacement taken literally; on a bad pattern the
    // text comes back unchanged and error holds the reason.
    static std::string replaceLiteral(const std::string &text, const std::string &pattern,
                                      const std::string &replacement, std::string &error);
    std::string exportReplace(const std::string &text, const std::string &pattern,
                              const std::string &replacement);
    std::string emailHtml(const Json::Value &entry, bool variation, const std::string &url,
                          bool isPreview);

    // Upgrade steps, by the last build that needed them.
    void upgradeServerId();
    void upgradeInkStylesheet();
    void upgradeMediaQuery();
    void upgradeInkLessTags();
    void upgradeLowerMediaQueries();
    void upgradeFluidGrid();
    void upgradeImportPlaceholders();
    void upgradeCopyPlaceholders();
    void upgradeCopySocialIcons();
    void upgradeCopyImages(const std::string &subFolder, const char *const *names, size_t count);
    void upgradeSocialIconsFolder();
    void upgradeFallbackProperties();
    void replaceInPages(const std::string &pattern, const std::string &replacement);
    std::string replaceAll(const std::string &text, const std::string &pattern,
                           const std::string &replacement);

    ProjectModel _currentProject;
    ProjectModel _lastSavedProject;
    std::string _projectPath;
    // A preparation under way or done, the project file it is for and that file's size and
    // time of change when it started (a file changed since is unpacked again).
    std::future<bool> _prepared;
    std::string _preparedPath;
    std::string _preparedStamp;
};
