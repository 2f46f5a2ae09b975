/*
 * Sends JSON requests through a message dispatcher to the email server and SMTP controllers and
 * checks what comes back, what gets stored, logged and shown, and what reaches an SMTP server
 * process. The controllers' neighbours are mostly recording receivers, which answer with prepared
 * texts and keep the requests they got. A send blocks until it ends and may open modal dialogs, so
 * whatever answers a dialog must be armed before the request is made. Messages are judged twice,
 * by their raw bytes and as read back by a mail parser. The slow-server tests swap in the real
 * publishing controller and its dialogs to see what the user sees.
 */
#include "DialogTestSupport.h"
#include "SendingTestSupport.h"

#include "../../lib/smtpclient/HeaderFolding.h"
#include "../../lib/smtpclient/MailReport.h"

#include "AppController.h"
#include "ByteBufferPool.h"
#include "CloudberthLoginController.h"
#include "CommMessagesController.h"
#include "EmailAddress.h"
#include "FileSystemController.h"
#include "ListsController.h"
#include "LoggerController.h"
#include "LongNames.h"
#include "MimeHtml.h"
#include "MimeMessage.h"
#include "NetworkController.h"
#include "ProfilesController.h"
#include "ProjectController.h"
#include "PublishCancelTransferDelegate.h"
#include "PublishController.h"
#include "PublishSuccessDelegate.h"
#include "PublishTransferDelegate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTcpServer>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>

#include <gtest/gtest.h>

using namespace SendingTest;

namespace {

std::string write(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

Json::Value record(const char *text)
{
    return JsonHelper::ReadStringToJson(text);
}

// Closes the send-success dialog as soon as it is shown.
void closeSuccessDialogWhenShown()
{
    // The dialog is modal and holds up the request that opened it, so this has to be called before
    // each send that is expected to succeed. The cast relies on the modal window being a QDialog.
    whenModal([](QWidget *modal) { static_cast<QDialog *>(modal)->accept(); });
}

// The "to" text may hold several addresses parted by commas. Campaign tests reuse this object,
// change its type to "list" and add the list's id, which makes the recipients come from profiles
// instead.
Json::Value singleEmail(const std::string &to, const std::string &from = "Sender <s@x.test>")
{
    Json::Value email(Json::objectValue);
    email["type"] = "single";
    email["to"] = to;
    email["from"] = from;
    email["subject"] = "Spring news";
    return email;
}

// With force set, the send runs at once; without it, the controller runs it only while a send is
// pending, which RunsOnlyWhenForcedOrPending relies on.
Json::Value sendRequest(const Json::Value &reference, const Json::Value &email, bool force = true)
{
    Json::Value request(Json::objectValue);
    request["email_server"] = reference;
    request["email"] = email;
    request["html"] = "<html><body><p>Hello readers.</p></body></html>";
    request["force"] = force;
    return request;
}

// Collects the progress texts in the order they were requested, so a test can compare the whole
// sequence or look at the last one for the outcome.
std::vector<std::string> notifications(const RecordingReceiver &publish)
{
    std::vector<std::string> out;
    for (const std::string &text : publish.requests(PublishController::RefreshUploadUIMessage))
        out.push_back(JsonHelper::getString(JsonHelper::readObject(text), "notification"));
    return out;
}

// These are the envelope recipients given in the SMTP dialogue, not those in the To header. The
// two differ for a campaign, whose header names nobody.
QStringList rcpts(const QJsonObject &message)
{
    QStringList out;
    for (const QJsonValue &v : message["rcpt_tos"].toArray())
        out << v.toString();
    return out;
}

// ---- Server records ----

TEST(EmailServers, IdsComeFromTheCounterAndAreNeverReused)
{
    Neighbours n;
    n.ask(EmailServersController::InitEmailServersMessage, Json::Value());
    // An id of -1 asks for a new record, and the counter hands out 1, 2 and 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(JsonHelper::getInt(n.askJson(EmailServersController::SetEmailServerMessage,
                                               record("{\"id\":-1,\"server\":\"h\"}")),
                                     "id"),
                  i + 1);
    // Removing the record with the highest id must not lower the counter, or the next server would
    // get id 3 and old references to it would point at another server.
    n.ask(EmailServersController::RemoveEmailServerMessage, record("{\"id\":3}"));
    // Id 7 isn't stored, so the request counts as a new server and gets the counter's next value,
    // 4, instead of the id it asked for.
    const Json::Value fourth = n.askJson(EmailServersController::SetEmailServerMessage,
                                         record("{\"id\":7,\"server\":\"h\"}"));
    EXPECT_EQ(JsonHelper::getInt(fourth, "id"), 4);
    const Json::Value stored = JsonHelper::readObject(n.stored);
    EXPECT_EQ(JsonHelper::getInt(stored, "counter"), 4);
    EXPECT_FALSE(stored["email_servers"].isMember("3"));
    EXPECT_TRUE(stored["email_servers"].isMember("4"));
    // Omitted keys are stored empty; every record has the eleven keys.
    EXPECT_EQ(fourth["port"].asInt(), 0);
    EXPECT_FALSE(fourth["auth"].asBool());
    EXPECT_EQ(fourth["from"].asString(), "");
    EXPECT_EQ(fourth.size(), 11u);
}

TEST(EmailServers, LookupsRemovalsAndMissingKeys)
{
    Neighbours n;
    n.stored = R"({"counter":2,"email_servers":{"2":{"id":2,"server":"mail.x.test",
        "username":"ann","ssl":true,"security":"None","password":"pw"}}})";
    n.ask(EmailServersController::InitEmailServersMessage, Json::Value());
    // An old "ssl" key stays through an update.
    const Json::Value updated = n.askJson(
            EmailServersController::SetEmailServerMessage,
            record(R"({"id":2,"server":"mail.x.test","username":"ann","security":"STARTTLS"})"));
    EXPECT_TRUE(updated["ssl"].asBool());

    const Json::Value def = EmailServersController::defaultEmailServer();
    // A lookup succeeds when id, server and username all agree. The second case has a stored id
    // and server but another username, so it gets the default record, the same answer as a
    // reference that names no server.
    struct Case
    {
        const char *reference;
        int id;
    } cases[] = {
            {R"({"id":2,"server":"mail.x.test","username":"ann"})", 2},
            {R"({"id":2,"server":"mail.x.test","username":"bob"})", -1},
            {R"({"id":-1,"server":"","username":""})", -1},
    };
    for (const Case &c : cases) {
        const Json::Value found = n.askJson(EmailServersController::FindEmailServerSettingsMessage,
                                            record(c.reference));
        EXPECT_EQ(found["id"].asInt(), c.id) << c.reference;
        if (c.id == -1) {
            EXPECT_EQ(found, def);
        }
    }
    EXPECT_EQ(def["port"].asInt(), 445);
    EXPECT_EQ(def["security"].asString(), "SSL/TLS");

    // The recorded calls are cleared so that the count below belongs to the removal alone.
    // Removing an id that isn't there answers nothing, yet the collection is still stored once.
    n.prefs.clear();
    EXPECT_EQ(n.ask(EmailServersController::RemoveEmailServerMessage, record("{\"id\":9}")), "");
    EXPECT_EQ(n.prefs.count(PreferencesController::SetEmailServersInfoMessage), 1);

    // A text id counts as absent.
    const struct
    {
        int type;
        const char *request;
        const char *line;
    } missing[] = {
            {EmailServersController::GetEmailServerMessage, "{\"id\":\"2\"}",
             "Missing \"id\" param on GetEmailServer"},
            {EmailServersController::SetEmailServerMessage, "{\"id\":\"2\"}",
             "Missing \"id\" param on SetEmailServer"},
            {EmailServersController::RemoveEmailServerMessage, "{\"id\":\"2\"}",
             "Missing \"id\" param on RemoveEmailServer"},
            {EmailServersController::ShowEmailServersDialogMessage, "{}",
             "Missing \"type\" param on ShowEmailServersDialog"},
            {EmailServersController::FindEmailServerSettingsMessage,
             "{\"id\":2,\"server\":\"mail.x.test\"}",
             "Missing \"id\" or \"server\" or \"username\" param on FindEmailServerSettings"},
    };
    // Clearing the log for each request lets the test demand exactly one line. Each request fails
    // on one missing or mistyped key, and the answer is empty.
    for (const auto &m : missing) {
        n.log.lines.clear();
        EXPECT_EQ(n.ask(m.type, record(m.request)), "");
        ASSERT_EQ(n.log.lines.size(), 1u);
        EXPECT_EQ(n.log.lines[0], m.line);
    }
}

