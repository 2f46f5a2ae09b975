/*
 * Manages the pages of a project as a tree of two levels: top pages in "pages", each with its
 * variations in a "pages" array of its own, and the current entry in "position" as [i] or [i, j].
 * The controller keeps no copy between messages: a handler reads the whole project, edits its
 * local copy and sends it back through storeProject. Names tie an entry to its canvas file and to
 * the editor page, so they are kept unique across both levels. After a change the project has to
 * be stored before RefreshPagesUI, which reads it again to fill the dialog and the menu.
 */
#include "MultipageController.h"

#include "AlertsController.h"
#include "AppController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MainWindowController.h"
#include "MainWindowDelegate.h"
#include "MessageCodes.h"
#include "MultipageDelegate.h"
#include "PageNames.h"
#include "PathUtils.h"
#include "ProjectController.h"
#include "WebBrowserController.h"

#include <boost/format.hpp>
#include <utility>

namespace {

const char kBlankPageName[] = "Blank";
// Compared with std::string::size(), so it counts bytes: a name of 35 passes in ChangePageName and
// one of 36 is refused.
const size_t kMaxNameLength = 35;

using Position = MultipageController::Position;

// ---- Positions and entries of the project JSON ----

// A position of one or two integers, or false.
bool readPosition(const Json::Value &value, Position &position)
{
    // Cleared first, so nothing of the caller's old value is left. After a false result the vector
    // may still hold the indices read before the bad one: [3, "a"] leaves {3}. Callers that need a
    // whole position must look at the result.
    position.clear();
    if (!value.isArray() || value.size() < 1 || value.size() > 2)
        return false;
    for (Json::ArrayIndex k = 0; k < value.size(); ++k) {
        const Json::Value &index = value[k];
        if (!index.isInt())
            return false;
        position.push_back(index.asInt());
    }
    return true;
}

Json::Value toJson(const Position &position)
{
    Json::Value array(Json::arrayValue);
    for (int index : position)
        array.append(index);
    return array;
}

// The current position as stored, whatever its length.
Position currentPosition(const Json::Value &project)
{
    Position position;
    // An element that is not an integer becomes 0 and keeps its place, so the length still shows
    // whether a page or a variation is meant. Range and length are judged later by namesEntry.
    for (const Json::Value &index : JsonHelper::getArray(project, "position"))
        position.push_back(index.isInt() ? index.asInt() : 0);
    return position;
}

int pageCount(const Json::Value &project)
{
    return static_cast<int>(JsonHelper::getArray(project, "pages").size());
}

int variationCount(const Json::Value &project, int page)
{
    // A page index out of range counts as having no variations, so callers may ask before they
    // have checked the index.
    const Json::Value pages = JsonHelper::getArray(project, "pages");
    if (page < 0 || page >= static_cast<int>(pages.size()))
        return 0;
    return static_cast<int>(JsonHelper::getArray(pages[page], "pages").size());
}

// Whether position is [i] or [i, j] and names an entry of the tree.
bool namesEntry(const Json::Value &project, const Position &position)
{
    if (position.empty() || position.size() > 2)
        return false;
    // The page index is checked before the variation index, which has a meaning only under an
    // existing page. With two pages, the second having three variations, [1, 2] names an entry
    // while [1, 3] and [2] do not.
    if (position[0] < 0 || position[0] >= pageCount(project))
        return false;
    return position.size() == 1
            || (position[1] >= 0 && position[1] < variationCount(project, position[0]));
}

// The entry at a position naming one, else null.
const Json::Value *entryAt(const Json::Value &project, const Position &position)
{
    // The pointer leads into the caller's project: it holds only while that value lives and its
    // arrays are not changed.
    if (!namesEntry(project, position))
        return nullptr;
    const Json::Value &page = project["pages"][position[0]];
    if (position.size() == 1)
        return &page;
    return &page["pages"][position[1]];
}

Json::Value *entryAt(Json::Value &project, const Position &position)
{
    // The check comes first because the non-const operator[] of Json::Value creates what it does
    // not find, so a wrong index would add empty entries. Writing through the result changes only
    // the caller's copy, which still has to go through storeProject.
    if (!namesEntry(project, position))
        return nullptr;
    Json::Value &page = project["pages"][position[0]];
    if (position.size() == 1)
        return &page;
    return &page["pages"][position[1]];
}

std::string nameAt(const Json::Value &project, const Position &position)
{
    // A position that names nothing gives an empty name and no error; DeletePage tests for that
    // before it searches by name.
    const Json::Value *entry = entryAt(project, position);
    return entry ? JsonHelper::getString(*entry, "name") : std::string();
}

// The position of the entry named name (byte for byte); false when no entry has it.
bool findEntry(const Json::Value &project, const std::string &name, Position &position)
{
    // Searches in tree order, each page before its variations, and stops at the first match. The
    // output position is left alone when nothing matches.
    const Json::Value pages = JsonHelper::getArray(project, "pages");
    for (Json::ArrayIndex i = 0; i < pages.size(); ++i) {
        if (JsonHelper::getString(pages[i], "name") == name) {
            position = {static_cast<int>(i)};
            return true;
        }
        const Json::Value variations = JsonHelper::getArray(pages[i], "pages");
        for (Json::ArrayIndex j = 0; j < variations.size(); ++j) {
            if (JsonHelper::getString(variations[j], "name") == name) {
                position = {static_cast<int>(i), static_cast<int>(j)};
                return true;
            }
        }
    }
    return false;
}

// A new entry with the four texts; a top page also gets its (empty) list of variations.
Json::Value makeEntry(const std::string &name, const Json::Value &from, bool asPage)
{
    // Only the listed members are taken over, so others in the request, such as "position", do not
    // end up in the stored project.
    Json::Value entry(Json::objectValue);
    entry["name"] = name;
    entry["html"] = JsonHelper::getString(from, "html");
    entry["headerContent"] = JsonHelper::getString(from, "headerContent");
    entry["footerContent"] = JsonHelper::getString(from, "footerContent");
    if (asPage)
        entry["pages"] = Json::Value(Json::arrayValue);
    return entry;
}

// A page becoming a variation loses its (empty) variation list; a variation becoming a page
// gets one.
Json::Value asLevel(Json::Value entry, bool asPage)
{
    // The entry arrives by value, so the caller's tree stays as it was until the result is
    // inserted. Dropping "pages" would lose variations, which is why MovePage refuses to turn a
    // page that has some into a variation.
    if (asPage) {
        if (!entry["pages"].isArray())
            entry["pages"] = Json::Value(Json::arrayValue);
    } else {
        entry.removeMember("pages");
    }
    return entry;
}

std::string trimmed(const std::string &text)
{
    const char *blanks = " \t\n\v\f\r";
    // For two blanks, "Home" and one more blank, first is 2 and last is 5, so four characters are
    // taken from index 2. Text of blanks alone has to return early, because substr would throw
    // when given npos as its start.
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

MultipageController::MultipageController(LazyDialog<MultipageDelegate> dialog,
                                         MainWindowDelegate *mainWindow,
                                         DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_dialog(std::move(dialog))
    , m_mainWindow(mainWindow)
{
    // Fills the dialog at the moment it is built. Until then clearUI and addPageToUI pass it by,
    // so this callback is what gives a late dialog the present page list.
    m_dialog.onBuild([this](MultipageDelegate *built) {
        forEachPageEntry([built](const Position &position, const std::string &name) {
            built->addPage(name, Position(position));
        });
    });
    AddHandler(InitMultipageMessage, &MultipageController::InitMultipage);
    AddHandler(LoadPagesMessage, &MultipageController::LoadPages);
    AddHandler(DuplicatePageMessage, &MultipageController::DuplicatePage);
    AddHandler(AddPageMessage, &MultipageController::AddPage);
    AddHandler(AddBlankPageMessage, &MultipageController::AddBlankPage);
    AddHandler(DeletePageMessage, &MultipageController::DeletePage);
    AddHandler(MovePageMessage, &MultipageController::MovePage);
    AddHandler(ActivatePageInPositionMessage, &MultipageController::ActivatePageInPosition);
    AddHandler(ActivateNextPageMessage, &MultipageController::ActivateNextPage);
    AddHandler(ActivatePrevPageMessage, &MultipageController::ActivatePrevPage);
    AddHandler(RefreshPagesUIMessage, &MultipageController::RefreshPagesUI);
    AddHandler(ChangePageNameMessage, &MultipageController::ChangePageName);
    AddHandler(GetCurrentPageMessage, &MultipageController::GetCurrentPage);
    AddHandler(ShowPageManagerMessage, &MultipageController::ShowPageManager);
    AddHandler(SavePageHeaderContentMessage, &MultipageController::SavePageHeaderContent);
    AddHandler(GetPageHeaderContentMessage, &MultipageController::GetPageHeaderContent);
    AddHandler(SavePageFooterContentMessage, &MultipageController::SavePageFooterContent);
    AddHandler(GetPageFooterContentMessage, &MultipageController::GetPageFooterContent);
}

MultipageController::~MultipageController() = default;

// ---- Common steps ----

Json::Value MultipageController::readProject()
{
    // The project arrives as JSON text and is parsed into a separate value. Edits to it have no
    // effect elsewhere until storeProject sends it back.
    return JsonHelper::readObject(Route(ProjectController::GetProjectDataMessage, ""));
}

Json::Value MultipageController::storeProject(const Json::Value &project)
{
    // The answer is parsed as a project too; DeletePage goes on with it when it contains "pages".
    return JsonHelper::readObject(Route(ProjectController::SetProjectDataMessage,
                                        JsonHelper::WriteJsonToString(project)));
}

void MultipageController::updateStep()
{
    // The handlers that use this call it before readProject, so the copy they then edit already
    // includes whatever the message changed in the project.
    Route(AppController::UpdateProjectActionMessage, "");
}

void MultipageController::editorMessage(int method)
{
    Json::Value request(Json::objectValue);
    request["method"] = method;
    Route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(request));
}

void MultipageController::editorMessage(int method, const std::string &params)
{
    // The parameters travel as a string inside the request, not as a nested object. The overload
    // for Json::Value therefore writes its value to text first: {"pageName": "Home"} becomes one
    // quoted string under "params".
    Json::Value request(Json::objectValue);
    request["method"] = method;
    request["params"] = params;
    Route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(request));
}

void MultipageController::editorMessage(int method, const Json::Value &params)
{
    editorMessage(method, JsonHelper::WriteJsonToString(params));
}

void MultipageController::announceName(const std::string &name)
{
    Json::Value request(Json::objectValue);
    request["name"] = name;
    Route(MainWindowController::SetPageNameToUIMessage, JsonHelper::WriteJsonToString(request));
}

void MultipageController::activatePage(const std::string &name)
{
    // Tells the editor and the main window which page to show, but does not touch the stored
    // position. Callers have to set "position" and store the project themselves.
    Json::Value params(Json::objectValue);
    params["pageName"] = name;
    editorMessage(WebBrowserController::ActivateEditorPage, params);
    announceName(name);
}

std::string MultipageController::pagePath(const std::string &name, const char *handler)
{
    // The path is relative and uses the same pageFileName as writeCanvasFile, so the editor is
    // pointed at the file that was written. An empty result means the name can not be used; the
    // handler name serves only the log line.
    const std::string fileName = PathUtils::pageFileName(name);
    if (fileName.empty()) {
        LogError((boost::format("Page name \"%1%\" can not be a file name on %2%") % name % handler)
                         .str());
        return std::string();
    }
    return "canvas/" + fileName;
}

void MultipageController::loadEditorPage(const std::string &name, const char *handler)
{
    const std::string path = pagePath(name, handler);
    // The refusal has been logged by pagePath already; the editor is not asked to load a page
    // without a path.
    if (path.empty())
        return;
    Json::Value params(Json::objectValue);
    params["pageName"] = name;
    params["pagePath"] = path;
    editorMessage(WebBrowserController::LoadEditorPage, params);
}

void MultipageController::writeCanvasFile(const std::string &name, const std::string &html)
{
    // Puts the page's HTML under the work folder. Failure is logged and not returned, so AddPage
    // carries on without the file.
    Json::Value request(Json::objectValue);
    request["path_id"] = FileSystemController::WorkFolderPath;
    const std::string work = JsonHelper::getString(
            JsonHelper::readObject(Route(FileSystemController::PathToMessage,
                                         JsonHelper::WriteJsonToString(request))),
            "path");
    // An empty work folder has to be caught here, since joining it would give
    // "/editor/email/canvas" at the root of the file system.
    const std::string path = work.empty()
            ? std::string()
            : PathUtils::joinInside(work + "/editor/email/canvas", PathUtils::pageFileName(name));
    if (path.empty()) {
        LogError((boost::format("AddPage could not place the page file of \"%1%\"") % name).str());
        return;
    }
    Json::Value file(Json::objectValue);
    file["path"] = path;
    file["content"] = html;
    const Json::Value answer = JsonHelper::readObject(Route(
            FileSystemController::SetFileContentsMessage, JsonHelper::WriteJsonToString(file)));
    // The default false makes an answer without "success" count as a failed write.
    if (!JsonHelper::getBool(answer, "success", false))
        LogError((boost::format("AddPage could not write the page file \"%1%\"") % path).str());
}

void MultipageController::refusePosition(const char *handler)
{
    LogError((boost::format("Invalid \"position\" param on %1%") % handler).str());
}

// ---- Page lists ----

void MultipageController::clearUI()
{
    // A dialog not built yet gets the list when it is.
    if (MultipageDelegate *dialog = m_dialog.built())
        dialog->clearPages();
    if (m_mainWindow)
        m_mainWindow->clearPages();
}

void MultipageController::addPageToUI(const Position &position, const std::string &name)
{
    // The dialog and the menu get the same entries in the same order; either may be absent, and
    // the other is still filled.
    if (MultipageDelegate *dialog = m_dialog.built())
        dialog->addPage(name, Position(position));
    if (m_mainWindow)
        m_mainWindow->addPageToMenu(name, position);
}

void MultipageController::showPageManager()
{
    // A request that came from the open dialog itself does not open it again.
    if (!m_dialog || m_dialog->isVisible())
        return;
    m_dialog->exec();
}

// ---- Helpers of the name rules ----

std::string MultipageController::generateName(const Json::Value &project,
                                              const std::string &base) const
{
    return PageNames::generateName(project, base);
}

bool MultipageController::checkNameExists(const Json::Value &project, const std::string &name) const
{
    return PageNames::checkNameExists(project, name);
}

Position MultipageController::updateCurrentPagePositionByName(const Json::Value &project,
                                                              const std::string &name)
{
    // Despite its name it changes nothing: it returns the position and the caller writes it into
    // the project. When no entry has the name, the miss is logged and the first page is the
    // answer.
    const Json::Value pages = JsonHelper::getArray(project, "pages");
    for (Json::ArrayIndex i = 0; i < pages.size(); ++i) {
        if (JsonHelper::getString(pages[i], "name") == name)
            return {static_cast<int>(i)};
        const Json::Value variations = JsonHelper::getArray(pages[i], "pages");
        for (Json::ArrayIndex j = 0; j < variations.size(); ++j) {
            if (JsonHelper::getString(variations[j], "name") == name)
                return {static_cast<int>(i), static_cast<int>(j)};
        }
    }
    LogError((boost::format("Could not find name \"%1%\" in the variations list, not updating "
                            "current index")
              % name)
                     .str());
    return {0};
}

bool MultipageController::checkSamePosition(const Json::Value &project,
                                            const Position &position) const
{
    return currentPosition(project) == position;
}

bool MultipageController::nameTaken(const Json::Value &project, const std::string &name,
                                    const Position &own) const
{
    // Other entries are compared after lowering both names, so "HOME" blocks "home". The entry at
    // the given own position blocks only its exact present name: "Home" may become "home", but
    // "Home" again counts as taken.
    const std::string wanted = PathUtils::asciiLower(name);
    const Json::Value pages = JsonHelper::getArray(project, "pages");
    auto taken = [&](const Json::Value &entry, const Position &at) {
        const std::string entryName = JsonHelper::getString(entry, "name");
        // The entry's own name counts byte for byte, so a change of letter case is allowed.
        return at == own ? entryName == name : PathUtils::asciiLower(entryName) == wanted;
    };
    for (Json::ArrayIndex i = 0; i < pages.size(); ++i) {
        const int page = static_cast<int>(i);
        if (taken(pages[i], {page}))
            return true;
        const Json::Value variations = JsonHelper::getArray(pages[i], "pages");
        for (Json::ArrayIndex j = 0; j < variations.size(); ++j) {
            if (taken(variations[j], {page, static_cast<int>(j)}))
                return true;
        }
    }
    return false;
}

// ---- Handlers that show and walk the tree ----

std::string MultipageController::InitMultipage(const std::string &)
{
    const Json::Value project = readProject();
    // Only the current page is loaded here; LoadPages asks for the others later.
    const std::string name = nameAt(project, currentPosition(project));
    loadEditorPage(name, "InitMultipage");
    RefreshPagesUI("");
    announceName(name);
    return "";
}

std::string MultipageController::LoadPages(const std::string &)
{
    const Json::Value project = readProject();
    const Position current = currentPosition(project);
    const Json::Value pages = JsonHelper::getArray(project, "pages");
    // Loads everything except the current entry, with the variations of a page before the page
    // itself. For page A with a1 and a2, then page B, and the current position [0, 1], the
    // requests are a1, A, B.
    for (Json::ArrayIndex i = 0; i < pages.size(); ++i) {
        const int page = static_cast<int>(i);
        const Json::Value variations = JsonHelper::getArray(pages[i], "pages");
        for (Json::ArrayIndex j = 0; j < variations.size(); ++j) {
            if (current != Position {page, static_cast<int>(j)})
                loadEditorPage(JsonHelper::getString(variations[j], "name"), "LoadPages");
        }
        if (current != Position {page})
            loadEditorPage(JsonHelper::getString(pages[i], "name"), "LoadPages");
    }
    // The literal is wrapped in std::string because it would convert equally well to Json::Value,
    // which would make the overloaded call ambiguous. The notice comes after all load requests.
    editorMessage(WebBrowserController::NotifyPagesLoaded, std::string("{}"));
    return "";
}

std::string MultipageController::ActivatePageInPosition(const std::string &request)
{
    updateStep();
    const Json::Value req = JsonHelper::readObject(request);
    Json::Value project = readProject();
    Position position;
    // readPosition has to come first, since namesEntry uses the vector it fills. On refusal
    // nothing is stored or shown, so the current entry stays.
    if (!readPosition(JsonHelper::getMember(req, "position"), position)
        || !namesEntry(project, position)) {
        refusePosition("ActivatePageInPosition");
        return "";
    }
    project["position"] = toJson(position);
    activatePage(nameAt(project, position));
    storeProject(project);
    return "";
}

std::string MultipageController::ActivateNextPage(const std::string &)
{
    updateStep();
    Json::Value project = readProject();
    const Position current = currentPosition(project);
    const int pages = pageCount(project);
    // A stored position that names no entry starts over at the first page. Otherwise the walk goes
    // through the tree in order and wraps round: with page A holding a1 and a2, followed by page
    // B, it visits [0], [0, 0], [0, 1], [1] and then [0] again.
    Position next {0};
    if (namesEntry(project, current)) {
        const int i = current[0];
        const bool lastPage = i == pages - 1;
        if (current.size() == 1) {
            if (variationCount(project, i) > 0)
                next = {i, 0};
            else
                next = lastPage ? Position {0} : Position {i + 1};
        } else if (current[1] == variationCount(project, i) - 1) {
            next = lastPage ? Position {0} : Position {i + 1};
        } else {
            next = {i, current[1] + 1};
        }
    }
    project["position"] = toJson(next);
    activatePage(nameAt(project, next));
    storeProject(project);
    return "";
}

std::string MultipageController::ActivatePrevPage(const std::string &)
{
    updateStep();
    Json::Value project = readProject();
    const Position current = currentPosition(project);
    const int pages = pageCount(project);
    // The entry before page i in tree order: the last variation of page i, or page i itself.
    auto lastEntryOf = [&](int i) {
        const int variations = variationCount(project, i);
        return variations > 0 ? Position {i, variations - 1} : Position {i};
    };
    // The reverse of ActivateNextPage. With page A holding a1 and a2, followed by page B, stepping
    // back from [0] wraps to [1], then come [0, 1], [0, 0] and [0]. A position that names no entry
    // goes to the first page here too.
    Position previous {0};
    if (namesEntry(project, current)) {
        const int i = current[0];
        if (current.size() == 2)
            previous = current[1] == 0 ? Position {i} : Position {i, current[1] - 1};
        else if (pages == 1)
            previous = lastEntryOf(i);
        else
            previous = lastEntryOf(i > 0 ? i - 1 : pages - 1);
    }
    project["position"] = toJson(previous);
    activatePage(nameAt(project, previous));
    storeProject(project);
    return "";
}

std::string MultipageController::RefreshPagesUI(const std::string &)
{
    // The lists are emptied and filled anew from the stored project, not from a caller's copy. A
    // handler that has changed the tree must therefore store it before calling this.
    clearUI();
    forEachPageEntry([this](const Position &position, const std::string &name) {
        addPageToUI(position, name);
    });
    return "";
}

void MultipageController::forEachPageEntry(
        const std::function<void(const Position &, const std::string &)> &add)
{
    // Gives out each page before its variations, in stored order. Both RefreshPagesUI and the
    // dialog's build callback use it, so a dialog built late shows the same list as one that was
    // kept up to date.
    const Json::Value project = readProject();
    const Json::Value pages = JsonHelper::getArray(project, "pages");
    for (Json::ArrayIndex i = 0; i < pages.size(); ++i) {
        const int page = static_cast<int>(i);
        add({page}, JsonHelper::getString(pages[i], "name"));
        const Json::Value variations = JsonHelper::getArray(pages[i], "pages");
        for (Json::ArrayIndex j = 0; j < variations.size(); ++j)
            add({page, static_cast<int>(j)}, JsonHelper::getString(variations[j], "name"));
    }
}

std::string MultipageController::GetCurrentPage(const std::string &)
{
    const Json::Value project = readProject();
    Json::Value position = JsonHelper::getArray(project, "position");
    // A project without a position counts as being on its first page, so the answer is
    // {"position": [0]} and not an empty array.
    if (position.empty())
        position.append(0);
    Json::Value answer(Json::objectValue);
    answer["position"] = position;
    return JsonHelper::WriteJsonToString(answer);
}

std::string MultipageController::ShowPageManager(const std::string &)
{
    showPageManager();
    return "";
}

std::string MultipageController::saveHeaderOrFooter(const std::string &request, const char *key,
                                                    const char *handler)
{
    const Json::Value req = JsonHelper::readObject(request);
    // A request without a text in "content" is dropped silently and the stored header or footer
    // stays.
    if (!JsonHelper::hasString(req, "content"))
        return "";
    Position position;
    // Asks GetCurrentPage and not currentPosition, so that an empty stored position means the
    // first page. An empty vector would be refused by entryAt.
    readPosition(JsonHelper::getArray(JsonHelper::readObject(GetCurrentPage("")), "position"),
                 position);
    Json::Value project = readProject();
    Json::Value *entry = entryAt(project, position);
    if (!entry) {
        refusePosition(handler);
        return "";
    }
    (*entry)[key] = JsonHelper::getString(req, "content");
    // The entry pointer leads into this project value, so the text just assigned is part of what
    // is sent.
    storeProject(project);
    return "";
}

std::string MultipageController::headerOrFooter(const char *key)
{
    Position position;
    readPosition(JsonHelper::getArray(JsonHelper::readObject(GetCurrentPage("")), "position"),
                 position);
    const Json::Value project = readProject();
    const Json::Value *entry = entryAt(project, position);
    Json::Value answer(Json::objectValue);
    // The key names both the member read and the member of the answer. Unlike saving, reading from
    // a position that names no entry is not logged and gives an empty text.
    answer[key] = entry ? JsonHelper::getString(*entry, key) : std::string();
    return JsonHelper::WriteJsonToString(answer);
}

std::string MultipageController::SavePageHeaderContent(const std::string &request)
{
    return saveHeaderOrFooter(request, "headerContent", "SavePageHeaderContent");
}

std::string MultipageController::GetPageHeaderContent(const std::string &)
{
    return headerOrFooter("headerContent");
}

std::string MultipageController::SavePageFooterContent(const std::string &request)
{
    return saveHeaderOrFooter(request, "footerContent", "SavePageFooterContent");
}

std::string MultipageController::GetPageFooterContent(const std::string &)
{
    return headerOrFooter("footerContent");
}

// ---- Handlers that change the tree ----

std::string MultipageController::AddPage(const std::string &request)
{
    updateStep();
    const Json::Value req = JsonHelper::readObject(request);
    Json::Value project = readProject();
    // A given position names the entry to insert after, not the index of the new one. Without it
    // the entry becomes the last top page.
    const bool placed = JsonHelper::has(req, "position");
    Position at;
    if (placed) {
        // A variation goes under an existing page; other positions follow the index rules.
        if (!readPosition(JsonHelper::getMember(req, "position"), at)
            || (at.size() == 2 && (at[0] < 0 || at[0] >= pageCount(project)))) {
            refusePosition("AddPage");
            return "";
        }
    }

    // Page names become file names: unsafe characters go, and the name is made unique.
    const std::string requested = JsonHelper::getString(req, "name");
    // Only a change made by safePageName is logged. A change made by generateName alone, to keep
    // names apart, is not.
    const std::string safe = PageNames::safePageName(requested);
    const std::string name = generateName(project, safe);
    if (safe != requested)
        LogError((boost::format("Page name \"%1%\" changed to \"%2%\" on AddPage: page names "
                                "become file names")
                  % requested % name)
                         .str());

    // Makes sure there is an array to insert into when the project has no pages yet.
    if (!project["pages"].isArray())
        project["pages"] = Json::Value(Json::arrayValue);
    if (at.size() == 2) {
        Json::Value &page = project["pages"][at[0]];
        const Json::Value variations = JsonHelper::getArray(page, "pages");
        const int last = static_cast<int>(variations.size()) - 1;
        // With three variations last is 2: [0, 1] inserts at index 2, while [0, 2] and [0, -1]
        // both append at index 3.
        const int index = (at[1] == last || at[1] < 0) ? last + 1 : at[1] + 1;
        page["pages"] = JsonHelper::insertIntoArray(variations, index, makeEntry(name, req, false));
    } else {
        const int last = pageCount(project) - 1;
        // With four pages last is 3: [1] inserts at index 2, and [3] or no position appends at
        // index 4. A negative index appends as well and is logged below.
        const bool append = at.empty() || at[0] == last || at[0] < 0;
        const int index = append ? last + 1 : at[0] + 1;
        project["pages"] =
                JsonHelper::insertIntoArray(project["pages"], index, makeEntry(name, req, true));
        if (!at.empty() && at[0] < 0)
            LogError("Index value is smaller than 0");
    }

    // The new entry is found by its name, which is unique by now, so the stored position does not
    // depend on repeating the index arithmetic above.
    project["position"] = toJson(updateCurrentPagePositionByName(project, name));
    storeProject(project);
    RefreshPagesUI("");
    // Opened only when the request gave a position, so AddBlankPage, which sends none, does not
    // bring up the dialog. The steps below wait until this call returns.
    if (placed)
        showPageManager();
    editorMessage(WebBrowserController::RefreshEditorPages);
    // The file is written before NotifyPageAdded, because that message hands the editor the path
    // of this very file.
    writeCanvasFile(name, JsonHelper::getString(req, "html"));
    Json::Value params(Json::objectValue);
    params["pageName"] = name;
    params["pagePath"] = pagePath(name, "AddPage");
    editorMessage(WebBrowserController::NotifyPageAdded, params);
    // The new entry is current: the editor page shows it.
    activatePage(name);
    return "";
}

std::string MultipageController::AddBlankPage(const std::string &)
{
    updateStep();
    Json::Value pathRequest(Json::objectValue);
    pathRequest["path_id"] = FileSystemController::AppResourcesPath;
    const std::string resources = JsonHelper::getString(
            JsonHelper::readObject(Route(FileSystemController::PathToMessage,
                                         JsonHelper::WriteJsonToString(pathRequest))),
            "path");
    Json::Value fileRequest(Json::objectValue);
    fileRequest["path"] = resources + "/editor/email/canvas/index.html";
    const std::string html = JsonHelper::getString(
            JsonHelper::readObject(Route(FileSystemController::GetFileContentsMessage,
                                         JsonHelper::WriteJsonToString(fileRequest))),
            "content");

    // The request has no "position", so AddPage puts the blank page last among the top pages. When
    // "Blank" is already in use, generateName in AddPage sees to a different name.
    Json::Value page(Json::objectValue);
    page["name"] = kBlankPageName;
    page["html"] = html;
    page["headerContent"] = "";
    page["footerContent"] = "";
    return AddPage(JsonHelper::WriteJsonToString(page));
}

std::string MultipageController::DuplicatePage(const std::string &request)
{
    updateStep();
    Json::Value req = JsonHelper::readObject(request);
    const Json::Value project = readProject();
    Position source = currentPosition(project);
    // The current entry is the source unless the request names another. A malformed position
    // clears the source, so the request is refused below and does not copy the current or a
    // half-read entry.
    if (JsonHelper::has(req, "position")
        && !readPosition(JsonHelper::getMember(req, "position"), source))
        source.clear();
    const Json::Value *entry = entryAt(project, source);
    if (!entry) {
        refusePosition("DuplicatePage");
        return "";
    }
    // The request itself is filled with the source's texts and sent on. A "position" in it stays,
    // so duplicating [1] puts the copy at [2]. Without one the copy becomes the last top page,
    // even when the source is a variation.
    for (const char *key : {"name", "html", "headerContent", "footerContent"})
        req[key] = JsonHelper::getString(*entry, key);
    return AddPage(JsonHelper::WriteJsonToString(req));
}

std::string MultipageController::DeletePage(const std::string &request)
{
    Json::Value project = readProject();
    const Json::Value req = JsonHelper::readObject(request);
    Position removed;
    if (!readPosition(JsonHelper::getMember(req, "position"), removed)
        || !namesEntry(project, removed)) {
        refusePosition("DeletePage");
        return "";
    }
    // When false, the variations of a removed page live on as top pages at the end of the list.
    // That is also why the only page may be removed if it has variations and this is false.
    const bool deleteChildren = JsonHelper::getBool(req, "deleteChildren", false);
    Position current = currentPosition(project);
    // Remembered now because the removal renumbers positions; the name still identifies the entry
    // afterwards.
    const std::string shownName = nameAt(project, current);
    const int r = removed[0];

    // The tree never loses its last page.
    if (removed.size() == 1 && pageCount(project) == 1
        && (deleteChildren || variationCount(project, r) == 0)) {
        const std::string message = "Trying to remove all available variations";
        LogError(message);
        Route(AlertsController::DisplayEditorAlertDialogMessage, JsonHelper::alertText(message));
        return "";
    }

    // Where the current entry will be, worked out before anything is removed.
    bool announce = false;
    const bool currentIsVariation = current.size() == 2;
    if (removed.size() == 1 && !current.empty() && current[0] > r) {
        // A page before the current one goes, so the page index moves down by one: removing [1]
        // turns [3, 0] into [2, 0].
        current[0] -= 1;
    } else if (current == removed) {
        announce = true;
    } else if (removed.size() == 1 && currentIsVariation && current[0] == r) {
        // The page above the current variation goes. Its index now stands for whatever page
        // follows; if the variation itself becomes a page, the search by name further down finds
        // it again.
        current = {r};
        announce = deleteChildren;
    } else if (removed.size() == 2 && currentIsVariation && current[0] == r
               && current[1] > removed[1]) {
        // An earlier variation of the same page goes: removing [2, 0] turns [2, 3] into [2, 2].
        current = {r, current[1] - 1};
        announce = deleteChildren;
    } else if (removed.size() == 2 && !current.empty() && current[0] == r
               && (current.size() == 1 || current[1] < removed[1])) {
        announce = deleteChildren;
    }

    Json::Value &pages = project["pages"];
    std::string removedName;
    if (removed.size() == 1) {
        // The variations are appended while their page is still in place, and the page is erased
        // afterwards. Pages A with a1 and a2, then B, become A, B, a1, a2 and then B, a1, a2. If
        // a1 was current, its position goes from [0, 0] by way of [0] to [1].
        if (!deleteChildren) {
            for (const Json::Value &variation : JsonHelper::getArray(pages[r], "pages"))
                pages.append(asLevel(variation, true));
        }
        removedName = JsonHelper::getString(pages[r], "name");
        pages = JsonHelper::eraseIntoArray(pages, r);
    } else {
        Json::Value &page = pages[r];
        // Read before the erase, since the editor has to be told the name of the entry that has
        // gone.
        removedName = JsonHelper::getString(page["pages"][removed[1]], "name");
        page["pages"] = JsonHelper::eraseIntoArray(page["pages"], removed[1]);
    }
    Json::Value params(Json::objectValue);
    params["pageName"] = removedName;
    editorMessage(WebBrowserController::NotifyPageDeleted, params);

    // Repair the current position against the changed tree.
    if (current.size() == 2
        && (current[1] < 0 || current[1] >= variationCount(project, current[0])))
        current = {current[0] + 1};
    // Covers the removal of the last page while it was current: with two pages left as one, [1] is
    // out of range and becomes [0]. It also catches the step to the next page just above when
    // there is no next page.
    if (current.size() == 1 && (current[0] < 0 || current[0] >= pageCount(project)))
        current = {0};
    // The entry on show stays current while it stays in the tree (a variation of a removed
    // page that became a page), so the editor page and the position keep naming it.
    Position kept;
    if (!shownName.empty() && nameAt(project, current) != shownName
        && findEntry(project, shownName, kept))
        current = kept;
    project["position"] = toJson(current);

    // The stored project as answered is used for the name to show; the local copy stands in when
    // the answer has no "pages".
    Json::Value stored = storeProject(project);
    if (!JsonHelper::has(stored, "pages"))
        stored = project;
    if (announce)
        activatePage(nameAt(stored, currentPosition(stored)));
    // Runs after storing, as the lists are read from the stored project, and also when the entry
    // on show has not changed, because other positions may have moved.
    RefreshPagesUI("");
    editorMessage(WebBrowserController::RefreshEditorPages);
    return "";
}

std::string MultipageController::MovePage(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    Json::Value project = readProject();
    Position from;
    Position to;
    // The order of the tests matters: to[0] may be read only after readPosition has succeeded,
    // which guarantees at least one index.
    if (!readPosition(JsonHelper::getMember(req, "initial_pos"), from) || !namesEntry(project, from)
        || !readPosition(JsonHelper::getMember(req, "new_pos"), to) || to[0] < 0) {
        refusePosition("MovePage");
        return "";
    }
    // The target indices count the tree with the moved entry still in place.
    const bool movingPage = from.size() == 1;
    // Taking a page out moves the pages behind it down by one, so a later target is lowered to
    // match. Moving [0] to [2] in A, B, C gives f = 1 and the result B, A, C: the page lands
    // before the one that had index 2. A moved variation leaves the page count alone and needs no
    // correction.
    int f = to[0];
    if (movingPage && from[0] < f)
        f -= 1;
    if (to.size() == 2) {
        // Counts the pages as they will be once the moved one is out, because f already refers to
        // that list.
        const int pagesAfter = pageCount(project) - (movingPage ? 1 : 0);
        // Only pages without variations become variations, and only of an existing page.
        if (to[1] < 0 || f >= pagesAfter || (movingPage && variationCount(project, from[0]) > 0)) {
            refusePosition("MovePage");
            return "";
        }
    }
    // Kept as a name because the move can change the position of any entry, including the current
    // one; it is looked up again after the insertion.
    const std::string currentName = nameAt(project, currentPosition(project));

    Json::Value &pages = project["pages"];
    Json::Value moved;
    if (movingPage) {
        // Copied out before the erase, which would otherwise lose the entry with its texts and
        // variations.
        moved = pages[from[0]];
        pages = JsonHelper::eraseIntoArray(pages, from[0]);
    } else {
        Json::Value &page = pages[from[0]];
        moved = page["pages"][from[1]];
        page["pages"] = JsonHelper::eraseIntoArray(page["pages"], from[1]);
    }

    if (to.size() == 1) {
        pages = JsonHelper::insertIntoArray(pages, f, asLevel(moved, true));
    } else {
        // The same correction as for pages, needed only within one page: moving [0, 0] to [0, 2]
        // in a, b, c gives g = 1 and the result b, a, c.
        int g = to[1];
        if (!movingPage && from[0] == f && from[1] < g)
            g -= 1;
        Json::Value &page = pages[f];
        page["pages"] = JsonHelper::insertIntoArray(JsonHelper::getArray(page, "pages"), g,
                                                    asLevel(moved, false));
    }

    // The same entry stays current under its new position. The editor gets no activation, since
    // the page on show is still the same.
    project["position"] = toJson(updateCurrentPagePositionByName(project, currentName));
    storeProject(project);
    RefreshPagesUI("");
    return "";
}

std::string MultipageController::ChangePageName(const std::string &request)
{
    Json::Value project = readProject();
    const Json::Value req = JsonHelper::readObject(request);
    const std::string name = trimmed(JsonHelper::getString(req, "name"));
    // The name in the answer depends on the outcome: the new name on success, the first 35 bytes
    // of one that is too long, and the entry's present name after other naming errors. For a bad
    // position it is the trimmed request.
    std::string answerName = name;
    Position position;
    if (!readPosition(JsonHelper::getMember(req, "position"), position)
        || !namesEntry(project, position)) {
        refusePosition("ChangePageName");
        Json::Value answer(Json::objectValue);
        answer["success"] = false;
        answer["name"] = name;
        return JsonHelper::WriteJsonToString(answer);
    }

    std::string error;
    bool duplicate = false;
    // The first error found is the one reported; the character check below sets its own text only
    // when none of these applied.
    if (name.empty()) {
        error = "The name is empty.";
    } else if (name.size() > kMaxNameLength) {
        error = (boost::format("Layout names can not contain more than %1% characters.")
                 % kMaxNameLength)
                        .str();
        answerName = name.substr(0, kMaxNameLength);
    } else if (nameTaken(project, name, position)) {
        error = (boost::format("The selected name \"%1%\" already exists.") % name).str();
        duplicate = true;
    }
    if (!duplicate) {
        Json::Value check(Json::objectValue);
        check["fileName"] = name;
        const bool badCharacters = JsonHelper::getBool(
                JsonHelper::readObject(
                        Route(FileSystemController::CheckFileNameHasNoValidCharsMessage,
                              JsonHelper::WriteJsonToString(check))),
                "result", false);
        // Names that can not be file names at all ("..", control bytes) are refused alike.
        if (error.empty() && (badCharacters || PathUtils::pageFileName(name).empty()))
            error = "The following characters  \\ / : * ? \" < > | are not allowed in the "
                    "layout name.";
    }

    bool success = false;
    // Can not be null here: the same position was checked against this same copy above.
    Json::Value *entry = entryAt(project, position);
    if (!error.empty()) {
        if (name.size() <= kMaxNameLength)
            answerName = JsonHelper::getString(*entry, "name");
        Route(AlertsController::DisplayEditorAlertDialogMessage, JsonHelper::alertText(error));
    } else {
        // Taken before the name is overwritten, because the editor needs the old name to know
        // which page to rename.
        const std::string oldName = JsonHelper::getString(*entry, "name");
        (*entry)["name"] = name;
        Json::Value params(Json::objectValue);
        params["oldName"] = oldName;
        params["newName"] = name;
        editorMessage(WebBrowserController::NotifyPageRenamed, params);
        // Stored before the lists are refreshed, which read the project again.
        storeProject(project);
        RefreshPagesUI("");
        // The window shows the name of the current entry only, so renaming another page does not
        // announce anything.
        if (checkSamePosition(project, position))
            announceName(name);
        success = true;
    }
    // Sent after a refused name as well as after a successful change; only the early return for a
    // bad position skips it.
    editorMessage(WebBrowserController::RefreshEditorPages);
    Json::Value answer(Json::objectValue);
    answer["success"] = success;
    answer["name"] = answerName;
    return JsonHelper::WriteJsonToString(answer);
}
