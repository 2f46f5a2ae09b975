// A campaign send end to end: the real publish, network, progress-text, export, project,
// resources, file-system, server and SMTP controllers upload a project's images to the hosted
// stand-in, write the e-mail with its image references below the uploaded address and send it
// to a list through aiosmtpd. The editor page, the preference store and the recipients are
// stand-ins.
#include "PublishTestSupport.h"
#include "SendingTestSupport.h"

#include "AppController.h"
#include "AppResources.h"
#include "BrightfenResourcesController.h"
#include "CloudberthLoginController.h"
#include "CommMessagesController.h"
#include "CommMessagesDelegate.h"
#include "ExportController.h"
#include "FileSystemLinuxController.h"
#include "ListsController.h"
#include "NetworkController.h"
#include "ProfilesController.h"
#include "ProjectController.h"
#include "PublishCancelTransferDelegate.h"
#include "PublishController.h"
#include "PublishSuccessDelegate.h"
#include "PublishTransferDelegate.h"
#include "ResourcesController.h"
#include "StandIn.h"
#include "WebBrowserController.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>

namespace {

using Unanswered = RecordingReceiver::Unanswered;

// The space is deliberate: the name ends up in the upload address, where it has to be written as
// %20. kEncodedProject is that same name in address form and has to change together with this one,
// or the prefix check in fetchedImages fails.
const char kProjectName[] = "Spring news";
const char kEncodedProject[] = "Spring%20news";
// Serves both as the user name of the stored e-mail server and as the address inside the project's
// From field, so the two agree.
const char kSender[] = "news@brightfen.test";

// The images of the project: resource key, file bytes.
const std::pair<const char *, const char *> kImages[] = {
        {"./images/photo one.png", "PNG-PHOTO-ONE"},
        {"./images/logo@2x.png", "PNG-LOGO"},
};

// Write callback for libcurl, which may call it several times for one body, so it appends. The
// returned number has to equal the bytes handed in; any other value makes libcurl abort the
// transfer.
size_t collect(char *data, size_t size, size_t count, void *out)
{
    static_cast<std::string *>(out)->append(data, size * count);
    return size * count;
}

// GET of address, trusting ca; the body, or "" with status set to the HTTP code.
std::string fetch(const std::string &address, const std::string &ca, long &status)
{
    std::string body;
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    // Keeps libcurl from using signals for its timeouts, which matters in a process that may run
    // more than one thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // Set before the transfer so that a failed connection, a certificate error or a timeout leaves
    // 0, which no HTTP answer gives. An answer such as 404 still counts as a completed transfer,
    // so its code arrives here and its error page is in the body.
    status = 0;
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return body;
}

// Undoes the quoted-printable soft breaks and escapes of an HTML part.
std::string unquote(const QByteArray &text)
{
    // Goes through the bytes once, with i on the current one. For example "src=3D" followed by a
    // quote becomes "src=" and the quote, and a line cut by "=" and a line break is joined again.
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        // An ordinary byte is copied, and so is an "=" at the very end of the text, which has
        // nothing after it to decode.
        if (text[i] != '=' || i + 1 >= text.size()) {
            out.append(text[i]);
            continue;
        }
        if (text.mid(i + 1, 2) == "\r\n") {
            // Skips two of the three bytes of the soft break; the loop's own ++i takes the third.
            i += 2;
            continue;
        }
        if (text[i + 1] == '\n') {
            i += 1;
            continue;
        }
        bool ok = false;
        // Reads the two characters after "=" as one hexadecimal number: "=3D" gives 61, the code
        // of "=". If they are not hexadecimal, ok stays false, the "=" is kept as it stands and
        // the following characters are read as plain text.
        const int value = text.mid(i + 1, 2).toInt(&ok, 16);
        if (ok) {
            out.append(static_cast<char>(value));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out.toStdString();
}

class PublishRoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AppResources::init(); }