TEST(EmailServers, PresetsByProviderType)
{
    Neighbours n;
    // Provider types are matched with their letter case: "Gmail" gets the same settings as plain
    // "smtp", though the answer carries the type as it was asked for.
    struct Case
    {
        const char *type;
        const char *server;
        int port;
        const char *security;
    } cases[] = {
            {"gmail", "smtp.gmail.com", 465, "SSL/TLS"},
            {"outlook", "smtp-mail.outlook.com", 587, "STARTTLS"},
            {"icloud", "smtp.mail.me.com", 587, "STARTTLS"},
            {"smtp", "", 465, "SSL/TLS"},
            {"Gmail", "", 465, "SSL/TLS"},
    };
    for (const Case &c : cases) {
        const Json::Value preset = JsonHelper::readObject(n.servers.getEmailConfig(c.type));
        EXPECT_EQ(preset["type"].asString(), c.type);
        // The preset isn't a stored record yet; with id -1, storing it later would make a new one.
        EXPECT_EQ(preset["id"].asInt(), -1);
        EXPECT_EQ(preset["server"].asString(), c.server) << c.type;
        EXPECT_EQ(preset["port"].asInt(), c.port) << c.type;
        EXPECT_EQ(preset["security"].asString(), c.security) << c.type;
        EXPECT_TRUE(preset["auth"].asBool());
    }
}

// A collection that cannot be read is reported and kept aside before anything stores over it.
TEST(EmailServers, AnUnreadableCollectionIsKeptBeforeItIsReplaced)
{
    // Four ways to be unreadable: text that ends too early, a server record that is a string
    // instead of an object, and a list or a number where the collection object belongs.
    for (const char *text : {"[1,2", "{\"counter\":1,\"email_servers\":[\"pw\"]}", "[]", "7"}) {
        Neighbours n;
        n.stored = text;
        std::vector<std::string> order;
        // Both replies write into one list, so the test can check the order of the two calls
        // across message types. The request text is appended to "kept", so a request that carried
        // the stored text would show up in the comparison.
        n.prefs.replies[PreferencesController::KeepUnreadableEmailServersMessage] =
                [&order](const std::string &request) {
                    order.push_back("kept" + request);
                    return std::string("{\"key\":\"EMAIL_SERVERS_UNREADABLE_20250102T030405Z\"}");
                };
        // Setting this reply means the new collection has to be put into n.stored here, so that
        // what is stored and what is read later stay the same.
        n.prefs.replies[PreferencesController::SetEmailServersInfoMessage] =
                [&order, &n](const std::string &collection) {
                    order.push_back("stored");
                    n.stored = collection;
                    return std::string();
                };
        n.ask(EmailServersController::InitEmailServersMessage, Json::Value());
        ASSERT_EQ(n.log.lines.size(), 1u) << text;
        EXPECT_NE(n.log.lines[0].find("could not be read"), std::string::npos);
        EXPECT_NE(
                n.log.lines[0].find("kept unchanged as EMAIL_SERVERS_UNREADABLE_20250102T030405Z"),
                std::string::npos);
        // The store copies the stored row itself: the text read is not handed over.
        EXPECT_EQ(order, std::vector<std::string> {"kept"});
        // The next store starts a new collection, after the copy was kept.
        EXPECT_EQ(JsonHelper::getInt(n.askJson(EmailServersController::SetEmailServerMessage,
                                               record("{\"id\":-1,\"server\":\"h\"}")),
                                     "id"),
                  1);
        EXPECT_EQ(order.back(), "stored");
        // Two entries in all: the copy is made once, when the collection is loaded, and isn't
        // repeated by the store that replaces it.
        EXPECT_EQ(order.size(), 2u);
    }
    // A text that reads as nothing may stand for stored bytes that could not be deciphered: the
    // store is asked, and nothing is reported when it kept nothing.
    {
        Neighbours n;
        n.stored = "";
        // An answer without a key says that no copy was made, which is the case for a user who
        // simply has no servers yet.
        n.prefs.replies[PreferencesController::KeepUnreadableEmailServersMessage] =
                [](const std::string &) { return std::string("{}"); };
        n.ask(EmailServersController::InitEmailServersMessage, Json::Value());
        EXPECT_EQ(n.prefs.count(PreferencesController::KeepUnreadableEmailServersMessage), 1);
        EXPECT_TRUE(n.log.lines.empty()) << n.log.all();
    }
    // A readable collection: nothing is kept.
    Neighbours n;
    n.stored = "{\"counter\":0,\"email_servers\":{}}";
    n.ask(EmailServersController::InitEmailServersMessage, Json::Value());
    EXPECT_EQ(n.prefs.count(PreferencesController::KeepUnreadableEmailServersMessage), 0);
    EXPECT_TRUE(n.log.lines.empty()) << n.log.all();
}

// A counter that is missing or behind the stored ids never hands out a stored server's id.
TEST(EmailServers, TheCounterCatchesUpWithTheStoredIds)
{
    // The next id is one above the larger of the counter and the highest stored id. With ids 1 and
    // 5 and a counter of 2 that is 6; with a counter of 9 and id 1 it is 10. A counter that is no
    // number counts as missing, and a record without an inner id still counts through its key, so
    // key "4" leads to 5.
    const struct
    {
        const char *stored;
        int next;
    } cases[] = {
            {R"({"email_servers":{"1":{"id":1,"server":"a"},"5":{"id":5,"server":"b"}}})", 6},
            {R"({"counter":2,"email_servers":{"1":{"id":1,"server":"a"},"5":{"id":5,"server":"b"}}})",
             6},
            {R"({"counter":"x","email_servers":{"3":{"id":3,"server":"a"}}})", 4},
            {R"({"email_servers":{"4":{"server":"no id"}}})", 5},
            {R"({"counter":9,"email_servers":{"1":{"id":1,"server":"a"}}})", 10},
    };
    for (const auto &c : cases) {
        Neighbours n;
        n.stored = c.stored;
        // Taken before the first request, because storing the new server overwrites n.stored.
        const Json::Value before =
                JsonHelper::getObject(JsonHelper::readObject(n.stored), "email_servers");
        n.ask(EmailServersController::InitEmailServersMessage, Json::Value());
        const Json::Value added = n.askJson(EmailServersController::SetEmailServerMessage,
                                            record("{\"id\":-1,\"server\":\"new\"}"));
        EXPECT_EQ(JsonHelper::getInt(added, "id"), c.next) << c.stored;
        const Json::Value stored = JsonHelper::readObject(n.stored);
        EXPECT_EQ(JsonHelper::getInt(stored, "counter"), c.next) << c.stored;
        // Every server stored before is still there, unchanged.
        for (const std::string &name : before.getMemberNames())
            EXPECT_EQ(stored["email_servers"][name], before[name]) << c.stored;
        EXPECT_TRUE(n.log.lines.empty()) << n.log.all();
    }
}

// ---- Addresses ----

