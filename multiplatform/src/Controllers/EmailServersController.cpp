/*
 * Keeps the mail server records in one JSON collection: a counter and an object of records named
 * by their ids. InitEmailServers loads it from the preferences, and each change writes the whole
 * collection back, so loading has to come before the first change. Lookups answer with a default
 * record of id -1 when nothing matches, and SetEmailServer takes that id as the sign to create a
 * new server.
 */
#include "EmailServersController.h"

#include "EmailServersDelegate.h"
#include "JsonHelper.h"
#include "PreferencesController.h"

#include <algorithm>
#include <map>

namespace {

const int kNoServer = -1;
const int kDefaultRecordPort = 445;
const int kPresetPort = 465;
const int kStartTlsPort = 587;

struct Preset
{
    const char *server;
    int port;
    const char *security;
};

// The providers' SMTP submission hosts.
const std::map<std::string, Preset> &presets()
{
    static const std::map<std::string, Preset> table = {
            {"gmail", {"smtp.gmail.com", kPresetPort, "SSL/TLS"}},
            {"outlook", {"smtp-mail.outlook.com", kStartTlsPort, "STARTTLS"}},
            {"yahoo", {"smtp.mail.yahoo.com", kPresetPort, "SSL/TLS"}},
            {"aol", {"smtp.aol.com", kPresetPort, "SSL/TLS"}},
            {"icloud", {"smtp.mail.me.com", kStartTlsPort, "STARTTLS"}},
    };
    return table;
}

Json::Value emptyCollection()
{
    Json::Value collection(Json::objectValue);
    collection["counter"] = 0;
    collection["email_servers"] = Json::Value(Json::objectValue);
    return collection;
}

// Says nothing about the counter: a collection without one is still accepted, and servers() adds
// it.
bool isCollection(const Json::Value &value)
{
    return value.isObject() && value.isMember("email_servers") && value["email_servers"].isObject();
}

// An id that is not an integer counts as absent.
bool hasId(const Json::Value &request)
{
    return JsonHelper::hasInt(request, "id");
}

} // namespace

EmailServersController::EmailServersController(LazyDialog<EmailServersDelegate> dialog,
                                               DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_dialog(std::move(dialog))
{
    using C = EmailServersController;
    AddHandler(InitEmailServersMessage, &C::InitEmailServers);
    AddHandler(GetEmailServerMessage, &C::GetEmailServer);
    AddHandler(SetEmailServerMessage, &C::SetEmailServer);
    AddHandler(RemoveEmailServerMessage, &C::RemoveEmailServer);
    AddHandler(ShowEmailServersDialogMessage, &C::ShowEmailServersDialog);
    AddHandler(FindEmailServerSettingsMessage, &C::FindEmailServerSettings);
}

Json::Value EmailServersController::defaultEmailServer()
{
    Json::Value record(Json::objectValue);
    record["id"] = kNoServer;
    record["type"] = "smtp";
    for (const char *key :
         {"description", "server", "email_address", "from", "username", "password"})
        record[key] = "";
    record["port"] = kDefaultRecordPort;
    record["security"] = "SSL/TLS";
    record["auth"] = true;
    return record;
}

// Starts from the default record and overlays the preset: "outlook" gets port 587 and STARTTLS. A
// type without a preset keeps its name, an empty server and port 465. The id stays -1, as nothing
// is stored yet.
std::string EmailServersController::getEmailConfig(const std::string &type) const
{
    Json::Value record = defaultEmailServer();
    record["type"] = type;
    record["port"] = kPresetPort;
    const auto preset = presets().find(type);
    if (preset != presets().end()) {
        record["server"] = preset->second.server;
        record["port"] = preset->second.port;
        record["security"] = preset->second.security;
    }
    return JsonHelper::WriteJsonToString(record);
}

// Every access goes through here, so the collection always has the right shape when it is used.
// The reference points into m_collection and must not be kept across an assignment to it.
Json::Value &EmailServersController::servers()
{
    if (!isCollection(m_collection))
        m_collection = emptyCollection();
    if (!JsonHelper::hasInt(m_collection, "counter"))
        m_collection["counter"] = 0;
    return m_collection["email_servers"];
}

void EmailServersController::storeServers()
{
    // Called for its repair alone, so that a collection without a counter or server object is
    // never written out.
    servers();
    Route(PreferencesController::SetEmailServersInfoMessage,
          JsonHelper::WriteJsonToString(m_collection));
}

std::string EmailServersController::InitEmailServers(const std::string &)
{
    const std::string text = Route(PreferencesController::GetEmailServersInfoMessage, "");
    Json::Value collection;
    // Parsing alone is not enough: valid JSON of another shape also counts as unreadable and takes
    // the path that keeps the stored row.
    const bool parsed = JsonHelper::ParseJson(text, collection);
    if (parsed && isCollection(collection)) {
        m_collection = collection;
    } else {
        // The next store replaces the stored text: every server and password in it would be
        // lost, so the stored row is kept first, as it is. (A text that reads as nothing may
        // still stand for stored bytes that could not be deciphered.)
        const std::string kept = JsonHelper::getString(
                JsonHelper::readObject(
                        Route(PreferencesController::KeepUnreadableEmailServersMessage, "")),
                "key");
        if (!kept.empty())
            LogError("The stored e-mail servers could not be read; kept unchanged as " + kept
                     + ", starting a new collection");
        m_collection = emptyCollection();
    }
    servers();
    // Has to follow the assignment of m_collection, as it compares the counter with the ids just
    // loaded.
    raiseCounter();
    return std::string();
}

// A counter missing or below a stored id would hand that id out again and replace the
// server stored under it.
void EmailServersController::raiseCounter()
{
    const Json::Value &members = servers();
    int highest = JsonHelper::getInt(m_collection, "counter");
    for (const std::string &name : members.getMemberNames()) {
        const Json::Value &record = members[name];
        // Looks at the id inside the record and at the member name, since the two may differ in
        // stored data and a new server must not hit either. With counter 2 and a record 7 the
        // counter becomes 7 and the next server gets 8.
        if (record.isObject() && JsonHelper::hasInt(record, "id"))
            highest = std::max(highest, JsonHelper::getInt(record, "id"));
        // At most nine digits, so the largest value, 999999999, fits a 32-bit int and std::stoi
        // can't throw.
        if (!name.empty() && name.size() < 10
            && name.find_first_not_of("0123456789") == std::string::npos)
            highest = std::max(highest, std::stoi(name));
    }
    m_collection["counter"] = highest;
}

// Matches the id inside the record, not the member name. The caller gets a copy, so changes to it
// reach the collection only when it is stored again.
Json::Value EmailServersController::findEmailServer(int id)
{
    const Json::Value &members = servers();
    for (const std::string &name : members.getMemberNames()) {
        const Json::Value &record = members[name];
        if (record.isObject() && JsonHelper::hasInt(record, "id")
            && JsonHelper::getInt(record, "id") == id)
            return record;
    }
    return defaultEmailServer();
}

std::string EmailServersController::GetEmailServer(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!hasId(req)) {
        LogMissing("\"id\"", "GetEmailServer");
        return std::string();
    }
    return JsonHelper::WriteJsonToString(findEmailServer(JsonHelper::getInt(req, "id")));
}