    void SetUp() override
    {
        // Has to come first, because the account's addresses and the network controller's base
        // address below are built from hosted.base().
        ASSERT_TRUE(hosted.startForTestUser());
        Json::Value behaviour(Json::objectValue);
        behaviour["user"] = kTestUser;
        behaviour["password"] = kTestPassword;
        Json::Value account(Json::objectValue);
        account["id"] = 5;
        account["slug"] = "s1";
        account["site_url"] = "https://s1.example";
        account["api_url"] = hosted.base() + "/api";
        // The public address of the uploaded files. fetchedImages builds its expected prefix from
        // the same "/public/s1/" part, and the slug here matches the project's slug_id.
        account["storage_url"] = hosted.base() + "/public/s1/";
        account["status"] = "active";
        account["type"] = "pro";
        account["expires_on"] = 1900000000;
        behaviour["accounts"].append(account);
        behaviourBase = behaviour;
        hosted.setBehaviour(behaviour);
        // The peer has to be running before makeProject, which writes its port into the project's
        // e-mail server.
        ASSERT_TRUE(smtp.start("plain", false));

        // The controllers are attached before the first Ask below, since that message and those of
        // makeProject are delivered through the dispatcher.
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::ProjectController, &project);
        dispatcher.AttachReceiver(MessageCodes::ResourcesController, &resources);
        dispatcher.AttachReceiver(MessageCodes::NetworkController, &network);
        dispatcher.AttachReceiver(MessageCodes::CommMessagesController, &comm);
        dispatcher.AttachReceiver(MessageCodes::ExportController, &exporter);
        dispatcher.AttachReceiver(MessageCodes::EmailServersController, &servers);
        dispatcher.AttachReceiver(MessageCodes::SmtpController, &sender);
        dispatcher.AttachReceiver(MessageCodes::PublishController, &publish);
        // The two dialogs refer to each other. The transfer dialog gets the cancel dialog in its
        // constructor, so the way back can be set only once both exist.
        cancel.setTransferDelegate(&transfer);
        ASSERT_TRUE(network.SetApiBase(hosted.base() + "/api/cloudberth/", false));
        network.SetTransferSettings("PWT", hosted.caFile());
        dispatcher.Ask(CommMessagesController::InitCommunicationMessagesMessage);

