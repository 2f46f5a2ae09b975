/*
 * Keeps the recipient lists as one JSON document in memory and answers requests to read, change
 * and copy them. InitLists fills the document from the data file or from defaults, the handlers
 * then work on it through lists() and findListById, and only SaveLists writes it back. Lists hold
 * profile ids rather than profiles, so loading checks those ids against the profiles controller.
 * New ids come from a counter stored in the same document.
 */
#include "ListsController.h"

#include "AddExistingProfilesDelegate.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "ListDelegate.h"
#include "MessageCodes.h"
#include "ProfilesController.h"
#include "RecipientData.h"
#include "RecipientsDataFile.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

const char kListsFile[] = "lists.data";

// Document used when no usable file was loaded. The counter equals the only list's id, 1, so the
// next list created gets 2.
Json::Value defaultListsDocument()
{
    Json::Value list(Json::objectValue);
    list["id"] = 1;
    list["name"] = "Default List";
    list["description"] = "This is an example of list.";
    list["profiles"] = Json::Value(Json::arrayValue);
    list["profiles"].append(1);

    Json::Value document(Json::objectValue);
    document["headers"] = Json::Value(Json::arrayValue);
    for (int column : {ListName, ListProfiles, ListDescription})
        document["headers"].append(column);
    document["lists"] = Json::Value(Json::arrayValue);
    document["lists"].append(list);
    document["counter"] = 1;
    return document;
}

// The read must succeed before the comparison, so a record without a readable id matches nothing,
// not even 0.
bool hasId(const Json::Value &record, int id)
{
    int found = 0;
    return record.isObject() && RecipientData::readId(record, "id", found) && found == id;
}

} // namespace

