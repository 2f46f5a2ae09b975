/*
 * Builds and reads page trees held as JSON, so that a test can state a tree in one short line and
 * compare the result as text. makeTree turns a TreeSpec into a project object through makeEntry,
 * and treeText and positionText read the same keys back into strings. pageCalls and param unpack
 * the messages that a recording receiver took in place of the editor, and the file-system class
 * answers folder requests from paths the test chose.
 */
#pragma once

#include "DialogTestSupport.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "ProjectController.h"
#include "WebBrowserController.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The real file services, with the resources folder and the work folder of the test.
class TestFileSystem : public FileSystemController
{
public:
    TestFileSystem(DispatcherManager *dispatcher, std::string resources, std::string work)
        : FileSystemController(dispatcher)
        , m_resources(std::move(resources))
        , m_work(std::move(work))
    { }
    std::string GetNativePath(FileSystemController::EPaths id) override
    {
        if (id == FileSystemController::AppResourcesPath)
            return m_resources;
        if (id == FileSystemController::WorkFolderPath)
            return m_work;
        // Folder ids other than the two above get an empty path.
        return std::string();
    }
    bool LaunchFileWithApp(const std::string &, const std::string &) override { return false; }

private:
    std::string m_resources;
    std::string m_work;
};

// A page tree written compactly: {"A", {"x", "y"}} is page A with variations x and y.
struct PageSpec
{
    std::string name;
    std::vector<std::string> variations;
};
using TreeSpec = std::vector<PageSpec>;

inline Json::Value makeEntry(const std::string &name)
{
    Json::Value entry(Json::objectValue);
    entry["name"] = name;
    // The texts are derived from the name, so content found later shows which page it came from:
    // "A" gives "head of A" and "foot of A".
    entry["html"] = "<html><body>" + name + "</body></html>";
    entry["headerContent"] = "head of " + name;
    entry["footerContent"] = "foot of " + name;
    return entry;
}

inline Json::Value makeTree(const TreeSpec &tree, const std::vector<int> &position)
{
    Json::Value project(Json::objectValue);
    project["pages"] = Json::Value(Json::arrayValue);
    for (const PageSpec &spec : tree) {
        Json::Value page = makeEntry(spec.name);
        // Set even without variations, so a page has an empty array here; a variation gets no
        // "pages" key.
        page["pages"] = Json::Value(Json::arrayValue);
        for (const std::string &variation : spec.variations)
            page["pages"].append(makeEntry(variation));
        project["pages"].append(page);
    }
    project["position"] = Json::Value(Json::arrayValue);
    for (int index : position)
        project["position"].append(index);
    return project;
}

// The tree as text in tree order: "A(x,y) B".
inline std::string treeText(const Json::Value &project)
{
    std::string out;
    for (const Json::Value &page : JsonHelper::getArray(project, "pages")) {
        if (!out.empty())
            out += " ";
        out += JsonHelper::getString(page, "name");
        const Json::Value variations = JsonHelper::getArray(page, "pages");
        if (variations.empty())
            continue;
        out += "(";
        // The comma goes before every name but the first: x and y give "(x,y)".
        for (Json::ArrayIndex j = 0; j < variations.size(); ++j)
            out += (j ? "," : "") + JsonHelper::getString(variations[j], "name");
        out += ")";
    }
    return out;
}

inline std::string positionText(const Json::Value &project)
{
    return JsonHelper::WriteJsonToString(JsonHelper::getArray(project, "position"));
}

// Page methods the editor bridge stand-in received: (method, params text).
inline std::vector<std::pair<int, std::string>> pageCalls(const RecordingReceiver &editor)
{
    std::vector<std::pair<int, std::string>> out;
    for (const std::string &request : editor.requests(WebBrowserController::SendMessageMessage)) {
        const Json::Value r = JsonHelper::readObject(request);
        out.emplace_back(JsonHelper::getInt(r, "method"),
                         JsonHelper::has(r, "params") ? JsonHelper::getString(r, "params")
                                                      : std::string("<none>"));
    }
    return out;
}

inline std::string param(const std::string &paramsText, const char *key)
{
    // The params are JSON text inside the request, so they need a parse of their own.
    return JsonHelper::getString(JsonHelper::readObject(paramsText), key);
}
