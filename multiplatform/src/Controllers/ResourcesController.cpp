/*
 * Keeps the project's resources as a JSON tree in m_tree and holds the files it names in two
 * places, the work resources folder and the editor's canvas folder. Messages enter through
 * TreatMessage, which turns away those that change the tree while an import runs. An import
 * recurses through BatchFolderFiles and ends in createFolder or addFile, which write to disk
 * before they append a node. SaveResources stages the tree and ResourcesSaved makes it the state
 * that RevertResourcesData brings back. Pointers to nodes lead into m_tree, so they are looked up
 * again after anything that lets events run.
 */
#include "ResourcesController.h"

#include "AlertsController.h"
#include "EncodeHelper.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "PathUtils.h"
#include "ProcessingResourcesDelegate.h"
#include "ProjectController.h"
#include "ResourceNameRule.h"
#include "ResourcesDelegate.h"
#include "WebBrowserController.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <boost/format.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace {

using FS = FileSystemController;

const char kConflictText[] =
        "The resource name is already in use or it is reserved. Please choose a different one.";
const char kCanvasSuffix[] = "/editor/email/canvas";

// The sizes are compared first because the subtraction is unsigned and would wrap around for a
// text shorter than the tail. The comparison is byte for byte, case included.
bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size()
            && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The length is passed on, so a text with a zero byte inside is converted whole instead of ending
// at that byte.
QString qs(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string us(const QString &text)
{
    return text.toUtf8().toStdString();
}

// The first entry of a "breakpoints" value: element 0 of an array, or the member with the
// smallest key of an object; null otherwise.
Json::Value firstBreakpoint(const Json::Value &breakpoints)
{
    if (breakpoints.isArray() && breakpoints.size() > 0)
        return breakpoints[0u];
    // Member names come sorted as text, not as numbers: with the keys "320" and "1024" the entry
    // of "1024" is taken, because "1" sorts before "3".
    if (breakpoints.isObject() && breakpoints.size() > 0)
        return breakpoints[breakpoints.getMemberNames().front()];
    return Json::Value();
}

bool hasEntries(const Json::Value &value)
{
    return (value.isArray() || value.isObject()) && value.size() > 0;
}

int elementsCounter(const Json::Value &member)
{
    return JsonHelper::getInt(JsonHelper::getObject(member, "elements"), "counter");
}

// An absolute address (a scheme followed by "//") rather than a project path.
bool isAbsoluteUrl(const std::string &key)
{
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*://");
    return scheme.match(qs(key)).hasMatch();
}

// A "resourcesInUse" key that may name a file of the work resources folder: relative, no
// backslash, and no "." or ".." component after an optional leading "./".
bool isSafeResourceKey(const std::string &key)
{
    if (key.empty() || key[0] == '/' || key.find('\\') != std::string::npos
        || key.find('\0') != std::string::npos)
        return false;
    std::string rest = key.compare(0, 2, "./") == 0 ? key.substr(2) : key;
    size_t start = 0;
    // The test is <= so that a trailing slash is seen. "./img/a.png" gives the parts "img" and
    // "a.png" and passes. "img/" leaves start equal to the size, which yields an empty last part
    // and false, as does the empty middle part of "img//a.png" or a key that is just "./".
    while (start <= rest.size()) {
        const size_t slash = rest.find('/', start);
        const std::string part =
                rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

std::string urlSafeName(std::string name)
{
    const std::pair<const char *, const char *> fixes[] = {
            {"@", "_at_"}, {"#", "_pound_"}, {"?", "_question_"}};
    for (const auto &fix : fixes) {
        const std::string from = fix.first;
        const std::string to = fix.second;
        for (size_t at = name.find(from); at != std::string::npos;
             at = name.find(from, at + to.size()))
            name.replace(at, from.size(), to);
    }
    return name;
}

// Marks an import as running (or as one of a kind, when on) for its lifetime.
class ImportGuard
{
public:
    explicit ImportGuard(bool &flag, bool on = true)
        : m_flag(flag)
        , m_previous(flag)
    {
        // A guard with on false leaves a flag that an outer guard has set as it is, so nested
        // guards cannot clear it early. The destructor puts back the value found at the start,
        // which also covers every early return of the guarded method.
        m_flag = m_previous || on;
    }
    ~ImportGuard() { m_flag = m_previous; }

private:
    bool &m_flag;
    bool m_previous;
};

} // namespace

ResourcesController::ResourcesController(LazyDialog<ResourcesDelegate> window,
                                         LazyDialog<ProcessingResourcesDelegate> progress,
                                         DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_window(std::move(window))
    , m_progress(std::move(progress))
    , m_currentType("image")
{
    using R = ResourcesController;
    AddHandler(ShowResourcesWindowMessage, &R::ShowResourcesWindow);
    AddHandler(SelectFromResourceWindowMessage, &R::SelectFromResourceWindow);
    AddHandler(NewResourcesMessage, &R::NewResources);
    AddHandler(InitSharedResourcesMessage, &R::InitSharedResources);
    AddHandler(OpenResourcesMessage, &R::OpenResources);
    AddHandler(SaveResourcesMessage, &R::SaveResources);
    AddHandler(ResourcesSavedMessage, &R::ResourcesSaved);
    AddHandler(ExportResourcesMessage, &R::ExportResources);
    AddHandler(GetResourcesDataMessage, &R::GetResourcesData);
    AddHandler(GetResourcesFileListMessage, &R::GetResourcesFileList);
    AddHandler(CreateResourcesFolderMessage, &R::CreateResourcesFolder);
    AddHandler(RemoveResourcesMessage, &R::RemoveResources);
    AddHandler(AddResourcesFilesMessage, &R::AddResourcesFiles);
    AddHandler(BatchFolderFilesMessage, &R::BatchFolderFiles);
    AddHandler(ChangeResourcesNameMessage, &R::ChangeResourcesName);
    AddHandler(AreThereResourcesChangesMessage, &R::AreThereResourcesChanges);
    AddHandler(RevertResourcesDataMessage, &R::RevertResourcesData);
    AddHandler(CheckResourcesInUseMessage, &R::CheckResourcesInUse);
    AddHandler(GetResourcesInUseMessage, &R::GetResourcesInUse);
    AddHandler(GetResourcesUsedByDesignMessage, &R::GetResourcesUsedByDesign);
    AddHandler(ForgetResourcesFolderMessage, &R::ForgetResourcesFolder);

    // The names keep their leading slash because InitSharedResources appends them straight to the
    // canvas path and hiddenFolder compares them with "/" plus a folder name. The second value
    // tells whether the folder's nodes are hidden.
    m_sharedResources.emplace_back("/resource-images", true);
    m_sharedResources.emplace_back("/socialicons", false);
}

void ResourcesController::TreatMessage(int type, std::string &text)
{
    // The import lets events run between files: nothing that rebuilds or changes the tree
    // may run in the middle of it.
    static const std::set<int> refused = {
            ShowResourcesWindowMessage, SelectFromResourceWindowMessage,
            NewResourcesMessage,        InitSharedResourcesMessage,
            OpenResourcesMessage,       CreateResourcesFolderMessage,
            RemoveResourcesMessage,     AddResourcesFilesMessage,
            BatchFolderFilesMessage,    ChangeResourcesNameMessage,
            RevertResourcesDataMessage, ForgetResourcesFolderMessage};
    // This gate sees only what arrives as a message. Methods of this class call each other
    // directly, which is how BatchFolderFiles can recurse while m_importing is set. A new message
    // type that changes the tree has to be added to the set above.
    if (m_importing && refused.count(type) > 0) {
        LogError((boost::format("Resources import in progress: message %1% refused") % type).str());
        // The select message gets an empty JSON object, the same answer SelectFromResourceWindow
        // gives when there is no window; the other types get an empty text.
        text = type == SelectFromResourceWindowMessage ? "{}" : "";
        return;
    }
    MessageReceiver::TreatMessage(type, text);
}

// Gives the extensions as alternatives of a regular expression, without dots. acceptedByFilter
// puts them into a group, and the window gets the same text through prepareUI. An unknown type
// gives an empty text, which acceptedByFilter takes as no restriction.
std::string ResourcesController::getFilterForType(const std::string &type)
{
    if (type == "image")
        return "png|jpg|jpeg|tiff|tif|bmp|gif|webp";
    if (type == "script")
        return "js";
    if (type == "stylesheet")
        return "css";
    return std::string();
}

// Builds a tree with nothing but the root folder. The root has id 0 and the path ".", so the paths
// below it begin with "./", as validateNode expects. The counter holds the last id given out and
// appendNode raises it before use, so the first node added to a new tree gets id 2.
Json::Value ResourcesController::newTree()
{
    Json::Value root(Json::objectValue);
    root["children"] = Json::Value(Json::arrayValue);
    root["id"] = 0;
    root["name"] = "/ (root folder)";
    root["path"] = ".";
    root["type"] = "folder";
    Json::Value tree(Json::objectValue);
    tree["counter"] = 1;
    tree["resources"] = Json::Value(Json::arrayValue);
    tree["resources"].append(root);
    return tree;
}

// ---------------------------------------------------------------------------------------------
// Disk helpers

std::string ResourcesController::pathTo(int pathId)
{
    Json::Value request(Json::objectValue);
    request["path_id"] = pathId;
    return JsonHelper::pathOf(Route(FS::PathToMessage, JsonHelper::WriteJsonToString(request)));
}

std::string ResourcesController::workResources()
{
    return pathTo(FileSystemController::WorkResourcesPath);
}

std::string ResourcesController::canvasFolder()
{
    return pathTo(FileSystemController::WorkFolderPath) + kCanvasSuffix;
}

std::string ResourcesController::lastSavedFolder()
{
    return pathTo(FileSystemController::WorkFolderPath) + "/last_saved_resources";
}

bool ResourcesController::insideProject(const std::string &path)
{
    // Both folders are asked for on each call; insideFolders makes the same test with folders
    // looked up beforehand, for imports of many files. A folder that could not be resolved is left
    // out of the test, so an empty text is not taken as a parent of the path.
    const std::string work = workResources();
    const std::string canvas = canvasFolder();
    if ((!work.empty() && PathUtils::isInside(work, path))
        || (!canvas.empty() && PathUtils::isInside(canvas, path)))
        return true;
    LogError("Resources refused a path outside the project: \"" + path + "\"");
    return false;
}

// Cuts the answer down to its "success" flag. A caller that needs the whole answer uses Route
// itself, as ExportResources does when it copies the complete folder.
bool ResourcesController::fileOperation(int type, const Json::Value &request)
{
    const std::string answer = Route(type, JsonHelper::WriteJsonToString(request));
    return JsonHelper::getBool(JsonHelper::readObject(answer), "success");
}

bool ResourcesController::fileExists(const std::string &path)
{
    return JsonHelper::getBool(
            JsonHelper::readObject(Route(FS::FileExistsMessage, JsonHelper::pathText(path))),
            "exists");
}

// The master, canvas and last-saved copies of a resource are further names (hard links) of
// one file where the file system allows it, a copy otherwise. Such files are only ever
// replaced (removed and made anew), never written in place, so no copy changes through
// another. Like a folder copy, it merges into to and ends at the first failure.
bool ResourcesController::copyFolderContent(const std::string &from, const std::string &to)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(from, ec))
        return false;
    fs::create_directories(to, ec);
    if (!fs::is_directory(to, ec))
        return false;
    // The error code ends the loop when the listing fails part way, and the return value below
    // then tells an incomplete copy from a finished one. The overloads that take an error code are
    // used so that a disk error becomes a false result and not an exception.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = fs::path(to) / it->path().filename();
        std::error_code entry;
        // This test follows links, so a link to a folder is copied as a real folder with its
        // content. For everything else the link flag goes along to placeFile, which then copies
        // the file's bytes.
        if (it->is_directory(entry)) {
            if (!copyFolderContent(it->path().string(), target.string()))
                return false;
            continue;
        }
        if (!placeFile(it->path().string(), target.string(), it->is_symlink(entry)))
            return false;
    }
    return !ec;
}

