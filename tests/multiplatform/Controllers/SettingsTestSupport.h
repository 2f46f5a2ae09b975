/*
 * Builds the surroundings of the settings window in two layers. The base layer sets up the data
 * folder and key, attaches the real controllers to a dispatcher and initialises them in order; the
 * derived layer adds the window and its controller. Tests prepare records and recorder replies,
 * send requests through the dispatcher, and then read the window, the stored data or the recorded
 * messages. The recorders write into one common vector, which keeps the order across receivers.
 * Objects hold plain pointers to each other, so the order of declaration and of detaching matters.
 */
#pragma once

// The world of the project settings window in tests: the real settings database (copied from
// the seed by the real preference store), the real project, e-mail server, address check and
// recipients controllers with their data files in the test's temporary folders, the Linux
// settings window with its controller, and recording stand-ins for the neighbours outside
// these tests (application flow, hosted-account log-in, alerts, editor page, images, publish,
// network).
#include "AlertsController.h"
#include "AppController.h"
#include "AppResources.h"
#include "BrightfenResourcesController.h"
#include "CloudberthLoginController.h"
#include "DialogTestSupport.h"
#include "DispatcherManager.h"
#include "EmailServersController.h"
#include "ErrorLog.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "ListsController.h"
#include "MessageCodes.h"
#include "MySettingsHelper.h"
#include "NetworkController.h"
#include "PreferencesController.h"
#include "ProfilesController.h"
#include "ProjectController.h"
#include "PublishController.h"
#include "RecordingReceiver.h"
#include "ResourcesController.h"
#include "SettingsController.h"
#include "SettingsLinuxDelegate.h"
#include "SmtpController.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SettingsTest {

using Call = RecordingReceiver::Call;

inline Json::Value json(const std::string &text)
{
    return JsonHelper::ReadStringToJson(text);
}

