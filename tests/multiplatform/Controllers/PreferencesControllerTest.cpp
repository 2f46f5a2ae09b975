/*
 * Runs the preferences controller against a real SQLite file in a temporary data folder, sending
 * JSON requests through the dispatcher and checking the answers, the stored rows and the log. The
 * fixture prepares paths and services in SetUp; start() then creates, attaches and initialises the
 * controller, and close() detaches and destroys it. A value that still answers after restart()
 * must have come from the file, not from memory. Tests look into the database, damage it or lock
 * names in it through the sqlite3 command-line tool, which acts as a second program on the same
 * file.
 */
#include "PreferencesController.h"
#include "AlertsController.h"
#include "DispatcherManager.h"
#include "EmailServersController.h"
#include "ErrorLog.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "MySettingsHelper.h"
#include "RecordingReceiver.h"
#include "TestEnvironment.h"

#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

using TestEnvironment::makeTempDir;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;

namespace {

// Keeps the nine permission bits and drops the file type. A path that stat cannot reach gives -1,
// which the tests use as "does not exist".
int modeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// The SQL goes in through a script file, so quotes inside it need no escaping for the shell.
// Trailing newlines are cut so that a single value compares directly; several rows stay separated
// by newlines inside the text. The database path stands in single quotes and so must not contain
// one.
std::string sqlite(const std::string &db, const std::string &sql)
{
    const std::string script = db + ".test.sql";
    writeFile(script, sql);
    std::string out = TestEnvironment::capture("sqlite3 -batch '" + db + "' < '" + script + "'");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Upper-case digits, as SQLite's hex() writes them, so the two can be compared as text: "A" is
// byte 0x41 and gives "41". The loop reads unsigned bytes because a negative char would index
// before the start of digits.
std::string hexOf(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes)
        hex += std::string {digits[c >> 4], digits[c & 15]};
    return hex;
}

// Parsing and writing again puts a text into the writer's own layout, so spacing in an answer does
// not matter to a comparison.
std::string json(const std::string &text)
{
    return JsonHelper::WriteJsonToString(JsonHelper::ReadStringToJson(text));
}

// The store with the real file-system controller, in a data folder of its own.
class PreferencesStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the path is asked for below and before a controller exists, because Qt
        // derives the data location from this variable.
        setenv("XDG_DATA_HOME", makeTempDir("data").c_str(), 1);
        const std::string data =
                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
        dataFolder = data;
        // The last component is cut off as text, since the folder may not exist yet: ".../Org/App"
        // gives ".../Org/Common".
        common = data.substr(0, data.rfind('/')) + "/Common"; // data + "/../Common"
        database = common + "/SharedSettings.bfs";
        // restart() does not touch the key, so a value enciphered before a restart is read back
        // under the same one.
        MySettingsHelper::SetDefaultGlobalSettingsKey(
                "TestGlobalSettingsKey0123456789abcdefghijklmnopqrstuvwxyz");
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &log);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
    }
    void TearDown() override
    {
        // The controller goes first, so that its destructor still finds the log and the file
        // services attached. Some tests call TearDown and SetUp themselves to begin a round with a
        // new folder, so this also has to work when no controller was started.
        close();
        dispatcher.DeAttachReceiver(MessageCodes::FileSystemController);
        dispatcher.DeAttachReceiver(MessageCodes::LoggerController);
    }
    // Initialising answers "{}" even when the database cannot be opened; a test that cares asks
    // IsOpen() afterwards.
    void start()
    {
        prefs = std::make_unique<PreferencesController>(&dispatcher);
        dispatcher.AttachReceiver(MessageCodes::PreferencesController, prefs.get());
        EXPECT_EQ(route(PreferencesController::InitSettingsMessage, ""), "{}");
    }
    void close()
    {
        if (!prefs)
            return;
        // Detached before it is destroyed, so the dispatcher does not keep a pointer to a dead
        // controller. The early return above makes a second close() harmless, which matters
        // because TearDown calls it after tests that have already closed the store.
        dispatcher.DeAttachReceiver(MessageCodes::PreferencesController);
        prefs.reset();
    }
    void restart()
    {
        close();
        start();
    }
    std::string route(int type, const std::string &request)
    {
        // One string carries the request in and the answer out, so the caller's constant text is
        // copied first.
        std::string text = request;
        dispatcher.RouteMessage(MessageCodes::PreferencesController, type, text);
        return text;
    }
    // The e-mail servers controller (attached by the test) reads the stored servers.
    void serversInit()
    {
        std::string text;
        dispatcher.RouteMessage(MessageCodes::EmailServersController,
                                EmailServersController::InitEmailServersMessage, text);
    }
    // The e-mail servers controller stores one new server, as the person would.
    void addServer()
    {
        std::string text = "{\"id\":-1,\"server\":\"smtp.x.test\",\"password\":\"s3cret\"}";
        dispatcher.RouteMessage(MessageCodes::EmailServersController,
                                EmailServersController::SetEmailServerMessage, text);
    }
    // Routes a JSON request; answers compact JSON (or the raw text when it is not JSON).
    std::string ask(int type, const std::string &request = "{}")
    {
        const std::string answer = route(type, request);
        // An empty answer and "{}" are passed on untouched, so tests compare those without a
        // newline; other answers go through json() and end with one.
        return answer.empty() || answer == "{}" ? answer : json(answer);
    }

    // Declared first and therefore destroyed last: the log, the file services and the controller
    // below were all given its address.
    DispatcherManager dispatcher;
    ErrorLog log {&dispatcher};
    FileSystemLinuxController files {&dispatcher};
    std::unique_ptr<PreferencesController> prefs;
    std::string dataFolder;
    std::string common;
    std::string database;
};

} // namespace

