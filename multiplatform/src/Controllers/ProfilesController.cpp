/*
 * Keeps the profiles document in memory and answers requests on it; the file is touched just by
 * InitProfiles, SaveProfiles and StoreProfiles. InitProfiles must run first, as it loads the
 * document and brings the id counter up to date. The document comes from outside, so code that
 * needs its shape goes through profiles(), which repairs it in place. Lookups by id use an index
 * from id to list position, and whatever moves or replaces entries must clear m_indexed.
 */
#include "ProfilesController.h"

#include "FileSystemController.h"
#include "JsonHelper.h"
#include "ListsController.h"
#include "MessageCodes.h"
#include "ProfileColumnsSaver.h"
#include "ProfileDelegate.h"
#include "RecipientData.h"
#include "RecipientsDataFile.h"

#include <algorithm>

namespace {

const char kProfilesFile[] = "profiles.data";

Json::Value defaultProfilesDocument()
{
    // Starting from the blank profile gives the sample each text field, including those not set
    // below.
    Json::Value profile = ProfilesController::getDefaultProfileData();
    profile["id"] = 1;
    profile["name"] = "John";
    profile["surname"] = "Doe";
    profile["email"] = "john.doe@example.com";
    profile["title"] = "Unknown";
    profile["url"] = "https://www.example.com";
    profile["app1"] = "Gmail";

    Json::Value document(Json::objectValue);
    document["headers"] = Json::Value(Json::arrayValue);
    for (int column : {ProfileName, ProfileEmail, ProfileUrl, ProfileTitle})
        document["headers"].append(column);
    document["profiles"] = Json::Value(Json::arrayValue);
    document["profiles"].append(profile);
    // Matches the sample's id of 1, so the first profile a person adds gets 2.
    document["counter"] = 1;
    return document;
}

} // namespace

ProfilesController::ProfilesController(LazyDialog<ProfileDelegate> dialog,
                                       ProfileColumnsSaver *settings, DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_dialog(std::move(dialog))
    , m_settings(settings)
{
    AddHandler(InitProfilesMessage, &ProfilesController::InitProfiles);
    AddHandler(SaveProfilesMessage, &ProfilesController::SaveProfiles);
    AddHandler(GetProfileMessage, &ProfilesController::GetProfile);
    AddHandler(SetProfileMessage, &ProfilesController::SetProfile);
    AddHandler(RemoveProfileMessage, &ProfilesController::RemoveProfile);
    AddHandler(GetProfilesMessage, &ProfilesController::GetProfiles);
    AddHandler(ShowProfilesDialogMessage, &ProfilesController::ShowProfilesDialog);
    AddHandler(ShowProfileColumnMessage, &ProfilesController::ShowProfileColumn);
    AddHandler(SetProfilesColumnsMessage, &ProfilesController::SetProfilesColumns);
    AddHandler(StoreProfilesMessage, &ProfilesController::StoreProfiles);
}

Json::Value ProfilesController::getDefaultProfileData()
{
    Json::Value profile(Json::objectValue);
    for (const char *field : RecipientData::ProfileTextFields)
        profile[field] = "";
    return profile;
}

Json::Value &ProfilesController::profiles()
{
    // Outside data of any shape: the document is always an object, "profiles" an array.
    if (!m_document.isObject())
        m_document = Json::Value(Json::objectValue);
    Json::Value &list = m_document["profiles"];
    if (!list.isArray()) {
        // The old list is gone, and with it the positions the index holds.
        list = Json::Value(Json::arrayValue);
        m_indexed = false;
    }
    return list;
}

Json::Value *ProfilesController::findProfileById(int id)
{
    // An index of first positions, rebuilt after a removal or a new document, so that the
    // per-member lookups of the lists' start-up step stay linear overall.
    Json::Value &list = profiles();
    if (!m_indexed) {
        m_positions.clear();
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            // Entries without a readable id are left out of the index and so cannot be found, but
            // they stay in the document.
            int found = 0;
            // emplace keeps an entry already there, so with a duplicate id the first profile in
            // the list wins.
            if (list[i].isObject() && RecipientData::readId(list[i], "id", found))
                m_positions.emplace(found, i);
        }
        m_indexed = true;
    }
    const auto position = m_positions.find(id);
    // The pointer leads into the document, so SetProfile can edit through it. It must not be kept
    // across a change of the list.
    return position == m_positions.end() ? nullptr : &list[position->second];
}

std::string ProfilesController::InitProfiles(const std::string &)
{
    RecipientsDataFile file(m_dispatcher, FileSystemController::ProfilesFilePath, kProfilesFile);
    Json::Value document;
    // The sample document stands in when the file is missing and also when it holds something
    // other than an object.
    if (file.load(document) == RecipientsDataFile::Loaded::Missing || !document.isObject())
        document = defaultProfilesDocument();
    m_document = document;
    m_indexed = false;
    // Called for its repair alone: the loop below can then rely on "profiles" being an array.
    profiles();

    // A hand-edited counter below an existing id would hand that id out again.
    int highest = RecipientData::idOf(m_document, "counter");
    for (const Json::Value &profile : m_document["profiles"])
        highest = std::max(highest, RecipientData::idOf(profile, "id"));
    // With a counter of 3 and ids up to 7 the counter becomes 7, and the next new profile gets 8.
    // A counter that is already high enough is left alone, so ids of removed profiles are not
    // handed out again.
    if (highest != RecipientData::idOf(m_document, "counter"))
        m_document["counter"] = highest;
    return std::string();
}

