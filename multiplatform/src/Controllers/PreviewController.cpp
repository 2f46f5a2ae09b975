/*
 * Exports the project to a fresh "preview" folder and asks the file-system controller to open the
 * current page from it. A subclass fills the browser list through setBrowser and shows it through
 * offerBrowsers; RunPreviewInBrowser later looks up the requested title in that list. The list is
 * kept as JSON text in m_browsers, so both sides parse it on use. The page file is worked out from
 * the project data and the current position, not from the export's answer.
 */
#include "PreviewController.h"

#include "AppController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MainWindowDelegate.h"
#include "MessageCodes.h"
#include "MultipageController.h"
#include "PathUtils.h"
#include "ProjectController.h"

#include <QMetaObject>

namespace {

namespace Codes = MessageCodes;

// The name of the page at position: "Email" unless it names a page [i] or a variation [i, j].
std::string pageName(const Json::Value &project, const Json::Value &position)
{
    // A position of one or two indices names an entry; [] or [0, 1, 2] falls back to "Email".
    if (!position.isArray() || position.size() < 1 || position.size() > 2)
        return "Email";
    Json::Value page = JsonHelper::at(JsonHelper::getArray(project, "pages"),
                                      JsonHelper::intAt(position, 0, -1));
    // The second index counts inside the page found first: [1, 0] is the first variation of the
    // second page.
    if (position.size() == 2)
        page = JsonHelper::at(JsonHelper::getArray(page, "pages"),
                              JsonHelper::intAt(position, 1, -1));
    return JsonHelper::getString(page, "name");
}

} // namespace

PreviewController::PreviewController(MainWindowDelegate *window, DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_window(window)
{
    AddHandler(PreviewController::InitBrowsersInfoMessage, &PreviewController::InitBrowsersInfo);
    AddHandler(PreviewController::RunPreviewInBrowserMessage,
               &PreviewController::RunPreviewInBrowser);
}

PreviewController::~PreviewController() = default;

void PreviewController::setBrowser(const QString &name, const std::string &application)
{
    // The list is parsed, changed and written back as a whole, because the member holds text and
    // not a JSON value.
    Json::Value browsers = JsonHelper::readObject(m_browsers);
    browsers[name.toStdString()] = application;
    m_browsers = JsonHelper::WriteJsonToString(browsers);
}

void PreviewController::offerBrowsers(const std::vector<BrowserEntry> &entries)
{
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        addBrowser(entry->name, entry->icon);
}

void PreviewController::addBrowser(const QString &name, const QPixmap &icon)
{
    if (!m_window)
        return;
    // The slot is found by name and argument types at run time, so renaming it in the window still
    // compiles and shows up just as this logged failure. The direct connection runs it before the
    // call returns.
    if (!QMetaObject::invokeMethod(m_window, "addBrowser", Qt::DirectConnection,
                                   Q_ARG(QString, name), Q_ARG(QPixmap, icon)))
        LogError("The main window could not add the browser \"" + name.toStdString() + "\"");
}

std::string PreviewController::currentPageFile(const std::string &previewFolder)
{
    const Json::Value project =
            JsonHelper::readObject(Route(ProjectController::GetProjectDataMessage, ""));
    const Json::Value current =
            JsonHelper::readObject(Route(MultipageController::GetCurrentPageMessage, ""));
    const std::string name = pageName(project, JsonHelper::getMember(current, "position"));
    const std::string fileName = PathUtils::pageFileName(name);
    // Two checks end in an empty result: a name that gives no file name, and a joined path that
    // would leave the folder.
    const std::string file =
            fileName.empty() ? std::string() : PathUtils::joinInside(previewFolder, fileName);
    if (file.empty())
        LogError("RunPreviewInBrowser skipped the page \"" + name
                 + "\": its name cannot be a file name");
    return file;
}

std::string PreviewController::RunPreviewInBrowser(const std::string &request)
{
    // The project first takes the page's latest state.
    Route(AppController::UpdateProjectActionMessage, "");

    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::has(req, "title")) {
        LogMissing("\"title\"", "RunPreviewInBrowser");
        return std::string();
    }

    Json::Value pathId(Json::objectValue);
    pathId["path_id"] = FileSystemController::WorkFolderPath;
    const std::string work = JsonHelper::getString(
            JsonHelper::readObject(Route(FileSystemController::PathToMessage,
                                         JsonHelper::WriteJsonToString(pathId))),
            "path");
    Json::Value answer(Json::objectValue);
    if (work.empty()) {
        LogError("RunPreviewInBrowser has no work folder");
        answer["success"] = false;
        return JsonHelper::WriteJsonToString(answer);
    }
    const std::string previewFolder = work + "/preview";
    // Removing the folder first keeps pages of an earlier preview, since renamed or deleted, out
    // of the new one.
    Route(FileSystemController::RemoveDirMessage, JsonHelper::pathText(previewFolder));
    Route(ProjectController::ExportAsWebProjectDataMessage, JsonHelper::pathText(previewFolder));

    // Asked after the export, so the file it names has had its chance to be written.
    const std::string file = currentPageFile(previewFolder);
    if (file.empty()) {
        answer["success"] = false;
        return JsonHelper::WriteJsonToString(answer);
    }
    // Only a browser of the list can be named; any other title opens the default handler.
    const Json::Value browsers = JsonHelper::readObject(m_browsers);
    Json::Value open(Json::objectValue);
    open["app"] = JsonHelper::getString(browsers, JsonHelper::getString(req, "title").c_str());
    open["path"] = file;
    Route(FileSystemController::OpenFileMessage, JsonHelper::WriteJsonToString(open));

    // Success means that the page had a usable file name and the open request was sent.
    answer["success"] = true;
    return JsonHelper::WriteJsonToString(answer);
}
