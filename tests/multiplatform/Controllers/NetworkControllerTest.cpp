// The network controller against the hosted-service stand-in, with the real preference store
// (settings database in a temporary data folder) and the real log-in controller.
#include "NetworkController.h"

#include "AlertsController.h"
#include "AppController.h"
#include "CloudberthLoginController.h"
#include "CommMessagesController.h"
#include "DialogTestSupport.h"
#include "FileSystemLinuxController.h"
#include "FirstLaunchController.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "MySettingsHelper.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "PublishController.h"
#include "SessionCredentials.h"
#include "StandIn.h"
#include "TestEnvironment.h"

#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

namespace {

const char *const kLoginAlert =
        "Please check that you've entered the correct information and try logging in again, or "
        "go to the Brightfen website to manage your account details.";

// One web address of the test user; its API is the stand-in's.
Json::Value Account(const StandIn &peer, const std::string &slug)
{
    Json::Value account(Json::objectValue);
    account["api_url"] = peer.base() + "/api";
    account["id"] = 5;
    account["slug"] = slug;
    account["site_url"] = "https://" + slug + ".example/";
    account["storage_url"] = "https://storage.example/" + slug + "/";
    account["created_on"] = 1700000000;
    account["quota"] = 1000000;
    return account;
}

std::string Text(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

class NetworkControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", TestEnvironment::makeTempDir("data").c_str(), 1);
        MySettingsHelper::SetDefaultGlobalSettingsKey(
                "TestGlobalSettingsKey0123456789abcdefghijklmnopqrstuvwxyz");
        ASSERT_TRUE(peer.startForTestUser());
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        prefs = std::make_unique<PreferencesController>(&dispatcher);
        dispatcher.AttachReceiver(MessageCodes::PreferencesController, prefs.get());
        ASSERT_EQ(ask(PreferencesController::InitSettingsMessage), "{}");
        dispatcher.AttachReceiver(MessageCodes::CloudberthLoginController, &login);
        network = std::make_unique<NetworkController>(&dispatcher);
        ASSERT_TRUE(network->SetApiBase(peer.base() + "/api/cloudberth/", false));
        network->SetTransferSettings("PWT", peer.caFile());
        dispatcher.AttachReceiver(MessageCodes::NetworkController, network.get());
        // One holder of the password kept for the run, as the main window shares it.
        network->SetSessionCredentials(credentials);
        login.SetLogOutHook([this] { credentials->forget(); });
        // Where the account reply arrives, and on which thread.
        project.replies[ProjectController::SetProjectDataMessage] = [this](const std::string &) {
            appliedOnGuiThread = QThread::currentThread() == qApp->thread();
            return std::string("{}");
        };
    }
    void TearDown() override
    {
        dispatcher.DeAttachReceiver(MessageCodes::NetworkController);
        network.reset();
        dispatcher.DeAttachReceiver(MessageCodes::CloudberthLoginController);
        dispatcher.DeAttachReceiver(MessageCodes::PreferencesController);
        prefs.reset();
        dispatcher.DeAttachReceiver(MessageCodes::FileSystemController);
    }