TEST(EmailAddresses, ValidationTable)
{
    Neighbours n;
    // Twelve bad addresses against a limit of ten show that the list of bad ones is cut, here
    // after "bad9".
    std::string twelve;
    for (int i = 0; i < 12; ++i)
        twelve += "bad" + std::to_string(i) + ",";
    // Without strict, the text is split at commas, blank pieces are skipped and "Name <address>"
    // is accepted. With strict, the whole text must be one bare address, so a leading blank, a
    // trailing line feed or a second address makes it bad, and it is returned unchanged. The limit
    // caps the bad addresses listed, but a limit of 0 still names the first: "x,y" gives "x".
    struct Case
    {
        std::string emails;
        bool strict;
        int limit;
        bool valid;
        std::string bad;
    } cases[] = {
            {"Ann.Lee@Example.COM", false, 10, true, ""},
            // Letter case is ignored in strict mode too; the stored text keeps its case.
            {"Ann.Lee@Example.COM", true, 10, true, ""},
            {"Reader <r@x.test>, ,no-dot@host", false, 10, false, "no-dot@host"},
            {"", false, 10, true, ""},
            {twelve, false, 10, false,
             "bad0\nbad1\nbad2\nbad3\nbad4\nbad5\nbad6\nbad7\nbad8\nbad9"},
            {"x,y", false, 0, false, "x"},
            {" a@x.test", true, 10, false, " a@x.test"},
            {"a@x.test\n", true, 10, false, "a@x.test\n"},
            {"a@x.test\r\nRCPT TO:<b@y.test>", true, 10, false, "a@x.test\r\nRCPT TO:<b@y.test>"},
            {"a@x.test, b@y.test", true, 10, false, "a@x.test, b@y.test"},
    };
    for (const Case &c : cases) {
        Json::Value request(Json::objectValue);
        request["emails"] = c.emails;
        request["strict"] = c.strict;
        request["limit"] = c.limit;
        const Json::Value answer = n.askJson(SmtpController::ValidateEmailAdressesMessage, request);
        EXPECT_EQ(answer["valid"].asBool(), c.valid) << c.emails;
        EXPECT_EQ(answer["bad_emails"].asString(), c.bad) << c.emails;
    }
    // A request without "emails" differs from one with an empty text: the empty text is valid,
    // while the missing key gets no answer and a log line.
    EXPECT_EQ(n.ask(SmtpController::ValidateEmailAdressesMessage, record("{}")), "");
    EXPECT_EQ(n.log.lines.back(), "Missing param \"emails\" on ValidateEmailAdresses");
}

TEST(EmailAddresses, StringToEmail)
{
    Neighbours n;
    // The text is split at the "<": what stands before it is the trimmed name, even if it holds a
    // ">", and the closing ">" may be missing. Text without "<" is all address, and empty text
    // gives an empty address and name.
    const struct
    {
        const char *text, *address, *name;
    } cases[] = {
            {"  a@x.test ", "a@x.test", ""},
            {" Reader <b@y.test>", "b@y.test", "Reader"},
            {"Name <c@z.test", "c@z.test", "Name"},
            {"N > <d@z.test", "d@z.test", "N >"},
            {"", "", ""},
    };
    for (const auto &c : cases) {
        // The caller owns the returned object, so it is held in a unique_ptr and freed after each
        // case.
        std::unique_ptr<EmailAddress> a(n.smtp.stringToEmail(c.text));
        EXPECT_EQ(a->getAddress().toStdString(), c.address) << c.text;
        EXPECT_EQ(a->getName().toStdString(), c.name) << c.text;
    }
}

// ---- Sends ----

TEST(EmailSend, ListCampaignDisclosesNoMember)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start("plain")) << peer.peer.errors().toStdString();
    Neighbours n;
    const Json::Value reference = n.addServer(peer.port(), "None", true);
    // The list holds one profile more than this; the extra one, id 501, has no address and must
    // drop out without stopping the campaign.
    const int members = 500;
    Json::Value list(Json::objectValue);
    list["profiles"] = Json::Value(Json::arrayValue);
    for (int id = 1; id <= members + 1; ++id)
        list["profiles"].append(id);
    n.lists.answer(ListsController::GetListMessage, write(list));
    // Computes each profile from the id asked for, so recipients that were swapped, repeated or
    // left out would show in the first and last address or in the count.
    n.profiles.replies[ProfilesController::GetProfileMessage] = [](const std::string &text) {
        const int id = JsonHelper::getInt(JsonHelper::readObject(text), "id");
        Json::Value profile(Json::objectValue);
        profile["name"] = "Member " + std::to_string(id);
        // The last profile has no address and adds nobody.
        profile["email"] = id == 501 ? "" : "member" + std::to_string(id) + "@list.test";
        return write(profile);
    };
    Json::Value email = singleEmail("");
    email["type"] = "list";
    email["list"] = 3;
    closeSuccessDialogWhenShown();
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage, sendRequest(reference, email)), "{}");

    const auto messages = peer.messages();
    // One message carries the whole campaign: the 500 members are recipients of the envelope, so
    // the server takes the content once.
    ASSERT_EQ(messages.size(), 1u);
    const QStringList to = rcpts(messages[0]);
    ASSERT_EQ(to.size(), members);
    EXPECT_EQ(to.first(), "member1@list.test");
    EXPECT_EQ(to.last(), "member500@list.test");
    const QByteArray headers = SmtpPeer::headers(messages[0]);
    EXPECT_TRUE(headers.contains("\r\nTo: undisclosed-recipients:;\r\n")) << headers.data();
    // The sender is at x.test, so "list.test" in the headers could come only from a member's
    // address.
    EXPECT_FALSE(headers.contains("list.test"));
    EXPECT_FALSE(headers.contains("Bcc"));
    EXPECT_EQ(messages[0]["auth_mechanism"].toString(), "LOGIN");
    EXPECT_EQ(JsonHelper::getInt(JsonHelper::readObject(
                                         n.lists.requests(ListsController::GetListMessage).at(0)),
                                 "id"),
              3);
    // The whole sequence for a server with login. Without login the third line is missing, which
    // the next test checks by the count of three.
    EXPECT_EQ(notifications(n.publish),
              (std::vector<std::string> {
                      "Connecting to email server...", "Connected to email server...",
                      "Login to email server..",
                      "Email handed to the server, waiting for its confirmation..."}));
    EXPECT_EQ(n.publish.requests(PublishController::FinishedProgressUIMessage),
              std::vector<std::string> {"{\"success\":true}\n"});
    EXPECT_EQ(n.publish.count(PublishController::CheckSuccessNeedToBeShownMessage), 1);
    EXPECT_TRUE(n.log.lines.empty()) << n.log.all();
}

TEST(EmailSend, TypedAddressesOverStartTlsSkipEmptyPieces)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start("starttls", false)) << peer.peer.errors().toStdString();
    Neighbours n;
    const Json::Value reference = n.addServer(peer.port(), "STARTTLS", false);
    closeSuccessDialogWhenShown();
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage,
                    sendRequest(reference, singleEmail("a@x.test, Reader <B@y.test>,,"))),
              "{}");
    const auto messages = peer.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(rcpts(messages[0]), (QStringList {"a@x.test", "B@y.test"}));
    EXPECT_TRUE(messages[0]["tls"].toBool());
    EXPECT_EQ(messages[0]["mail_from"].toString(), "s@x.test");
    const QByteArray headers = SmtpPeer::headers(messages[0]);
    EXPECT_TRUE(headers.contains("To: <a@x.test>, Reader <B@y.test>\r\n")) << headers.data();
    EXPECT_TRUE(
            SmtpPeer::content(messages[0]).contains("Content-Transfer-Encoding: quoted-printable"));
    // No login: no login progress line.
    EXPECT_EQ(notifications(n.publish).size(), 3u);
}

// Sets the local time zone for the life of the object.
class LocalZone
{
public:
    // Changes the environment of the whole process, so the object has to live as long as the code
    // that formats local times. The destructor puts the old state back for later tests.
    explicit LocalZone(const char *zone)
    {
        if (const char *old = getenv("TZ"))
            m_old = old;
        // Kept apart from the text, because a TZ that was set but empty and one that was not set
        // look the same in m_old, yet must be restored differently.
        m_hadOld = getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        // The C library takes over a changed TZ for its local time functions once tzset is called.
        tzset();
    }
    ~LocalZone()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_hadOld = false;
};