// to becomes a further name of from, or a copy of it; whatever stood under the name is
// replaced, not written through. A link on disk (fromIsLink) is copied as the file it names,
// as a folder copy does.
bool ResourcesController::placeFile(const std::string &from, const std::string &to, bool fromIsLink)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The link is tried before anything is looked at, since it succeeds at once when the name is
    // free. It fails when the name is taken or when no link can be made between the two places,
    // and the steps below sort out which.
    if (!fromIsLink) {
        fs::create_hard_link(from, to, ec);
        if (!ec)
            return true;
    }
    // The status is taken without following links, so a link standing under the name, even one
    // whose target is gone, is itself removed and its target stays untouched. A folder under the
    // name is not replaced: the call fails and the folder stays.
    const fs::file_status existing = fs::symlink_status(to, ec);
    if (fs::is_directory(existing) || (fs::exists(existing) && !fs::remove(to, ec)))
        return false;
    // The second try covers the case where only the old entry was in the way. If it fails as well,
    // the bytes are copied.
    if (!fromIsLink) {
        fs::create_hard_link(from, to, ec);
        if (!ec)
            return true;
    }
    ec.clear();
    return fs::copy_file(from, to, ec);
}

// Leaves folder empty. The result of the removal is not looked at, because the folder may not
// exist yet; whether it could be created decides the answer.
bool ResourcesController::resetFolder(const std::string &folder)
{
    Json::Value request(Json::objectValue);
    request["path"] = folder;
    fileOperation(FS::RemoveDirMessage, request);
    return fileOperation(FS::CreateDirectoryMessage, request);
}

void ResourcesController::alert(const std::string &message)
{
    Route(AlertsController::DisplayEditorAlertDialogMessage, JsonHelper::alertText(message));
}

void ResourcesController::conflictAlert(const std::string &subject)
{
    // The flag is set by the guard in BatchFolderFiles for the length of an import with
    // "keep_existing". createFolder and addFile call this method without knowing which kind of
    // import runs.
    if (m_keepExisting) {
        LogError("The program's own resource was not imported: its name is in use or it is "
                 "reserved: \""
                 + subject + "\"");
        return;
    }
    alert(std::string(kConflictText) + "\n\n" + subject);
}

void ResourcesController::tellPage(int method, const Json::Value *params)
{
    Json::Value request(Json::objectValue);
    request["method"] = method;
    // The parameters travel as JSON text inside the JSON request, so they are serialized twice.
    // Without parameters a serialized null value is sent, which keeps "params" present.
    request["params"] = JsonHelper::WriteJsonToString(params ? *params : Json::Value());
    Route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(request));
}

// ---------------------------------------------------------------------------------------------
// Tree helpers

Json::Value *ResourcesController::findElementById(int id, Json::Value &nodes)
{
    // Searches depth first, a folder before its children, and returns the first match. The pointer
    // leads into the nodes passed in: writing through it changes the tree, and it goes stale as
    // soon as a "children" array above it is replaced, as RemoveResources and keepTreeOnDisk do.
    if (!nodes.isArray())
        return nullptr;
    for (Json::Value &node : nodes) {
        if (!node.isObject())
            continue;
        if (JsonHelper::hasInt(node, "id") && JsonHelper::getInt(node, "id") == id)
            return &node;
        // Membership is tested first because the index operator on a value that can be changed
        // would add a null "children" to a node that has none.
        if (node.isMember("children")) {
            if (Json::Value *found = findElementById(id, node["children"]))
                return found;
        }
    }
    return nullptr;
}

// Flattens the tree: copies of the file nodes are appended to out in tree order, while folders are
// walked but not listed themselves.
void ResourcesController::getNestedFilesResources(const Json::Value &nodes, Json::Value &out)
{
    if (!nodes.isArray())
        return;
    for (const Json::Value &node : nodes) {
        if (JsonHelper::getString(node, "type") == "file")
            out.append(node);
        const Json::Value children = JsonHelper::getMember(node, "children");
        if (children.isArray())
            getNestedFilesResources(children, out);
    }
}

// ---------------------------------------------------------------------------------------------
// Life cycle

std::string ResourcesController::NewResources(const std::string &)
{
    // The tree is replaced before the shared folders come in, because their import appends to
    // m_tree and takes its ids from the counter there. m_lastSavedTree is set last, with the
    // shared nodes already in it, so AreThereResourcesChanges answers false for a project that has
    // just been made.
    m_tree = newTree();
    resetFolder(workResources());
    InitSharedResources(std::string());
    // Nothing of the project open before may come back with a revert.
    refreshLastSaved(workResources(), "Couldn't copy the resources into the last saved folder");
    m_lastSavedTree = m_tree;
    return std::string();
}