TEST_F(PreferencesStore, FirstStartCreatesAnOwnerOnlyDatabaseAndRegisters)
{
    // Neither the data folder nor "Common" exists: the path climbs out of a missing folder.
    ASSERT_EQ(modeOf(common), -1);
    start();
    EXPECT_TRUE(prefs->IsOpen()) << log.all();
    EXPECT_EQ(modeOf(common), 0700);
    EXPECT_EQ(modeOf(database), 0600);
    // The tool prints one line for each row, so this also proves that exactly one application is
    // registered; a second row would add a line and fail the comparison.
    EXPECT_EQ(sqlite(database, "SELECT AppName || '|' || AppVersion FROM TApplications"),
              "Postwright|1.1");
    EXPECT_EQ(log.all(), "");

    // Defaults of a fresh database.
    struct Case
    {
        int type;
        const char *request;
        const char *answer;
    } cases[] = {
            {PreferencesController::GetLogLevelSettingMessage, "{}", "{\"level\":19200}\n"},
            {PreferencesController::GetCloudberthLastUserInfoMessage, "{}",
             "{\"server_name\":\"\"}\n"},
            {PreferencesController::GetRememberCloudberthLastUserInfoMessage, "{}",
             "{\"remember_cloudberth\":true}\n"},
            {PreferencesController::GetShowSaveMessageAlertMessage, "{}",
             "{\"show_save_alert\":true}\n"},
            {PreferencesController::GetDontShowAlertMessage, "{\"dontShowCode\":\"HIDDEN_ALERT\"}",
             "{\"show\":true}\n"},
            {PreferencesController::GetShowStartupWizardMessage, "{}", "{\"show\":true}\n"},
            {PreferencesController::GetRecentProjectsMessage, "{}", "{\"recent_projects\":[]}\n"},
            {PreferencesController::GetWindowInfoMessage, "{\"winId\":0}",
             "{\"height\":720,\"leftPos\":5,\"topPos\":30,\"width\":1280}\n"},
            {PreferencesController::GetEmailServersInfoMessage, "{}",
             "{\"counter\":0,\"email_servers\":{}}\n"},
            {PreferencesController::GetDefaultEmailServerMessage, "{}",
             "{\"id\":-1,\"server\":\"\",\"username\":\"\"}\n"},
            {PreferencesController::GetDefaultEmailListMessage, "{}", "{\"id\":-1}\n"},
            {PreferencesController::GetCloudberthServerInfoMessage, "{\"server_name\":\"a@b.c\"}",
             "{\"password\":\"\",\"server_id\":-1,\"server_name\":\"a@b.c\",\"slugs\":\"\","
             "\"user_name\":\"\"}\n"},
    };
    // Uses route() rather than ask(), so the answers are compared byte for byte, including key
    // order and the final newline.
    for (const Case &c : cases)
        EXPECT_EQ(route(c.type, c.request), c.answer) << c.type;
}

TEST_F(PreferencesStore, PreferencesSurviveARestart)
{
    start();
    // A row pairs a setter with the getter that must return its value. Some values differ from the
    // defaults on purpose, to show that they were really stored; the apostrophe in the server name
    // would break SQL put together without quoting, and the number 0 must come back as the boolean
    // false.
    struct Case
    {
        int setType;
        const char *set;
        int getType;
        const char *getRequest;
        const char *answer;
    } cases[] = {
            {PreferencesController::SetLogLevelSettingMessage, "{\"level\":19205}",
             PreferencesController::GetLogLevelSettingMessage, "{}", "{\"level\":19205}\n"},
            {PreferencesController::SetCloudberthLastUserInfoMessage,
             "{\"server_name\":\"o'neil@example.org\"}",
             PreferencesController::GetCloudberthLastUserInfoMessage, "{}",
             "{\"server_name\":\"o'neil@example.org\"}\n"},
            {PreferencesController::SetRememberCloudberthLastUserInfoMessage,
             "{\"remember_cloudberth\":false}",
             PreferencesController::GetRememberCloudberthLastUserInfoMessage, "{}",
             "{\"remember_cloudberth\":false}\n"},
            {PreferencesController::SetShowSaveMessageAlertMessage, "{\"show_save_alert\":0}",
             PreferencesController::GetShowSaveMessageAlertMessage, "{}",
             "{\"show_save_alert\":false}\n"},
            {PreferencesController::SetDontShowAlertMessage,
             "{\"show\":false,\"dontShowCode\":\"HIDDEN_ALERT\"}",
             PreferencesController::GetDontShowAlertMessage, "{\"dontShowCode\":\"HIDDEN_ALERT\"}",
             "{\"show\":false}\n"},
            {PreferencesController::SetShowStartupWizardMessage, "{\"show\":false}",
             PreferencesController::GetShowStartupWizardMessage, "{}", "{\"show\":false}\n"},
            {PreferencesController::SetEmailServersInfoMessage,
             "{\"counter\":1,\"email_servers\":{\"1\":{\"password\":\"s3cret\"}}}\n",
             PreferencesController::GetEmailServersInfoMessage, "{}",
             "{\"counter\":1,\"email_servers\":{\"1\":{\"password\":\"s3cret\"}}}\n"},
            {PreferencesController::SetDefaultEmailServerMessage,
             "{\"id\":3,\"server\":\"smtp\",\"username\":\"me\"}\n",
             PreferencesController::GetDefaultEmailServerMessage, "{}",
             "{\"id\":3,\"server\":\"smtp\",\"username\":\"me\"}\n"},
            {PreferencesController::SetDefaultEmailListMessage, "{\"id\":7}\n",
             PreferencesController::GetDefaultEmailListMessage, "{}", "{\"id\":7}\n"},
    };
    for (const Case &c : cases) {
        const std::string answer = route(c.setType, c.set);
        // Some setters answer "{}" and others nothing, and both are accepted here. Whether the
        // value was taken is proved by the getter on the next line.
        EXPECT_TRUE(answer == "{}" || answer.empty()) << c.setType << " " << answer;
        EXPECT_EQ(route(c.getType, c.getRequest), c.answer) << c.getType;
    }
    restart();
    // The same getters against a new controller, which has to read the values from the database.
    for (const Case &c : cases)
        EXPECT_EQ(route(c.getType, c.getRequest), c.answer) << c.getType;

    // The SMTP server list is stored enciphered, the other two plain.
    const std::string raw =
            sqlite(database,
                   "SELECT GlobalEncrypt || ':' || GlobalValue FROM TGlobalSettings "
                   "WHERE GlobalName='EMAIL_SERVERS'");
    // The query joins the enciphering flag and the value with a colon, so "1:" at the front means
    // that the row is marked as enciphered.
    EXPECT_EQ(raw.substr(0, 2), "1:");
    EXPECT_EQ(raw.find("s3cret"), std::string::npos) << raw;
    // The setter was sent this text with a final newline. sqlite() cuts trailing newlines, so this
    // check does not tell whether the newline was stored.
    EXPECT_EQ(sqlite(database,
                     "SELECT GlobalValue FROM TGlobalSettings WHERE "
                     "GlobalName='DEFAULT_EMAIL_LIST'"),
              "{\"id\":7}");
    EXPECT_EQ(log.all(), "");
}