// Updates the server with the given id, or creates one if no record has it. The requested id is
// then not used: with counter 4 an unknown id 99 is stored as 5. The answer is the stored record,
// from which the caller learns the final id.
std::string EmailServersController::SetEmailServer(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!hasId(req)) {
        LogMissing("\"id\"", "SetEmailServer");
        return std::string();
    }
    // Stays valid through the lookup below: findEmailServer calls servers() again, but the
    // collection is already in shape and is not replaced.
    Json::Value &members = servers();
    Json::Value record = findEmailServer(JsonHelper::getInt(req, "id"));
    if (JsonHelper::getInt(record, "id") == kNoServer) {
        const int id = JsonHelper::getInt(m_collection, "counter") + 1;
        m_collection["counter"] = id;
        record["id"] = id;
    }
    // All of these fields are overwritten, also those the request leaves out, so a request has to
    // carry the complete record.
    for (const char *key : {"description", "type", "server", "email_address", "from", "username",
                            "password", "security"})
        record[key] = JsonHelper::getString(req, key);
    record["port"] = JsonHelper::getInt(req, "port");
    record["auth"] = JsonHelper::getBool(req, "auth");
    // Naming the member after the id is what lets RemoveEmailServer delete it by id and makes an
    // update replace the old record.
    members[std::to_string(JsonHelper::getInt(record, "id"))] = record;
    storeServers();
    return JsonHelper::WriteJsonToString(record);
}

// An unknown id is no error: the lookup gives -1, nothing is removed, and the unchanged collection
// is stored all the same. The counter is not lowered, so the id of a removed server isn't handed
// out again.
std::string EmailServersController::RemoveEmailServer(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!hasId(req)) {
        LogMissing("\"id\"", "RemoveEmailServer");
        return std::string();
    }
    const Json::Value record = findEmailServer(JsonHelper::getInt(req, "id"));
    const int id = JsonHelper::getInt(record, "id");
    if (id != kNoServer)
        servers().removeMember(std::to_string(id));
    storeServers();
    return std::string();
}

// A request with an "id" is taken as a full record and goes to the dialog as it came, without a
// lookup. Otherwise "type" selects a preset for a new server.
std::string EmailServersController::ShowEmailServersDialog(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    std::string record;
    if (req.isMember("id"))
        record = request;
    else if (JsonHelper::hasString(req, "type"))
        record = getEmailConfig(JsonHelper::getString(req, "type"));
    else {
        LogMissing("\"type\"", "ShowEmailServersDialog");
        return std::string();
    }
    if (m_dialog)
        m_dialog->showEmailServers(record);
    return std::string();
}

// Answers with the stored record, password included, only if server and user name are still those
// it was saved with. After a change to either one the caller gets the default record instead.
std::string EmailServersController::FindEmailServerSettings(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!hasId(req) || !JsonHelper::hasString(req, "server")
        || !JsonHelper::hasString(req, "username")) {
        LogMissing("\"id\" or \"server\" or \"username\"", "FindEmailServerSettings");
        return std::string();
    }
    const Json::Value record = findEmailServer(JsonHelper::getInt(req, "id"));
    if (JsonHelper::getString(record, "server") != JsonHelper::getString(req, "server")
        || JsonHelper::getString(record, "username") != JsonHelper::getString(req, "username"))
        return JsonHelper::WriteJsonToString(defaultEmailServer());
    return JsonHelper::WriteJsonToString(record);
}