std::string ResourcesController::InitSharedResources(const std::string &)
{
    // The shared folders already lie in the canvas folder and are imported from there, so an
    // import adds their nodes to the root and their files to the work folder. For this reason
    // createFolder and addFile look for a taken name in the work folder alone.
    const std::string canvas = canvasFolder();
    for (const SharedResource &shared : m_sharedResources) {
        Json::Value request(Json::objectValue);
        request["path"] = canvas + shared.name;
        request["parent_id"] = 0;
        request["use_dialog"] = false;
        request["hidden"] = shared.hidden;
        // The project upgrade brings them in again: what the tree holds already stays.
        request["keep_existing"] = true;
        BatchFolderFiles(JsonHelper::WriteJsonToString(request));
    }
    return std::string();
}

std::string ResourcesController::OpenResources(const std::string &)
{
    // The work folder is emptied before the tree is read. Files left from the project open before
    // would otherwise get nodes from addFilesOnDisk and become part of this project.
    const std::string work = workResources();
    resetFolder(work);

    const std::string staging = pathTo(FileSystemController::DecompressFolderPath);
    const Json::Value content = JsonHelper::readObject(
            Route(FS::GetFileContentsMessage, JsonHelper::pathText(staging + "/resources.json")));
    // Only one whole document in UTF-8 is a tree: what a longer text starts with is not.
    m_tree = JsonHelper::ReadDocument(JsonHelper::getString(content, "content"));
    // Both branches can end in NewResources, since validateTree calls it for a tree of the wrong
    // shape. The work folder then holds the shared folders, and the staged resources are merged
    // into it by a copy instead of being moved.
    if (m_tree.isNull())
        NewResources(std::string());
    else
        validateTree(m_tree);

    // The unpacked resources become the work copy where they lie (unless a new tree has put
    // the shared folders there already); the canvas and last-saved copies are made from it.
    // The last-saved folder starts empty: nothing of the project open before may come back
    // with a revert.
    const std::string stagedResources = staging + "/resources";
    if (QFileInfo(qs(stagedResources)).isDir()) {
        Json::Value move(Json::objectValue);
        move["source"] = stagedResources;
        move["target"] = work;
        // Each step runs only when the one before it succeeded: the work folder has to be empty,
        // is removed, and the staged folder takes its name. If the rename fails after the removal,
        // moved is false and the copy further down creates the work folder again.
        const bool moved = QDir(qs(work)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot
                                                  | QDir::Hidden | QDir::System)
                && fileOperation(FS::RemoveDirMessage,
                                 JsonHelper::readObject(JsonHelper::pathText(work)))
                && fileOperation(FS::RenamePathMessage, move);
        // After a move the staged folder is gone, so the canvas copy has to be made from the place
        // where the files lie now.
        const std::string from = moved ? work : stagedResources;
        if (!copyFolderContent(from, canvasFolder()))
            LogError("Couldn't copy the project's resources into the canvas folder");
        if (!moved && !copyFolderContent(stagedResources, work))
            LogError("Couldn't copy the project's resources into the work resources folder");
    }
    if (!work.empty()) {
        const Places places = importPlaces();
        // Nodes without a file go first, then files without a node get one. Suppose the tree calls
        // "a.png" a file but the disk holds a folder of that name: the node is dropped here and
        // addFilesOnDisk adds a folder node. In the other order the name would count as known and
        // the folder would end up without a node.
        keepTreeOnDisk(m_tree["resources"][0u], work, places.canvas);
        addFilesOnDisk(m_tree["resources"][0u], places);
    }
    // The work copy as it now stands, a new tree's shared folders included, is what a revert
    // brings back.
    refreshLastSaved(work, "Couldn't copy the project's resources into the last saved folder");
    m_lastSavedTree = m_tree;
    return std::string();
}

// The tree as the disk holds it: a file node without its file is dropped; a folder node
// without its folder (a project file keeps no empty folders) gets it again.
void ResourcesController::keepTreeOnDisk(Json::Value &folder, const std::string &work,
                                         const std::string &canvas)
{
    namespace fs = std::filesystem;
    if (!folder.isObject() || !folder["children"].isArray())
        return;
    Json::Value kept(Json::arrayValue);
    for (Json::Value &child : folder["children"]) {
        const std::string path = JsonHelper::getString(child, "path");
        std::error_code ec;
        // The path of a node starts with "./" and is joined to the work folder as it stands. The
        // test follows links, so a link that leads to a regular file keeps its node.
        if (JsonHelper::getString(child, "type") == "file") {
            if (!fs::is_regular_file(work + "/" + path, ec)) {
                LogError("Resource without its file dropped from the resources tree: \"" + path
                         + "\"");
                continue;
            }
        } else {
            fs::create_directories(work + "/" + path, ec);
            fs::create_directories(canvas + "/" + path, ec);
            keepTreeOnDisk(child, work, canvas);
        }
        kept.append(child);
    }
    // The array is replaced as a whole, so pointers to nodes below this folder do not outlive the
    // call.
    folder["children"] = kept;
}

// The tree gets what lies in folder's work copy without a node, under the names an import
// takes (a project file whose resources.json is missing, unreadable or incomplete still shows
// all its files); sub-folders become folder nodes. A file or folder under another name stays
// on disk, and so in the project file, as it is.
void ResourcesController::addFilesOnDisk(Json::Value &folder, const Places &places)
{
    namespace fs = std::filesystem;
    const std::string path = JsonHelper::getString(folder, "path");
    const bool hidden = JsonHelper::getBool(folder, "hidden");
    // Maps the names to positions and not to pointers. New nodes are appended behind the existing
    // ones while the loop runs, so the positions stay right. Of two nodes with one name, the first
    // is kept in the map.
    std::map<std::string, Json::ArrayIndex> known;
    for (Json::ArrayIndex at = 0; at < folder["children"].size(); ++at)
        known.emplace(JsonHelper::getString(folder["children"][at], "name"), at);
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(places.work + "/" + path, ec), end; !ec && it != end;
         it.increment(ec))
        entries.push_back(*it);
    // A directory is listed in no fixed order. Sorting makes the order of the nodes, and with it
    // the ids they get, the same for the same files.
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry &entry : entries) {
        const std::string name = entry.path().filename().string();
        const std::string nodePath = path + "/" + name;
        // Links are not followed here: a link without a node is neither a folder nor a regular
        // file in this test, so it ends in the log line below and stays on disk.
        const fs::file_status status = entry.symlink_status(ec);
        const auto found = known.find(name);
        if (found != known.end()) {
            Json::Value &node = folder["children"][found->second];
            // A known name gets no second node. Only a folder that is a folder in the tree as well
            // is entered, because files without a node may lie deeper inside it.
            if (fs::is_directory(status) && JsonHelper::getString(node, "type") == "folder")
                addFilesOnDisk(node, places);
            continue;
        }
        // A name that is not UTF-8 could not be written into resources.json.
        const bool storable = JsonHelper::isUtf8(name);
        if (fs::is_directory(status) && storable && ResourceNameRule::isValidEntryName(name)) {
            fs::create_directories(places.canvas + "/" + nodePath, ec);
            addFilesOnDisk(appendNode(folder, name, "folder", hiddenFolder(folder, name)), places);
            continue;
        }
        if (!fs::is_regular_file(status) || !storable || !acceptedByFilter(name)
            || !acceptedFileName(name, folder)) {
            LogError("A resource the tree cannot show is kept in the project as it is: \""
                     + nodePath + "\"");
            continue;
        }
        const std::string copy = places.canvas + "/" + nodePath;
        // OpenResources has usually filled the canvas folder by now, so a copy is made only where
        // one is lacking. A failure is logged and the node is added all the same, since the work
        // copy is there.
        if (!fs::is_regular_file(copy, ec) && !placeFile(entry.path().string(), copy, false))
            LogError("Couldn't copy the resource \"" + nodePath + "\" into the canvas folder");
        appendNode(folder, name, "file", hidden);
    }
}

// Whether a new folder node is hidden: as its parent, or at the root as the shared editor
// folder of that name.
bool ResourcesController::hiddenFolder(const Json::Value &parent, const std::string &name) const
{
    // The shared folder names count at the root alone. "resource-images" in the root is hidden
    // through its entry, while a folder of that name inside "./img" takes the flag of "./img".
    if (JsonHelper::getInt(parent, "id") == 0) {
        for (const SharedResource &shared : m_sharedResources) {
            if (shared.name == "/" + name)
                return shared.hidden;
        }
    }
    return JsonHelper::getBool(parent, "hidden");
}