// A stored server collection that cannot be read is kept as it was stored, byte for byte, each
// incident under a name of its own; the person is told of each copy once.
TEST_F(PreferencesStore, UnreadableServerCollectionsAreKeptByteForByte)
{
    // One servers controller serves the whole test while the preferences controller is closed and
    // started around it. serversInit() makes it read the collection again through whichever
    // preferences controller is attached at that moment.
    EmailServersController servers {nullptr, &dispatcher};
    dispatcher.AttachReceiver(MessageCodes::EmailServersController, &servers);
    // Each row of the copies: name, then type, bytes, enciphering flag and format as stored.
    const auto keptRows = [&]() {
        return sqlite(database,
                      "SELECT GlobalName || ' ' || typeof(GlobalValue) || ' ' || "
                      "hex(GlobalValue) || ' ' || GlobalEncrypt || ' ' || GlobalFormat "
                      "FROM TGlobalSettings WHERE GlobalName LIKE 'EMAIL_SERVERS_%' "
                      "AND GlobalName <> 'EMAIL_SERVERS_KEPT_NOTICE' ORDER BY IDGlobal");
    };

    // A server stored as the person would: an enciphered row.
    start();
    serversInit();
    addServer();

    // Damages written beside the program, each after a server was stored again: cipher text
    // of 280 bytes that deciphers to noise, text that is no cipher text, bytes with a NUL.
    std::string noise;
    // The step 37 is odd and so has no factor in common with 64: the index visits all 64
    // characters before it repeats. It starts 11, 48, 21, which gives "LwV". The length of 280 is
    // a multiple of four, so the text is well-formed base64 without padding.
    for (int i = 0; i < 280; ++i)
        noise += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 37 + 11)
                                                                                    % 64];
    struct Damage
    {
        std::string literal; // as SQL
        std::string row; // type and hex of the stored value
    };
    // The third value is an SQL blob literal, so it also checks that a copy keeps the storage
    // type: a copy made by way of text would show "text" in place of "blob".
    const std::vector<Damage> damages = {
            {"'" + noise + "'", "text " + hexOf(noise)},
            {"'AAAAnot-a-valid-cipher-text####'",
             "text " + hexOf("AAAAnot-a-valid-cipher-text####")},
            {"x'7B00FF22'", "blob 7B00FF22"},
    };
    std::vector<std::string> expected;
    for (const Damage &damage : damages) {
        // The store is closed while its row is changed, so the next start() meets the damage as a
        // new program run would.
        close();
        sqlite(database,
               "UPDATE TGlobalSettings SET GlobalValue = " + damage.literal
                       + " WHERE GlobalName = 'EMAIL_SERVERS'");
        start();
        // Cleared after start(), so the single line expected below can only come from reading the
        // servers.
        log.lines.clear();
        serversInit();
        const std::string rows = keptRows();
        // With a single row there is no newline: rfind gives npos, adding 1 wraps to 0, and
        // substr(0) returns the whole text. With several rows this takes what follows the last
        // newline.
        const std::string last = rows.substr(rows.rfind('\n') + 1);
        const std::string name = last.substr(0, last.find(' '));
        // The trailing "1 2" are the enciphering flag and the format of the row, which the copy
        // must carry over along with the type and the bytes.
        EXPECT_EQ(last, name + " " + damage.row + " 1 2");
        expected.push_back(name);
        // An assertion that ends the test, because the next check indexes the first line.
        ASSERT_EQ(log.lines.size(), 1u) << log.all();
        EXPECT_EQ(log.lines[0],
                  "The stored e-mail servers could not be read; kept unchanged as " + name
                          + ", starting a new collection");

        // Starting again before anything replaced the damaged row keeps no second copy.
        restart();
        serversInit();
        EXPECT_EQ(keptRows(), rows);
        // Puts a readable collection back, so the next round's damage counts as a new incident
        // with a name of its own.
        addServer();
    }
    // The first copy has the name earlier versions used; later ones a UTC time and, within
    // one second, a count.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0], "EMAIL_SERVERS_UNREADABLE");
    const std::regex stamped("EMAIL_SERVERS_UNREADABLE_[0-9]{8}T[0-9]{6}Z(_[0-9]+)?");
    EXPECT_TRUE(std::regex_match(expected[1], stamped)) << expected[1];
    EXPECT_TRUE(std::regex_match(expected[2], stamped)) << expected[2];
    EXPECT_NE(expected[1], expected[2]);
    // When the third name starts with the second, both copies were made within the same second,
    // and counting begins at 2. In different seconds the stamps alone keep the names apart.
    if (expected[2].substr(0, expected[1].size()) == expected[1])
        EXPECT_EQ(expected[2], expected[1] + "_2");

    // The person is told of each copy once, also across starts.
    Json::Value keys(Json::arrayValue);
    for (const std::string &name : expected)
        keys.append(name);
    Json::Value told(Json::objectValue);
    told["keys"] = keys;
    // The first request takes the list and the second finds it empty. Asking once more after the
    // restart shows that what was told is remembered in the database, not just in the controller.
    EXPECT_EQ(ask(PreferencesController::TakeKeptEmailServersNoticeMessage),
              JsonHelper::WriteJsonToString(told));
    EXPECT_EQ(ask(PreferencesController::TakeKeptEmailServersNoticeMessage), "{\"keys\":[]}\n");
    restart();
    EXPECT_EQ(ask(PreferencesController::TakeKeptEmailServersNoticeMessage), "{\"keys\":[]}\n");
    // The servers controller is a local object and the fixture's dispatcher outlives it, so it has
    // to be detached before the test returns.
    dispatcher.DeAttachReceiver(MessageCodes::EmailServersController);
}

// A copy kept by an earlier version under the plain name stays as it is.
TEST_F(PreferencesStore, AnEarlierKeptCopyIsNeverReplaced)
{
    start();
    // A JSON text that breaks off in the middle. The setter stores it without judging it, and the
    // log is still empty at the end of the test.
    EXPECT_EQ(route(PreferencesController::SetEmailServersInfoMessage, "{\"email_servers\":"), "");
    close();
    sqlite(database,
           "INSERT INTO TGlobalSettings (GlobalName, GlobalValue, GlobalEncrypt, "
           "GlobalFormat) VALUES ('EMAIL_SERVERS_UNREADABLE', 'old copy', 1, 2)");
    start();
    const Json::Value kept = JsonHelper::readObject(
            route(PreferencesController::KeepUnreadableEmailServersMessage, ""));
    const std::string name = JsonHelper::getString(kept, "key");
    // rfind with position 0 can match only at the very start, so this tests for the prefix. The
    // plain name is taken, so the copy must carry a longer one.
    EXPECT_EQ(name.rfind("EMAIL_SERVERS_UNREADABLE_", 0), 0u) << name;
    EXPECT_EQ(sqlite(database,
                     "SELECT GlobalValue FROM TGlobalSettings "
                     "WHERE GlobalName = 'EMAIL_SERVERS_UNREADABLE'"),
              "old copy");
    // Joins the table with itself on the stored value. The count is 1 only if the copy holds
    // exactly what the live row holds, compared as stored and without deciphering either.
    EXPECT_EQ(sqlite(database,
                     "SELECT count(*) FROM TGlobalSettings AS a JOIN TGlobalSettings "
                     "AS b ON a.GlobalValue = b.GlobalValue WHERE a.GlobalName = "
                     "'EMAIL_SERVERS' AND b.GlobalName = '"
                             + name + "'"),
              "1");
    // Nothing stored: nothing to keep.
    sqlite(database, "DELETE FROM TGlobalSettings WHERE GlobalName = 'EMAIL_SERVERS'");
    // A new controller reads the settings without the deleted row. Its answer "{}" has no "key",
    // which tells the caller that no copy was made.
    restart();
    EXPECT_EQ(route(PreferencesController::KeepUnreadableEmailServersMessage, ""), "{}");
    EXPECT_EQ(log.all(), "");
}