        answerNeighbours();
        makeProject();
    }

    void TearDown() override
    {
        transfer.hide();
        // Detaches in the reverse order of SetUp, so the publish controller goes first and the
        // file system controller last. The controllers are members and are destroyed only after
        // this method has returned.
        for (int code : {MessageCodes::PublishController, MessageCodes::SmtpController,
                         MessageCodes::EmailServersController, MessageCodes::ExportController,
                         MessageCodes::CommMessagesController, MessageCodes::NetworkController,
                         MessageCodes::ResourcesController, MessageCodes::ProjectController,
                         MessageCodes::FileSystemController})
            dispatcher.DeAttachReceiver(code);
    }

    void answerNeighbours()
    {
        // Together with the Set reply below this makes a small working store: Set replaces
        // storedServers and the next Get returns the new text. The lambda reads the member at the
        // time of the call, so a server saved by makeProject is found again during the send.
        prefs.replies[PreferencesController::GetEmailServersInfoMessage] =
                [this](const std::string &) { return storedServers; };
        prefs.replies[PreferencesController::SetEmailServersInfoMessage] =
                [this](const std::string &text) {
                    storedServers = text;
                    return std::string();
                };
        prefs.answer(PreferencesController::GetDefaultEmailServerMessage,
                     R"({"id":-1,"server":"","username":""})");
        Json::Value stored(Json::objectValue);
        stored["server_id"] = 3;
        stored["server_name"] = kTestUser;
        stored["user_name"] = kTestUser;
        stored["password"] = kTestPassword;
        stored["slugs"] = "";
        prefs.answer(PreferencesController::GetCloudberthServerInfoMessage,
                     JsonHelper::WriteJsonToString(stored));
        prefs.answer(PreferencesController::SetCloudberthServerInfoMessage, R"({"id":3})");
        login.answer(CloudberthLoginController::GetCloudberthTypeAccountMessage,
                     R"({"type":"cloudberth"})");
        lists.answer(ListsController::GetListMessage, R"({"id":1,"profiles":[1,2]})");
        // The ids come from the list answer above, which names profiles 1 and 2. Id 1 gives Ann
        // and any other id gives Bob, so a third profile in the list would repeat Bob's address.
        profiles.replies[ProfilesController::GetProfileMessage] = [](const std::string &request) {
            const int id = JsonHelper::getInt(JsonHelper::readObject(request), "id");
            Json::Value profile(Json::objectValue);
            profile["name"] = id == 1 ? "Ann" : "Bob";
            profile["email"] = id == 1 ? "ann@list.test" : "bob@list.test";
            return JsonHelper::WriteJsonToString(profile);
        };
        // The editor page renders one page whose images are the project's resources.
        page.replies[WebBrowserController::SendMessageMessage] = [this](const std::string &request) {
            const int method = JsonHelper::getInt(JsonHelper::readObject(request), "method");
            // Requests for any other method get an empty object, so only the export request
            // receives a rendered page.
            if (method != WebBrowserController::GetEmailExportPages)
                return std::string("{}");
            Json::Value entry(Json::objectValue);
            entry["name"] = "Spring";
            // Read when the request arrives, not when the answer is set up, so a test may replace
            // renderedHtml at any time before it starts the send.
            entry["html"] = renderedHtml;
            entry["headerContent"] = "";
            entry["footerContent"] = "";
            entry["pages"] = Json::Value(Json::arrayValue);
            Json::Value rendered(Json::objectValue);
            rendered["pages"].append(entry);
            return JsonHelper::WriteJsonToString(rendered);
        };
        brightfen.answer(BrightfenResourcesController::GetBrightfenResourcesInUseMessage,
                         R"({"resourcesInUse":[]})");
    }

    std::string pathOf(int id)
    {
        // Asks the real file system controller for the folder, so the tests write and look for
        // files where the controllers themselves work.
        Json::Value request(Json::objectValue);
        request["path_id"] = id;
        return JsonHelper::pathOf(dispatcher.Ask(FileSystemController::PathToMessage,
                                                 JsonHelper::WriteJsonToString(request)));
    }

    void makeProject()
    {
        // Stores the project that the tests send: two image files with their resource entries, an
        // e-mail server that points at the SMTP peer, and a list as the recipient.
        const std::string resourcesFolder = pathOf(FileSystemController::WorkResourcesPath);
        Json::Value data(Json::objectValue);
        data["layout_name"] = kProjectName;
        data["user_email"] = kTestUser;
        data["slug_id"] = "s1";
        // The keys hold plain file names, while renderedHtml writes the same images
        // percent-encoded: "photo one.png" here is "photo%20one.png" in the page. The send has to
        // match the two forms to replace the references.
        for (const auto &image : kImages) {
            TestEnvironment::writeFile(resourcesFolder + "/" + image.first, image.second);
            data["resourcesInUse"][image.first]["elements"]["counter"] = 1;
        }
        data["position"].append(0);
        Json::Value server(Json::objectValue);
        // The server goes in with id -1, and the project takes the id, server and user name from
        // the record that comes back instead of assuming them.
        server["id"] = -1;
        server["type"] = "smtp";
        server["server"] = "127.0.0.1";
        server["port"] = smtp.port();
        server["security"] = "None";
        server["auth"] = false;
        server["username"] = kSender;
        server["password"] = "";
        const Json::Value record =
                JsonHelper::readObject(dispatcher.Ask(EmailServersController::SetEmailServerMessage,
                                                      JsonHelper::WriteJsonToString(server)));
        data["email_server"]["id"] = record["id"];
        data["email_server"]["server"] = record["server"];
        data["email_server"]["username"] = record["username"];
        data["email"]["type"] = "list";
        data["email"]["list"] = 1;
        data["email"]["from"] = std::string("Brightfen News <") + kSender + ">";
        data["email"]["subject"] = "Spring is here";
        data["email"]["to"] = "";
        dispatcher.Ask(ProjectController::SetProjectDataMessage,
                       JsonHelper::WriteJsonToString(data));
    }

    // Starts the campaign send and runs fn inside the transfer dialog's modal loop.
    void sendCampaign(std::function<void()> whileRunning)
    {
        // Registered before the send starts, because the Ask below may not return until the
        // dialog's modal loop has ended.
        whenModalIs(&transfer, whileRunning);
        dispatcher.Ask(SmtpController::StartSendEmailMessage);
    }

    // Sends the campaign: the upload runs while the texts go by, the send starts after the
    // last one. A failed road leaves the transfer dialog open with Retry; it is closed so the
    // checks after this report why.
    void sendCampaignToTheEnd()
    {
        sendCampaign([&]() {
            // Two ends are possible: the dialog closes after a good road, or Retry becomes enabled
            // after a failed one. The texts are pushed on at each poll, because the road adds new
            // ones while it runs.
            EXPECT_TRUE(waitFor([&]() {
                fastForward();
                return !transfer.isVisible() || transfer.form().pushButtonRetry->isEnabled();
            }));
            if (transfer.isVisible())
                transfer.close();
        });
    }

    // The bytes each image reference of the sent HTML serves; every reference points below the
    // uploaded address and answers 200.
    std::set<std::string> fetchedImages(const std::string &html)
    {
        // Uses the encoded project name, since the references in the HTML are addresses and not
        // file paths.
        const std::string base = hosted.base() + "/public/s1/emails/" + kEncodedProject + "/";
        const QRegularExpression sources("<img[^>]*src=\"([^\"]*)\"");
        // A set, so the order of the images does not matter. Equal bodies fall together into one
        // entry, so the images of a test need different bytes for a missing or swapped one to
        // show.
        std::set<std::string> fetched;
        for (auto it = sources.globalMatch(QString::fromStdString(html)); it.hasNext();) {
            const std::string address = it.next().captured(1).toStdString();
            // rfind with start position 0 can match only at the beginning, so it returns 0 exactly
            // when the address starts with base.
            EXPECT_EQ(0u, address.rfind(base, 0)) << address;
            long status = 0;
            fetched.insert(fetch(address, hosted.caFile(), status));
            EXPECT_EQ(200, status) << address;
        }
        return fetched;
    }

    // Plays the clock of the paced texts: each text comes at once.
    void fastForward()
    {
        // Ends when the timer is no longer active. Texts that are queued later start it again,
        // which is why callers repeat this call while they wait.
        while (pacing.messageTimer()->isActive())
            pacing.printNextMessage();
    }

    // The first column of the transfer dialog's table, printed when a check fails to show how far
    // the road came.
    std::vector<std::string> rowTexts()
    {
        std::vector<std::string> texts;
        QTableWidget *table = transfer.form().tableMessages;
        for (int n = 0; n < table->rowCount(); ++n)
            texts.push_back(table->item(n, 0)->text().toStdString());
        return texts;
    }

    // The e-mail HTML of the page as the editor page renders it.
    std::string renderedHtml = "<html><head><title>Spring</title></head><body>\n"
                               "<img src=\"./images/photo%20one.png\" alt=\"photo\">\n"
                               "<p>Hello</p><img src=\"./images/logo%402x.png\">\n</body></html>\n";
    StandIn hosted;
    Json::Value behaviourBase;
    SendingTest::SmtpPeer smtp;
    // An empty store in the shape the e-mail servers are kept in; makeProject adds the one server.
    std::string storedServers = "{\"counter\":0,\"email_servers\":{}}";

    // Declared before the receivers and controllers that hold its address. Members are destroyed
    // in reverse order, so the dispatcher outlives them all.
    DispatcherManager dispatcher;
    RecordingReceiver logger {&dispatcher, MessageCodes::LoggerController, nullptr,
                              Unanswered::Empty};
    RecordingReceiver prefs {&dispatcher, MessageCodes::PreferencesController, nullptr,
                             Unanswered::Empty};
    RecordingReceiver login {&dispatcher, MessageCodes::CloudberthLoginController, nullptr,
                             Unanswered::Empty};
    RecordingReceiver page {&dispatcher, MessageCodes::WebBrowserController, nullptr,
                            Unanswered::Empty};
    RecordingReceiver lists {&dispatcher, MessageCodes::ListsController, nullptr,
                             Unanswered::Empty};
    RecordingReceiver profiles {&dispatcher, MessageCodes::ProfilesController, nullptr,
                                Unanswered::Empty};
    RecordingReceiver brightfen {&dispatcher, MessageCodes::BrightfenResourcesController, nullptr,
                                 Unanswered::Empty};
    RecordingReceiver others {&dispatcher, MessageCodes::S3UrlReplacerController, nullptr,
                              Unanswered::Empty};
    RecordingReceiver app {&dispatcher, MessageCodes::AppController, nullptr, Unanswered::Empty};
    RecordingReceiver alerts {&dispatcher, MessageCodes::AlertsController, nullptr,
                              Unanswered::Empty};
    RecordingReceiver wizard {&dispatcher, MessageCodes::FirstLaunchController, nullptr,
                              Unanswered::Empty};

    FileSystemLinuxController files {&dispatcher};
    ProjectController project {&dispatcher};
    ResourcesController resources {nullptr, nullptr, &dispatcher};
    NetworkController network {&dispatcher};
    // Declared before comm, which takes its address. fastForward drives this same object, so the
    // texts it hurries are those of the real message controller.
    CommMessagesDelegate pacing {&dispatcher};
    CommMessagesController comm {&pacing, &dispatcher};
    ExportController exporter {nullptr, &dispatcher};
    EmailServersController servers {nullptr, &dispatcher};
    SmtpDelegate sentDialog {&dispatcher, nullptr};
    SmtpController sender {&sentDialog, &dispatcher};
    // Stands before transfer, whose constructor takes its address, and both stand before publish,
    // which takes both.
    PublishCancelTransferDelegate cancel {&dispatcher, nullptr};
    PublishTransferDelegate transfer {&dispatcher, &cancel, nullptr, nullptr};
    PublishSuccessDelegate success {&dispatcher, nullptr};
    PublishController publish {&dispatcher, &transfer, &success, &cancel};
};

