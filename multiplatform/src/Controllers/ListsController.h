/*
 * Declares a receiver of twelve list messages, each answered by the handler of the same name,
 * which takes a request string and returns a string. Behind the handlers stand one JSON document
 * held in memory and two dialogs wrapped in LazyDialog. The private helpers look lists up by id,
 * hand out ids and bring lists and profiles into line.
 */
#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <json/json.h>
#include <string>

// Forward declarations are enough, because the dialog types appear here only as template arguments
// of LazyDialog.
class ListDelegate;
class AddExistingProfilesDelegate;

// Owns the mailing lists of "lists.data"; everything else reads and changes lists through its
// messages. It also opens the list and add-existing-profiles dialogs.
class ListsController : public MessageReceiver
{
public:
    // The values are written out one by one, so a type inserted between them does not renumber the
    // ones after it.
    enum MessageType {
        InitListsMessage = 42100,
        SaveListsMessage = 42101,
        GetListMessage = 42102,
        SetListMessage = 42103,
        RemoveListsMessage = 42104,
        GetListsMessage = 42105,
        ShowListDialogMessage = 42106,
        DuplicateListMessage = 42107,
        MoveProfilesToListMessage = 42108,
        RemoveProfileFromListsMessage = 42109,
        GetNumberOfProfilesMessage = 42110,
        AddExistingProfilesMessage = 42111,
    };

    ListsController(LazyDialog<ListDelegate> listDialog,
                    LazyDialog<AddExistingProfilesDelegate> addDialog,
                    DispatcherManager *dispatcher);

    virtual std::string InitLists(const std::string &request);
    virtual std::string SaveLists(const std::string &request);
    virtual std::string GetList(const std::string &request);
    virtual std::string SetList(const std::string &request);
    virtual std::string RemoveLists(const std::string &request);
    virtual std::string GetLists(const std::string &request);
    virtual std::string ShowListDialog(const std::string &request);
    virtual std::string DuplicateList(const std::string &request);
    virtual std::string MoveProfilesToList(const std::string &request);
    virtual std::string RemoveProfileFromLists(const std::string &request);
    virtual std::string GetNumberOfProfiles(const std::string &request);
    virtual std::string AddExistingProfiles(const std::string &request);

    // Static, so the default data can be had without a controller.
    static Json::Value getDefaultListData();

private:
    Json::Value *findListById(int id);
    Json::Value &lists();
    // Raises "counter" and gives it out as a new list id.
    int nextId();
    void consolidateListsAndProfiles();

    LazyDialog<ListDelegate> m_listDialog;
    LazyDialog<AddExistingProfilesDelegate> m_addDialog;
    Json::Value m_document;
};