    std::string ask(int type, const std::string &request = std::string())
    {
        return dispatcher.Ask(type, request);
    }
    void setAccounts(const std::vector<std::string> &slugs)
    {
        Json::Value behaviour(Json::objectValue);
        behaviour["user"] = kTestUser;
        behaviour["password"] = kTestPassword;
        behaviour["accounts"] = Json::Value(Json::arrayValue);
        for (const std::string &slug : slugs)
            behaviour["accounts"].append(Account(peer, slug));
        peer.setBehaviour(behaviour);
    }
    void setRemember(bool on)
    {
        Json::Value request(Json::objectValue);
        request["remember_cloudberth"] = on;
        ask(PreferencesController::SetRememberCloudberthLastUserInfoMessage, Text(request));
    }
    std::string startLogin(const std::string &email, const std::string &password)
    {
        Json::Value request(Json::objectValue);
        request["userEmail"] = email;
        request["userPassword"] = password;
        return ask(NetworkController::CloudberthStartGetAccountInfoMessage, Text(request));
    }
    // Logs in as the test user and waits for the account to be applied.
    bool logIn()
    {
        const int applied = project.count(ProjectController::SetProjectDataMessage);
        return startLogin(kTestUser, kTestPassword) == "{}" && waitFor([&] {
                   return project.count(ProjectController::SetProjectDataMessage) > applied;
               });
    }
    Json::Value stored(const std::string &email = kTestUser)
    {
        Json::Value request(Json::objectValue);
        request["server_name"] = email;
        return JsonHelper::readObject(
                ask(PreferencesController::GetCloudberthServerInfoMessage, Text(request)));
    }
    std::string startUpload(const std::string &folder, const std::string &slug = "s1")
    {
        Json::Value request(Json::objectValue);
        request["userEmail"] = kTestUser;
        request["path"] = folder;
        request["slug_id"] = slug;
        return ask(NetworkController::UploadToCloudberthMessage, Text(request));
    }
    // A folder with one project's images, as the publish controller prepares it.
    std::string imagesFolder()
    {
        const std::string dir = TestEnvironment::makeTempDir("upload") + "/emails";
        TestEnvironment::writeFile(dir + "/Spring News/a.png", "PNG-A");
        TestEnvironment::writeFile(dir + "/Spring News/b.png", "PNG-B");
        return dir;
    }
    bool waitForUploadEnd()
    {
        return waitFor([&] {
            return publish.count(PublishController::SuccessUploadUIMessage)
                    + publish.count(PublishController::ErrorUploadUIMessage)
                    > 0;
        });
    }
    bool connected()
    {
        return JsonHelper::getBool(
                JsonHelper::readObject(ask(NetworkController::IsConnectedMessage)), "connected");
    }
    // Every error line logged so far, for failure messages.
    std::string errors()
    {
        std::string text;
        for (const std::string &line : logger.messages())
            text += line + "\n";
        return text;
    }
    std::string lastRequest(RecordingReceiver &receiver, int type)
    {
        const std::vector<std::string> all = receiver.requests(type);
        return all.empty() ? std::string() : all.back();
    }

    StandIn peer;
    DispatcherManager dispatcher;
    RecordingReceiver logger {&dispatcher, MessageCodes::LoggerController};
    FileSystemLinuxController files {&dispatcher};
    std::unique_ptr<PreferencesController> prefs;
    CloudberthLoginController login {nullptr, nullptr, &dispatcher};
    std::unique_ptr<NetworkController> network;
    std::shared_ptr<SessionCredentials> credentials = std::make_shared<SessionCredentials>();
    RecordingReceiver app {&dispatcher, MessageCodes::AppController};
    RecordingReceiver alerts {&dispatcher, MessageCodes::AlertsController};
    RecordingReceiver wizard {&dispatcher, MessageCodes::FirstLaunchController};
    RecordingReceiver project {&dispatcher, MessageCodes::ProjectController};
    RecordingReceiver publish {&dispatcher, MessageCodes::PublishController};
    RecordingReceiver progress {&dispatcher, MessageCodes::CommMessagesController};
    bool appliedOnGuiThread = false;
};

TEST_F(NetworkControllerTest, LogInAppliesTheAccountWithZeroOneOrThreeWebAddresses)
{
    const std::vector<std::vector<std::string>> cases = {{}, {"s1"}, {"north", "south", "east"}};
    for (const std::vector<std::string> &slugs : cases) {
        SCOPED_TRACE(slugs.size());
        setAccounts(slugs);
        appliedOnGuiThread = false;
        EXPECT_FALSE(connected());
        ASSERT_TRUE(logIn()) << errors();
        EXPECT_TRUE(appliedOnGuiThread);
        EXPECT_NE(login.AccountState(), CloudberthLoginController::kNoAccount);

        const Json::Value record = stored();
        EXPECT_NE(JsonHelper::getInt(record, "server_id", -1), -1);
        EXPECT_EQ(JsonHelper::getString(record, "user_name"), kTestUser);
        const Json::Value slugsText =
                JsonHelper::ReadStringToJson(JsonHelper::getString(record, "slugs"));
        const Json::Value list = slugsText["response"]["cloudberth_accounts"];
        ASSERT_TRUE(list.isArray());
        ASSERT_EQ(list.size(), slugs.size());
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i]["slug"].asString(), slugs[i]);
        }
        EXPECT_EQ(slugsText["response"]["user_account"]["email_address"].asString(), kTestUser);
        // The service's session id is never stored.
        EXPECT_FALSE(slugsText["response"].isMember("session_id"));

        EXPECT_EQ(JsonHelper::getString(
                          JsonHelper::readObject(
                                  ask(PreferencesController::GetCloudberthLastUserInfoMessage)),
                          "server_name"),
                  kTestUser);
        EXPECT_EQ(lastRequest(project, ProjectController::SetProjectDataMessage),
                  "{\"user_email\":\"u@example.com\"}\n");
        EXPECT_GE(wizard.count(FirstLaunchController::CloseWizardDialogMessage), 1);
        // The look-up has ended: no task runs any more.
        EXPECT_FALSE(connected());
    }
    EXPECT_EQ(alerts.count(AlertsController::DisplayEditorAlertDialogMessage), 0);
    // Every request went to the configured API address, over TLS.
    const std::vector<Json::Value> requests = peer.requests();
    for (const Json::Value &request : requests) {
        if (request["method"].asString() == "POST") {
            EXPECT_EQ(request["path"].asString().rfind("/api/cloudberth/", 0), 0u)
                    << request["path"].asString();
        }
    }
}

