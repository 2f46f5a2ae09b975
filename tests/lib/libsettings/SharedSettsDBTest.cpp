/*
 * Exercises one database connection at a time: enciphered columns and settings, query cursors, log
 * texts, file damage, journal mode and password changes. The fixture gives each of its tests a
 * fresh copy of the seed, and a RecordingDB collects what the connection logs so that the texts
 * can be compared. Many tests write through a connection in an inner block, let it end, and then
 * read the raw file with the sqlite3 program or a second connection. That separates what was
 * really stored from what the first connection merely remembered.
 */
#include "IntToStr.h"
#include "Krypto/Encrypter2.h"
#include "SettingsTestSupport.h"
#include "SqlWrapBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <string>

using namespace SettingsTest;
using TestEnvironment::makeTempDir;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;

namespace {

// Every test gets its own temporary folder and seed copy, so changes to keys, journal mode or
// tables cannot reach another test.
class SettingsConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = makeTempDir("conn") + "/SharedSettings.bfs";
        copySeed(path);
    }
    // The global key must be set before Init, in this order. A failed ASSERT_TRUE leaves only this
    // method: the test is marked as failed, but its body goes on after the call.
    void open(RecordingDB &db)
    {
        db.SetGlobalSettingsKey(globalKey());
        ASSERT_TRUE(db.Init(path)) << db.log;
    }
    std::string path;
};

// Builds the column and value arguments. The two lists belong together by position, so they need
// the same order and length.
std::list<std::string> L(std::initializer_list<std::string> items)
{
    return std::list<std::string>(items);
}

} // namespace

TEST_F(SettingsConnection, ListedColumnIsStoredEncipheredAndReadBackPlain)
{
    {
        // The block ends the connection before the file is examined, and the later one has to work
        // out the automatic key again from what was stored.
        RecordingDB db;
        open(db);
        // Values are passed as plain text: quoting and enciphering are the connection's work, so
        // the apostrophes here must survive both.
        ASSERT_TRUE(db.InsertIntoTable("TServers", L({"IDServer", "ServerName", "ServerPass"}),
                                       L({"1", "O'Neil", "pa'ss word"})));
        // An update has to encipher the listed column just as an insert does. The last argument is
        // the condition, given as SQL.
        ASSERT_TRUE(db.UpdateTable("TServers", L({"Url", "ServerPass"}),
                                   L({"smtp.example.org", "new 'secret'"}), "IDServer=1"));
    }
    std::string raw = sqlite(path, "SELECT ServerName || '|' || ServerPass FROM TServers");
    // "O'Neil|" is 7 characters long; everything after it is the stored password text. Its 16
    // bytes make 6 Base64 groups of 4 characters, which gives the 24 expected below.
    EXPECT_EQ(raw.substr(0, 7), "O'Neil|");
    EXPECT_EQ(raw.find("secret"), std::string::npos) << raw;
    EXPECT_EQ(raw.size(), 7u + 24u) << raw; // 12 bytes padded to 16, Base64
    // The automatic key's seed is stored once, plain, as an integer setting.
    EXPECT_EQ(sqlite(path,
                     "SELECT GlobalEncrypt || GlobalFormat FROM TGlobalSettings WHERE "
                     "GlobalName='MagicNumber'"),
              "00");

    RecordingDB again;
    open(again);
    // Naming the table lets the connection look up which columns are enciphered and return them
    // plain. The form without a table name, used further down, returns the stored text as it is.
    ASSERT_TRUE(again.ExecQuery("TServers", "SELECT * FROM TServers"));
    EXPECT_EQ(again.GetStringFieldQuery("ServerPass", ""), "new 'secret'");
    EXPECT_EQ(again.GetStringFieldQuery("Url", ""), "smtp.example.org");
    ASSERT_TRUE(again.ExecQuery("SELECT * FROM TServers"));
    EXPECT_EQ(again.GetStringFieldQuery("ServerPass", ""), raw.substr(7));
    again.FinalizeQuery();
    EXPECT_EQ(again.log, "");
}