ListsController::ListsController(LazyDialog<ListDelegate> listDialog,
                                 LazyDialog<AddExistingProfilesDelegate> addDialog,
                                 DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_listDialog(std::move(listDialog))
    , m_addDialog(std::move(addDialog))
{
    AddHandler(InitListsMessage, &ListsController::InitLists);
    AddHandler(SaveListsMessage, &ListsController::SaveLists);
    AddHandler(GetListMessage, &ListsController::GetList);
    AddHandler(SetListMessage, &ListsController::SetList);
    AddHandler(RemoveListsMessage, &ListsController::RemoveLists);
    AddHandler(GetListsMessage, &ListsController::GetLists);
    AddHandler(ShowListDialogMessage, &ListsController::ShowListDialog);
    AddHandler(DuplicateListMessage, &ListsController::DuplicateList);
    AddHandler(MoveProfilesToListMessage, &ListsController::MoveProfilesToList);
    AddHandler(RemoveProfileFromListsMessage, &ListsController::RemoveProfileFromLists);
    AddHandler(GetNumberOfProfilesMessage, &ListsController::GetNumberOfProfiles);
    AddHandler(AddExistingProfilesMessage, &ListsController::AddExistingProfiles);
}

// Carries no "id", so a record built from it and passed to SetList is added as a new list instead
// of updating one.
Json::Value ListsController::getDefaultListData()
{
    Json::Value list(Json::objectValue);
    list["name"] = "";
    list["description"] = "";
    list["profiles"] = Json::Value(Json::arrayValue);
    return list;
}

// Returns a reference into m_document after repairing its shape, so callers can iterate or append
// without checking. Calling it can therefore change the document, for example from null to an
// object with an empty array.
Json::Value &ListsController::lists()
{
    // Outside data of any shape: the document is always an object, "lists" an array.
    if (!m_document.isObject())
        m_document = Json::Value(Json::objectValue);
    Json::Value &all = m_document["lists"];
    if (!all.isArray())
        all = Json::Value(Json::arrayValue);
    return all;
}

// The pointer leads into m_document: writing through it edits the stored list, and it must not be
// kept across a replacement of the lists. Null means no list has the id.
Json::Value *ListsController::findListById(int id)
{
    for (Json::Value &list : lists()) {
        if (hasId(list, id))
            return &list;
    }
    return nullptr;
}

int ListsController::nextId()
{
    // Called for its repair: m_document has to be an object before "counter" is read and written
    // by key.
    lists();
    // The counter holds the last id handed out: a stored 4 returns 5 and leaves 5 behind.
    const int next = RecipientData::idOf(m_document, "counter") + 1;
    m_document["counter"] = next;
    return next;
}

std::string ListsController::InitLists(const std::string &)
{
    RecipientsDataFile file(m_dispatcher, FileSystemController::ListsFilePath, kListsFile);
    Json::Value document;
    const RecipientsDataFile::Loaded loaded = file.load(document);
    // Defaults replace a missing file and also content that is not an object. They skip the
    // consolidation below, so member 1 is not checked against the profiles.
    if (loaded == RecipientsDataFile::Loaded::Missing || !document.isObject()) {
        m_document = defaultListsDocument();
        return std::string();
    }
    m_document = document;
    lists();
    // Asks the profiles controller about members, so that controller must already be able to
    // answer for its profiles when InitLists runs.
    consolidateListsAndProfiles();

    // A hand-edited counter below an existing id would hand that id out again.
    int highest = RecipientData::idOf(m_document, "counter");
    for (const Json::Value &list : m_document["lists"])
        highest = std::max(highest, RecipientData::idOf(list, "id"));
    // With counter 2 and lists 1 and 5, highest becomes 5 and the next new list gets 6.
    if (highest != RecipientData::idOf(m_document, "counter"))
        m_document["counter"] = highest;
    return std::string();
}

// Rewrites the members of each list, in their order, without unreadable, repeated or unknown ids.
// If profile 9 does not exist, [3, 3, 9] becomes [3].
void ListsController::consolidateListsAndProfiles()
{
    // One 41102 per distinct member id: the profiles controller knows which ids exist.
    std::unordered_map<int, bool> exists;
    auto known = [this, &exists](int id) {
        const auto found = exists.find(id);
        if (found != exists.end())
            return found->second;
        Json::Value request(Json::objectValue);
        request["id"] = id;
        // An empty reply counts as "no such profile" and costs the id its place in the lists. The
        // answer is cached either way, across all lists.
        const bool answer = !Route(ProfilesController::GetProfileMessage,
                                   JsonHelper::WriteJsonToString(request))
                                     .empty();
        exists.emplace(id, answer);
        return answer;
    };
    for (Json::Value &list : lists()) {
        if (!list.isObject())
            continue;
        Json::Value kept(Json::arrayValue);
        // Repeats are judged per list, so one profile may belong to several lists.
        std::unordered_set<int> seen;
        for (const Json::Value &entry : JsonHelper::getArray(list, "profiles")) {
            int id = 0;
            if (RecipientData::readId(entry, id) && !seen.count(id) && known(id)) {
                seen.insert(id);
                kept.append(id);
            }
        }
        list["profiles"] = kept;
    }
}

std::string ListsController::SaveLists(const std::string &)
{
    // A null document means nothing was loaded or touched yet; returning here keeps it from being
    // written over the file.
    if (m_document.isNull())
        return std::string();
    RecipientsDataFile(m_dispatcher, FileSystemController::ListsFilePath, kListsFile)
            .save(m_document);
    return std::string();
}

std::string ListsController::GetList(const std::string &request)
{
    int id = 0;
    if (!RecipientData::readId(JsonHelper::readObject(request), "id", id)) {
        LogMissing("\"id\"", "GetList");
        return std::string();
    }
    const Json::Value *list = findListById(id);
    return list ? JsonHelper::WriteJsonToString(*list) : std::string();
}

std::string ListsController::SetList(const std::string &request)
{
    const Json::Value record = JsonHelper::readObject(request);
    int id = 0;
    // Both a missing id and an id that no list has lead to the adding branch below.
    Json::Value *list = RecipientData::readId(record, "id", id) ? findListById(id) : nullptr;
    // An update overwrites name, description and members together, so the caller has to send all
    // three. The id and other stored fields stay as they are.
    if (list) {
        (*list)["name"] = JsonHelper::getString(record, "name");
        (*list)["description"] = JsonHelper::getString(record, "description");
        // Members are profile ids; anything else in the array is dropped.
        Json::Value members(Json::arrayValue);
        for (const Json::Value &entry : JsonHelper::getArray(record, "profiles")) {
            int member = 0;
            if (RecipientData::readId(entry, member))
                members.append(member);
        }
        (*list)["profiles"] = members;
        return JsonHelper::WriteJsonToString(*list);
    }
    Json::Value added = record;
    // The sent id is replaced: a record with unknown id 7 and a counter of 3 is stored as 4. The
    // caller learns the real id from the reply.
    added["id"] = nextId();
    lists().append(added);
    return JsonHelper::WriteJsonToString(added);
}

std::string ListsController::RemoveLists(const std::string &request)
{
    int id = 0;
    if (!RecipientData::readId(JsonHelper::readObject(request), "id", id)) {
        LogMissing("\"id\"", "RemoveLists");
        return std::string();
    }
    // Builds a new array without the matching lists. An unknown id changes nothing, and the
    // counter is left alone, so a removed id is not handed out again by nextId.
    Json::Value kept(Json::arrayValue);
    for (const Json::Value &list : lists()) {
        if (!hasId(list, id))
            kept.append(list);
    }
    lists() = kept;
    return std::string();
}

std::string ListsController::GetLists(const std::string &)
{
    return JsonHelper::WriteJsonToString(m_document);
}

// An id that no list has passes an empty record to the dialog, while a request without an id
// passes the blank defaults. Without a dialog the record itself is the answer. Nothing is stored
// here.
std::string ListsController::ShowListDialog(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    std::string record;
    int id = 0;
    if (RecipientData::readId(req, "id", id)) {
        if (const Json::Value *list = findListById(id))
            record = JsonHelper::WriteJsonToString(*list);
    } else {
        record = JsonHelper::WriteJsonToString(getDefaultListData());
    }
    return m_listDialog ? m_listDialog->showList(record) : record;
}

std::string ListsController::DuplicateList(const std::string &request)
{
    int id = 0;
    if (!RecipientData::readId(JsonHelper::readObject(request), "id", id)) {
        LogMissing("\"id\"", "DuplicateList");
        return std::string();
    }
    const Json::Value *list = findListById(id);
    if (!list)
        return std::string();
    // Copied by value because the pointer leads into the document that nextId and append are about
    // to change.
    const Json::Value source = *list;
    Json::Value copy = source;
    copy["id"] = nextId();
    copy["name"] = JsonHelper::getString(source, "name") + " - Duplicate";
    lists().append(copy);
    // The reply is the source record, not the copy: duplicating list 1 with counter 1 stores list
    // 2 but answers list 1.
    return JsonHelper::WriteJsonToString(source);
}

// Adds the given profiles to one list and leaves the other lists untouched, so a profile is not
// taken out of a list it was in before.
std::string ListsController::MoveProfilesToList(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::has(req, "profiles")) {
        LogMissing("\"profiles\"", "MoveProfilesToList");
        return std::string();
    }
    Json::Value *list = findListById(RecipientData::idOf(req, "id"));
    if (!list)
        return std::string();
    std::unordered_set<int> members;
    Json::Value current = JsonHelper::getArray(*list, "profiles");
    for (const Json::Value &entry : current) {
        int member = 0;
        if (RecipientData::readId(entry, member))
            members.insert(member);
    }
    for (const Json::Value &entry : JsonHelper::getArray(req, "profiles")) {
        int member = 0;
        // insert reports false for ids already present, which covers both old members and repeats
        // in the request: [1, 2] plus [2, 5, 5] gives [1, 2, 5].
        if (RecipientData::readId(entry, member) && members.insert(member).second)
            current.append(member);
    }
    (*list)["profiles"] = current;
    return JsonHelper::WriteJsonToString(*list);
}