TEST_F(NetworkControllerTest, MistypedPasswordKeepsTheStoredAccount)
{
    setRemember(true);
    setAccounts({"s1"});
    ASSERT_TRUE(logIn()) << errors();
    const Json::Value before = stored();
    ASSERT_EQ(JsonHelper::getString(before, "password"), kTestPassword);
    ASSERT_NE(JsonHelper::getString(before, "slugs"), "");

    EXPECT_EQ(startLogin(kTestUser, "not the password"), "{}");
    ASSERT_TRUE(waitFor(
            [&] { return alerts.count(AlertsController::DisplayEditorAlertDialogMessage) == 1; }));
    EXPECT_EQ(lastRequest(alerts, AlertsController::DisplayEditorAlertDialogMessage),
              JsonHelper::alertText(kLoginAlert));
    EXPECT_EQ(app.count(AppController::DoFinishProjectActionMessage), 1);
    EXPECT_EQ(wizard.count(FirstLaunchController::FailLoginWizardDialogMessage), 1);

    const Json::Value after = stored();
    EXPECT_EQ(JsonHelper::getString(after, "password"), kTestPassword);
    EXPECT_EQ(JsonHelper::getString(after, "slugs"), JsonHelper::getString(before, "slugs"));
    EXPECT_EQ(JsonHelper::getInt(after, "server_id"), JsonHelper::getInt(before, "server_id"));
    EXPECT_NE(login.AccountState(), CloudberthLoginController::kNoAccount);
    // The refused password was never logged.
    const std::vector<ReceivedMessage> logged = logger.calls();
    for (const ReceivedMessage &call : logged) {
        EXPECT_EQ(call.text.find("not the password"), std::string::npos) << call.text;
    }
}

TEST_F(NetworkControllerTest, FirstFailedLogInRecordsTheAccountWithoutSecrets)
{
    EXPECT_EQ(startLogin("someone@example.com", "guess"), "{}");
    ASSERT_TRUE(waitFor(
            [&] { return alerts.count(AlertsController::DisplayEditorAlertDialogMessage) == 1; }));
    const Json::Value record = stored("someone@example.com");
    EXPECT_NE(JsonHelper::getInt(record, "server_id", -1), -1);
    EXPECT_EQ(JsonHelper::getString(record, "password"), "");
    EXPECT_EQ(JsonHelper::getString(record, "slugs"), "");
    EXPECT_EQ(login.AccountState(), CloudberthLoginController::kNoAccount);
    EXPECT_FALSE(connected());
}