TEST_F(SettingsConnection, EncipheredGlobalSettingUsesTheGlobalKey)
{
    const std::string servers = R"({"counter":1,"email_servers":{"1":{"pass":"x'y"}}})";
    {
        // The second write of the same value must not add a row; the count below stays at 1.
        RecordingDB db;
        open(db);
        db.SetGlobalSetting("EMAIL_SERVERS", servers, true, eDataText);
        db.SetGlobalSetting("DEFAULT_EMAIL_LIST", "{\"id\":-1}\n", false, eDataText);
        db.SetGlobalSetting("EMAIL_SERVERS", servers, true, eDataText); // unchanged: no write
    }
    // The expected text is computed independently, with just the first 56 of the test key's 83
    // characters. A change to that length would make settings already stored unreadable.
    EXPECT_EQ(sqlite(path,
                     "SELECT GlobalEncrypt || '|' || GlobalFormat || '|' || GlobalValue "
                     "FROM TGlobalSettings WHERE GlobalName='EMAIL_SERVERS'"),
              "1|2|" + CEncrypter2(std::string(globalKey()).substr(0, 56)).Encrypt(servers));
    EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM TGlobalSettings WHERE GlobalName='EMAIL_SERVERS'"),
              "1");

    RecordingDB again;
    open(again);
    EXPECT_EQ(again.GetGlobalSettingAsString("EMAIL_SERVERS", ""), servers);
    EXPECT_EQ(again.GetGlobalSettingAsString("DEFAULT_EMAIL_LIST", ""), "{\"id\":-1}\n");
    EXPECT_EQ(again.GetGlobalSettingAsString("Absent", "dflt"), "dflt");

    // Reading a number skips leading blanks and stops at the first character that does not fit, so
    // "12abc" gives 12 and " 7" gives 7. Text without a leading number gives the caller's default,
    // 99.
    struct Case
    {
        const char *stored;
        int expected;
    } cases[] = {{"12abc", 12}, {"-3", -3}, {"", 99}, {"abc", 99}, {" 7", 7}};
    for (const Case &c : cases) {
        again.SetGlobalSetting("IntCase", c.stored, false, eDataInteger);
        EXPECT_EQ(again.GetGlobalSettingAsInt("IntCase", 99), c.expected) << c.stored;
    }
    EXPECT_EQ(again.GetGlobalSettingAsInt("Absent", 5), 5);
}

TEST_F(SettingsConnection, CursorRulesAndFailureTexts)
{
    RecordingDB db;
    open(db);
    // With no query run yet, the text reader returns an empty string and ignores its default,
    // while the integer reader returns the default it was given.
    EXPECT_EQ(db.GetStringFieldQuery("x", "default"), "");
    EXPECT_EQ(db.GetIntFieldQuery("x", 4), 4);
    EXPECT_TRUE(db.EndOfQuery());

    // A failed query counts as already at its end, so a loop that reads until EndOfQuery stops at
    // once. The logged statement has its literal replaced by '?'.
    EXPECT_FALSE(db.ExecQuery("T", "SELECT * FROM NoSuchTable WHERE a='hidden'"));
    EXPECT_TRUE(db.EndOfQuery());
    EXPECT_NE(db.log.find("Exception in query: SELECT * FROM NoSuchTable WHERE a='?'\n"),
              std::string::npos)
            << db.log;
    EXPECT_NE(db.log.find("Exception in EndOfQuery\nSQLWRAP_ERROR[1000]: Null Virtual Machine "
                          "pointer\n"),
              std::string::npos)
            << db.log;
    EXPECT_EQ(db.log.find("hidden"), std::string::npos);

    db.log.clear();
    ASSERT_TRUE(db.ExecQuery("TGlobalSettings", "SELECT * FROM TGlobalSettings"));
    // Field names are case-sensitive: "globalname" does not find GlobalName, so the default comes
    // back and the miss is logged.
    EXPECT_EQ(db.GetStringFieldQuery("globalname", "dflt"), "dflt");
    EXPECT_EQ(db.log,
              "Exception in GetStringFieldQuery: globalname\nSQLWRAP_ERROR[1000]: "
              "Invalid field name requested\n");
    // A caller-owned cursor inside the loop leaves the current one where it was.
    std::string first = db.GetStringFieldQuery("GlobalName", "");
    // ExecQuery already stands on the first row, so first was read without a step. Reading it
    // again after the other cursor was used must give the same text.
    SqlWrapQuery own;
    ASSERT_TRUE(db.ExecAndReturnQuery("SELECT 1 AS one", own));
    EXPECT_EQ(db.GetIntFieldUsingQuery(own, "one", 0), 1);
    EXPECT_EQ(db.GetStringFieldQuery("GlobalName", ""), first);
    db.FinalizeQuery();

    db.log.clear();
    // A scalar query without a row gives the caller's default and logs the reason.
    EXPECT_EQ(db.ExecScalar("SELECT 1 WHERE 0", -7), -7);
    EXPECT_NE(db.log.find("Exception in execScalar: SELECT 1 WHERE 0\nSQLWRAP_ERROR[1000]: "
                          "Invalid scalar query\n"),
              std::string::npos);
    // With empty lists the built statement has no columns, values or closing brackets. SQLite
    // rejects it, and the call answers false.
    EXPECT_FALSE(db.InsertIntoTable("tWindows", {}, {}));
    EXPECT_NE(db.log.find("Exception in ExecDML: INSERT INTO tWindows ( VALUES (\n"),
              std::string::npos)
            << db.log;
    EXPECT_EQ(IntToStr(-5), "-5");
    EXPECT_EQ(IntToStr(0), "0");
}