// Another program (a second connection to the same file) takes the name of the kept copy after
// the settings were read: the copy takes the next free name, and when no name is left the
// unreadable servers stay stored as they are, with an error in the log.
TEST_F(PreferencesStore, AKeptCopyRefusedItsNameTakesTheNextOrKeepsTheStoredRow)
{
    EmailServersController servers {nullptr, &dispatcher};
    dispatcher.AttachReceiver(MessageCodes::EmailServersController, &servers);
    // Describes the row of that name, or gives an empty text when there is none.
    const auto row = [&](const std::string &name) {
        return sqlite(database,
                      "SELECT typeof(GlobalValue) || ' ' || hex(GlobalValue) || ' ' || "
                      "GlobalEncrypt || ' ' || GlobalFormat FROM TGlobalSettings "
                      "WHERE GlobalName = '"
                              + name + "'");
    };
    // Flag 1 marks the copy of the person's servers; the rows written by the other program below
    // carry 0, so the two cannot be mistaken for each other.
    const std::string damaged = "text " + hexOf("AAAAnot-a-valid-cipher-text####") + " 1 2";
    // The names the other program takes: the plain one, or every name of the seconds around
    // now (UTC, as the copies are stamped).
    const std::string takePlain =
            "INSERT INTO TGlobalSettings (GlobalName, GlobalValue, GlobalEncrypt, GlobalFormat) "
            "VALUES ('EMAIL_SERVERS_UNREADABLE', 'other program', 0, 2);";
    // s runs over the seconds from -5 to 120 around now, which is 126 values, and n counts from 1
    // to 1000, so 126,000 names are inserted besides the plain one. Count 1 stands for the bare
    // stamp and later ones add a suffix, such as "_2". The test depends on the controller making
    // its copy within those two minutes, since a later stamp would still be free.
    const std::string takeAll = takePlain
            + "WITH RECURSIVE s(k) AS (SELECT -5 UNION ALL SELECT k + 1 FROM s WHERE k < 120),"
              " n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000),"
              " stamp(t) AS (SELECT 'EMAIL_SERVERS_UNREADABLE_' || strftime('%Y%m%dT%H%M%SZ', "
              "'now', k || ' seconds') FROM s)"
              " INSERT INTO TGlobalSettings (GlobalName, GlobalValue, GlobalEncrypt, GlobalFormat)"
              " SELECT CASE i WHEN 1 THEN t ELSE t || '_' || i END, 'other program', 0, 2"
              " FROM stamp, n;";

    for (const bool nameLeft : {true, false}) {
        SCOPED_TRACE(nameLeft ? "a name left" : "no name left");
        close();
        // The store is closed by now, so its folder can be removed; the round then starts with a
        // new database and no names taken.
        std::filesystem::remove_all(common);
        start();
        serversInit();
        // Stored by the program itself, so the row carries the flag and the format of a real
        // collection before its value is replaced by the damaged text.
        addServer();
        close();
        sqlite(database,
               "UPDATE TGlobalSettings SET GlobalValue = 'AAAAnot-a-valid-cipher-text####' "
               "WHERE GlobalName = 'EMAIL_SERVERS'");
        start();
        // The program has read its settings; then the other program takes the names.
        route(PreferencesController::GetEmailServersInfoMessage, "");
        // Runs while the controller still has the database open. What it read before does not
        // include these rows, so a name it believes to be free is refused only when it tries to
        // insert the copy.
        sqlite(database, nameLeft ? takePlain : takeAll);
        // Counted after the names were taken, so it can show later that the failed attempts added
        // no row.
        const std::string taken = sqlite(database, "SELECT count(*) FROM TGlobalSettings");
        log.lines.clear();
        serversInit();
        addServer();

        EXPECT_EQ(row("EMAIL_SERVERS_UNREADABLE"), "text " + hexOf("other program") + " 0 2");
        // Looks for the copy by its content, since its name is not known beforehand. Without a
        // copy the result is empty.
        const std::string kept =
                sqlite(database,
                       "SELECT GlobalName FROM TGlobalSettings WHERE GlobalValue = "
                       "'AAAAnot-a-valid-cipher-text####' AND GlobalName <> 'EMAIL_SERVERS'");
        if (nameLeft) {
            // No count is allowed in this round: only the plain name was taken, so the first
            // stamped name must be accepted.
            const std::regex stamped("EMAIL_SERVERS_UNREADABLE_[0-9]{8}T[0-9]{6}Z");
            EXPECT_TRUE(std::regex_match(kept, stamped)) << kept;
            EXPECT_EQ(row(kept), damaged);
            // The whole log is compared, so storing the new server must not have added a line.
            EXPECT_EQ(log.all(),
                      "The stored e-mail servers could not be read; kept unchanged as " + kept
                              + ", starting a new collection\n");
            // The new server is stored in place of the unreadable collection.
            EXPECT_NE(row("EMAIL_SERVERS"), damaged);
        } else {
            EXPECT_EQ(kept, "");
            EXPECT_EQ(sqlite(database, "SELECT count(*) FROM TGlobalSettings"), taken);
            // Never replaced without a copy.
            EXPECT_EQ(row("EMAIL_SERVERS"), damaged);
            // At least one line from reading the servers and one from the attempt to store the new
            // one.
            EXPECT_GE(log.lines.size(), 2u) << log.all();
            // The check above does not end the test when it fails, so the empty log is handled
            // here before the first line is read.
            EXPECT_EQ(log.lines.empty() ? std::string() : log.lines[0],
                      "The stored e-mail servers could not be read nor kept aside; they stay "
                      "stored as they are and are not replaced this session");
            for (size_t i = 1; i < log.lines.size(); ++i)
                EXPECT_EQ(log.lines[i],
                          "The e-mail servers were not stored: the stored ones could not be read "
                          "nor kept aside, so they are not replaced");
        }
    }
    dispatcher.DeAttachReceiver(MessageCodes::EmailServersController);
}