// The last-saved folder made a copy of from, and nothing else.
void ResourcesController::refreshLastSaved(const std::string &from, const char *failure)
{
    const std::string lastSaved = lastSavedFolder();
    // The old folder is removed first because copyFolderContent merges: a file deleted since the
    // last save would stay in the folder and come back with a revert. The removal may fail when
    // there is no such folder, so its result is not used.
    fileOperation(FS::RemoveDirMessage, JsonHelper::readObject(JsonHelper::pathText(lastSaved)));
    if (!copyFolderContent(from, lastSaved))
        LogError(failure);
}

void ResourcesController::validateTree(Json::Value &tree)
{
    const Json::Value resources = JsonHelper::getArray(tree, "resources");
    const Json::Value root = JsonHelper::at(resources, 0);
    // A wrong root makes the whole tree useless, since every path and parent lookup starts from
    // it, so a new tree takes its place. A bad node further down costs only that node and what
    // lies below it.
    if (!tree.isObject() || resources.size() != 1 || !JsonHelper::hasInt(root, "id")
        || JsonHelper::getInt(root, "id") != 0 || JsonHelper::getString(root, "path") != "."
        || JsonHelper::getString(root, "type") != "folder"
        || (root.isMember("children") && !root["children"].isArray())) {
        LogError("The resources tree of the project is not valid: a new tree is used");
        NewResources(std::string());
        // OpenResources passes m_tree itself, and NewResources has just replaced its content, so
        // nothing read from tree before this point may be used any more.
        return;
    }
    std::vector<int> ids;
    int maxId = 0;
    Json::Value &rootNode = tree["resources"][0u];
    if (!rootNode.isMember("children"))
        rootNode["children"] = Json::Value(Json::arrayValue);
    Json::Value kept(Json::arrayValue);
    for (Json::Value &child : rootNode["children"]) {
        if (validateNode(child, ".", ids, maxId))
            kept.append(child);
    }
    rootNode["children"] = kept;
    const int counter = JsonHelper::getInt(tree, "counter");
    // The counter may not be lower than an id in use, or appendNode would give that id out again.
    // A stored counter of 5 with a highest id of 9 becomes 9 and the next node gets 10; a stored
    // 12 stays 12. Without nodes the least value is 1, as in a new tree.
    tree["counter"] = std::max(counter, std::max(maxId, 1));
}

bool ResourcesController::validateNode(Json::Value &node, const std::string &parentPath,
                                       std::vector<int> &ids, int &maxId)
{
    const std::string name = JsonHelper::getString(node, "name");
    const std::string type = JsonHelper::getString(node, "type");
    const bool idOk = JsonHelper::hasInt(node, "id") && JsonHelper::getInt(node, "id") >= 1;
    const int id = idOk ? JsonHelper::getInt(node, "id") : 0;
    // An id has to be at least 1, because 0 is the root, and may occur once. The path must be the
    // parent's path plus the name: "logo.png" inside "./img" has to carry "./img/logo.png". This
    // ties the path, which later becomes a file path, to the node's place in the tree. Only
    // folders may have children.
    const bool valid = node.isObject() && idOk && std::find(ids.begin(), ids.end(), id) == ids.end()
            && ResourceNameRule::isValidEntryName(name)
            && JsonHelper::getString(node, "path") == parentPath + "/" + name
            && (type == "folder" || type == "file")
            && (type == "folder" ? !node.isMember("children") || node["children"].isArray()
                                 : !node.isMember("children"));
    if (!valid) {
        // The nodes below a dropped one go with it. Their files are not deleted: OpenResources
        // calls addFilesOnDisk afterwards, which gives files under acceptable names new nodes.
        LogError("Invalid resource node dropped from the resources tree: \""
                 + JsonHelper::getString(node, "path") + "\"");
        return false;
    }
    // The id is noted before the children are checked, so a child that repeats the id of its own
    // folder is dropped. Of two nodes with one id, the one met first stays.
    ids.push_back(id);
    maxId = std::max(maxId, id);
    if (type != "folder" || !node.isMember("children"))
        return true;
    Json::Value kept(Json::arrayValue);
    for (Json::Value &child : node["children"]) {
        if (validateNode(child, parentPath + "/" + name, ids, maxId))
            kept.append(child);
    }
    node["children"] = kept;
    return true;
}

// The project file packs the work resources folder from where it lies: only the tree is
// written into the staging folder.
std::string ResourcesController::SaveResources(const std::string &)
{
    if (m_tree.isNull())
        m_tree = newTree();
    const std::string work = workResources();
    const std::string staging = pathTo(FileSystemController::CompressFolderPath);
    // Both steps are tried even when the first fails, so the log names each problem. An empty
    // answer means success; a failure is answered with {"success": false}.
    bool saved = true;
    if (!QFileInfo(qs(work)).isDir()) {
        LogError("Couldn't copy the resources into the project file's folder");
        saved = false;
    }
    Json::Value write = JsonHelper::readObject(JsonHelper::pathText(staging + "/resources.json"));
    write["content"] = JsonHelper::WriteJsonToString(m_tree);
    if (!fileOperation(FS::SetFileContentsMessage, write)) {
        LogError("Couldn't write resources.json into the project file's folder");
        saved = false;
    }
    if (!saved) {
        Json::Value answer(Json::objectValue);
        answer["success"] = false;
        return JsonHelper::WriteJsonToString(answer);
    }
    // Saved only once the project file holding them is written (ResourcesSaved).
    m_stagedTree = m_tree;
    return std::string();
}

std::string ResourcesController::ResourcesSaved(const std::string &)
{
    // Without a staged tree there is nothing to confirm, for example when the message comes twice
    // for one save. The staged tree is cleared at the end for that reason.
    if (m_stagedTree.isNull())
        return std::string();
    refreshLastSaved(workResources(), "Couldn't copy the resources into the last saved folder");
    m_lastSavedTree = m_stagedTree;
    m_stagedTree = Json::Value();
    return std::string();
}

std::string ResourcesController::AreThereResourcesChanges(const std::string &)
{
    Json::Value answer(Json::objectValue);
    // The serialized trees are compared, counter included. Adding a file raises the counter and
    // removing it does not lower it, so a file added and removed again still counts as a change.
    answer["changes"] =
            JsonHelper::WriteJsonToString(m_tree) != JsonHelper::WriteJsonToString(m_lastSavedTree);
    return JsonHelper::WriteJsonToString(answer);
}

std::string ResourcesController::RevertResourcesData(const std::string &)
{
    const std::string lastSaved = lastSavedFolder();
    // The saved files are copied over what the canvas folder holds and its other content stays,
    // which differs from the work folder below: that one is removed first, so files added since
    // the save do not return to the tree's folder.
    if (!copyFolderContent(lastSaved, canvasFolder()))
        LogError("Couldn't copy the last saved resources into the canvas folder");
    const std::string work = workResources();
    fileOperation(FS::RemoveDirMessage, JsonHelper::readObject(JsonHelper::pathText(work)));
    if (!copyFolderContent(lastSaved, work))
        LogError("Couldn't copy the last saved resources into the work resources folder");
    // The tree changes last and takes its counter along, so ids given out since the save may be
    // given out again. An id remembered from before a revert need not name the same node.
    m_tree = m_lastSavedTree;
    return std::string();
}

std::string ResourcesController::GetResourcesData(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    Json::Value &resources = m_tree["resources"];
    // Without an id the answer is the array that holds the root, or an empty array when there is
    // no tree. With an id it is that single node with everything below it, so id 0 gives the root
    // folder itself.
    if (!JsonHelper::hasInt(req, "id"))
        return JsonHelper::WriteJsonToString(resources.isArray() ? resources
                                                                 : Json::Value(Json::arrayValue));
    const Json::Value *node = findElementById(JsonHelper::getInt(req, "id"), resources);
    if (!node) {
        LogError("Couldn't found resource element with id specified");
        return std::string();
    }
    return JsonHelper::WriteJsonToString(*node);
}

std::string ResourcesController::GetResourcesFileList(const std::string &)
{
    Json::Value files(Json::arrayValue);
    getNestedFilesResources(JsonHelper::getArray(m_tree, "resources"), files);
    return JsonHelper::WriteJsonToString(files);
}

// ---------------------------------------------------------------------------------------------
// Import