TEST_F(SettingsConnection, LogsNeverShowValues)
{
    RecordingDB db;
    open(db);
    // The doubled quote inside 's3cr''et' does not end the literal, so the whole value becomes a
    // single '?'. Stopping at the first quote would let the rest into the log.
    EXPECT_FALSE(db.ExecDML("INSERT INTO Missing (a, b) VALUES ('s3cr''et', 'two')"));
    EXPECT_EQ(db.log.find("s3cr"), std::string::npos) << db.log;
    EXPECT_NE(db.log.find("Exception in ExecDML: INSERT INTO Missing (a, b) VALUES ('?', '?')"),
              std::string::npos)
            << db.log;
    // Masking keeps the X in front of a blob literal, and a literal that is never closed is masked
    // to the end of the text and closed.
    EXPECT_EQ(SharedSettsDB::MaskSqlLiterals("a='x' AND b=X'00' AND c='un"),
              "a='?' AND b=X'?' "
              "AND c='?'");
}

TEST_F(SettingsConnection, DatabaseWithoutEncipheredFieldListOpensPlain)
{
    std::string plain = makeTempDir("plain") + "/old.bfs";
    sqlite(plain,
           "CREATE TABLE TGlobalSettings(IDGlobal INTEGER PRIMARY KEY, GlobalName TEXT, "
           "GlobalValue TEXT, GlobalEncrypt INTEGER, GlobalFormat INTEGER);");
    RecordingDB db;
    // With the key set, the missing list of enciphered fields is the one thing left to complain
    // about, and the log must hold exactly that text.
    db.SetGlobalSettingsKey(globalKey());
    EXPECT_FALSE(db.Init(plain));
    EXPECT_EQ(db.log, "Table TEncryptedFields not found");
}