TEST_F(PublishRoadTest, CampaignImagesAreUploadedAndTheListGetsTheirAddresses)
{
    bool sentNotice = false;
    // Registered before the send, because the notice is modal and would otherwise wait for a click
    // that never comes.
    whenModalIs(&sentDialog, [&]() {
        sentNotice = true;
        sentDialog.accept();
    });
    sendCampaignToTheEnd();
    // An enabled Retry button means the road failed. The test stops here, with the dialog's rows
    // and the log as the reason, before it looks at messages.
    ASSERT_FALSE(transfer.form().pushButtonRetry->isEnabled())
            << ::testing::PrintToString(rowTexts()) << "\n"
            << ::testing::PrintToString(logger.messages());
    EXPECT_TRUE(sentNotice);

    // One message, to both members of the list, blind.
    const auto messages = smtp.messages();
    // Has to be an ASSERT, since messages[0] is read below.
    ASSERT_EQ(1u, messages.size()) << ::testing::PrintToString(logger.messages());
    std::set<std::string> recipients;
    for (const QJsonValue &to : messages[0]["rcpt_tos"].toArray())
        recipients.insert(to.toString().toStdString());
    EXPECT_EQ((std::set<std::string> {"ann@list.test", "bob@list.test"}), recipients);
    // The HTML is decoded first: in quoted-printable the "=" of src is written "=3D" and long
    // addresses are broken over lines, so the search for image sources would find nothing usable.
    const std::string html = unquote(SendingTest::SmtpPeer::content(messages[0]));

    // Every image reference points below the uploaded address and serves the image's bytes.
    EXPECT_EQ((std::set<std::string> {"PNG-PHOTO-ONE", "PNG-LOGO"}), fetchedImages(html)) << html;
}