TEST_F(NetworkControllerTest, EmptyCredentialsAreRefusedWithoutARecord)
{
    EXPECT_EQ(startLogin(kTestUser, ""), "");
    EXPECT_EQ(alerts.count(AlertsController::DisplayEditorAlertDialogMessage), 1);
    EXPECT_EQ(JsonHelper::getInt(stored(), "server_id"), -1);
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(NetworkControllerTest, PasswordNotRememberedStaysInMemoryUntilLogOut)
{
    setRemember(false);
    setAccounts({"s1"});
    // A failed log-in keeps nothing for the run.
    const int failures = alerts.count(AlertsController::DisplayEditorAlertDialogMessage);
    EXPECT_EQ(startLogin(kTestUser, "wrong"), "{}");
    ASSERT_TRUE(waitFor([&] {
        return alerts.count(AlertsController::DisplayEditorAlertDialogMessage) > failures;
    }));
    EXPECT_EQ(credentials->user(), "");

    ASSERT_TRUE(logIn()) << errors();
    EXPECT_EQ(JsonHelper::getString(stored(), "password"), "");
    // Kept in the shared holder for this account only.
    EXPECT_EQ(credentials->password(kTestUser), kTestPassword);
    EXPECT_EQ(credentials->password("zed@brightfen.test"), "");
    // Neither in the clear nor anywhere in the settings database.
    const std::string data =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    const std::string database = data.substr(0, data.rfind('/')) + "/Common/SharedSettings.bfs";
    EXPECT_EQ(TestEnvironment::readFile(database).find(kTestPassword), std::string::npos);

    // The upload road uses the password of this run.
    const std::string folder = imagesFolder();
    EXPECT_EQ(startUpload(folder), "{}");
    ASSERT_TRUE(waitForUploadEnd());
    ASSERT_EQ(publish.count(PublishController::SuccessUploadUIMessage), 1)
            << lastRequest(publish, PublishController::ErrorUploadUIMessage);

    // After the log-out there is no password left to upload with.
    ask(CloudberthLoginController::NoneCloudberthAccountMessage);
    EXPECT_EQ(credentials->password(kTestUser), "");
    publish.clear();
    EXPECT_EQ(startUpload(folder), "{}");
    ASSERT_TRUE(waitForUploadEnd());
    EXPECT_EQ(publish.count(PublishController::SuccessUploadUIMessage), 0);
    EXPECT_NE(lastRequest(publish, PublishController::ErrorUploadUIMessage)
                      .find("userid and password are not specified"),
              std::string::npos);
}

// The loopback switch of the API base reaches the hosted client: a plain-http service on
// 127.0.0.1 is used only when the switch is on.
TEST_F(NetworkControllerTest, PlainHttpLoopbackApiBaseOnlyWhenAllowed)
{
    StandIn plain;
    ASSERT_TRUE(plain.start(false));
    Json::Value behaviour(Json::objectValue);
    behaviour["user"] = kTestUser;
    behaviour["password"] = kTestPassword;
    behaviour["accounts"] = Json::Value(Json::arrayValue);
    plain.setBehaviour(behaviour);
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "allowed" : "not allowed");
        EXPECT_EQ(network->SetApiBase(plain.base() + "/api/cloudberth/", allow), allow);
        const int failures = alerts.count(AlertsController::DisplayEditorAlertDialogMessage);
        if (allow) {
            ASSERT_TRUE(logIn()) << errors();
            EXPECT_FALSE(plain.requests().empty());
        } else {
            startLogin(kTestUser, kTestPassword);
            EXPECT_EQ(alerts.count(AlertsController::DisplayEditorAlertDialogMessage),
                      failures + 1);
            EXPECT_TRUE(plain.requests().empty());
        }
    }
}

TEST_F(NetworkControllerTest, UploadReportsSuccessPerFileResultsAndRunFailure)
{
    struct Case
    {
        const char *name;
        const char *behaviour; // members added to the stand-in's behaviour
        bool success;
        const char *notification; // part of the failure text shown in the dialog
    };
    const std::vector<Case> cases = {
            {"success", "{}", true, ""},
            {"per-file warning",
             "{\"declines\":{\"b.png\":{\"upload_code\":0,\"reason_code\":5,"
             "\"reason_severity\":1,\"reason_description\":\"Renamed\"}}}",
             true, ""},
            {"per-file error",
             "{\"declines\":{\"b.png\":{\"upload_code\":0,\"reason_code\":17,"
             "\"reason_severity\":2,\"reason_description\":\"Quota exceeded\"}}}",
             false, "Quota exceeded"},
            {"run failure", "{\"faults\":{\"200000\":{\"kind\":\"fail\"}}}", false, ""},
    };
    setRemember(true);
    setAccounts({"s1"});
    ASSERT_TRUE(logIn()) << errors();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value behaviour = JsonHelper::ReadStringToJson(c.behaviour);
        behaviour["user"] = kTestUser;
        behaviour["password"] = kTestPassword;
        behaviour["accounts"] = Json::Value(Json::arrayValue);
        behaviour["accounts"].append(Account(peer, "s1"));
        peer.setBehaviour(behaviour);
        publish.clear();
        progress.clear();
        logger.clear();

        EXPECT_EQ(startUpload(imagesFolder()), "{}");
        EXPECT_TRUE(connected());
        ASSERT_TRUE(waitForUploadEnd());
        if (c.success) {
            ASSERT_EQ(publish.count(PublishController::SuccessUploadUIMessage), 1);
            const Json::Value success = JsonHelper::readObject(
                    lastRequest(publish, PublishController::SuccessUploadUIMessage));
            EXPECT_EQ(JsonHelper::getString(success, "url"), "https://storage.example/s1/");
            EXPECT_EQ(progress.count(CommMessagesController::StopCommunicationMessage), 0);
        } else {
            EXPECT_EQ(publish.count(PublishController::SuccessUploadUIMessage), 0);
            const std::string shown = lastRequest(publish, PublishController::ErrorUploadUIMessage);
            const Json::Value failure = JsonHelper::readObject(shown);
            EXPECT_EQ(JsonHelper::getString(failure, "progress"),
                      "Error while connecting to your Brightfen account.");
            EXPECT_NE(JsonHelper::getString(failure, "notification"), "");
            EXPECT_NE(JsonHelper::getString(failure, "notification").find(c.notification),
                      std::string::npos)
                    << shown;
            // The same text went to the dialog's rows, the paced texts stopped, the log has it.
            EXPECT_EQ(lastRequest(publish, PublishController::RefreshUploadUIMessage), shown);
            EXPECT_EQ(progress.count(CommMessagesController::StopCommunicationMessage), 1);
            EXPECT_FALSE(logger.messages().empty());
        }
        EXPECT_FALSE(connected());
    }
}