std::string ResourcesController::AddResourcesFiles(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasInt(req, "parent_id")) {
        LogMissing("\"parent_id\"", "AddResourcesFiles");
        return std::string();
    }
    const int parentId = JsonHelper::getInt(req, "parent_id");
    // Checked before the picker opens, so the user is not asked for files that would have no place
    // to go.
    if (!findElementById(parentId, m_tree["resources"])) {
        LogError("Couldn't found resource element with id specified on AddResourcesFiles");
        return std::string();
    }
    if (!m_window)
        return std::string();
    const std::string picked = JsonHelper::getString(req, "mode") == "only_folders"
            ? m_window->askForFolder()
            : m_window->askForFile();
    // The picker answers with a JSON array of paths. Anything else, or an empty array, ends the
    // request before the progress window is shown.
    const Json::Value paths = JsonHelper::ReadStringToJson(picked);
    if (!paths.isArray() || paths.empty())
        return std::string();

    // Set only after the picker has closed, so messages that change the tree were still let
    // through while it was open. From here on they are refused, and the parent pointer found below
    // stays valid for the whole batch.
    ImportGuard guard(m_importing);
    // The picker ran a modal loop: the parent is looked up again, once for every path.
    Json::Value *parent = findElementById(parentId, m_tree["resources"]);
    if (!parent) {
        LogError("Couldn't found resource element with id specified on AddResourcesFiles");
        return std::string();
    }
    // importParent finds the parent here without searching the tree for each path. The entry has
    // to be taken off again before the method ends, so the loop below leaves by break and not by
    // return.
    m_walkFolders.emplace_back(parentId, parent);
    if (m_progress)
        m_progress->showProcessingWindow();
    Json::Value batch(Json::objectValue);
    batch["parent_id"] = parentId;
    batch["use_dialog"] = true;
    Json::Value added(Json::arrayValue);
    for (const Json::Value &path : paths) {
        if (!path.isString())
            continue;
        batch["path"] = path.asString();
        const std::string answer = BatchFolderFiles(JsonHelper::WriteJsonToString(batch));
        // An empty answer ends the batch and "invalid" passes over a single path. What was added
        // before a break stays in the project and is part of the answer.
        if (answer.empty())
            break;
        if (answer == "invalid")
            continue;
        added.append(JsonHelper::ReadStringToJson(answer));
    }
    m_walkFolders.pop_back();
    if (m_progress)
        m_progress->accept();
    return JsonHelper::WriteJsonToString(added);
}

std::string ResourcesController::BatchFolderFiles(const std::string &request)
{
    // Imports one file, or one folder with everything below it by calling itself. The answer
    // steers the caller's loop: the JSON of the node added, "invalid" for an entry to pass over,
    // or an empty text to stop. AddResourcesFiles and the folder loop below both rely on these
    // three forms.
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path") || !JsonHelper::hasInt(req, "parent_id")
        || !JsonHelper::hasBool(req, "use_dialog")) {
        LogMissing("\"path\" or \"parent_id\" or \"use_dialog\"", "BatchFolderFiles");
        return std::string();
    }
    const std::string path = JsonHelper::getString(req, "path");
    const int parentId = JsonHelper::getInt(req, "parent_id");
    const bool useDialog = JsonHelper::getBool(req, "use_dialog");
    const bool hidden = JsonHelper::getBool(req, "hidden");
    // The program's own files (shared editor folders, project upgrade): an entry the tree
    // holds already is kept, a folder of the same name is filled, and a name that cannot be
    // taken is logged rather than asked about.
    const bool keepExisting = JsonHelper::getBool(req, "keep_existing");
    if (!importParent(parentId)) {
        LogError("Couldn't found resource element with id specified on BatchFolderFiles");
        return std::string();
    }
    if (useDialog && m_progress) {
        // Looked at before each entry, so a stop by the user takes effect at the next file or
        // folder. What has been imported by then is not undone.
        if (m_progress->isStopped())
            return std::string();
        m_progress->updateLabel(path);
    }
    // Events ran in the label update: the parent is looked up again.
    Json::Value *parent = importParent(parentId);
    if (!parent)
        return std::string();

    // Entries met while walking a folder: links are followed only to files inside the folder
    // the user picked. A path given directly is taken as chosen.
    namespace fs = std::filesystem;
    const bool nested = m_walkDepth > 0;
    std::error_code ec;
    // The entry is first looked at without following a link, and a link is then resolved only to
    // learn whether it leads to a folder. A dangling link counts as no folder.
    const fs::file_status linkStatus = fs::symlink_status(path, ec);
    const bool isLink = fs::is_symlink(linkStatus);
    const bool isDir = fs::is_directory(isLink ? fs::status(path, ec) : linkStatus);
    if (nested && isLink) {
        const std::string target = us(QFileInfo(qs(path)).canonicalFilePath());
        // Both sides are compared in canonical form. With "/pics" chosen, a link in it to
        // "/pics/b.png" is imported and one to "/other/b.png" is passed over. Links to folders are
        // passed over wherever they lead, so a link to a folder above cannot make the walk go
        // round in circles. A dangling link has no canonical path and is passed over too.
        if (isDir || target.empty() || !PathUtils::isInside(m_walkRoot, target)) {
            LogError("Import skipped a link that leads out of the chosen folder: \"" + path + "\"");
            return "invalid";
        }
    }
    // The folders written into are looked up once for a whole walk.
    const Places places = nested ? m_walkPlaces : importPlaces();
    // Passes the "keep_existing" mode on to conflictAlert. It lasts until this call returns and
    // therefore covers the entries of the folder as well.
    ImportGuard ownFiles(m_keepExisting, keepExisting);
    const QFileInfo info(qs(path));
    Json::Value *existing = keepExisting ? childNamed(*parent, us(info.fileName())) : nullptr;
    if (existing && JsonHelper::getString(*existing, "type") != (isDir ? "folder" : "file")) {
        LogError("The program's own resource was not imported: a "
                 + JsonHelper::getString(*existing, "type") + " of that name is in the tree: \""
                 + path + "\"");
        return "invalid";
    }
    // A file that is already in the tree is answered with "invalid" and not with an empty text,
    // because an empty text would end the walk and leave the files after it out.
    if (!isDir)
        return existing ? std::string("invalid") : addFile(path, *parent, hidden, places);

    Json::Value *node = existing;
    if (node) {
        // A folder node may lack its folders on disk (a project file keeps no empty folders).
        const std::string nodePath = JsonHelper::getString(*node, "path");
        std::error_code made;
        fs::create_directories(places.work + "/" + nodePath, made);
        fs::create_directories(places.canvas + "/" + nodePath, made);
    } else {
        // A folder that cannot be made ends the caller's loop, as a refused file does.
        // createFolder has told the user or written to the log by then.
        if (createFolder(us(info.fileName()), *parent, hidden, places).empty())
            return std::string();
        // createFolder appends its node as the last child, so the last child is the folder just
        // made. The node itself is needed, because the answer of createFolder is only text.
        Json::Value &siblings = (*parent)["children"];
        node = &siblings[siblings.size() - 1];
    }
    // This copy serves the answer alone. The tree grows through node, which the nested calls reach
    // by way of m_walkFolders.
    Json::Value folder = *node;
    const int folderId = JsonHelper::getInt(folder, "id");

    // Nothing that changes the tree runs while the folder is walked (TreatMessage), so the
    // folder's node stays where it is and its entries find it without a search.
    ImportGuard guard(m_importing);
    const std::string previousRoot = m_walkRoot;
    const Places previousPlaces = m_walkPlaces;
    // Only the outermost folder sets the root for the link test and the target folders; folders
    // inside it keep them. The previous values are put back at the end, so the next import starts
    // from its own folder.
    if (!nested) {
        m_walkRoot = us(info.canonicalFilePath());
        m_walkPlaces = places;
    }
    // The depth and the entry in m_walkFolders belong together and are taken back after the loop.
    // A return between here and there would leave later imports marked as nested, with a pointer
    // to a folder that is no longer walked.
    ++m_walkDepth;
    m_walkFolders.emplace_back(folderId, node);
    Json::Value listingRequest = JsonHelper::readObject(JsonHelper::pathText(path));
    listingRequest["include_folders"] = true;
    const Json::Value entries = JsonHelper::getArray(
            JsonHelper::readObject(
                    Route(FS::GetDirListingMessage, JsonHelper::WriteJsonToString(listingRequest))),
            "paths");
    Json::Value entry(Json::objectValue);
    entry["parent_id"] = folderId;
    entry["use_dialog"] = useDialog;
    entry["hidden"] = hidden;
    if (keepExisting)
        entry["keep_existing"] = true;
    for (const Json::Value &entryPath : entries) {
        if (!entryPath.isString())
            continue;
        entry["path"] = entryPath.asString();
        const std::string answer = BatchFolderFiles(JsonHelper::WriteJsonToString(entry));
        // Ends this folder only. The folder itself is still answered with its JSON, so the walk
        // above goes on with the next entry: a refused file leaves out the rest of its own folder
        // and not that of the others. After a stop by the user the next call answers with an empty
        // text at each level, which ends them all.
        if (answer.empty())
            break;
        if (answer == "invalid")
            continue;
        folder["children"].append(JsonHelper::ReadStringToJson(answer));
    }
    m_walkFolders.pop_back();
    --m_walkDepth;
    m_walkRoot = previousRoot;
    m_walkPlaces = previousPlaces;
    return JsonHelper::WriteJsonToString(folder);
}

