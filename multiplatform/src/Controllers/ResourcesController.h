#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <QRegularExpression>
#include <json/json.h>
#include <string>
#include <utility>
#include <vector>

class ResourcesDelegate;
class ProcessingResourcesDelegate;

// A shared editor folder imported into every new resource tree: its name (with a leading "/",
// relative to the editor's canvas folder) and whether its nodes are hidden.
struct SharedResource
{
    SharedResource(const std::string &name, bool hidden)
        : name(name)
        , hidden(hidden)
    { }
    std::string name;
    bool hidden;
};

// Owns the project's resources: the resource tree (resources.json) and its copies on disk in
// the work folder (master copy, canvas copy, last-saved copy), import, folders, rename and
// removal, the resources in use and their export, and the resources window.
class ResourcesController : public MessageReceiver
{
public:
    enum MessageType {
        ShowResourcesWindowMessage = 37100,
        SelectFromResourceWindowMessage = 37101,
        NewResourcesMessage = 37102,
        InitSharedResourcesMessage = 37103,
        OpenResourcesMessage = 37104,
        SaveResourcesMessage = 37105,
        ExportResourcesMessage = 37106,
        GetResourcesDataMessage = 37107,
        GetResourcesFileListMessage = 37108,
        CreateResourcesFolderMessage = 37109,
        RemoveResourcesMessage = 37110,
        AddResourcesFilesMessage = 37111,
        BatchFolderFilesMessage = 37112,
        ChangeResourcesNameMessage = 37113,
        AreThereResourcesChangesMessage = 37114,
        RevertResourcesDataMessage = 37115,
        CheckResourcesInUseMessage = 37116,
        GetResourcesInUseMessage = 37117,
        // The project file holding the staged resources was written: they are the saved
        // state from now on (a save that failed after staging leaves them unsaved).
        ResourcesSavedMessage = 37118,
        // The resources the design uses as the editor page holds it now, unsaved edits
        // included: {"paths": [node paths]}.
        GetResourcesUsedByDesignMessage = 37119,
        // A folder the project upgrade removed from the disk leaves the tree with everything
        // in it: {"path": node path}. Nothing else is touched and the page is not told (the
        // project is being opened).
        ForgetResourcesFolderMessage = 37120,
    };

    ResourcesController(LazyDialog<ResourcesDelegate> window,
                        LazyDialog<ProcessingResourcesDelegate> progress,
                        DispatcherManager *dispatcher);
    ~ResourcesController() override = default;

    void TreatMessage(int type, std::string &text) override;

    virtual std::string NewResources(const std::string &request);
    virtual std::string InitSharedResources(const std::string &request);
    virtual std::string OpenResources(const std::string &request);
    virtual std::string SaveResources(const std::string &request);
    virtual std::string ResourcesSaved(const std::string &request);
    virtual std::string ExportResources(const std::string &request);
    virtual std::string ShowResourcesWindow(const std::string &request);
    virtual std::string SelectFromResourceWindow(const std::string &request);
    virtual std::string CreateResourcesFolder(const std::string &request);
    virtual std::string RemoveResources(const std::string &request);
    virtual std::string AddResourcesFiles(const std::string &request);
    virtual std::string BatchFolderFiles(const std::string &request);
    virtual std::string ChangeResourcesName(const std::string &request);

    std::string GetResourcesData(const std::string &request);
    std::string GetResourcesFileList(const std::string &request);
    std::string AreThereResourcesChanges(const std::string &request);
    std::string RevertResourcesData(const std::string &request);
    std::string CheckResourcesInUse(const std::string &request);
    std::string GetResourcesInUse(const std::string &request);
    std::string GetResourcesUsedByDesign(const std::string &request);
    std::string ForgetResourcesFolder(const std::string &request);

    // The extension alternation of a resource type ("" means no filter).
    static std::string getFilterForType(const std::string &type);

private:
    Json::Value *findElementById(int id, Json::Value &nodes);
    // The node id when it is a direct child of parentId and not the root; null otherwise.
    Json::Value *findChild(int parentId, int id);
    static Json::Value *childNamed(Json::Value &parent, const std::string &name);
    static void getNestedFilesResources(const Json::Value &nodes, Json::Value &out);
    // The work resources folder and the canvas copy.
    struct Places
    {
        std::string work;
        std::string canvas;
    };
    Places importPlaces();
    Json::Value *importParent(int id);
    bool insideFolders(const std::string &path, const Places &places);
    static bool nameTaken(const std::string &path);
    bool acceptedByFilter(const std::string &name);
    static bool acceptedFileName(const std::string &name, const Json::Value &parent);
    Json::Value &appendNode(Json::Value &parent, const std::string &name, const std::string &type,
                            bool hidden);
    std::string createFolder(const std::string &name, Json::Value &parent, bool hidden,
                             const Places &places);
    std::string addFile(const std::string &source, Json::Value &parent, bool hidden,
                        const Places &places);
    void removeNestedResources(const Json::Value &node);
    void renameNestedResources(const std::string &oldPath, const std::string &newPath,
                               Json::Value &folder);

    // Disk helpers: the work folders and checked file operations.
    std::string pathTo(int pathId);
    std::string workResources();
    std::string canvasFolder();
    std::string lastSavedFolder();
    bool insideProject(const std::string &path);
    bool fileOperation(int type, const Json::Value &request);
    bool fileExists(const std::string &path);
    bool copyFolderContent(const std::string &from, const std::string &to);
    static bool placeFile(const std::string &from, const std::string &to, bool fromIsLink);
    bool resetFolder(const std::string &folder);
    void refreshLastSaved(const std::string &from, const char *failure);
    void conflictAlert(const std::string &subject);
    void alert(const std::string &message);
    void tellPage(int method, const Json::Value *params);
    Json::Value resourcesInUse();
    static Json::Value usedResources(const Json::Value &inUse);
    void validateTree(Json::Value &tree);
    void keepTreeOnDisk(Json::Value &folder, const std::string &work, const std::string &canvas);
    void addFilesOnDisk(Json::Value &folder, const Places &places);
    bool hiddenFolder(const Json::Value &parent, const std::string &name) const;
    bool validateNode(Json::Value &node, const std::string &parentPath, std::vector<int> &ids,
                      int &maxId);
    static Json::Value newTree();

    LazyDialog<ResourcesDelegate> m_window;
    LazyDialog<ProcessingResourcesDelegate> m_progress;
    std::vector<SharedResource> m_sharedResources;
    std::string m_currentType;
    Json::Value m_tree;
    Json::Value m_lastSavedTree;
    // The tree the last staging wrote; the saved state once the project file is written.
    Json::Value m_stagedTree;
    bool m_importing = false;
    // An import of the program's own files is running: what the tree holds already stays,
    // and a name it cannot take is logged, not asked about.
    bool m_keepExisting = false;
    // The folder walk: nesting depth and the real path of the folder the walk started from.
    int m_walkDepth = 0;
    std::string m_walkRoot;
    // The folders of the walk and the folder nodes being filled, innermost last.
    Places m_walkPlaces;
    std::vector<std::pair<int, Json::Value *>> m_walkFolders;
    // The import filter, compiled once for its text.
    std::string m_filterText;
    QRegularExpression m_filter;
};