// Images of any file name, whose addresses the page writes percent-encoded: each is uploaded
// from its own file, and the list gets addresses that serve its bytes.
TEST_F(PublishRoadTest, ImagesOfAnyFileNameAreUploadedAndTheListGetsTheirAddresses)
{
    // File name, address as the page writes it, bytes.
    const std::vector<std::array<std::string, 3>> images = {
            {"./images/Tom's best & 100% #1.png",
             "./images/Tom%27s%20best%20%26%20100%25%20%231.png", "PNG-TOM"},
            {"./images/percent%20name.png", "./images/percent%2520name.png", "PNG-PERCENT"},
            {"./images/logo@2x.png", "./images/logo%402x.png", "PNG-LOGO"}};
    // The file is written under its plain name, image[0], while the resource key and the page use
    // the encoded address, image[1]. The second image shows why decoding must happen exactly once:
    // "percent%2520name.png" decodes to the real name "percent%20name.png", and a second pass
    // would look for "percent name.png", which does not exist.
    const std::string resourcesFolder = pathOf(FileSystemController::WorkResourcesPath);
    Json::Value data(Json::objectValue);
    data["resourcesInUse"] = Json::Value(Json::objectValue);
    renderedHtml = "<html><head><title>Spring</title></head><body>\n";
    for (const auto &image : images) {
        TestEnvironment::writeFile(resourcesFolder + "/" + image[0], image[2]);
        data["resourcesInUse"][image[1]]["elements"]["counter"] = 1;
        renderedHtml += "<img src=\"" + image[1] + "\" alt=\"i\">\n";
    }
    renderedHtml += "</body></html>\n";
    // Carries only the resources. The send below still needs the server, the list and the project
    // name stored by makeProject, so it relies on this message leaving them in place.
    dispatcher.Ask(ProjectController::SetProjectDataMessage, JsonHelper::WriteJsonToString(data));
    whenModalIs(&sentDialog, [&]() { sentDialog.accept(); });
    sendCampaignToTheEnd();
    ASSERT_FALSE(transfer.form().pushButtonRetry->isEnabled())
            << ::testing::PrintToString(rowTexts()) << "\n"
            << ::testing::PrintToString(logger.messages());
    const auto messages = smtp.messages();
    ASSERT_EQ(1u, messages.size()) << ::testing::PrintToString(logger.messages())
                                   << ::testing::PrintToString(alerts.messages());
    const std::string html = unquote(SendingTest::SmtpPeer::content(messages[0]));
    EXPECT_EQ((std::set<std::string> {"PNG-TOM", "PNG-PERCENT", "PNG-LOGO"}), fetchedImages(html))
            << html;
}