// Covers requests that lack a key, one that is an array rather than an object, and one that is no
// JSON. The first case has every key but "password", so a record that is nearly complete is
// refused as well.
TEST_F(PreferencesStore, MissingKeysStoreNothingAndAreLogged)
{
    start();
    struct Case
    {
        int type;
        const char *request;
        const char *text;
    } cases[] = {
            {PreferencesController::SetCloudberthServerInfoMessage,
             "{\"server_name\":\"a\",\"user_name\":\"b\",\"slugs\":\"\"}",
             "Missing \"server_name\" or \"user_name\" or other param on SetCloudberthServerInfo"},
            {PreferencesController::GetCloudberthServerInfoMessage, "{}",
             "Missing \"server_name\" param on GetCloudberthServerInfo"},
            {PreferencesController::SetCloudberthLastUserInfoMessage, "[1]",
             "Missing \"server_name\" param on SetCloudberthLastUserInfo"},
            {PreferencesController::SetRememberCloudberthLastUserInfoMessage, "{}",
             "Missing \"remember_cloudberth\" param on SetRememberCloudberthLastUserInfo"},
            {PreferencesController::SetShowSaveMessageAlertMessage, "{}",
             "Missing \"show_save_alert\" param on SetShowSaveMessageAlert"},
            {PreferencesController::SetDontShowAlertMessage, "{\"show\":false}",
             "Missing \"show\" or \"dontShowCode\" param on SetDontShowAlert"},
            {PreferencesController::GetDontShowAlertMessage, "{}",
             "Missing \"dontShowCode\" param on GetDontShowAlert"},
            {PreferencesController::SetWindowInfoMessage, "{\"width\":3}",
             "Missing \"winId\" param on SetWindowInfo"},
            {PreferencesController::GetWindowInfoMessage, "not json",
             "Missing \"winId\" param on GetWindowInfo"},
            {PreferencesController::GetFirstStartDateMessage, "{\"build_number\":845}",
             "Missing \"build_number\" or \"current\" param on GetFirstStartDate"},
            {PreferencesController::SetShowStartupWizardMessage, "{}",
             "Missing \"show\" param on SetShowStartupWizard"},
    };
    for (const Case &c : cases) {
        log.lines.clear();
        // A refused request answers with an empty text, not with "{}", and leaves one line in the
        // log.
        EXPECT_EQ(route(c.type, c.request), "") << c.type;
        ASSERT_EQ(log.lines.size(), 1u) << c.type;
        EXPECT_EQ(log.lines[0], c.text);
    }
    // Neither table has gained a row, so a refused request was not stored in part, and a
    // first-start date without "current" was not recorded either.
    EXPECT_EQ(sqlite(database, "SELECT count(*) FROM TExtraSettings"), "0");
    EXPECT_EQ(sqlite(database, "SELECT count(*) FROM TServers"), "0");
}

// The getter also writes: the first request for a build stores "current" as its date, and later
// requests get that date whatever they send. Build 900 is asked with 5 and then 9 and answers 5
// both times, while build -3 has its own key and takes the 9.
TEST_F(PreferencesStore, FirstStartDateKeepsTheFirstValuePerBuild)
{
    start();
    EXPECT_EQ(ask(PreferencesController::GetFirstStartDateMessage,
                  "{\"build_number\":900,\"current\":5}"),
              "{\"date\":5}\n");
    EXPECT_EQ(ask(PreferencesController::GetFirstStartDateMessage,
                  "{\"build_number\":900,\"current\":9}"),
              "{\"date\":5}\n");
    EXPECT_EQ(ask(PreferencesController::GetFirstStartDateMessage,
                  "{\"build_number\":-3,\"current\":9}"),
              "{\"date\":9}\n");
    EXPECT_EQ(sqlite(database, "SELECT group_concat(ESName || '=' || ESValue) FROM TExtraSettings"),
              "FIRST_LAUNCH_DATE_900=5,FIRST_LAUNCH_DATE_-3=9");
}

TEST_F(PreferencesStore, LastFoldersFallBackToTheDataFolder)
{
    start();
    const std::string dataAnswer = "{\"path\":\"" + dataFolder + "\"}\n";
    // The space and the apostrophe in the folder name test the quoting on the way into the
    // database and back.
    const std::string folder = makeTempDir("projects it's");
    const std::string stored = "{\"path\":\"" + folder + "\"}\n";
    // Nothing stored yet (the first Open dialog): the data folder, and nothing to report.
    log.lines.clear();
    EXPECT_EQ(route(PreferencesController::GetLastProjectPathMessage, ""), dataAnswer);
    EXPECT_EQ(log.all(), "");
    const std::pair<int, int> pairs[] = {{PreferencesController::SetLastProjectPathMessage,
                                          PreferencesController::GetLastProjectPathMessage},
                                         {PreferencesController::SetLastExportPathMessage,
                                          PreferencesController::GetLastExportPathMessage},
                                         {PreferencesController::SetLastResourcesPathMessage,
                                          PreferencesController::GetLastResourcesPathMessage}};
    // The fallback is checked again for each pair before its setter runs, so a path stored for one
    // kind of folder must not show up for another.
    for (const auto &pair : pairs) {
        EXPECT_EQ(route(pair.second, ""), dataAnswer);
        EXPECT_EQ(route(pair.first, stored), "");
        EXPECT_EQ(route(pair.second, ""), stored); // the stored text, unchanged
    }
    restart();
    EXPECT_EQ(route(PreferencesController::GetLastExportPathMessage, ""), stored);
    // The stored path is still in the database, but its folder is gone, and the getter then
    // answers with the data folder. No restart is needed, so the folder is looked for at the time
    // of the request.
    std::filesystem::remove(folder);
    EXPECT_EQ(route(PreferencesController::GetLastProjectPathMessage, ""), dataAnswer);
}

TEST_F(PreferencesStore, WindowGeometryIsRestoredAfterARestart)
{
    start();
    // The answer for a window without a record. These numbers differ from those that a partial
    // record is filled up with, so the two cases can be told apart.
    const char *const missing = "{\"height\":720,\"leftPos\":5,\"topPos\":30,\"width\":1280}\n";
    EXPECT_EQ(route(PreferencesController::GetWindowInfoMessage, "{\"winId\":3}"), missing);
    // A partial record starts from 0, 0, 1175, 725.
    EXPECT_EQ(route(PreferencesController::SetWindowInfoMessage, "{\"winId\":3,\"width\":900}"),
              "{}");
    EXPECT_EQ(route(PreferencesController::GetWindowInfoMessage, "{\"winId\":3}"),
              "{\"height\":725,\"leftPos\":0,\"topPos\":0,\"width\":900}\n");
    EXPECT_EQ(route(PreferencesController::SetWindowInfoMessage,
                    "{\"winId\":0,\"topPos\":40,\"leftPos\":60,\"width\":1000,\"height\":700}"),
              "{}");
    // Changes the height of an existing record. The other three values must stay at 40, 60 and
    // 1000 and not fall back to the starting values.
    EXPECT_EQ(route(PreferencesController::SetWindowInfoMessage, "{\"winId\":0,\"height\":650}"),
              "{}");
    restart();
    EXPECT_EQ(route(PreferencesController::GetWindowInfoMessage, "{\"winId\":0}"),
              "{\"height\":650,\"leftPos\":60,\"topPos\":40,\"width\":1000}\n");
    EXPECT_EQ(route(PreferencesController::GetWindowInfoMessage, "{\"winId\":1}"), missing);
    // Windows 3 and 0 were stored; asking for window 1 must not have created a record for it.
    EXPECT_EQ(sqlite(database, "SELECT count(*) FROM tWindows"), "2");
}