// The written text ends with a line break, so a literal to compare with needs one too, as in
// {"failed":false} followed by \n.
inline std::string text(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

// The controllers the settings window talks to. Stand-ins record into one shared log.
struct Neighbours
{
    Neighbours()
    {
        AppResources::init();
        // The 1 replaces an existing value, so each new world moves the process to its own folder.
        // The variable belongs to the whole process, so two worlds should not be set up side by
        // side.
        setenv("XDG_DATA_HOME", TestEnvironment::makeTempDir("data").c_str(), 1);
        MySettingsHelper::SetDefaultGlobalSettingsKey(
                "TestGlobalSettingsKey0123456789abcdefghijklmnopqrstuvwxyz");
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &log);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        // Created here and not as a plain member, so that the folder, the key, the log and the
        // file controller are in place before its constructor runs.
        preferences = std::make_unique<PreferencesController>(&dispatcher);
        dispatcher.AttachReceiver(MessageCodes::PreferencesController, preferences.get());
        // Sent through the dispatcher, so it can only follow the attaching above; the controllers
        // initialised below come after it.
        ask(PreferencesController::InitSettingsMessage);
        dispatcher.AttachReceiver(MessageCodes::ProjectController, &project);
        dispatcher.AttachReceiver(MessageCodes::EmailServersController, &servers);
        ask(EmailServersController::InitEmailServersMessage);
        dispatcher.AttachReceiver(MessageCodes::SmtpController, &smtp);
        dispatcher.AttachReceiver(MessageCodes::ProfilesController, &profiles);
        dispatcher.AttachReceiver(MessageCodes::ListsController, &lists);
        // Profiles come before lists, since a list refers to its profiles by id.
        ask(ProfilesController::InitProfilesMessage);
        ask(ListsController::InitListsMessage);

        // Every world starts with nobody logged in and no images in use; a test calls these again
        // to change the replies.
        setLoggedIn(false);
        setImagesInUse(false, false);
        page.answer(WebBrowserController::SendMessageMessage, "{}");
    }
    ~Neighbours()
    {
        // Exactly the reverse of the attaching order. It runs in the destructor body, while the
        // dispatcher and the controllers still exist, so no pointer to a destroyed controller
        // stays registered.
        for (int code : {MessageCodes::ListsController, MessageCodes::ProfilesController,
                         MessageCodes::SmtpController, MessageCodes::EmailServersController,
                         MessageCodes::ProjectController, MessageCodes::PreferencesController,
                         MessageCodes::FileSystemController, MessageCodes::LoggerController})
            dispatcher.DeAttachReceiver(code);
    }

    std::string ask(int type, const std::string &request = std::string())
    {
        return dispatcher.Ask(type, request);
    }
    Json::Value askJson(int type, const Json::Value &request)
    {
        return json(ask(type, text(request)));
    }

    // Changes only the reply about the account type. It stores no account and no password, which
    // is why a test can be logged in and still lack a password.
    void setLoggedIn(bool logged)
    {
        login.answer(CloudberthLoginController::GetCloudberthTypeAccountMessage,
                     logged ? "{\"type\":\"user\"}" : "{\"type\":\"none\"}");
    }
    void setImagesInUse(bool own, bool hosted)
    {
        // The yes-or-no reply and the count must agree for each origin: own images give true with
        // 3, hosted images true with 2, and otherwise false with 0.
        resources.answer(ResourcesController::CheckResourcesInUseMessage,
                         own ? "{\"hasResourcesInUse\":true}" : "{\"hasResourcesInUse\":false}");
        resources.answer(ResourcesController::GetResourcesInUseMessage,
                         own ? "{\"numberOfResourcesInUse\":3}" : "{\"numberOfResourcesInUse\":0}");
        brightfen.answer(BrightfenResourcesController::CheckBrightfenResourcesInUseMessage,
                         hosted ? "{\"hasResourcesInUse\":true}" : "{\"hasResourcesInUse\":false}");
        brightfen.answer(BrightfenResourcesController::GetBrightfenResourcesInUseMessage,
                         hosted ? "{\"numberOfResourcesInUse\":2}"
                                : "{\"numberOfResourcesInUse\":0}");
    }

    // A stored server; its record (with "id").
    Json::Value addServer(const std::string &description, const std::string &from)
    {
        Json::Value server(Json::objectValue);
        // A new server goes in with -1; use the id from the returned record, not this one.
        server["id"] = -1;
        server["description"] = description;
        server["type"] = "smtp";
        server["server"] = "smtp." + description + ".test";
        server["email_address"] = description + "@brightfen.test";
        server["username"] = description + "@brightfen.test";
        server["password"] = "";
        server["from"] = from;
        server["security"] = "none";
        server["port"] = 25;
        server["auth"] = false;
        return askJson(EmailServersController::SetEmailServerMessage, server);
    }
    // A list holding one new profile per address; its id.
    int addList(const std::string &name, const std::vector<std::string> &addresses)
    {
        Json::Value members(Json::arrayValue);
        // The profiles are stored first because the list needs their ids. With no addresses the
        // array stays empty and a list without recipients is created.
        for (const std::string &address : addresses) {
            Json::Value profile(Json::objectValue);
            profile["email"] = address;
            profile["name"] = address.substr(0, address.find('@'));
            members.append(JsonHelper::getInt(
                    askJson(ProfilesController::SetProfileMessage, profile), "id"));
        }
        Json::Value list(Json::objectValue);
        list["name"] = name;
        list["description"] = "";
        list["profiles"] = members;
        return JsonHelper::getInt(askJson(ListsController::SetListMessage, list), "id");
    }
    // Stores a hosted account as the log-in controller would after a log-in.
    void storeAccount(const std::string &email, const std::string &password,
                      const std::string &slugs)
    {
        Json::Value account(Json::objectValue);
        // Later lookups go by "server_name", so the address serves as the key as well as the user
        // name.
        account["server_name"] = email;
        account["user_name"] = email;
        account["password"] = password;
        account["slugs"] = slugs;
        ask(PreferencesController::SetCloudberthServerInfoMessage, text(account));
    }
    // Merges the members of settings into the project.
    void setProject(const Json::Value &settings)
    {
        ask(ProjectController::SetProjectDataMessage, text(settings));
    }
    Json::Value projectData() { return json(ask(ProjectController::GetProjectDataMessage)); }

    // Forgets every message recorded so far.
    void clearCalls()
    {
        // The common vector and the recorders' own records are both emptied, as callsOf reads the
        // first while count and requests are asked of the recorders. Prepared replies stay in
        // force: the check test sets them before calling this.
        calls.clear();
        for (RecordingReceiver *recorder :
             {&app, &login, &alerts, &page, &resources, &brightfen, &publish, &network})
            recorder->clear();
    }

    std::vector<Call> callsOf(int code) const { return messagesTo(calls, code); }
    std::vector<int> typesOf(int code) const
    {
        std::vector<int> types;
        for (const Call &call : callsOf(code))
            types.push_back(call.type);
        return types;
    }
    // The texts of the alerts shown, in order.
    std::vector<std::string> alertTexts() const
    {
        std::vector<std::string> texts;
        // An alert is a request sent to the alerts controller, so its text is read from the
        // recorded request and not from a reply.
        for (const Call &call : callsOf(MessageCodes::AlertsController))
            texts.push_back(JsonHelper::getString(json(call.text), "message"));
        return texts;
    }

    // The dispatcher and the call vector stand first because the members below keep their
    // addresses; they are built before those members and destroyed after them.
    DispatcherManager dispatcher;
    std::vector<Call> calls;
    ErrorLog log {&dispatcher};
    FileSystemLinuxController files {&dispatcher};
    // Null until the constructor body creates it.
    std::unique_ptr<PreferencesController> preferences;
    ProjectController project {&dispatcher};
    EmailServersController servers {nullptr, &dispatcher};
    SmtpController smtp {nullptr, &dispatcher};
    ProfilesController profiles {nullptr, nullptr, &dispatcher};
    ListsController lists {nullptr, nullptr, &dispatcher};
    RecordingReceiver app {&dispatcher, MessageCodes::AppController, &calls,
                           RecordingReceiver::Unanswered::Empty};
    RecordingReceiver login {&dispatcher, MessageCodes::CloudberthLoginController, &calls,
                             RecordingReceiver::Unanswered::Empty};
    RecordingReceiver alerts {&dispatcher, MessageCodes::AlertsController, &calls,
                              RecordingReceiver::Unanswered::Empty};
    RecordingReceiver page {&dispatcher, MessageCodes::WebBrowserController, &calls};
    RecordingReceiver resources {&dispatcher, MessageCodes::ResourcesController, &calls};
    RecordingReceiver brightfen {&dispatcher, MessageCodes::BrightfenResourcesController, &calls};
    RecordingReceiver publish {&dispatcher, MessageCodes::PublishController, &calls,
                               RecordingReceiver::Unanswered::Empty};
    RecordingReceiver network {&dispatcher, MessageCodes::NetworkController, &calls,
                               RecordingReceiver::Unanswered::Empty};
};