// Cancel mid-way, while the images go up or after they are up while the texts still run:
// the road ends and nothing is sent, however long the program goes on.
TEST_F(PublishRoadTest, CancelMidWaySendsNothing)
{
    // The exported HTML. The second pass takes its appearance as the sign that the upload is over
    // and the send has not yet begun.
    const std::string written =
            pathOf(FileSystemController::WorkFolderPath) + "/send_email/spring.html";
    for (const bool whileUploading : {true, false}) {
        SCOPED_TRACE(whileUploading ? "while uploading" : "after the upload");
        Json::Value behaviour = behaviourBase;
        if (whileUploading)
            behaviour["put_faults"]["logo_at_2x.png"] = "stall";
        hosted.setBehaviour(behaviour);
        // Removes the file an earlier pass may have left; otherwise the second pass would find it
        // at once and cancel too early.
        std::remove(written.c_str());
        bool cancelled = false;
        sendCampaign([&]() {
            // The texts run at their own pace here: the road is still under way.
            EXPECT_TRUE(waitFor(
                    [&]() {
                        // In the first pass one received upload request is enough, as the stalled
                        // image keeps the rest waiting. In the second, a non-empty file is
                        // awaited.
                        return whileUploading ? !hosted.puts().empty()
                                              : !TestEnvironment::readFile(written).empty();
                    },
                    20000));
            EXPECT_FALSE(transfer.form().pushButtonRetry->isEnabled());
            // Set up before the click on Cancel, because that click opens the question as a modal
            // dialog and the Yes has to come from inside its loop.
            whenModalIs(&cancel, [&]() {
                cancelled = true;
                QTest::mouseClick(cancel.form().pushButtonYes, Qt::LeftButton);
            });
            QTest::mouseClick(transfer.form().pushButtonCancel, Qt::LeftButton);
        });
        // Shows that the question really appeared; without this check, a road that ended by itself
        // could pass as a cancelled one.
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(transfer.isVisible());
        // Every paced text and a late end of the upload have had their chance.
        for (int n = 0; n < 30; ++n) {
            // Thirty rounds of 100 ms give about three seconds in which a text or upload left over
            // from the cancelled road could still start a send.
            fastForward();
            settle(100);
        }
        EXPECT_TRUE(smtp.messages().empty());
        EXPECT_FALSE(transfer.isVisible());
    }
}