TEST_F(NetworkControllerTest, CancelEndsTheUploadWithoutAResult)
{
    setRemember(true);
    setAccounts({"s1"});
    ASSERT_TRUE(logIn()) << errors();
    EXPECT_EQ(startUpload(imagesFolder()), "{}");
    EXPECT_EQ(ask(NetworkController::CancelTransferMessage), "");
    EXPECT_FALSE(connected());
    waitFor([] { return false; }, 2000);
    EXPECT_EQ(publish.count(PublishController::SuccessUploadUIMessage), 0);
    EXPECT_EQ(publish.count(PublishController::ErrorUploadUIMessage), 0);
    EXPECT_TRUE(peer.puts().empty());
}

TEST_F(NetworkControllerTest, MissingParametersAreLoggedAndAnswerEmpty)
{
    struct Case
    {
        int type;
        const char *request;
        const char *logged;
    };
    const std::vector<Case> cases = {
            {NetworkController::CloudberthStartGetAccountInfoMessage, "{\"userEmail\":\"a@b.c\"}",
             "Missing param on CloudberthStartGetAccountInfo"},
            {NetworkController::ApplyCloudberthAccountInfoMessage,
             "{\"user_name\":\"a@b.c\",\"password\":\"x\",\"response\":{\"user_account\":"
             "{\"email_address\":\"a@b.c\"},\"cloudberth_accounts\":{}}}",
             "Missing param on ApplyCloudberthAccountInfo"},
            {NetworkController::ApplyCloudberthAccountInfoMessage,
             "{\"user_name\":\"a@b.c\",\"password\":\"x\",\"response\":{\"cloudberth_accounts\":[]}"
             "}",
             "Missing param on ApplyCloudberthAccountInfo"},
            {NetworkController::UploadToCloudberthMessage,
             "{\"userEmail\":\"a@b.c\",\"path\":\"/t\"}", "Missing param on UploadToCloudberth"},
            {NetworkController::UploadToCloudberthMessage, "not json",
             "Missing param on UploadToCloudberth"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        logger.clear();
        EXPECT_EQ(ask(c.type, c.request), "");
        ASSERT_EQ(logger.messages().size(), 1u);
        EXPECT_EQ(logger.messages()[0], c.logged);
    }
    EXPECT_EQ(JsonHelper::getInt(stored("a@b.c"), "server_id"), -1);
    EXPECT_EQ(login.AccountState(), CloudberthLoginController::kNoAccount);
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(NetworkControllerTest, ResultsReachTheTransferDialogAndTheLog)
{
    // A success without its address ends the road as a failure.
    EXPECT_EQ(network->SuccessUpload("{\"message\":\"Message READY/READY_WITH_WARNING\"}"), "");
    ASSERT_EQ(logger.messages().size(), 2u);
    EXPECT_EQ(logger.messages()[0], "Missing param \"url\" on SuccessUpload");
    EXPECT_EQ(publish.count(PublishController::SuccessUploadUIMessage), 0);
    EXPECT_EQ(lastRequest(publish, PublishController::ErrorUploadUIMessage),
              "{\"notification\":\"Missing param \\\"url\\\" on SuccessUpload\",\"progress\":"
              "\"Error while connecting to your Brightfen account.\"}\n");

    // The relay logs the row text and hands the whole message to the dialog.
    publish.clear();
    logger.clear();
    const std::string message = "{\"notification\":\"a.png\",\"progress\":\"Upload\"}\n";
    EXPECT_EQ(network->RefreshUploadWithMessage(message), "");
    EXPECT_EQ(lastRequest(publish, PublishController::RefreshUploadUIMessage), message);
    EXPECT_EQ(lastRequest(logger, LoggerController::LogInfoMessagesMessage),
              "{\"message\":\"a.png\"}\n");

    const std::string success = "{\"message\":\"done\",\"url\":\"https://storage.example/s1/\"}\n";
    EXPECT_EQ(network->SuccessUpload(success), "");
    EXPECT_EQ(lastRequest(publish, PublishController::SuccessUploadUIMessage), success);
    EXPECT_EQ(lastRequest(logger, LoggerController::LogInfoMessagesMessage), success);
}

TEST_F(NetworkControllerTest, OnlyHttpsApiAddressesAreUsed)
{
    struct Case
    {
        const char *url;
        bool loopbackHttp;
        bool accepted;
    };
    const std::vector<Case> cases = {
            {"https://cloudberth.example/api/cloudberth/", false, true},
            {"http://cloudberth.example/api/cloudberth/", false, false},
            {"http://cloudberth.example/api/cloudberth/", true, false},
            {"http://127.0.0.1:8080/api/cloudberth/", false, false},
            {"http://127.0.0.1:8080/api/cloudberth/", true, true},
            {"http://127.9.9.9/api/cloudberth/", true, true},
            {"http://localhost/api/cloudberth/", true, false},
            {"https://user:secret@cloudberth.example/api/cloudberth/", false, false},
            {"ftp://cloudberth.example/", false, false},
            {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(network->SetApiBase(c.url, c.loopbackHttp), c.accepted) << c.url;
    }

    // With a refused address nothing is sent and the user is told the log-in failed.
    network->SetApiBase("http://cloudberth.example/api/cloudberth/", false);
    EXPECT_EQ(startLogin(kTestUser, kTestPassword), "");
    EXPECT_EQ(alerts.count(AlertsController::DisplayEditorAlertDialogMessage), 1);
    EXPECT_EQ(startUpload("/nowhere"), "");
    EXPECT_EQ(publish.count(PublishController::ErrorUploadUIMessage), 1);
    EXPECT_TRUE(peer.requests().empty());
}

// The storage address from the service goes into every hosted image address of the e-mail:
// only an absolute https address without characters that could end an attribute is used.
TEST_F(NetworkControllerTest, StorageAddressFromTheServiceMustBeAPlainHttpsAddress)
{
    const std::vector<std::pair<std::string, bool>> cases = {
            {"https://storage.example/s1/", true},
            {"https://storage.example/s1/\" onmouseover=\"alert(1)", false},
            {"https://storage.example/s1/'x'/", false},
            {"https://storage.example/s 1/", false},
            {"https://storage.example/<b>/", false},
            {"https://storage.example/s1/\n", false},
            {"http://storage.example/s1/", false},
            {"javascript:alert(1)//", false},
            {"/s1/", false},
    };
    setRemember(true);
    setAccounts({"s1"});
    ASSERT_TRUE(logIn()) << errors();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        Json::Value behaviour(Json::objectValue);
        behaviour["user"] = kTestUser;
        behaviour["password"] = kTestPassword;
        Json::Value account = Account(peer, "s1");
        account["storage_url"] = c.first;
        behaviour["accounts"].append(account);
        peer.setBehaviour(behaviour);
        publish.clear();
        EXPECT_EQ(startUpload(imagesFolder()), "{}");
        ASSERT_TRUE(waitForUploadEnd());
        EXPECT_EQ(publish.count(PublishController::SuccessUploadUIMessage), c.second ? 1 : 0);
        EXPECT_EQ(publish.count(PublishController::ErrorUploadUIMessage), c.second ? 0 : 1);
    }
}

TEST_F(NetworkControllerTest, WebAddressMustNameOneStorageFolder)
{
    for (const char *slug :
         {"", ".", "..", "a/b", "../s1", "s1\" onmouseover=\"x", "s 1", "s<1", "s1.example"}) {
        publish.clear();
        EXPECT_EQ(startUpload("/nowhere", slug), "") << slug;
        EXPECT_EQ(publish.count(PublishController::ErrorUploadUIMessage), 1) << slug;
    }
    EXPECT_TRUE(peer.requests().empty());
}

} // namespace