// The neighbours, the Linux settings window and its controller under 18000, attached as the
// main window attaches them.
struct World : Neighbours
{
    World()
    {
        // By now the base part has attached and initialised the neighbours, and the window and
        // controller are built.
        dispatcher.AttachReceiver(MessageCodes::SettingsController, &controller);
        profiles.setColumnsSaver(&window);
    }
    ~World()
    {
        // The profiles controller belongs to the base part and outlives the window, so it must let
        // go of the window's pointer first.
        profiles.setColumnsSaver(nullptr);
        dispatcher.DeAttachReceiver(MessageCodes::SettingsController);
    }

    // 18102 then 18104, as the main window's menu entry opens the window.
    void openFromMenu()
    {
        // The first request fills the window from the project; its reply then serves as the
        // request that shows it.
        const std::string settings = ask(SettingsController::SetSettingsMessage);
        ask(SettingsController::ShowSettingsWindowMessage, settings);
    }
    // Returns the reply with "failed". When the check fails the window is left open, so the caller
    // hides it.
    Json::Value check(bool cloudberth, bool smtp)
    {
        Json::Value request(Json::objectValue);
        request["cloudberth"] = cloudberth;
        request["smtp"] = smtp;
        return askJson(SettingsController::CheckSettingsMessage, request);
    }
    int appCount(int type) const { return app.count(type); }
    // The "continue" of every 11112 routed, in order.
    std::vector<bool> continues() const
    {
        // An empty result means that no continue message was sent since the last clearCalls, which
        // is how a test recognises a failed check.
        std::vector<bool> found;
        for (const std::string &request :
             app.requests(AppController::DoContinueProjectActionMessage))
            found.push_back(JsonHelper::getBool(json(request), "continue"));
        return found;
    }

    // Declared before the controller, which takes its address, and so destroyed after it.
    SettingsLinuxDelegate window {&dispatcher, nullptr};
    SettingsController controller {&window, &dispatcher};
};

} // namespace SettingsTest