std::string ProfilesController::SaveProfiles(const std::string &)
{
    // Without a window table (not filled yet) the stored column set stays as it is.
    if (m_settings)
        m_settings->saveProfileColumns();
    writeFile();
    return std::string();
}

std::string ProfilesController::StoreProfiles(const std::string &)
{
    writeFile();
    return std::string();
}

void ProfilesController::writeFile()
{
    // Before the load there is nothing of the file's to write.
    if (m_document.isNull())
        return;
    RecipientsDataFile(m_dispatcher, FileSystemController::ProfilesFilePath, kProfilesFile)
            .save(m_document);
}

std::string ProfilesController::GetProfile(const std::string &request)
{
    int id = 0;
    if (!RecipientData::readId(JsonHelper::readObject(request), "id", id)) {
        LogMissing("\"id\"", "GetProfile");
        return std::string();
    }
    const Json::Value *profile = findProfileById(id);
    return profile ? JsonHelper::WriteJsonToString(*profile) : std::string();
}

std::string ProfilesController::SetProfile(const std::string &request)
{
    const Json::Value record = JsonHelper::readObject(request);
    int id = 0;
    // A record without a readable id, or with one that matches no profile, gives null here and is
    // added as new below.
    Json::Value *profile = RecipientData::readId(record, "id", id) ? findProfileById(id) : nullptr;
    if (profile) {
        // Just the known text fields are taken over; other members of the stored profile, its id
        // among them, stay as they are.
        for (const char *field : RecipientData::ProfileTextFields)
            (*profile)[field] = JsonHelper::getString(record, field);
        return JsonHelper::WriteJsonToString(*profile);
    }
    Json::Value added = record;
    const int next = RecipientData::idOf(m_document, "counter") + 1;
    // Makes the document an object before a member is assigned to it.
    profiles();
    m_document["counter"] = next;
    // An id sent with the record is overwritten, so the caller has to take the real one from the
    // answer.
    added["id"] = next;
    Json::Value &list = profiles();
    list.append(added);
    // Appending moves no entry, so a valid index is extended instead of rebuilt.
    if (m_indexed)
        m_positions.emplace(next, list.size() - 1);
    return JsonHelper::WriteJsonToString(added);
}

std::string ProfilesController::RemoveProfile(const std::string &request)
{
    int id = 0;
    if (!RecipientData::readId(JsonHelper::readObject(request), "id", id)) {
        LogMissing("\"id\"", "RemoveProfile");
        return std::string();
    }
    // The list is rebuilt without the id, which drops each duplicate of it too; entries without a
    // readable id are kept.
    Json::Value kept(Json::arrayValue);
    for (const Json::Value &profile : profiles()) {
        int found = 0;
        if (!(profile.isObject() && RecipientData::readId(profile, "id", found) && found == id))
            kept.append(profile);
    }
    profiles() = kept;
    // Later entries have moved up: removing the second of three puts the third at position 1.
    m_indexed = false;
    // Sent even when no profile had the id, so the lists can drop a member that points nowhere.
    Route(ListsController::RemoveProfileFromListsMessage, request);
    return std::string();
}

std::string ProfilesController::GetProfiles(const std::string &)
{
    return JsonHelper::WriteJsonToString(m_document);
}

std::string ProfilesController::ShowProfileColumn(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    int column = 0;
    if (!JsonHelper::has(req, "show") || !RecipientData::readId(req, "column", column)) {
        LogMissing("\"show\" or \"column\"", "ShowProfileColumn");
        return std::string();
    }
    const Json::Value show = JsonHelper::getMember(req, "show");
    profiles();
    // The column is first taken out wherever it occurs and then added at the end if shown. Showing
    // 1 in [0, 1, 2] gives [0, 2, 1], hiding it gives [0, 2], and no column appears twice.
    Json::Value headers(Json::arrayValue);
    for (const Json::Value &entry : JsonHelper::getArray(m_document, "headers")) {
        int value = 0;
        if (!(RecipientData::readId(entry, value) && value == column))
            headers.append(entry);
    }
    // The test for convertibility comes first because asBool throws on a value it cannot convert,
    // such as an object.
    if (show.isConvertibleTo(Json::booleanValue) && show.asBool())
        headers.append(column);
    m_document["headers"] = headers;
    return std::string();
}

std::string ProfilesController::SetProfilesColumns(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::has(req, "headers")) {
        LogMissing("\"headers\"", "SetProfilesColumns");
        return std::string();
    }
    profiles();
    // The header list and its state are replaced together, so they describe the same layout.
    m_document["headers"] = JsonHelper::getMember(req, "headers");
    m_document["headers_state"] = JsonHelper::getMember(req, "headers_state");
    return std::string();
}

std::string ProfilesController::ShowProfilesDialog(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    std::string record;
    int id = 0;
    // An id that matches no profile leaves the record empty, while a request without an id opens
    // the dialog with a blank profile.
    if (RecipientData::readId(req, "id", id)) {
        if (const Json::Value *profile = findProfileById(id))
            record = JsonHelper::WriteJsonToString(*profile);
    } else {
        record = JsonHelper::WriteJsonToString(getDefaultProfileData());
    }
    if (m_dialog)
        m_dialog->showProfile(record);
    return std::string();
}