std::string ListsController::RemoveProfileFromLists(const std::string &request)
{
    int id = 0;
    if (!RecipientData::readId(JsonHelper::readObject(request), "id", id)) {
        LogMissing("\"id\"", "RemoveProfileFromLists");
        return std::string();
    }
    for (Json::Value &list : lists()) {
        // Skipping lists without "profiles" avoids giving them an empty array they did not have.
        if (!list.isObject() || !JsonHelper::has(list, "profiles"))
            continue;
        Json::Value kept(Json::arrayValue);
        for (const Json::Value &entry : JsonHelper::getArray(list, "profiles")) {
            int member = 0;
            // Only entries that read as exactly this id are dropped; unreadable ones are kept.
            if (!(RecipientData::readId(entry, member) && member == id))
                kept.append(entry);
        }
        list["profiles"] = kept;
    }
    return std::string();
}

std::string ListsController::GetNumberOfProfiles(const std::string &request)
{
    int id = 0;
    if (!RecipientData::readId(JsonHelper::readObject(request), "id", id)) {
        LogMissing("\"id\"", "GetNumberOfProfiles");
        return std::string();
    }
    Json::Value answer(Json::objectValue);
    // The preset 0 is also the answer for an id no list has, so callers cannot tell that from an
    // empty list. A request without an id answers an empty string instead.
    answer["number"] = 0;
    if (const Json::Value *list = findListById(id))
        answer["number"] = JsonHelper::getArray(*list, "profiles").size();
    return JsonHelper::WriteJsonToString(answer);
}

// Passes the request to the dialog and returns its answer; without a dialog the request comes back
// unchanged. The lists are not modified here.
std::string ListsController::AddExistingProfiles(const std::string &request)
{
    return m_addDialog ? m_addDialog->showAddExistingProfiles(request) : request;
}