// The folder being walked when it is the one asked for; else a search of the tree.
Json::Value *ResourcesController::importParent(int id)
{
    // Only the innermost folder is compared, since the entries being imported belong to it. The
    // stored pointer may be used because TreatMessage keeps changes of the tree away during the
    // walk.
    if (!m_walkFolders.empty() && m_walkFolders.back().first == id)
        return m_walkFolders.back().second;
    return findElementById(id, m_tree["resources"]);
}

ResourcesController::Places ResourcesController::importPlaces()
{
    return Places {workResources(), canvasFolder()};
}

bool ResourcesController::insideFolders(const std::string &path, const Places &places)
{
    if ((!places.work.empty() && PathUtils::isInside(places.work, path))
        || (!places.canvas.empty() && PathUtils::isInside(places.canvas, path)))
        return true;
    LogError("Resources refused a path outside the project: \"" + path + "\"");
    return false;
}

// The name is taken when anything, a dangling link included, lies under it.
bool ResourcesController::nameTaken(const std::string &path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string ResourcesController::createFolder(const std::string &name, Json::Value &parent,
                                              bool hidden, const Places &places)
{
    const std::string parentPath = JsonHelper::getString(parent, "path");
    const std::string nodePath = parentPath + "/" + name;
    const std::string &work = places.work;
    const std::string &canvas = places.canvas;
    // Checks run from the cheapest to the disk, and nothing is written until they have passed. A
    // bad or taken name goes through conflictAlert, which asks or logs depending on the kind of
    // import.
    if (!ResourceNameRule::isValidEntryName(name)) {
        conflictAlert(name);
        return std::string();
    }
    if (!insideFolders(work + "/" + nodePath, places)
        || !insideFolders(canvas + "/" + nodePath, places))
        return std::string();
    if (nameTaken(work + "/" + nodePath)) {
        conflictAlert(name);
        return std::string();
    }
    std::error_code ec;
    // The work folder decides: if it cannot be made there is no node. A failure in the canvas
    // folder below is logged only, and the node is still added.
    std::filesystem::create_directories(work + "/" + nodePath, ec);
    if (ec) {
        LogError("Couldn't create the resources folder \"" + nodePath + "\"");
        alert("The folder could not be created in the project.\n\n" + name);
        return std::string();
    }
    std::filesystem::create_directories(canvas + "/" + nodePath, ec);
    if (ec)
        LogError("Couldn't create the canvas folder \"" + nodePath + "\"");

    return JsonHelper::WriteJsonToString(appendNode(parent, name, "folder", hidden));
}

// A new node of the tree, the last child of parent.
Json::Value &ResourcesController::appendNode(Json::Value &parent, const std::string &name,
                                             const std::string &type, bool hidden)
{
    // The counter is raised before use: at 7 the new node gets id 8 and the counter stays at 8.
    // Removing nodes does not lower it, so an id is not taken over by the next node. All new nodes
    // have to be made here to keep that rule.
    const int id = JsonHelper::getInt(m_tree, "counter") + 1;
    m_tree["counter"] = id;
    Json::Value node(Json::objectValue);
    if (type == "folder")
        node["children"] = Json::Value(Json::arrayValue);
    node["hidden"] = hidden;
    node["id"] = id;
    node["name"] = name;
    node["path"] = JsonHelper::getString(parent, "path") + "/" + name;
    node["type"] = type;
    // Returns the node as stored in the tree, not the local one, so addFilesOnDisk can go on and
    // fill the new folder through it.
    return parent["children"].append(std::move(node));
}

bool ResourcesController::acceptedByFilter(const std::string &name)
{
    const std::string filter = getFilterForType(m_currentType);
    if (filter.empty())
        return true;
    // The expression is kept and built again only when the filter text changes, because it is used
    // for each file of an import. It asks for at least one character before the dot and ignores
    // case: "A.PNG" passes, while ".png" and "a.png.txt" do not.
    if (filter != m_filterText) {
        m_filterText = filter;
        m_filter = QRegularExpression(qs(".+\\.(" + filter + ")$"),
                                      QRegularExpression::CaseInsensitiveOption);
    }
    return m_filter.match(qs(name)).hasMatch();
}

// A file name an import takes into parent (the type's filter aside): a valid name, no
// server script, and no web page in the root folder.
bool ResourcesController::acceptedFileName(const std::string &name, const Json::Value &parent)
{
    // The root is known by its id 0. "index.html" is refused there but accepted inside "./pages",
    // while a name ending in ".php" is refused in each folder.
    return ResourceNameRule::isValidEntryName(name) && !endsWith(name, ".php")
            && !(JsonHelper::getInt(parent, "id") == 0 && endsWith(name, ".html"));
}

// One copy of the file's bytes, without a data sync: the work folder is scratch space, and
// the project file's save is where resources become durable. The canvas copy is a further
// name of the same file where the file system allows it.
std::string ResourcesController::addFile(const std::string &source, Json::Value &parent,
                                         bool hidden, const Places &places)
{
    namespace fs = std::filesystem;
    const std::string name = fs::path(source).filename().string();
    // A file of another type is passed over without a word, so a folder with mixed content can be
    // imported. A bad or taken name further down is reported and ends the caller's loop instead.
    if (!acceptedByFilter(name))
        return "invalid";
    const std::string parentPath = JsonHelper::getString(parent, "path");
    const std::string nodePath = parentPath + "/" + name;
    const std::string master = places.work + "/" + nodePath;
    const std::string copy = places.canvas + "/" + nodePath;
    const bool refused = !acceptedFileName(name, parent) || nameTaken(master);
    if (refused) {
        conflictAlert(source);
        return std::string();
    }
    if (!insideFolders(master, places) || !insideFolders(copy, places))
        return std::string();

    // The master copy first: without it there is no resource. Its folder is made only when
    // it is missing (a folder node whose folder went away).
    std::error_code ec;
    // Without an overwrite option the copy fails when the target exists, so a file that turned up
    // after the check for a taken name is not replaced.
    bool copied = fs::copy_file(source, master, fs::copy_options::none, ec);
    // The same error comes up when the source is missing, so the target's folder is looked at as
    // well. Only when that folder is the missing part is it made and the copy tried once more.
    if (!copied && ec == std::errc::no_such_file_or_directory
        && !fs::exists(fs::path(master).parent_path(), ec)) {
        fs::create_directories(fs::path(master).parent_path(), ec);
        copied = fs::copy_file(source, master, fs::copy_options::none, ec);
    }
    if (!copied) {
        LogError("Couldn't copy the resource \"" + source + "\" into the project");
        alert("The resource could not be copied into the project.\n\n" + source);
        return std::string();
    }
    // The shared folders are imported from the canvas copy itself.
    if (PathUtils::cleanPath(source) != PathUtils::cleanPath(copy)
        && !placeFile(master, copy, false))
        LogError("Couldn't copy the resource \"" + source + "\" into the canvas folder");

    return JsonHelper::WriteJsonToString(appendNode(parent, name, "file", hidden));
}

// ---------------------------------------------------------------------------------------------
// Folders, rename and removal

std::string ResourcesController::CreateResourcesFolder(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasInt(req, "parent_id")) {
        LogMissing("\"parent_id\"", "CreateResourcesFolder");
        return std::string();
    }
    const int parentId = JsonHelper::getInt(req, "parent_id");
    if (!findElementById(parentId, m_tree["resources"])) {
        LogError("Couldn't found resource element with id specified on CreateResourcesFolder");
        return std::string();
    }
    if (!m_window)
        return std::string();
    const std::string name = m_window->askForFolderName();
    if (name.empty() || !ResourceNameRule::isValidName(name))
        return std::string();
    // The question ran a modal loop: the parent is looked up again.
    Json::Value *parent = findElementById(parentId, m_tree["resources"]);
    if (!parent)
        return std::string();
    // Folders made by the user are not hidden, whatever the parent's flag says. The checks for a
    // taken name and for the place in the project are left to createFolder.
    return createFolder(name, *parent, false, importPlaces());
}