// A test send, a campaign and a server test, read back by a mail program: no defects, a Date
// with the local offset, unique Message-IDs in the sender's domain, and names and subjects
// that decode to what was typed, in encoded words and lines of standard length.
TEST(EmailSend, MessagesReadBackAsTypedByAMailProgram)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start("plain", false)) << peer.peer.errors().toStdString();
    Neighbours n;
    const Json::Value reference = n.addServer(peer.port(), "None", false);
    // POSIX zone texts state what must be added to local time to get UTC, so the sign is reversed:
    // "XST-05:30" is five and a half hours ahead of UTC. The Date headers below must therefore end
    // in "+05:30".
    const LocalZone zone("XST-05:30");
    const std::string name = "Zo\u00eb \u00dcnal";
    const std::string subject = "Walk3 test \u2014 caf\u00e9 news";
    // Long and not plain ASCII, so it can't fit into a single encoded word of 75 characters. The
    // count of at least two at the end of the test confirms that the text was really split, and
    // the comparison that no character was lost at a joint.
    const std::string longSubject =
            "Fr\u00fchlingsgr\u00fc\u00dfe \u2014 unsere Neuigkeiten f\u00fcr den ganzen Monat, "
            "mit Caf\u00e9, Cr\u00e8me br\u00fbl\u00e9e und \u65e5\u672c\u8a9e \U0001F338";

    Json::Value single = singleEmail(name + " <a@x.test>, b@y.test", name + " <s@x.test>");
    single["subject"] = subject;
    closeSuccessDialogWhenShown();
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage, sendRequest(reference, single)), "{}");

    Json::Value list(Json::objectValue);
    list["profiles"] = Json::Value(Json::arrayValue);
    list["profiles"].append(1);
    n.lists.answer(ListsController::GetListMessage, write(list));
    n.profiles.answer(ProfilesController::GetProfileMessage,
                      write(record("{\"name\":\"M\",\"email\":\"m@list.test\"}")));
    Json::Value campaign = singleEmail("", "News <news@letters.example>");
    campaign["type"] = "list";
    campaign["list"] = 1;
    campaign["subject"] = longSubject;
    closeSuccessDialogWhenShown();
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage, sendRequest(reference, campaign)), "{}");

    Json::Value test(Json::objectValue);
    test["email_server"] = reference;
    test["email_address"] = name + " <t@x.test>";
    EXPECT_TRUE(n.askJson(SmtpController::TestEmailServerMessage, test)["valid"].asBool());

    // The server process writes one file for each message, numbered from 1 in order of arrival.
    // The expected values below follow the same order: single send, campaign, server test.
    QStringList files;
    for (int i = 1; i <= 3; ++i)
        files << peer.out + QString("/msg-%1.json").arg(i);
    const std::vector<QJsonObject> reports = MailReport::read(files);
    ASSERT_EQ(reports.size(), 3u);
    const struct
    {
        QString subject;
        QString fromName;
        QString domain;
    } expected[] = {
            {QString::fromStdString(subject), QString::fromStdString(name), "@x.test>"},
            {QString::fromStdString(longSubject), "News", "@letters.example>"},
            {"Postwright Test Message", QString::fromStdString(name), "@x.test>"},
    };
    // A set drops duplicates, so three entries at the end mean three different Message-IDs.
    QSet<QString> ids;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject &r = reports[i];
        const QByteArray doc = QJsonDocument(r).toJson(QJsonDocument::Compact);
        EXPECT_TRUE(r["defects"].toArray().isEmpty()) << doc.data();
        EXPECT_TRUE(r["date"].toString().endsWith("+05:30")) << doc.data();
        const QString id = r["message_id"].toString();
        EXPECT_TRUE(id.startsWith('<') && id.endsWith(expected[i].domain)) << doc.data();
        ids.insert(id);
        EXPECT_EQ(r["subject"].toString(), expected[i].subject) << doc.data();
        EXPECT_EQ(r["from"].toArray().at(0).toArray().at(0).toString(), expected[i].fromName);
        EXPECT_FALSE(r["non_ascii_header"].toBool()) << doc.data();
        // 75 characters is the limit RFC 2047 sets for an encoded word, and 78 is the line length
        // RFC 5322 recommends.
        EXPECT_LE(r["longest_word"].toInt(), 75) << doc.data();
        EXPECT_LE(r["longest_line"].toInt(), 78) << doc.data();
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(reports[0]["to"].toArray().at(0).toArray().at(0).toString(),
              QString::fromStdString(name));
    EXPECT_EQ(reports[2]["to"].toArray().at(0).toArray().at(0).toString(),
              QString::fromStdString(name));
    EXPECT_GE(reports[1]["encoded_words"].toInt(), 2);
}

// A subject of the given length ending in the given number of blanks, its text made of the
// piece repeated.
QString subjectEndingInBlanks(const QString &piece, int length, int blanks)
{
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length - blanks);
    // A cut that falls on a blank would add one to the run at the end. With "Spring news ", length
    // 62 and 2 blanks, the cut at 60 ends in a blank; it becomes "x", and exactly two blanks
    // follow.
    if (text.endsWith(' '))
        text.back() = 'x';
    return text + QString(blanks, ' ');
}

// A subject ending in blanks is folded between its words, never before a blank: no header line
// holds blanks alone, no line passes 78 characters where a fold between words could avoid it,
// and a reader gets the subject back as typed (for plain text, unfolding gives it byte for
// byte). Through the sending headers of test sends and campaigns, and once through the server.
TEST(EmailSend, SubjectsEndingInBlanksFoldBetweenWords)
{
    // Short words, long words, one word too long for any line of 78, and accented text that has to
    // be encoded: each leaves different places to fold.
    const QString pieces[] = {"Spring news ", "Newsletter-announcements ", QString(90, 'w'),
                              QString::fromUtf8("Caf\xc3\xa9 cr\xc3\xa8me ")};
    QStringList subjects;
    for (const QString &piece : pieces) {
        // "Subject: " takes 9 characters, so a text of 69 just fills a line of 78. Lengths from 60
        // to 80 lie on both sides of that edge, where a fold may land next to the blanks at the
        // end.
        for (int length = 60; length <= 80; ++length) {
            for (int blanks = 1; blanks <= 3; ++blanks)
                subjects << subjectEndingInBlanks(piece, length, blanks);
        }
    }
    const QString dir = QString::fromStdString(TestEnvironment::makeTempDir("subjects"));
    EmailAddress sender("news@letters.example", "News");
    EmailAddress reader("r@x.test", "Reader");
    QStringList files;
    for (const QString &subject : subjects) {
        // The message is given the addresses of the sender, the reader and this part. Being
        // declared after them it is destroyed first, so it doesn't outlive what it points to.
        MimeHtml html("<p>Hi</p>");
        MimeMessage message(true);
        message.setSender(&sender);
        message.addTo(&reader);
        message.setSubject(subject);
        message.addPart(&html);
        SmtpController::addSendingHeaders(message);
        const QByteArray bytes = message.toBytes();
        const QStringList lines = HeaderFolding::lines(bytes, "Subject");
        const std::string trace = "[" + subject.toStdString() + "]\n" + bytes.toStdString();
        EXPECT_EQ(HeaderFolding::faults(lines).toStdString(), "") << trace;
        // An encoded subject can't be compared by unfolding alone; the mail parser decodes and
        // checks it further down, together with the plain ones.
        if (!lines.join(QString()).contains("=?utf-8?")) {
            EXPECT_EQ(HeaderFolding::unfolded(lines), subject) << trace;
        }
        files << dir + QString("/%1.eml").arg(files.size());
        // The file object ends with each pass of the loop, which closes the file and writes out
        // its buffer before the parser opens it.
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The files are read in one call after the loop, and the reports come in the order of the
    // files, so an index fits both the report and its subject.
    const std::vector<QJsonObject> reports = MailReport::read(files);
    ASSERT_EQ(reports.size(), size_t(subjects.size()));
    for (int i = 0; i < subjects.size(); ++i) {
        EXPECT_EQ(reports[size_t(i)]["subject"].toString(), subjects.at(i));
        EXPECT_TRUE(reports[size_t(i)]["defects"].toArray().isEmpty());
    }

    SmtpPeer peer;
    ASSERT_TRUE(peer.start("plain", false)) << peer.peer.errors().toStdString();
    Neighbours n;
    const Json::Value reference = n.addServer(peer.port(), "None", false);
    // With the field name this makes 79 characters, one more than a line of 78 holds. One fold
    // between words is enough, hence the two lines expected below; a fold before the last blank
    // would leave a line holding nothing but that blank.
    const QString subject = subjectEndingInBlanks("Spring news ", 70, 1);
    Json::Value email = singleEmail("Reader <r@x.test>");
    email["subject"] = subject.toStdString();
    closeSuccessDialogWhenShown();
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage, sendRequest(reference, email)), "{}");
    const auto messages = peer.messages();
    ASSERT_EQ(messages.size(), 1u);
    const QStringList lines = HeaderFolding::lines(SmtpPeer::content(messages[0]), "Subject");
    EXPECT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
    EXPECT_EQ(HeaderFolding::faults(lines).toStdString(), "") << lines.join("\n").toStdString();
    EXPECT_EQ(HeaderFolding::unfolded(lines), subject);
}