TEST_F(PreferencesStore, RecentProjectsKeepTheTenNewestFirst)
{
    start();
    // Two more than the list holds, so projects 1 and 2 have to drop out.
    for (int i = 1; i <= 12; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(route(PreferencesController::SaveRecentProjectMessage,
                        "{\"path\":\"/p/" + n + ".pwt\",\"filename\":\"" + n + ".pwt\"}"),
                  "{}");
    }
    // Gives the file names in the order of the answer, each followed by a space, which is why the
    // expected texts end with one.
    auto paths = [this]() {
        std::string text;
        const Json::Value list = JsonHelper::getArray(
                JsonHelper::readObject(route(PreferencesController::GetRecentProjectsMessage, "")),
                "recent_projects");
        for (const Json::Value &entry : list)
            text += JsonHelper::getString(entry, "filename") + " ";
        return text;
    };
    EXPECT_EQ(paths(), "12.pwt 11.pwt 10.pwt 9.pwt 8.pwt 7.pwt 6.pwt 5.pwt 4.pwt 3.pwt ");

    // The same path moves to the front with a new id; the count stays.
    route(PreferencesController::SaveRecentProjectMessage,
          "{\"path\":\"/p/5.pwt\",\"filename\":\"five.pwt\"}");
    EXPECT_EQ(paths(), "five.pwt 12.pwt 11.pwt 10.pwt 9.pwt 8.pwt 7.pwt 6.pwt 4.pwt 3.pwt ");
    const Json::Value newest = JsonHelper::at(
            JsonHelper::getArray(JsonHelper::readObject(route(
                                         PreferencesController::GetRecentProjectsMessage, "")),
                                 "recent_projects"),
            0);
    // The store assigns the ids, so the test reads the one it needs from the front of the list.
    const int id = JsonHelper::getInt(newest, "id");
    EXPECT_EQ(ask(PreferencesController::GetRecentProjectInfoMessage,
                  "{\"id\":" + std::to_string(id) + "}"),
              "{\"filename\":\"five.pwt\",\"id\":" + std::to_string(id)
                      + ",\"path\":\"/p/5.pwt\"}\n");
    // An unknown id is no error: the answer repeats the id with empty texts.
    EXPECT_EQ(ask(PreferencesController::GetRecentProjectInfoMessage, "{\"id\":999}"),
              "{\"filename\":\"\",\"id\":999,\"path\":\"\"}\n");

    EXPECT_EQ(route(PreferencesController::DeleteRecentProjectMessage,
                    "{\"id\":" + std::to_string(id) + "}"),
              "{}");
    // Deleting an unknown id answers "{}" like a real deletion and must leave the other entries
    // alone.
    EXPECT_EQ(route(PreferencesController::DeleteRecentProjectMessage, "{\"id\":999}"), "{}");
    restart();
    EXPECT_EQ(paths(), "12.pwt 11.pwt 10.pwt 9.pwt 8.pwt 7.pwt 6.pwt 4.pwt 3.pwt ");
    // The table itself is trimmed, not just the answer: 12 saved, 2 dropped for age and 1 deleted
    // leave 9, while saving "/p/5.pwt" again added none.
    EXPECT_EQ(sqlite(database, "SELECT count(*) FROM TRecentProjects"), "9");
}

TEST_F(PreferencesStore, HostedAccountIsOneEncipheredServerRecord)
{
    // Another application's servers, written by python3 before the start: rows of an
    // application with UsesCommonServers 2 stay hidden, 4 and 6 are shared.
    start();
    close();
    const std::string script = makeTempDir("py") + "/rows.py";
    writeFile(script,
              "import sqlite3, sys\ncon = sqlite3.connect(sys.argv[1])\n"
              "con.executemany('INSERT INTO TApplications (IDApp, AppName, UsesCommonServers) "
              "VALUES (?,?,?)', [(12, 'Hidden', 2), (14, 'Shared', 4), (16, 'Both', 6)])\n"
              "con.executemany('INSERT INTO TServers (IDServer, IDApp, ServerName, Protocol) "
              "VALUES (?,?,?,?)', [(20, 12, 'hidden', 0), (21, 14, 'shared', 1), "
              "(22, 16, 'both', 6)])\ncon.commit()\n");
    ASSERT_EQ(TestEnvironment::run("/usr/bin/python3 '" + script + "' '" + database + "'"), 0);
    start();

    // The password contains an apostrophe to test SQL quoting, and "slugs" is itself a JSON array
    // written as text.
    const std::string account = "{\"server_name\":\"me@example.org\",\"user_name\":\"me\","
                                "\"password\":\"pa's secret\",\"slugs\":\"[\\\"a\\\"]\"}";
    // The highest id in the table is 22, so the new record gets 23. Sending the account again,
    // unchanged or with a new user and password, must update that record: it is found by its
    // server name.
    EXPECT_EQ(ask(PreferencesController::SetCloudberthServerInfoMessage, account), "{\"id\":23}\n");
    EXPECT_EQ(ask(PreferencesController::SetCloudberthServerInfoMessage, account), "{\"id\":23}\n");
    const std::string changed = "{\"server_name\":\"me@example.org\",\"user_name\":\"me2\","
                                "\"password\":\"new secret\",\"slugs\":\"\"}";
    EXPECT_EQ(ask(PreferencesController::SetCloudberthServerInfoMessage, changed), "{\"id\":23}\n");

    // The other applications' rows are as the script wrote them, the hidden one included. The own
    // record belongs to application 1 and is stored with " (PWT)" after its name, a suffix that
    // the answer to the getter below does not show.
    EXPECT_EQ(sqlite(database,
                     "SELECT group_concat(IDServer || ':' || IDApp || ':' || ServerName "
                     "|| ':' || Protocol, ',') FROM TServers"),
              "20:12:hidden:0,21:14:shared:1,22:16:both:6,23:1:me@example.org (PWT):7");
    const std::string raw = sqlite(database, "SELECT ServerPass FROM TServers WHERE IDServer=23");
    EXPECT_FALSE(raw.empty());
    // The search is for the part that both passwords have in common, so neither the old nor the
    // new one may appear in plain text.
    EXPECT_EQ(raw.find("secret"), std::string::npos) << raw;

    restart();
    EXPECT_EQ(ask(PreferencesController::GetCloudberthServerInfoMessage,
                  "{\"server_name\":\"me@example.org\"}"),
              "{\"password\":\"new secret\",\"server_id\":23,\"server_name\":\"me@example.org\","
              "\"slugs\":\"\",\"user_name\":\"me2\"}\n");
    close(); // the destructor writes the list back: the shared rows stay
    EXPECT_EQ(sqlite(database, "SELECT count(*) FROM TServers"), "4");
    EXPECT_EQ(log.all(), "");
}

