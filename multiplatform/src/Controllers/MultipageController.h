#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <functional>
#include <json/json.h>
#include <string>
#include <vector>

class MainWindowDelegate;
class MultipageDelegate;

// The page tree of the open project: pages and their variations, the current position, and
// every edit of the tree. It keeps no copy: each handler reads the project (10100), works on
// its "pages" and "position", stores it back whole (10101) and then tells the editor page, the
// page manager dialog and the main window's pages menu. A position is [i] (page i) or [i, j]
// (variation j of page i).
class MultipageController : public MessageReceiver
{
public:
    enum MessageType {
        InitMultipageMessage = 32100,
        LoadPagesMessage = 32101,
        DuplicatePageMessage = 32102,
        AddPageMessage = 32103,
        AddBlankPageMessage = 32104,
        DeletePageMessage = 32105,
        MovePageMessage = 32106,
        ActivatePageInPositionMessage = 32107,
        ActivateNextPageMessage = 32108,
        ActivatePrevPageMessage = 32109,
        RefreshPagesUIMessage = 32110,
        ChangePageNameMessage = 32111,
        GetCurrentPageMessage = 32112,
        ShowPageManagerMessage = 32113,
        SavePageHeaderContentMessage = 32114,
        GetPageHeaderContentMessage = 32115,
        SavePageFooterContentMessage = 32116,
        GetPageFooterContentMessage = 32117,
    };

    using Position = std::vector<int>;

    // None of the three is owned; the dialog and the main window may be null (no lists).
    // A dialog built later (when first shown) gets the page list then.
    MultipageController(LazyDialog<MultipageDelegate> dialog, MainWindowDelegate *mainWindow,
                        DispatcherManager *dispatcher);
    virtual ~MultipageController();

    virtual std::string InitMultipage(const std::string &request);
    virtual std::string LoadPages(const std::string &request);
    virtual std::string AddPage(const std::string &request);
    virtual std::string AddBlankPage(const std::string &request);
    virtual std::string DuplicatePage(const std::string &request);
    virtual std::string DeletePage(const std::string &request);
    virtual std::string MovePage(const std::string &request);
    virtual std::string ActivatePageInPosition(const std::string &request);
    virtual std::string ActivateNextPage(const std::string &request);
    virtual std::string ActivatePrevPage(const std::string &request);
    virtual std::string RefreshPagesUI(const std::string &request);
    virtual std::string ChangePageName(const std::string &request);
    virtual std::string GetCurrentPage(const std::string &request);
    virtual std::string ShowPageManager(const std::string &request);
    virtual std::string SavePageHeaderContent(const std::string &request);
    virtual std::string GetPageHeaderContent(const std::string &request);
    virtual std::string SavePageFooterContent(const std::string &request);
    virtual std::string GetPageFooterContent(const std::string &request);
    virtual void clearUI();
    virtual void addPageToUI(const Position &position, const std::string &name);
    virtual void showPageManager();
    // Calls add with every page and variation of the project, in list order.
    void forEachPageEntry(const std::function<void(const Position &, const std::string &)> &add);

    // A name no entry has, ignoring case: base, else base_1, base_2, ...
    std::string generateName(const Json::Value &project, const std::string &base) const;
    // Whether any page or variation is named name, ignoring ASCII case.
    bool checkNameExists(const Json::Value &project, const std::string &name) const;
    // The position of the entry named name (byte for byte); [0] and a log line when none is.
    Position updateCurrentPagePositionByName(const Json::Value &project, const std::string &name);
    // Whether the project's "position" equals position.
    bool checkSamePosition(const Json::Value &project, const Position &position) const;

private:
    Json::Value readProject();
    // Stores the whole project; the answer is the stored project JSON.
    Json::Value storeProject(const Json::Value &project);
    // Brings the editor page's pending edits into the project.
    void updateStep();
    void editorMessage(int method);
    void editorMessage(int method, const std::string &params);
    void editorMessage(int method, const Json::Value &params);
    void activatePage(const std::string &name);
    void announceName(const std::string &name);
    // "canvas/" + the page's file name; empty (and logged) when the name can not be one.
    std::string pagePath(const std::string &name, const char *handler);
    // Sends 14229 for one entry unless its name can not be a file name.
    void loadEditorPage(const std::string &name, const char *handler);
    void writeCanvasFile(const std::string &name, const std::string &html);
    // Logs Invalid "position" param on handler.
    void refusePosition(const char *handler);
    // Whether another entry has name ignoring case, or the entry at own has it byte for byte.
    bool nameTaken(const Json::Value &project, const std::string &name, const Position &own) const;
    std::string headerOrFooter(const char *key);
    std::string saveHeaderOrFooter(const std::string &request, const char *key,
                                   const char *handler);

    LazyDialog<MultipageDelegate> m_dialog;
    MainWindowDelegate *m_mainWindow;
};