// A display name holding an RFC 5322 special goes out as a quoted-string, and no header line
// passes 998 octets, long quoted names, long names and subjects with long runs of blanks
// included. A mail program reads each name and subject back as typed, with no defect. Through
// the sending headers of test sends and campaigns, and once through the server.
TEST(EmailSend, NamesAndLongTextsReadBackAsTypedWithinTheLineLimit)
{
    struct Case
    {
        QString name;
        QString subject;
    };
    QList<Case> cases;
    // Places each special in the middle of an otherwise plain name, so that quoting is needed
    // because of that character alone. The quote and the backslash also need escaping inside the
    // quoted-string.
    for (const QChar special : QStringLiteral("()<>[]:;@\\,.\""))
        cases << Case {QStringLiteral("John Q%1 Public").arg(special), "Spring news"};
    cases << Case {"John Q. Public", "Spring news"} << Case {"Dr. No", "s"} << Case {".", "s"}
          << Case {"a.b@c.d", "s"} << Case {QString::fromUtf8("Jos\xc3\xa9 Q. Public"), "s"};
    const QString quoted = LongNames::quoted();
    const QString plain = LongNames::plain();
    // 990 blanks fit on a line of 998 by themselves, but not with "Subject: Spring" before them,
    // which brings the line to 1005. The runs of 2000 in other cases can't fit on one line at all.
    const QString blanks(990, ' ');
    cases << Case {quoted, "s"} << Case {plain, "s"} << Case {"Doe, John" + blanks + "Smith", "s"}
          << Case {"Doe, J." + blanks, "s"}
          << Case {"Doe, John" + QString(2000, ' ') + "Smith", "s"}
          << Case {"Reader", "Spring news" + blanks + "x"}
          << Case {"Reader", "Spring" + blanks + "news"} << Case {"Reader", "x" + blanks + "y z"}
          << Case {"Reader", blanks} << Case {"Reader", "x" + blanks}
          << Case {"Reader", blanks + "x"}
          << Case {"Reader", "Spring" + QString(2000, ' ') + "news"}
          << Case {"Reader", plain.left(900) + blanks + plain.left(900)}
          << Case {"John Q. Public", QString::fromUtf8("Caf\xc3\xa9") + blanks + "x"};

    const QString dir = QString::fromStdString(TestEnvironment::makeTempDir("long-headers"));
    QStringList files;
    for (const Case &c : cases) {
        EmailAddress sender("news@letters.example", c.name);
        EmailAddress other("o@x.test", "Other");
        EmailAddress reader("r@x.test", c.name);
        MimeHtml html("<p>Hi</p>");
        MimeMessage message(true);
        message.setSender(&sender);
        message.addTo(&other);
        message.addTo(&reader);
        message.setSubject(c.subject);
        message.addPart(&html);
        SmtpController::addSendingHeaders(message);
        const QByteArray bytes = message.toBytes();
        const std::string trace = "[" + c.name.left(60).toStdString() + "] ["
                + c.subject.left(60).toStdString() + "]\n" + bytes.left(4000).toStdString();
        // The blank line ends the headers, so the body's line lengths play no part in this check.
        const QByteArray head = bytes.left(bytes.indexOf("\r\n\r\n"));
        // Splitting at the line feed leaves the carriage return on the line, so 999 bytes here
        // stand for the 998 octets allowed.
        for (const QByteArray &line : head.split('\n'))
            EXPECT_LE(line.size(), 999) << trace;
        for (const char *field : {"From", "To", "Subject"}) {
            EXPECT_EQ(HeaderFolding::faults(HeaderFolding::lines(bytes, field)).toStdString(), "")
                    << field << trace;
        }
        files << dir + QString("/%1.eml").arg(files.size());
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const std::vector<QJsonObject> reports = MailReport::read(files);
    ASSERT_EQ(reports.size(), size_t(cases.size()));
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases.at(i);
        const QJsonObject &r = reports[size_t(i)];
        const std::string trace = "[" + c.name.left(60).toStdString() + "] ["
                + c.subject.left(60).toStdString() + "] "
                + QJsonDocument(r).toJson(QJsonDocument::Compact).left(2000).toStdString();
        EXPECT_TRUE(r["defects"].toArray().isEmpty()) << trace;
        EXPECT_LE(r["longest_line"].toInt(), 998) << trace;
        EXPECT_EQ(r["subject"].toString(), c.subject) << trace;
        // The name is the second recipient, after "Other", so the To header is also tested with a
        // long name that doesn't start on the field's first line.
        if (!c.name.contains(QString(2000, ' '))) {
            EXPECT_EQ(r["from"].toArray().at(0).toArray().at(0).toString(), c.name) << trace;
            EXPECT_EQ(r["to"].toArray().at(1).toArray().at(0).toString(), c.name) << trace;
        } else {
            // A name whose run of blanks is longer than a line goes out as encoded words;
            // Python's address parser reads blanks in them as one, so it is read by RFC 2047's
            // rules.
            EXPECT_EQ(r["from_rfc2047"].toString(), c.name + " <news@letters.example>") << trace;
        }
    }

    SmtpPeer peer;
    ASSERT_TRUE(peer.start("plain", false)) << peer.peer.errors().toStdString();
    Neighbours n;
    const Json::Value reference = n.addServer(peer.port(), "None", false);
    const QString subject = "Spring" + blanks + "news";
    Json::Value email = singleEmail("J. Doe <r@x.test>", "John Q. Public <s@x.test>");
    email["subject"] = subject.toStdString();
    closeSuccessDialogWhenShown();
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage, sendRequest(reference, email)), "{}");
    ASSERT_EQ(peer.messages().size(), 1u);
    const std::vector<QJsonObject> sent = MailReport::read(QStringList {peer.out + "/msg-1.json"});
    ASSERT_EQ(sent.size(), 1u);
    const QJsonObject &r = sent.front();
    const std::string doc = QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_TRUE(r["defects"].toArray().isEmpty()) << doc;
    EXPECT_LE(r["longest_line"].toInt(), 998) << doc;
    EXPECT_EQ(r["subject"].toString(), subject) << doc;
    EXPECT_EQ(r["from"].toArray().at(0).toArray().at(0).toString(), "John Q. Public") << doc;
    EXPECT_EQ(r["to"].toArray().at(0).toArray().at(0).toString(), "J. Doe") << doc;
    // The point in each name makes it need quotes, and the raw bytes are checked because a parser
    // would accept other spellings of the same name.
    EXPECT_TRUE(SmtpPeer::headers(peer.messages()[0])
                        .startsWith("From: \"John Q. Public\" <s@x.test>\r\n"
                                    "To: \"J. Doe\" <r@x.test>\r\n"));
}