// Empty, damaged, foreign or unreachable files: Init fails, nothing crashes, nothing is written.
TEST(SettingsConnectionFailures, UnusableFilesFailCleanly)
{
    std::string dir = makeTempDir("bad");
    std::string seed = readFile(seedPath());
    // Only the start of each log is compared, as more text follows the fixed part. The empty file
    // gets further than the others: SQLite opens it as a database without tables, so it fails only
    // when the field list is looked for.
    struct Case
    {
        const char *name;
        std::string content;
        const char *logStart;
    } cases[] = {
            {"garbage.bfs", "this is not a database, just text\n",
             "Failed to open database file: "},
            {"truncated.bfs", seed.substr(0, 1500), "Failed to open database file: "},
            {"empty.bfs", "", "Table TEncryptedFields not found"},
    };
    for (const Case &c : cases) {
        std::string file = dir + "/" + c.name;
        writeFile(file, c.content);
        RecordingDB db;
        EXPECT_FALSE(db.Init(file)) << c.name;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test.
        EXPECT_EQ(db.log.rfind(c.logStart, 0), 0u) << c.name << ": " << db.log;
        // After a failed Init every call must still be harmless: queries and inserts answer false,
        // readers give their defaults, and a setting that is written is simply not kept.
        EXPECT_FALSE(db.ExecQuery("TServers", "SELECT * FROM TServers"));
        EXPECT_EQ(db.GetStringFieldQuery("ServerPass", "d"), "d");
        EXPECT_FALSE(db.InsertIntoTable("tWindows", L({"wxID"}), L({"1"})));
        db.SetGlobalSetting("DEFAULT_EMAIL_LIST", "{}", false, eDataText);
        EXPECT_EQ(db.GetGlobalSettingAsString("DEFAULT_EMAIL_LIST", "none"), "none");
        EXPECT_EQ(readFile(file), c.content) << c.name;
    }
    RecordingDB missing;
    EXPECT_FALSE(missing.Init(dir + "/no/such/folder/x.bfs"));
    EXPECT_EQ(missing.log.rfind("Failed to open database file: ", 0), 0u);
    // Without an open database there is no last row, which is reported as -1.
    EXPECT_EQ(missing.LastRowId(), -1);
}

TEST_F(SettingsConnection, ReadOnlySeedIsNeverWritten)
{
    std::string before = readFile(path);
    RecordingDB db;
    db.SetReadOnly(true);
    ASSERT_TRUE(db.Init(path)) << db.log;
    // A read-only connection still gets a usable automatic key, but its seed, MagicNumber, is not
    // stored. The byte comparison and the count below both prove that.
    EXPECT_FALSE(db.GetDbPassword().empty());
    EXPECT_EQ(db.GetGlobalSettingAsString("DataBaseVersion", ""), "1.0.10");
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM TGlobalSettings WHERE GlobalName='MagicNumber'"),
              "0");
}

// A writable connection turns the file to a write-ahead log with full syncs (one data sync
// per commit, nothing committed lost); other connections see each commit at once, and the
// log is folded back into the file when the connection ends. A read-only one changes nothing.
TEST_F(SettingsConnection, WritableConnectionUsesADurableWriteAheadLog)
{
    {
        // Runs before any writable connection, because the journal mode is kept in the file: once
        // it is switched, this check could no longer show that reading leaves it alone.
        RecordingDB reader;
        reader.SetReadOnly(true);
        ASSERT_TRUE(reader.Init(path)) << reader.log;
    }
    EXPECT_EQ(sqlite(path, "PRAGMA journal_mode"), "delete");
    {
        RecordingDB db;
        open(db);
        EXPECT_EQ(sqlite(path, "PRAGMA journal_mode"), "wal");
        // The sync level belongs to a connection and not to the file, so it has to be asked
        // through db itself and not through the sqlite3 program. Level 2 is FULL.
        ASSERT_TRUE(db.ExecQuery("PRAGMA synchronous"));
        EXPECT_EQ(db.GetIntFieldQuery("synchronous", -1), 2);
        db.FinalizeQuery();
        db.SetGlobalSetting("WalCheck", "kept", false, eDataText);
        EXPECT_EQ(
                sqlite(path, "SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='WalCheck'"),
                "kept");
        EXPECT_TRUE(db.log.empty()) << db.log;
    }
    // SQLite folds in and removes the log when the last connection closes. This check must stay
    // between the end of the block and the next open, which may create the log again.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    RecordingDB again;
    open(again);
    EXPECT_EQ(again.GetGlobalSettingAsString("WalCheck", ""), "kept");
}