// The first hosted account of a fresh database: an empty servers table is a normal answer
// for the next record id, so nothing is reported; a real SQL failure still is.
TEST_F(PreferencesStore, FirstAccountOfAFreshDatabaseIsStoredQuietly)
{
    start();
    log.lines.clear();
    const std::string account = "{\"server_name\":\"me@example.org\",\"user_name\":\"me\","
                                "\"password\":\"\",\"slugs\":\"\"}";
    // The database layer writes its errors to stderr, so the test watches both that stream and the
    // log. Each capture has to be ended by its matching call before the next one begins.
    testing::internal::CaptureStderr();
    const std::string first = ask(PreferencesController::SetCloudberthServerInfoMessage, account);
    const std::string quiet = testing::internal::GetCapturedStderr();
    // MAX over an empty table gives NULL, which must lead to id 1 rather than to an error.
    EXPECT_EQ(first, "{\"id\":1}\n");
    EXPECT_EQ(quiet.find("Exception"), std::string::npos) << quiet;
    EXPECT_EQ(log.all().find("Exception"), std::string::npos) << log.all();

    // The id column gone: the next new account's id query fails and is reported.
    sqlite(database, "ALTER TABLE TServers RENAME COLUMN IDServer TO IDGone;");
    testing::internal::CaptureStderr();
    // A different server name, because an account that is already known would keep its id and not
    // ask for a new one. The answer does not matter here, only the report on stderr.
    ask(PreferencesController::SetCloudberthServerInfoMessage,
        "{\"server_name\":\"you@example.org\",\"user_name\":\"you\",\"password\":\"\","
        "\"slugs\":\"\"}");
    const std::string failed = testing::internal::GetCapturedStderr();
    EXPECT_NE(failed.find("Exception in execScalar: SELECT MAX(IDServer) FROM TServers"),
              std::string::npos)
            << failed;
}

TEST_F(PreferencesStore, DatabaseThatCannotBeOpenedGivesDefaults)
{
    struct Case
    {
        const char *name;
        bool commonIsFile;
    } cases[] = {{"corrupt database file", false}, {"Common is a file", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the round before and sets up a new data folder. The framework's own SetUp and
        // TearDown stay balanced, as each call here closes one set-up and opens the next.
        TearDown();
        SetUp();
        // Only the parent is created, because "Common" itself becomes a plain file in one of the
        // cases.
        TestEnvironment::run("mkdir -p '" + common.substr(0, common.rfind('/')) + "'");
        if (c.commonIsFile) {
            writeFile(common, "not a folder");
        } else {
            TestEnvironment::run("mkdir -p '" + common + "'");
            // 4096 bytes of "x" lack the header that an SQLite file starts with, so SQLite refuses
            // the file as not being a database.
            writeFile(database, std::string(4096, 'x'));
        }
        const std::string before = readFile(c.commonIsFile ? common : database);
        log.lines.clear();
        start();
        EXPECT_FALSE(prefs->IsOpen());
        EXPECT_NE(log.all().find("The settings database could not be opened"), std::string::npos)
                << log.all();
        // The failure to open has been reported by now. Clearing the log lets the check near the
        // end of the loop show that the requests in between add nothing to it.
        log.lines.clear();

        // From here on, setters are followed by their getters. The setters answer as they do with
        // an open database, except that the account gets id -1, and the getters keep giving the
        // defaults, so nothing is held even for this run.
        EXPECT_EQ(route(PreferencesController::SetLogLevelSettingMessage, "{\"level\":19205}"),
                  "{}");
        EXPECT_EQ(ask(PreferencesController::GetLogLevelSettingMessage), "{\"level\":19200}\n");
        EXPECT_EQ(route(PreferencesController::SetShowStartupWizardMessage, "{\"show\":false}"),
                  "{}");
        EXPECT_EQ(ask(PreferencesController::GetShowStartupWizardMessage), "{\"show\":true}\n");
        EXPECT_EQ(route(PreferencesController::SaveRecentProjectMessage,
                        "{\"path\":\"/p/a.pwt\",\"filename\":\"a\"}"),
                  "{}");
        EXPECT_EQ(ask(PreferencesController::GetRecentProjectsMessage),
                  "{\"recent_projects\":[]}\n");
        EXPECT_EQ(route(PreferencesController::SetWindowInfoMessage, "{\"winId\":0,\"width\":5}"),
                  "{}");
        EXPECT_EQ(ask(PreferencesController::GetWindowInfoMessage, "{\"winId\":0}"),
                  "{\"height\":720,\"leftPos\":5,\"topPos\":30,\"width\":1280}\n");
        EXPECT_EQ(route(PreferencesController::SetEmailServersInfoMessage, "{\"counter\":3}"), "");
        EXPECT_EQ(ask(PreferencesController::GetEmailServersInfoMessage),
                  "{\"counter\":0,\"email_servers\":{}}\n");
        EXPECT_EQ(ask(PreferencesController::SetCloudberthServerInfoMessage,
                      "{\"server_name\":\"a\",\"user_name\":\"b\","
                      "\"password\":\"c\",\"slugs\":\"\"}"),
                  "{\"id\":-1}\n");
        // Without a database the date sent is given back as it came.
        EXPECT_EQ(ask(PreferencesController::GetFirstStartDateMessage,
                      "{\"build_number\":1,\"current\":4}"),
                  "{\"date\":4}\n");
        EXPECT_EQ(log.all(), "");
        close();
        // Checked after close(), so neither the requests nor the destructor may have changed the
        // file that was in the way.
        EXPECT_EQ(readFile(c.commonIsFile ? common : database), before);
    }
}

TEST_F(PreferencesStore, FailedWritesAreRetried)
{
    start();
    // RAISE(ABORT) makes each insert into the table fail while reading still works. The database
    // is open and healthy otherwise, unlike in the tests where it cannot be opened.
    const char *const refuse = "CREATE TRIGGER refuse%1 BEFORE INSERT ON %1 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    auto trigger = [&](const std::string &table) {
        std::string sql = refuse;
        // Replaces both places of the mark, so "TServers" gives a trigger named refuseTServers on
        // TServers; the statement that drops the triggers below relies on those names. The loop
        // ends because a table name does not contain the mark itself.
        for (size_t at; (at = sql.find("%1")) != std::string::npos;)
            sql.replace(at, 2, table);
        sqlite(database, sql);
    };
    trigger("TServers");
    trigger("TExtraSettings");
    const std::string account = "{\"server_name\":\"me@example.org\",\"user_name\":\"me\","
                                "\"password\":\"secret\",\"slugs\":\"\"}";
    EXPECT_EQ(ask(PreferencesController::SetCloudberthServerInfoMessage, account), "{\"id\":-1}\n");
    // The setter answers "{}" although its insert was refused, and the next getter returns the new
    // value from memory.
    EXPECT_EQ(route(PreferencesController::SetShowStartupWizardMessage, "{\"show\":false}"), "{}");
    EXPECT_EQ(ask(PreferencesController::GetShowStartupWizardMessage),
              "{\"show\":false}\n"); // held for this run

    sqlite(database, "DROP TRIGGER refuseTServers; DROP TRIGGER refuseTExtraSettings;");
    // The refused attempt used up no id and left no half-made record behind, so the account now
    // becomes number 1.
    EXPECT_EQ(ask(PreferencesController::SetCloudberthServerInfoMessage, account), "{\"id\":1}\n");
    // The same value as the one already held in memory. It must be written all the same, for a
    // store that skipped unchanged values would lose it at the restart.
    EXPECT_EQ(route(PreferencesController::SetShowStartupWizardMessage, "{\"show\":false}"), "{}");
    restart();
    EXPECT_EQ(ask(PreferencesController::GetShowStartupWizardMessage), "{\"show\":false}\n");
    EXPECT_EQ(sqlite(database, "SELECT IDServer || ServerName FROM TServers"),
              "1me@example.org (PWT)");
}