TEST(EmailSend, RefusedAndBadSendsReportAndSendNothing)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start("plain")) << peer.peer.errors().toStdString();
    Neighbours n;
    const Json::Value good = n.addServer(peer.port(), "None", true);
    const Json::Value wrongPassword = n.addServer(peer.port(), "None", true, "smtp", "nope");
    // Listening for a moment makes the system pick a free port; once closed, nothing answers there
    // and the connection attempt fails.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    const Json::Value nowhere = n.addServer(closedPort, "None", false);

    // One case for each stage a send can fail at: connecting, logging in, the server refusing a
    // recipient, and the check of recipient and sender addresses. logStart need only match the
    // beginning of the first log line.
    struct Case
    {
        Json::Value reference;
        std::string to;
        std::string from;
        std::string notification;
        std::string logStart;
    } cases[] = {
            {nowhere, "a@x.test", "s@x.test", "Unable to connect to email server...",
             "SmtpClient error: There has been a connection timeout error"},
            {wrongPassword, "a@x.test", "s@x.test", "Unable to login to email server...",
             "SmtpClient error: There has been a client error (5xx smtp error) on the smtp "
             "connection.\nSmtp Response Code: 535\n"},
            {good, "refused1@x.test", "s@x.test", "Unable to send email...",
             "SmtpClient error: There has been a client error (5xx smtp error) on the smtp "
             "connection.\nSmtp Response Code: 550\nSmtp Response: 550 5.1.1 Recipient refused "
             "here\r\n\n"},
            // Addresses that would change the SMTP dialogue never reach the server.
            {good, "Reader <a@x.test\r\nRCPT TO: evil@x.test>", "s@x.test",
             "Unable to send email...",
             "Invalid email address on DoSendEmail: a@x.test\r\nRCPT TO: evil@x.test"},
            {good, "a@x.test", "s@x.test\r\nRCPT TO: evil@x.test", "Unable to send email...",
             "Invalid email address on DoSendEmail: "},
    };
    for (const Case &c : cases) {
        n.publish.clear();
        n.log.lines.clear();
        EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage,
                        sendRequest(c.reference, singleEmail(c.to, c.from))),
                  "")
                << c.to;
        // Earlier progress lines depend on how far the send got, so just the last one is compared.
        const auto lines = notifications(n.publish);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.notification) << c.to;
        EXPECT_EQ(n.publish.count(PublishController::ErrorUploadUIMessage), 1);
        EXPECT_EQ(n.publish.count(PublishController::FinishedProgressUIMessage), 0);
        ASSERT_FALSE(n.log.lines.empty()) << c.to;
        // Searching backwards from position 0 can find a match only at the start, which makes this
        // a test for a prefix.
        EXPECT_EQ(n.log.lines[0].rfind(c.logStart, 0), 0u) << n.log.all();
        // The password never reaches the log.
        EXPECT_EQ(n.log.all().find("secret pass"), std::string::npos);
    }
    // Checked once after the loop, so it covers the refused recipient and both addresses with line
    // breaks as well.
    EXPECT_TRUE(peer.messages().empty());
}

TEST(EmailSend, RunsOnlyWhenForcedOrPending)
{
    Neighbours n;
    RecordingReceiver login(&n.dispatcher, MessageCodes::CloudberthLoginController);
    RecordingReceiver project(&n.dispatcher, MessageCodes::ProjectController);
    RecordingReceiver comm(&n.dispatcher, MessageCodes::CommMessagesController);
    login.answer(CloudberthLoginController::GetCloudberthTypeAccountMessage, "{\"type\":\"user\"}");
    project.answer(ProjectController::GetProjectDataMessage, "{\"slug_id\":\"spring\"}");

    // The server name is empty, so a send that does run fails at once and leaves an error report.
    // That makes it countable without a server.
    const Json::Value request = sendRequest(record("{\"id\":-1,\"server\":\"\",\"username\":\"\"}"),
                                            singleEmail("a@x.test"), false);
    // Neither forced nor pending: the request is dropped before anything is reported to the
    // window.
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage, request), "");
    EXPECT_TRUE(n.publish.calls().empty());

    // The upload runs inside 23100; a send it leads to runs once, and a failed or cancelled
    // upload leaves nothing pending.
    int sendsDuringUpload = 0;
    // Plays a successful upload: while StartUpload is being handled, it asks for the send as the
    // finished upload would. The pending mark must therefore be set before the upload starts, not
    // after it returns.
    n.publish.replies[PublishController::StartUploadMessage] = [&](const std::string &) {
        EXPECT_TRUE(n.smtp.sendPending());
        n.ask(SmtpController::DoSendEmailMessage, request);
        sendsDuringUpload += n.publish.count(PublishController::ErrorUploadUIMessage);
        return std::string();
    };
    n.ask(SmtpController::StartSendEmailMessage, Json::Value());
    EXPECT_EQ(n.publish.requests(PublishController::StartUploadMessage),
              std::vector<std::string> {"{\"action\":11109}\n"});
    EXPECT_EQ(sendsDuringUpload, 1); // the one send ran (and failed: its host is empty)
    EXPECT_FALSE(n.smtp.sendPending());

    // Without this reply the upload returns and leads to no send, as after a failure or a cancel.
    // The mark has to be cleared then, or a later unforced request would send an old email.
    n.publish.replies.erase(PublishController::StartUploadMessage);
    n.publish.clear();
    n.ask(SmtpController::StartSendEmailMessage, Json::Value());
    EXPECT_FALSE(n.smtp.sendPending());
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage, request), "");
    EXPECT_EQ(n.publish.count(PublishController::RefreshUploadUIMessage), 0);

    // Nobody logged in: the progress script, then a build without upload.
    login.answer(CloudberthLoginController::GetCloudberthTypeAccountMessage, "{\"type\":\"none\"}");
    n.publish.clear();
    // With no account there is nothing to upload, so the publishing side is told to go on at once
    // with an empty url. The request carries "force", since no pending mark covers the send that
    // follows.
    n.ask(SmtpController::StartSendEmailMessage, Json::Value());
    EXPECT_EQ(comm.requests(CommMessagesController::StartCommunicationMessage),
              std::vector<std::string> {"{\"need_success\":false}\n"});
    EXPECT_EQ(n.publish.requests(PublishController::SuccessUploadUIMessage),
              std::vector<std::string> {"{\"action\":11109,\"force\":true,\"url\":\"\"}\n"});

    n.log.lines.clear();
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage, record("{\"email\":{},\"html\":1}")), "");
    EXPECT_EQ(n.log.lines.at(0),
              "Missing param \"email_server\" or \"email\" or \"html\" on DoSendEmail");
}

// The message buffers of a send are not kept on the GUI thread once it has ended: a buffer
// asked for afterwards is new, not the kept 64 KB chunk of the message data.
TEST(EmailSend, TheSendingBuffersGoWhenASendEnds)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start("plain", false)) << peer.peer.errors().toStdString();
    Neighbours n;
    const Json::Value reference = n.addServer(peer.port(), "None", false);
    const int chunkBytes = 64 * 1024;

    closeSuccessDialogWhenShown();
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage,
                    sendRequest(reference, singleEmail("a@x.test"))),
              "{}");
    // Asks for the smallest size the pool keeps. A 64 KB chunk still held there would serve this
    // request and show in the capacity, so a smaller capacity means it was let go.
    QByteArray after = ByteBufferPool::take(ByteBufferPool::smallestKept);
    EXPECT_LT(after.capacity(), chunkBytes);

    // A server test builds and sends a message by its own request, so it needs the same check as a
    // campaign send.
    Json::Value test(Json::objectValue);
    test["email_server"] = reference;
    test["email_address"] = "t@x.test";
    EXPECT_TRUE(n.askJson(SmtpController::TestEmailServerMessage, test)["valid"].asBool());
    after = ByteBufferPool::take(ByteBufferPool::smallestKept);
    EXPECT_LT(after.capacity(), chunkBytes);
    // Both messages arrived, so buffers had really been in use before each check.
    EXPECT_EQ(peer.messages().size(), 2u);
}

// ---- A slow server, seen in the send's window ----

const char kConnecting[] = "Connecting to email server...";
// Compared for equality with the rows of the window, so it must match the controller's text to the
// letter.
const char kHandedOver[] = "Email handed to the server, waiting for its confirmation...";

// The send's window as the program has it: the real publishing controller with its transfer
// and cancel dialogs in place of the publishing stand-in, and stand-ins for the progress
// texts, the transfers and the application's actions.
struct SendWindow
{
    explicit SendWindow(Neighbours &neighbours)
        : n(neighbours)
    {
        n.dispatcher.DeAttachReceiver(MessageCodes::PublishController);
        n.dispatcher.AttachReceiver(MessageCodes::PublishController, &publish);
        // The two dialogs refer to each other: transfer takes the cancel dialog in its
        // constructor, so the way back can be set only once both exist.
        cancel.setTransferDelegate(&transfer);
        // A table is a scroll area in Qt, and its rows are painted on the viewport; a filter on
        // the table itself would miss those paint events.
        transfer.form().tableMessages->viewport()->installEventFilter(&painted);
    }
    ~SendWindow()
    {
        transfer.hide();
        n.dispatcher.DeAttachReceiver(MessageCodes::PublishController);
    }