TEST_F(SettingsConnection, PasswordChangeIsAllOrNothing)
{
    // A listed table whose names need quoting, as another application may have made it.
    sqlite(path,
           "CREATE TABLE \"We\"\"ird\"(\"k\"\"ey\" INTEGER PRIMARY KEY, \"pa ss\" TEXT);"
           "INSERT INTO TEncryptedTables VALUES (7, 'We\"ird');"
           "INSERT INTO TEncryptedFields VALUES (7, 7, 'pa ss');");
    {
        RecordingDB db;
        open(db);
        ASSERT_TRUE(db.InsertIntoTable("TServers", L({"IDServer", "ServerPass"}), L({"1", "one"})));
        ASSERT_TRUE(db.InsertIntoTable("We\"ird", L({"k\"ey", "pa ss"}), L({"3", "two"}), true));
        // Both rows were enciphered under the automatic key. Changing the password has to rewrite
        // each listed column of each listed table, including the one with quotes in its name.
        ASSERT_TRUE(db.SetDbPassword("chosen"));
        EXPECT_EQ(db.GetDbPassword(), "chosen");
    }
    EXPECT_EQ(sqlite(path,
                     "SELECT GlobalValue FROM TGlobalSettings WHERE "
                     "GlobalName='UsesPassword'"),
              "1");
    // The chosen password is itself kept as a setting, marked as enciphered, so that later
    // connections can open the data without asking for it.
    EXPECT_EQ(sqlite(path,
                     "SELECT GlobalEncrypt FROM TGlobalSettings WHERE "
                     "GlobalName='EncryptionKey'"),
              "1");
    EXPECT_EQ(sqlite(path, "SELECT ServerPass FROM TServers"),
              CEncrypter2("chosen").Encrypt("one"));

    // A statement that fails part way: everything stays under the old key.
    sqlite(path,
           "CREATE TRIGGER refuse BEFORE UPDATE ON \"We\"\"ird\" BEGIN SELECT "
           "RAISE(ABORT, 'refused'); END;");
    {
        RecordingDB db;
        open(db);
        // The trigger refuses the rewrite of one table. The other table, the stored password and
        // the key held in memory must then all stay at "chosen", or part of the data would no
        // longer match its key.
        EXPECT_FALSE(db.SetDbPassword("another"));
        EXPECT_EQ(db.GetDbPassword(), "chosen");
        EXPECT_EQ(db.GetGlobalSettingAsString("EncryptionKey", ""), "chosen");
    }
    EXPECT_EQ(sqlite(path, "SELECT ServerPass FROM TServers"),
              CEncrypter2("chosen").Encrypt("one"));
    // The trigger would also refuse the reset further down, which has to update the same table.
    sqlite(path, "DROP TRIGGER refuse;");
    {
        RecordingDB db;
        open(db);
        // The first argument is the plain table name, used to look up the enciphered columns;
        // inside the SQL the same name needs its quote doubled.
        ASSERT_TRUE(db.ExecQuery("We\"ird", "SELECT * FROM \"We\"\"ird\""));
        EXPECT_EQ(db.GetStringFieldQuery("pa ss", ""), "two");
        db.FinalizeQuery();
        ASSERT_TRUE(db.ResetDbPassword());
    }
    // Resetting empties the enciphered values and does not convert them. The brackets tell an
    // empty text, "[]", from NULL, which would make the whole expression NULL and print nothing.
    EXPECT_EQ(sqlite(path, "SELECT '[' || ServerPass || ']' FROM TServers"), "[]");
    EXPECT_EQ(sqlite(path,
                     "SELECT GlobalValue FROM TGlobalSettings WHERE "
                     "GlobalName='UsesPassword'"),
              "0");
}

TEST_F(SettingsConnection, MissingPasswordFallsBackToTheAutomaticKey)
{
    // The flag says that a password is in use, but the seed holds no EncryptionKey setting to go
    // with it. The connection then falls back to the 56-character automatic key and sets the flag
    // back to 0.
    sqlite(path,
           "INSERT INTO TGlobalSettings (GlobalName, GlobalValue, GlobalEncrypt, "
           "GlobalFormat) VALUES ('UsesPassword', '1', 0, 0);");
    RecordingDB db;
    open(db);
    EXPECT_EQ(db.GetDbPassword().size(), 56u);
    EXPECT_EQ(sqlite(path,
                     "SELECT GlobalValue FROM TGlobalSettings WHERE "
                     "GlobalName='UsesPassword'"),
              "0");
}