// A settings database that cannot be used at start-up is reported with the library's own text
// on stderr and in the log, and told to the person once per session: "Common" as a plain file,
// and a seed upgrade that fails (the database of an older version whose servers table cannot
// take the seed's columns).
TEST_F(PreferencesStore, UnusableDatabaseIsReportedAndToldOnce)
{
    struct Case
    {
        const char *name;
        bool commonIsFile;
        // Text to be found on stderr and in the log. For the failed upgrade only the start of the
        // message is compared, as the rest is left open.
        const char *reason;
    } cases[] = {{"Common is a file", true,
                  "(Failed to copy the seed database to the target directory.)"},
                 {"failed seed upgrade", false, "(Failed to "}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.commonIsFile) {
            TestEnvironment::run("mkdir -p '" + common.substr(0, common.rfind('/')) + "'");
            writeFile(common, "not a folder");
        } else {
            // A sound database is made first and then altered: the lower version number makes the
            // next start attempt the upgrade, and a view stands where the servers table was.
            // SQLite cannot add columns to a view, so the upgrade fails.
            start();
            ASSERT_TRUE(prefs->IsOpen());
            close();
            sqlite(database,
                   "UPDATE TGlobalSettings SET GlobalValue = '1.0.9' "
                   "WHERE GlobalName = 'DataBaseVersion';"
                   "ALTER TABLE TServers RENAME TO TServersKept;"
                   "CREATE VIEW TServers AS SELECT IDServer FROM TServersKept;");
        }
        // Must exist before start(), as the alert is sent during initialising. It lives until the
        // end of the round, after the controller is closed.
        RecordingReceiver alerts(&dispatcher, MessageCodes::AlertsController);
        log.lines.clear();
        testing::internal::CaptureStderr();
        start();
        // A second initialising in the same session, which must not raise the alert again: the
        // count below stays at 1.
        route(PreferencesController::InitSettingsMessage, "");
        const std::string stderrText = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(prefs->IsOpen());
        EXPECT_NE(stderrText.find(c.reason), std::string::npos) << stderrText;
        EXPECT_NE(stderrText.find("Preferences keep their defaults"), std::string::npos);
        EXPECT_NE(log.all().find(c.reason), std::string::npos) << log.all();
        ASSERT_EQ(alerts.count(AlertsController::DisplayEditorAlertDialogMessage), 1);
        EXPECT_EQ(JsonHelper::getString(
                          JsonHelper::readObject(alerts.requests(
                                  AlertsController::DisplayEditorAlertDialogMessage)[0]),
                          "message"),
                  "Your settings could not be opened, so changes to them will not be kept this "
                  "session.");
        close();
    }
}

// Start-up prepares the database beside the window's build; the first open takes it when it
// is for the same file and otherwise opens as it would have, with the same answers and
// reports.
TEST_F(PreferencesStore, APreparedOpenGivesWhatAPlainOpenGives)
{
    struct Case
    {
        const char *name;
        bool corrupt; // an unreadable database file before the preparation
        bool moveDataFolder; // the data folder changes between preparing and opening
        bool expectOpen;
    } cases[] = {{"fresh start", false, false, true},
                 {"data folder changed since", false, true, true},
                 {"corrupt database", true, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.corrupt) {
            TestEnvironment::run("mkdir -p '" + common + "'");
            writeFile(database, std::string(4096, 'x'));
        }
        // Does by hand what start() does, because the preparation has to be requested between
        // attaching and initialising.
        prefs = std::make_unique<PreferencesController>(&dispatcher);
        dispatcher.AttachReceiver(MessageCodes::PreferencesController, prefs.get());
        EXPECT_EQ(route(PreferencesController::PrepareSettingsMessage, ""), "{}");
        if (c.moveDataFolder) {
            // The preparation was for the old folder, so initialising must notice the change and
            // open the file in the new one. The path of the database is worked out again for the
            // checks below; the fixture's other paths keep their old values.
            setenv("XDG_DATA_HOME", makeTempDir("moved").c_str(), 1);
            const std::string data =
                    QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
            database = data.substr(0, data.rfind('/')) + "/Common/SharedSettings.bfs";
        }
        log.lines.clear();
        EXPECT_EQ(route(PreferencesController::InitSettingsMessage, ""), "{}");
        // For the corrupt file the preparation answered "{}" as well; that the file is unusable
        // shows only here, with the same message as after a plain open.
        EXPECT_EQ(prefs->IsOpen(), c.expectOpen) << log.all();
        if (!c.expectOpen) {
            EXPECT_NE(log.all().find("The settings database could not be opened: " + database),
                      std::string::npos)
                    << log.all();
            // The controller stays attached here; the TearDown of the next round, or the
            // framework's at the end, closes it.
            continue;
        }
        EXPECT_EQ(log.all(), "");
        EXPECT_EQ(sqlite(database, "SELECT AppName || '|' || AppVersion FROM TApplications"),
                  "Postwright|1.1");
        EXPECT_EQ(route(PreferencesController::SetLogLevelSettingMessage, "{\"level\":19205}"),
                  "{}");
        // This start opens the file without a preparation and must find the level that was written
        // through the prepared database.
        restart();
        EXPECT_EQ(ask(PreferencesController::GetLogLevelSettingMessage), "{\"level\":19205}\n");
    }
}

// Ending the store while its database is still being prepared waits for the preparation.
TEST_F(PreferencesStore, TeardownWaitsForAPreparationUnderWay)
{
    // Each round destroys the controller right after asking for the preparation, without
    // initialising it. Several rounds give the destructor more chances to run while the work is
    // still going on.
    for (int i = 0; i < 5; ++i) {
        prefs = std::make_unique<PreferencesController>(&dispatcher);
        dispatcher.AttachReceiver(MessageCodes::PreferencesController, prefs.get());
        route(PreferencesController::PrepareSettingsMessage, "");
        close();
    }
    // After the rounds that were broken off, an ordinary start must still find or create a
    // database that it can open.
    start();
    EXPECT_TRUE(prefs->IsOpen()) << log.all();
}