// A campaign that uses no image of the project (text, or hosted images only) still goes out
// when somebody is logged in: the upload places an empty folder.
TEST_F(PublishRoadTest, CampaignWithoutProjectImagesIsSent)
{
    Json::Value data(Json::objectValue);
    // An empty object replaces the two images of makeProject. The rendered page still names them,
    // but the project no longer lists them as in use.
    data["resourcesInUse"] = Json::Value(Json::objectValue);
    dispatcher.Ask(ProjectController::SetProjectDataMessage, JsonHelper::WriteJsonToString(data));
    whenModalIs(&sentDialog, [&]() { sentDialog.accept(); });
    sendCampaignToTheEnd();
    EXPECT_EQ(1u, smtp.messages().size()) << ::testing::PrintToString(rowTexts());
}

// A failed upload offers Retry; Retry runs the campaign send again from its beginning, in a
// new modal road, which this time goes out.
TEST_F(PublishRoadTest, RetryAfterAFailedUploadSendsTheCampaign)
{
    Json::Value behaviour = behaviourBase;
    behaviour["faults"]["100000"]["kind"] = "fail";
    // The fault applies once, so the first road fails and the second meets a working server.
    behaviour["faults"]["100000"]["times"] = 1;
    hosted.setBehaviour(behaviour);
    // Plays the application's part: Retry arrives as this message, and the reply starts the
    // campaign send again from its first step.
    app.replies[AppController::SendEmailActionMessage] = [this](const std::string &) {
        dispatcher.Ask(SmtpController::StartSendEmailMessage);
        return std::string();
    };
    sendCampaign([&]() {
        ASSERT_TRUE(waitFor([&]() {
            fastForward();
            return transfer.form().pushButtonRetry->isEnabled();
        }));
        // Nothing may go out before the upload has succeeded, or the retry would send the campaign
        // twice.
        EXPECT_TRUE(smtp.messages().empty());
        // The second road: its own modal loop, after this one has ended.
        whenModalIs(&transfer, [&]() {
            // The new road has to begin with Retry disabled again; if it stayed enabled, the wait
            // below would end at once and close the dialog.
            EXPECT_FALSE(transfer.form().pushButtonRetry->isEnabled());
            EXPECT_TRUE(waitFor([&]() {
                fastForward();
                return !transfer.isVisible() || transfer.form().pushButtonRetry->isEnabled();
            }));
            if (transfer.isVisible())
                transfer.close();
        });
        whenModalIs(&sentDialog, [&]() { sentDialog.accept(); });
        QTest::mouseClick(transfer.form().pushButtonRetry, Qt::LeftButton);
    });
    // Waits on the mail itself, because the second road runs in a modal loop of its own and may
    // still be going when sendCampaign returns.
    EXPECT_TRUE(waitFor([&]() { return smtp.messages().size() == 1; }, 30000))
            << ::testing::PrintToString(rowTexts());
    // One click on Retry has to ask for one new send, no more.
    EXPECT_EQ(1, app.count(AppController::SendEmailActionMessage));
}

} // namespace