    std::vector<std::string> rows()
    {
        std::vector<std::string> texts;
        QTableWidget *table = transfer.form().tableMessages;
        for (int row = 0; row < table->rowCount(); ++row)
            texts.push_back(table->item(row, 0)->text().toStdString());
        return texts;
    }
    // An empty text for an empty table lets the timers poll this before the first progress line is
    // there.
    std::string lastRow()
    {
        const std::vector<std::string> all = rows();
        return all.empty() ? std::string() : all.back();
    }
    // A close by the person (Escape), as the title bar's close button does it.
    void closeByHand()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&transfer, &press);
    }

    // The last row of the message table each time the table was painted.
    struct PaintLog : QObject
    {
        explicit PaintLog(SendWindow *window)
            : window(window)
        { }
        // Called before the table handles the event, so it notes the row that is about to be
        // painted. Returning false passes the event on; returning true would stop the table from
        // drawing.
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                lastRows.push_back(window->lastRow());
            return false;
        }
        bool saw(const std::string &row) const
        {
            return std::find(lastRows.begin(), lastRows.end(), row) != lastRows.end();
        }
        SendWindow *window;
        std::vector<std::string> lastRows;
    };

    Neighbours &n;
    RecordingReceiver comm {&n.dispatcher, MessageCodes::CommMessagesController, nullptr,
                            RecordingReceiver::Unanswered::Empty};
    RecordingReceiver network {&n.dispatcher, MessageCodes::NetworkController, nullptr,
                               RecordingReceiver::Unanswered::Empty};
    RecordingReceiver app {&n.dispatcher, MessageCodes::AppController, nullptr,
                           RecordingReceiver::Unanswered::Empty};
    // Members are built in the order of declaration: the cancel dialog before the transfer dialog
    // that takes it, and both of them and the success dialog before the controller that takes all
    // three.
    PublishCancelTransferDelegate cancel {&n.dispatcher, nullptr};
    PublishTransferDelegate transfer {&n.dispatcher, &cancel, nullptr, nullptr};
    PublishSuccessDelegate success {&n.dispatcher, nullptr};
    PublishController publish {&n.dispatcher, &transfer, &success, &cancel};
    PaintLog painted {this};
};

// Runs action once, on the GUI thread, as soon as ready() holds (checked every 20 ms); the
// watch ends with the returned timer at the latest.
std::unique_ptr<QTimer> whenReady(std::function<bool()> ready, std::function<void()> action)
{
    // The caller must keep the returned timer, since destroying it ends the watch. Being a timer,
    // it also fires in the event loop of an open dialog or of a waiting send, which is how a test
    // acts while its own request is still blocked.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(20);
    // The callback gets the bare pointer, because ownership goes to the caller; the connection
    // ends together with the timer, so the pointer stays valid whenever the callback runs.
    QTimer *watch = timer.get();
    QObject::connect(watch, &QTimer::timeout, [watch, ready, action]() {
        if (!ready())
            return;
        // Stopped before the action, because an action that opens a dialog or runs an event loop
        // would otherwise let the timer fire again and act twice.
        watch->stop();
        action();
    });
    watch->start();
    return timer;
}

// The modal window on top when it is of class T, else null.
template<class T> T *modalOf()
{
    // The cast gives null both when no modal window is open and when it is of another class, so
    // the result can serve directly as the condition for whenReady.
    auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
    return modal && modal->isVisible() ? modal : nullptr;
}

void settleFor(int ms)
{
    // Waits for a condition that is never true, so the full time passes while events are still
    // handled. A plain sleep would stop the timers and the painting that the tests watch.
    waitFor([]() { return false; }, ms);
}

// A server that greets after 4 s and confirms the message 25 s after its end (content
// scanning): the one send goes out once and is confirmed; the window is painted with its
// progress lines while the program waits, and a close after the message was handed over
// does not end the send but says why.
TEST(SlowServer, OneSendIsConfirmedWhileTheWindowStaysAlive)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start("plain", false, false, {"--greeting-delay", "4", "--data-delay", "25"}))
            << peer.peer.errors().toStdString();
    Neighbours n;
    SendWindow w(n);
    const Json::Value reference = n.addServer(peer.port(), "None", false);

    bool askedAfterHandover = false;
    // Should the question appear after all, it is answered with No and noted. Without this watch
    // an unexpected dialog would block the test instead of failing it.
    const auto question =
            whenReady([]() { return modalOf<PublishCancelTransferDelegate>(); },
                      [&]() {
                          askedAfterHandover = true;
                          modalOf<PublishCancelTransferDelegate>()->form().pushButtonNo->click();
                      });
    // Waits for the handover line, so the close falls into the 25 seconds in which the server has
    // the message but hasn't confirmed it.
    const auto closer =
            whenReady([&]() { return w.lastRow() == kHandedOver; }, [&]() { w.closeByHand(); });
    bool sentNotice = false;
    const auto notice = whenReady([]() { return modalOf<SmtpDelegate>(); },
                                  [&]() {
                                      sentNotice = true;
                                      modalOf<SmtpDelegate>()->accept();
                                  });
    // Blocks for about 29 seconds, the two delays together; the three watches above act during
    // that time.
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage,
                    sendRequest(reference, singleEmail("a@x.test"))),
              "{}");

    EXPECT_EQ(peer.messages().size(), 1u);
    EXPECT_TRUE(sentNotice);
    // The paint log is used instead of the rows, because a line may be in the table without having
    // been drawn while the program waits.
    EXPECT_TRUE(w.painted.saw(kConnecting)) << ::testing::PrintToString(w.painted.lastRows);
    EXPECT_TRUE(w.painted.saw(kHandedOver)) << ::testing::PrintToString(w.painted.lastRows);
    EXPECT_FALSE(askedAfterHandover);
    const std::vector<std::string> rows = w.rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        "The email is with the server and can no longer be cancelled: waiting "
                        "for its reply..."),
              rows.end())
            << ::testing::PrintToString(rows);
    EXPECT_TRUE(n.log.lines.empty()) << n.log.all();
    // Once confirmed, the window has closed for the notice.
    EXPECT_FALSE(w.transfer.isVisible());
}

// A close while the program waits for the greeting asks, ends the session and sends nothing;
// the window stays and says so.
TEST(SlowServer, AClosedWindowDuringTheGreetingCancelsTheSend)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start("plain", false, false, {"--greeting-delay", "4"}))
            << peer.peer.errors().toStdString();
    Neighbours n;
    SendWindow w(n);
    const Json::Value reference = n.addServer(peer.port(), "None", false);

    bool asked = false;
    // Here the question is expected and answered with Yes, the opposite of the test above: before
    // the handover a send can still be called off.
    const auto question =
            whenReady([]() { return modalOf<PublishCancelTransferDelegate>(); },
                      [&]() {
                          asked = true;
                          modalOf<PublishCancelTransferDelegate>()->form().pushButtonYes->click();
                      });
    // The window must be visible as well, since the key press stands for a person closing a window
    // that is on the screen.
    const auto closer =
            whenReady([&]() { return w.transfer.isVisible() && w.lastRow() == kConnecting; },
                      [&]() { w.closeByHand(); });
    bool sentNotice = false;
    const auto notice = whenReady([]() { return modalOf<SmtpDelegate>(); },
                                  [&]() {
                                      sentNotice = true;
                                      modalOf<SmtpDelegate>()->accept();
                                  });
    // Started before the send, so the wait below is measured from there: the greeting is due after
    // 4 seconds and the test looks on until 4.5. If the cancelled send returned after 300 ms, it
    // waits 4200 ms more, and not at all if that time has already passed.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage,
                    sendRequest(reference, singleEmail("a@x.test"))),
              "");

    EXPECT_TRUE(asked);
    EXPECT_FALSE(sentNotice);
    EXPECT_TRUE(w.transfer.isVisible());
    EXPECT_EQ(w.lastRow(), "The send was cancelled: nothing was sent.");
    EXPECT_EQ(w.transfer.form().labelMessage->text().toStdString(), "Sending cancelled.");
    EXPECT_TRUE(w.transfer.form().pushButtonRetry->isEnabled());
    // Until after the greeting was due: nothing follows it.
    settleFor(int(qMax<qint64>(0, 4500 - clock.elapsed())));
    EXPECT_TRUE(peer.messages().empty());
}