Json::Value *ResourcesController::findChild(int parentId, int id)
{
    Json::Value *parent = findElementById(parentId, m_tree["resources"]);
    // The node has to be a direct child of the given parent; a match deeper in the tree does not
    // count. Id 0 is refused, so the root can be neither renamed nor removed through the callers
    // of this method.
    if (!parent || id == 0 || !parent->isObject() || !(*parent)["children"].isArray())
        return nullptr;
    for (Json::Value &child : (*parent)["children"]) {
        if (JsonHelper::hasInt(child, "id") && JsonHelper::getInt(child, "id") == id)
            return &child;
    }
    return nullptr;
}

// The child of parent under name; null when there is none.
Json::Value *ResourcesController::childNamed(Json::Value &parent, const std::string &name)
{
    if (!parent.isObject() || !parent.isMember("children") || !parent["children"].isArray())
        return nullptr;
    // Compares names exactly, case included, and looks at direct children alone. The first match
    // is returned as a pointer into the tree.
    for (Json::Value &child : parent["children"]) {
        if (JsonHelper::getString(child, "name") == name)
            return &child;
    }
    return nullptr;
}

std::string ResourcesController::ChangeResourcesName(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "name") || !JsonHelper::hasInt(req, "id")
        || !JsonHelper::hasInt(req, "parent_id")) {
        LogMissing("\"name\" or \"id\"", "ChangeResourcesName");
        return std::string();
    }
    const int parentId = JsonHelper::getInt(req, "parent_id");
    const int id = JsonHelper::getInt(req, "id");
    const std::string name = JsonHelper::getString(req, "name");
    Json::Value *node = findChild(parentId, id);
    if (!node) {
        LogError("Couldn't found resource element or parent with id specified on "
                 "ChangeResourcesName");
        return std::string();
    }
    if (!ResourceNameRule::isValidName(name)) {
        LogError("Invalid \"name\" param on ChangeResourcesName");
        return std::string();
    }
    // Not null here: findChild has just found the node through this same parent.
    const Json::Value *parent = findElementById(parentId, m_tree["resources"]);
    const std::string parentPath = JsonHelper::getString(*parent, "path");
    const std::string newPath = parentPath + "/" + name;
    const Json::Value exists = JsonHelper::readObject(
            Route(FS::FileExistsMessage,
                  JsonHelper::pathText(pathTo(FileSystemController::WorkFolderPath) + "/resources/"
                                       + newPath)));
    // The existence check also refuses the name the resource has already. The size checks let a
    // name that consists of the ending alone pass this test: ".php" has 4 characters and is not
    // longer than 4.
    const bool refused = name == "." || name == ".." || JsonHelper::getBool(exists, "exists")
            || (parentId == 0 && name.size() > 5 && endsWith(name, ".html"))
            || (name.size() > 4 && endsWith(name, ".php"));
    if (refused) {
        conflictAlert(name);
        return std::string();
    }
    const std::string oldPath = JsonHelper::getString(*node, "path");
    const std::string work = workResources();
    const std::string canvas = canvasFolder();
    if (!insideProject(work + "/" + oldPath) || !insideProject(work + "/" + newPath)
        || !insideProject(canvas + "/" + oldPath) || !insideProject(canvas + "/" + newPath))
        return std::string();

    Json::Value move(Json::objectValue);
    move["source"] = work + "/" + oldPath;
    move["target"] = work + "/" + newPath;
    // The work copy is renamed first and decides. If that fails, the tree and the canvas folder
    // are as before. If only the canvas rename fails, it is logged and the new name stands.
    if (!fileOperation(FS::RenamePathMessage, move)) {
        LogError("Couldn't rename the resource \"" + oldPath + "\" to \"" + name + "\"");
        alert("The resource could not be renamed.\n\n" + name);
        return std::string();
    }
    move["source"] = canvas + "/" + oldPath;
    move["target"] = canvas + "/" + newPath;
    if (!fileOperation(FS::RenamePathMessage, move))
        LogError("Couldn't rename the canvas copy of \"" + oldPath + "\"");

    (*node)["name"] = name;
    (*node)["path"] = newPath;
    // The page is told about the resource itself first, then about each node inside a folder, and
    // is asked to refresh only at the end, when the tree and all the notices are complete.
    Json::Value notice(Json::objectValue);
    notice["newPath"] = newPath;
    notice["oldPath"] = oldPath;
    tellPage(WebBrowserController::NotifyResourceRenamed, &notice);
    if (JsonHelper::getString(*node, "type") == "folder")
        renameNestedResources(oldPath, newPath, *node);
    tellPage(WebBrowserController::RefreshEditorPages, nullptr);
    return JsonHelper::WriteJsonToString(*node);
}

void ResourcesController::renameNestedResources(const std::string &oldPath,
                                                const std::string &newPath, Json::Value &folder)
{
    if (!folder.isMember("children") || !folder["children"].isArray())
        return;
    for (Json::Value &child : folder["children"]) {
        renameNestedResources(oldPath, newPath, child);
        const std::string before = JsonHelper::getString(child, "path");
        // The slash belongs to the comparison, so renaming "./img" leaves "./img2/a.png" alone.
        // For "./img" to "./pics", the child "./img/icons/a.png" keeps what follows the first 5
        // characters, "/icons/a.png", and becomes "./pics/icons/a.png". Only the tree is changed
        // here, since the folder's rename on disk has moved its content along.
        if (before.compare(0, oldPath.size() + 1, oldPath + "/") != 0)
            continue;
        const std::string after = newPath + before.substr(oldPath.size());
        Json::Value notice(Json::objectValue);
        notice["newPath"] = after;
        notice["oldPath"] = before;
        tellPage(WebBrowserController::NotifyResourceRenamed, &notice);
        child["path"] = after;
    }
}

std::string ResourcesController::RemoveResources(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasInt(req, "parent_id") || !JsonHelper::hasInt(req, "id")) {
        LogMissing("\"parent_id\" or \"id\"", "RemoveResourcesFolder");
        return std::string();
    }
    const int parentId = JsonHelper::getInt(req, "parent_id");
    const int id = JsonHelper::getInt(req, "id");
    const Json::Value *node = findChild(parentId, id);
    if (!node) {
        LogError("Couldn't found resource element with id specified on RemoveResourcesFolder");
        return std::string();
    }
    // The files go first, while node still points into the tree. Replacing the "children" array
    // below destroys the node it points to, so it must not be used after that.
    removeNestedResources(*node);
    Json::Value *parent = findElementById(parentId, m_tree["resources"]);
    Json::Value kept(Json::arrayValue);
    for (const Json::Value &child : (*parent)["children"]) {
        if (!(JsonHelper::hasInt(child, "id") && JsonHelper::getInt(child, "id") == id))
            kept.append(child);
    }
    (*parent)["children"] = kept;
    tellPage(WebBrowserController::RefreshEditorPages, nullptr);
    return std::string();
}

std::string ResourcesController::ForgetResourcesFolder(const std::string &request)
{
    const std::string path = JsonHelper::getString(JsonHelper::readObject(request), "path");
    // Held in a std::function because it calls itself by name. It returns true once the folder is
    // found, which ends the search at all levels.
    std::function<bool(Json::Value &)> forget = [&](Json::Value &folder) {
        if (!folder.isObject() || !folder["children"].isArray())
            return false;
        Json::Value kept(Json::arrayValue);
        bool found = false;
        for (Json::Value &child : folder["children"]) {
            const bool folderNode = JsonHelper::getString(child, "type") == "folder";
            if (folderNode && JsonHelper::getString(child, "path") == path) {
                found = true;
                continue;
            }
            kept.append(child);
        }
        // The array is replaced only when the folder was in it. This method changes nothing but
        // the tree: files on disk are left alone and the page gets no notice, unlike in
        // RemoveResources.
        if (found) {
            folder["children"] = kept;
            return true;
        }
        for (Json::Value &child : folder["children"]) {
            if (forget(child))
                return true;
        }
        return false;
    };
    Json::Value &resources = m_tree["resources"];
    if (resources.isArray() && resources.size() > 0)
        forget(resources[0u]);
    return std::string();
}