// A server that takes the whole message and then ends the connection without a reply: the
// window says the message may have been delivered, and Retry asks before it sends again.
TEST(SlowServer, AnUnconfirmedMessageIsToldAndRetryAsks)
{
    // A server script made to misbehave, instead of the usual one. It logs the dialogue, and the
    // end of the test counts there how often a message was sent.
    PeerProcess faults;
    const QString log = QString::fromStdString(TestEnvironment::makeTempDir("faults")) + "/log";
    ASSERT_TRUE(faults.start("smtp_faults.py", {"--scenario", "drop_after_data", "--log", log}))
            << faults.errors().toStdString();
    Neighbours n;
    SendWindow w(n);
    const Json::Value reference = n.addServer(faults.port(), "None", false);
    // The campaign's road has opened the window.
    w.transfer.startTransfer(AppController::SendEmailActionMessage);
    w.transfer.show();

    EXPECT_EQ(n.ask(SmtpController::DoSendEmailMessage,
                    sendRequest(reference, singleEmail("a@x.test"))),
              "");
    EXPECT_EQ(w.lastRow(), "The server did not confirm the message; it may have been delivered.");
    ASSERT_TRUE(w.transfer.form().pushButtonRetry->isEnabled());
    EXPECT_TRUE(w.transfer.form().pushButtonCancel->isEnabled());

    // The order matters: No leaves the window open with Retry still there for the second pass,
    // while Yes closes it.
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "send again" : "keep");
        QString question;
        // Armed before the click, because the question is modal and the click would not return
        // until it is answered.
        const auto answer =
                whenReady([]() { return modalOf<QMessageBox>(); },
                          [&]() {
                              QMessageBox *box = modalOf<QMessageBox>();
                              question = box->text();
                              box->button(again ? QMessageBox::Yes : QMessageBox::No)->click();
                          });
        w.transfer.form().pushButtonRetry->click();
        // Gives a request that is sent from the event loop time to arrive before it is counted.
        settleFor(100);
        EXPECT_NE(question.indexOf("may have reached its recipients already"), -1)
                << question.toStdString();
        // The receiver's count runs over both passes, so it must still be 0 after No for the 1
        // after Yes to belong to the second answer.
        EXPECT_EQ(w.app.count(AppController::SendEmailActionMessage), again ? 1 : 0);
        EXPECT_EQ(w.transfer.isVisible(), !again);
    }
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The renewed send goes to a receiver that just records it, so the log must hold a single
    // message; a second one would mean that Retry had sent by itself.
    EXPECT_EQ(file.readAll().count("<end of data>"), 1);
}

// ---- Server tests ----

TEST(EmailServerTest, OutcomesOfATestSend)
{
    SmtpPeer tls;
    ASSERT_TRUE(tls.start("smtps")) << tls.peer.errors().toStdString();
    SmtpPeer untrusted;
    ASSERT_TRUE(untrusted.start("smtps", true, true)) << untrusted.peer.errors().toStdString();
    Neighbours n;
    // The test mail as it stands in the source tree, so the check for its text below also notices
    // when that file changes.
    const std::string testMail =
            TestEnvironment::readFile(TestEnvironment::sourceDir() + "/resources/test-email.html");
    n.files.answer(FileSystemController::PathToMessage, "{\"path\":\"/share\"}");
    n.files.replies[FileSystemController::GetFileContentsMessage] =
            [&testMail](const std::string &text) {
                EXPECT_EQ(JsonHelper::pathOf(text), "/share/test-email.html");
                Json::Value answer(Json::objectValue);
                answer["content"] = testMail;
                return write(answer);
            };
    // Comes after the file replies are set, so the controller finds them when it asks. The next
    // test leaves out both the replies and this message and gets the plain text body.
    n.ask(SmtpController::InitSmptControllerMessage, Json::Value());

    // The cases are a good test, a reference without a server name, a server whose TLS connection
    // is refused, and a wrong password on an account of type "gmail". Just the last one carries
    // the "help" key and the text about the provider's control panel.
    struct Case
    {
        Json::Value reference;
        bool valid;
        const char *title;
        bool help;
    } cases[] = {
            {n.addServer(tls.port(), "SSL/TLS", true), true, "Awesome!", false},
            {record("{\"id\":-1,\"server\":\"\",\"username\":\"\"}"), false, "Invalid server name.",
             false},
            {n.addServer(untrusted.port(), "SSL/TLS", true), false,
             "Unable to connect to the SMTP server.", false},
            {n.addServer(tls.port(), "SSL/TLS", true, "gmail", "wrong"), false,
             "Uh, oh, PWT was not able to connect to this account.", true},
    };
    for (const Case &c : cases) {
        Json::Value request(Json::objectValue);
        request["email_server"] = c.reference;
        request["email_address"] = "Tester <t@x.test>";
        const Json::Value answer = n.askJson(SmtpController::TestEmailServerMessage, request);
        EXPECT_EQ(answer["valid"].asBool(), c.valid) << c.title;
        EXPECT_EQ(answer["title"].asString(), c.title);
        EXPECT_EQ(answer.isMember("help"), c.help) << c.title;
        const std::string message = answer["message"].asString();
        if (c.valid)
            EXPECT_EQ(message, "Test connection was successful! ");
        else
            EXPECT_EQ(message.rfind("Please verify the account settings and try again.", 0), 0u);
        EXPECT_EQ(message.find("gmail control panel") != std::string::npos, c.help);
    }
    const auto messages = tls.messages();
    // Three of the four tests end before a message is handed over, so the server holds the one
    // from the first case.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(rcpts(messages[0]), QStringList {"t@x.test"});
    const QByteArray content = SmtpPeer::content(messages[0]);
    EXPECT_TRUE(content.contains("Subject: Postwright Test Message\r\n"));
    EXPECT_TRUE(content.contains("Content-Transfer-Encoding: quoted-printable"));
    // Soft line breaks of the quoted-printable body removed.
    EXPECT_TRUE(QByteArray(content).replace("=\r\n", "").contains("Your e-mail server works"));
    EXPECT_TRUE(untrusted.messages().empty());
}

TEST(EmailServerTest, PlainTextBodyWithoutTheTestMail)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start("plain", false)) << peer.peer.errors().toStdString();
    Neighbours n;
    Json::Value request(Json::objectValue);
    // Neither file replies nor the init message have been given here, so the controller has no
    // test mail to send and must still produce a valid message.
    request["email_server"] = n.addServer(peer.port(), "None", false);
    request["email_address"] = "t@x.test";
    EXPECT_TRUE(n.askJson(SmtpController::TestEmailServerMessage, request)["valid"].asBool());
    const auto messages = peer.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(SmtpPeer::content(messages[0])
                        .contains("This is an e-mail message sent automatically by Postwright "
                                  "while testing the settings for your account."));
}

// ---- Result dialog ----

TEST(SmtpResultDialog, FormAndErrorLines)
{
    Neighbours n;
    SmtpDelegate &dialog = *n.dialog;
    EXPECT_EQ(dialog.windowTitle(), "Email sent");
    EXPECT_EQ(dialog.size(), QSize(451, 116));
    EXPECT_EQ(dialog.form().label->text(), "Your email is now traveling through cyberspace!");
    // The index is cast to the error enumeration below, so these texts must stand in the order of
    // its values, 0 to 5.
    const char *lines[] = {
            "connection timeout error",      "response timeout error",
            "send data timeout error",       "authentication error",
            "server error (4xx smtp error)", "client error (5xx smtp error)",
    };
    for (int e = 0; e < 6; ++e) {
        n.log.lines.clear();
        dialog.logSmtpError(static_cast<SmtpClient::SmtpError>(e));
        ASSERT_EQ(n.log.lines.size(), 1u);
        // Index 3 is "authentication error", the one text that takes "an" as its article.
        EXPECT_EQ(n.log.lines[0],
                  std::string("SmtpClient error: There has been ") + (e == 3 ? "an " : "a ")
                          + lines[e] + " on the smtp connection.\n");
    }
    // Closing the dialog any way raises the publishing side's dialog again.
    whenModal([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    // Returns once the dialog is closed, which the handler armed above does by rejecting it; the
    // send tests accept it instead.
    dialog.showSuccessSmtp();
    EXPECT_EQ(n.publish.count(PublishController::CheckSuccessNeedToBeShownMessage), 1);
}

} // namespace