void ResourcesController::removeNestedResources(const Json::Value &node)
{
    const Json::Value children = JsonHelper::getMember(node, "children");
    if (children.isArray()) {
        // Children go before their folder, so that each file below is announced to the page with
        // its own path, which removing the folder in one step would not do.
        for (const Json::Value &child : children)
            removeNestedResources(child);
    }
    const std::string path = JsonHelper::getString(node, "path");
    const std::string places[] = {workResources() + "/" + path, canvasFolder() + "/" + path};
    const bool isFile = JsonHelper::getString(node, "type") == "file";
    for (const std::string &place : places) {
        // Each of the two copies is checked and removed by itself. A copy that is refused or
        // cannot be removed is logged, and the other copy, and the rest of the folder, are still
        // dealt with.
        if (!insideProject(place))
            continue;
        if (!fileOperation(isFile ? FS::RemoveFileMessage : FS::RemoveDirMessage,
                           JsonHelper::readObject(JsonHelper::pathText(place))))
            LogError("Couldn't remove \"" + place + "\"");
    }
    if (isFile) {
        Json::Value notice(Json::objectValue);
        notice["path"] = path;
        tellPage(WebBrowserController::NotifyResourceRemoved, &notice);
    }
}

// ---------------------------------------------------------------------------------------------
// Resources in use, export and the window

Json::Value ResourcesController::resourcesInUse()
{
    const Json::Value project =
            JsonHelper::readObject(Route(ProjectController::GetProjectDataMessage, std::string()));
    return JsonHelper::getObject(project, "resourcesInUse");
}

std::string ResourcesController::GetResourcesInUse(const std::string &)
{
    return JsonHelper::WriteJsonToString(usedResources(resourcesInUse()));
}

std::string ResourcesController::GetResourcesUsedByDesign(const std::string &)
{
    // The page answers the project with its own edits and the images they use; without a
    // page, the project as last handed over tells.
    const std::string project = Route(ProjectController::GetProjectDataMessage, std::string());
    // The project goes to the page as the text it came in, without being parsed first.
    Json::Value ask(Json::objectValue);
    ask["method"] = WebBrowserController::GetEditorProjectData;
    ask["params"] = project;
    const Json::Value edited = JsonHelper::readObject(
            Route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(ask)));
    // The test is for the member, not for its content: a page that answers with an empty map says
    // that no resource is used, and that is taken over. Only an answer without the member falls
    // back to the stored project.
    const Json::Value inUse = JsonHelper::has(edited, "resourcesInUse")
            ? JsonHelper::getObject(edited, "resourcesInUse")
            : JsonHelper::getObject(JsonHelper::readObject(project), "resourcesInUse");
    Json::Value answer(Json::objectValue);
    answer["paths"] = usedResources(inUse)["resourcesInUse"];
    return JsonHelper::WriteJsonToString(answer);
}

// {"numberOfResourcesInUse", "resourceSelector", "resourcesInUse"} of a "resourcesInUse" map.
Json::Value ResourcesController::usedResources(const Json::Value &inUse)
{
    int count = 0;
    std::string selector;
    Json::Value list(Json::arrayValue);
    for (const std::string &key : inUse.getMemberNames()) {
        const Json::Value member = inUse[key];
        const int counter = elementsCounter(member);
        const Json::Value first = firstBreakpoint(JsonHelper::getMember(member, "breakpoints"));
        // Uses in elements and at breakpoints are added up. A member with a counter of 2 and a
        // first breakpoint holding "#a", "#b" and "#c" adds 5 to the count and sets the selector
        // to "#a". A member with neither is left out of the list. The selector is overwritten by
        // each used member, so the last one in key order decides.
        const bool atBreakpoints = hasEntries(first);
        if (counter <= 0 && !atBreakpoints)
            continue;
        if (counter > 0) {
            selector = "img[src*=\"./\"]";
            count += counter;
        }
        if (atBreakpoints) {
            if (first.isObject())
                selector = first.getMemberNames().front();
            count += static_cast<int>(first.size());
        }
        list.append(key);
    }
    Json::Value answer(Json::objectValue);
    answer["numberOfResourcesInUse"] = count;
    answer["resourceSelector"] = selector;
    answer["resourcesInUse"] = list;
    return answer;
}

std::string ResourcesController::CheckResourcesInUse(const std::string &)
{
    const Json::Value inUse = JsonHelper::readObject(GetResourcesInUse(std::string()));
    Json::Value answer(Json::objectValue);
    // The count includes uses at breakpoints, so a resource that no element counter mentions can
    // still make this true.
    answer["hasResourcesInUse"] = JsonHelper::getInt(inUse, "numberOfResourcesInUse") > 0;
    answer["resourceSelector"] = JsonHelper::getString(inUse, "resourceSelector");
    return JsonHelper::WriteJsonToString(answer);
}

std::string ResourcesController::ExportResources(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "ExportResources");
        return std::string();
    }
    const std::string target = JsonHelper::getString(req, "path");
    const std::string work = workResources();
    // The whole folder is copied without looking at use or names, and the file-system controller's
    // own answer is handed back.
    if (JsonHelper::getBool(req, "all")) {
        Json::Value copy(Json::objectValue);
        copy["source"] = work;
        copy["target"] = target;
        return Route(FS::CopyDirMessage, JsonHelper::WriteJsonToString(copy));
    }
    const bool needFixes = JsonHelper::getBool(req, "need_fixes");
    const Json::Value inUse = resourcesInUse();
    // A refused or failed file turns the result false, but the loop goes on, so the other files
    // are exported all the same.
    bool success = true;
    for (const std::string &key : inUse.getMemberNames()) {
        const Json::Value member = inUse[key];
        // Any breakpoint keeps the resource here, not just the first as in usedResources, so an
        // image needed only at a later breakpoint is exported as well.
        if (elementsCounter(member) <= 0
            && !hasEntries(JsonHelper::getMember(member, "breakpoints")))
            continue;
        // Such an image is not a file of the project. Passing over it does not count as a failure.
        if (isAbsoluteUrl(key))
            continue;
        // The key is the image's address as the page writes it: the file it leads to is the
        // percent-decoded path, where the copy goes too. A page written before names were
        // encoded may name, as it stands, a file whose name holds "%XX".
        const std::string path = EncodeHelper::decodeUrlChars(key);
        const std::string name = needFixes ? urlSafeName(path) : path;
        std::string source = work + "/" + path;
        // The undecoded name is used only when the decoded file is absent and the undecoded one
        // exists. The key is checked before it becomes part of a path that is looked up on disk.
        if (path != key && isSafeResourceKey(key) && !fileExists(source)
            && fileExists(work + "/" + key))
            source = work + "/" + key;
        const std::string destination = target + "/" + name;
        // The key is checked before and after decoding, because decoding can bring in new parts:
        // "%2E%2E/a.png" has no ".." as written but becomes "../a.png". The last test refuses a
        // destination that is the target folder itself.
        if (!isSafeResourceKey(key) || !isSafeResourceKey(path) || !PathUtils::isInside(work, source)
            || !PathUtils::isInside(target, destination)
            || PathUtils::cleanPath(destination) == PathUtils::cleanPath(target)) {
            LogError("ExportResources refused the resource key \"" + key + "\"");
            success = false;
            continue;
        }
        const std::string folder = JsonHelper::pathOf(
                Route(FS::DeleteLastPathComponentMessage, JsonHelper::pathText(destination)));
        // The result is not looked at: if the folder could not be made, the copy below fails and
        // is reported.
        fileOperation(FS::CreateDirectoryMessage,
                      JsonHelper::readObject(JsonHelper::pathText(folder)));
        Json::Value copy(Json::objectValue);
        copy["source"] = source;
        copy["target"] = destination;
        if (!fileOperation(FS::CopyFileMessage, copy)) {
            LogError("ExportResources couldn't copy \"" + key + "\" to \"" + destination + "\"");
            success = false;
        }
    }
    Json::Value answer(Json::objectValue);
    answer["success"] = success;
    return JsonHelper::WriteJsonToString(answer);
}

std::string ResourcesController::ShowResourcesWindow(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    // A type in the request is passed to the window and not stored here. Files are still accepted
    // by m_currentType, which is also the type used when the request names none.
    const std::string type = JsonHelper::getString(req, "type", m_currentType);
    if (m_window) {
        m_window->prepareUI(getFilterForType(type), type, false);
        m_window->showResourcesWindow();
    }
    return std::string();
}

std::string ResourcesController::SelectFromResourceWindow(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    const std::string type = JsonHelper::getString(req, "type", m_currentType);
    if (!m_window)
        return "{}";
    // Differs from ShowResourcesWindow in the last argument and in the answer: what selectFile
    // returns goes back to the caller unchanged. The window has to be prepared first, since
    // selectFile gets no type or filter of its own.
    m_window->prepareUI(getFilterForType(type), type, true);
    return m_window->selectFile();
}
