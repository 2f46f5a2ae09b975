/*
 * Upgrades a database left by an older version from a seed file and checks the merged structure
 * and rows. Each upgrade test builds two files in its own directory, the user's database with
 * upgradeTarget() and the seed with customSeed(), then lets TestSettingsHelper::Init() merge them.
 * The results are read straight from the file with sqlite(), and through the helper's own
 * connection where a deciphered value is wanted. One test leaves the helper out and calls
 * AddFieldToTable() directly.
 */
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

using namespace SettingsTest;
using TestEnvironment::makeTempDir;

namespace {

// The built seed plus rows and steering tables of the test's own.
std::string customSeed(const std::string &dir, const std::string &extraSql)
{
    std::string seed = dir + "/seed.bfs";
    copySeed(seed);
    sqlite(seed, extraSql);
    return seed;
}

// TExtraSettingsModel steers the merge of TExtraSettings by id: row 2 is marked Overwrite and row
// 3 Remove. Rows 1 and 4 have no mark, so row 1 stays as the user has it and row 4, which the user
// lacks, is inserted.
const char *const kSeedRows =
        "INSERT INTO TExtraSettings VALUES (1, 1, 'A', 'seedA', 2);"
        "INSERT INTO TExtraSettings VALUES (2, 1, 'B', 'seedB', 2);"
        "INSERT INTO TExtraSettings VALUES (3, 1, 'C', 'seedC', 2);"
        "INSERT INTO TExtraSettings VALUES (4, 1, 'D', NULL, 2);"
        "CREATE TABLE TExtraSettingsModel(IDExtraSettings INTEGER, Overwrite INTEGER, "
        "Remove INTEGER);"
        "INSERT INTO TExtraSettingsModel VALUES (2, 1, 0);"
        "INSERT INTO TExtraSettingsModel VALUES (3, 0, 1);";

// A database as an older version of the library left it.
const char *const kOlderDatabase =
        "CREATE TABLE TGlobalSettings(IDGlobal INTEGER PRIMARY KEY, GlobalName TEXT, "
        "GlobalValue TEXT, GlobalEncrypt INTEGER, GlobalFormat INTEGER);"
        "INSERT INTO TGlobalSettings VALUES (1, 'DataBaseVersion', '1.0.9', 0, 2);"
        "CREATE TABLE TEncryptedTables(IDEncTable INTEGER PRIMARY KEY, TableName TEXT);"
        "CREATE TABLE TEncryptedFields(IDEncField INTEGER PRIMARY KEY, IDTable INTEGER, "
        "FieldName TEXT);"
        "INSERT INTO TEncryptedTables VALUES (1, 'TServers');"
        "INSERT INTO TEncryptedFields VALUES (1, 1, 'ServerPass');"
        "CREATE TABLE TApplications(IDApp INTEGER PRIMARY KEY, AppName TEXT, AppVersion TEXT, "
        "UsesCommonEditor INTEGER, UsesCommonServers INTEGER, UsesCommonProxies INTEGER, "
        "UsesCommonTemplates INTEGER);"
        "INSERT INTO TApplications VALUES (3, 'Postwright', '1.0', 1, 1, 1, 1);"
        "INSERT INTO TApplications VALUES (8, 'Other App', '2.0', 1, 4, 1, 1);"
        "CREATE TABLE TServers(IDServer INTEGER PRIMARY KEY, IDApp INTEGER, ServerName TEXT, "
        "Url TEXT, ServerUser TEXT, ServerPass TEXT, Protocol INTEGER, localDir TEXT, "
        "remoteDir TEXT, port INTEGER, connections INTEGER, comment TEXT);"
        "CREATE TABLE TExtraSettings(IDExtraSettings INTEGER PRIMARY KEY, IDApp INTEGER, "
        "esname TEXT, ESValue TEXT);"
        "INSERT INTO TExtraSettings VALUES (1, 3, 'A', 'userA');"
        "INSERT INTO TExtraSettings VALUES (2, 3, 'B', 'userB');"
        "INSERT INTO TExtraSettings VALUES (3, 3, 'C', 'userC');"
        "INSERT INTO TExtraSettings VALUES (10, 3, 'U', 'user''s own');"
        "CREATE TABLE TUserOnly(IDUser INTEGER PRIMARY KEY, Note TEXT);"
        "INSERT INTO TUserOnly VALUES (1, 'kept');"
        "CREATE TABLE TOldServersModel(IDServer INTEGER, Overwrite INTEGER, Remove INTEGER);";

// Builds the user's database in two steps: plain SQL for the tables and rows, then one server row
// through the library. TEncryptedFields already names ServerPass at that point, so
// InsertIntoTable() stores that value enciphered. The global key must be the one the helper uses
// later, or the password would not read back.
std::string upgradeTarget(const std::string &dir)
{
    std::string path = dir + "/SharedSettings.bfs";
    sqlite(path, kOlderDatabase);
    // The user's server password, enciphered as the older version wrote it.
    RecordingDB db;
    db.SetGlobalSettingsKey(globalKey());
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(db.Init(path)) << db.log;
    EXPECT_TRUE(db.InsertIntoTable("TServers", {"IDServer", "IDApp", "ServerName", "ServerPass"},
                                   {"5", "3", "Mail", "my 'pass'"}));
    return path;
}

} // namespace

TEST(SeedUpgrade, OlderDatabaseTakesTheSeedStructureAndKeepsTheUsersRows)
{
    std::string dir = makeTempDir("upgrade");
    std::string path = upgradeTarget(dir);
    std::string seed = customSeed(dir, kSeedRows);

    TestSettingsHelper helper;
    ASSERT_TRUE(helper.Init("Postwright", "1.1", path, seed)) << helper.GetLastError() << "\n"
                                                              << helper.log();
    EXPECT_EQ(helper.GetAppId(), 3);
    EXPECT_EQ(helper.updateCalls, 1);
    // The database starts at 1.0.9. Compared as plain text, 1.0.10 sorts before 1.0.9, so a text
    // test for a newer version would pass over this upgrade.
    EXPECT_EQ(sqlite(path,
                     "SELECT GlobalValue FROM TGlobalSettings WHERE "
                     "GlobalName='DataBaseVersion' ORDER BY IDGlobal DESC LIMIT 1"),
              "1.0.10");

    // Merge rules: kept with the added column from the seed, overwritten, removed, inserted,
    // the user's own row untouched.
    EXPECT_EQ(sqlite(path,
                     "SELECT IDExtraSettings || '|' || esname || '|' || ESValue || '|' || "
                     "ESFormat FROM TExtraSettings ORDER BY IDExtraSettings"),
              "1|A|userA|2\n2|B|seedB|2\n4|D||2\n10|U|user's own|0");
    // Missing columns added with the seed's defaults; the password still reads back.
    EXPECT_EQ(sqlite(path, "SELECT CurlSwitches || '|' || IDProxy FROM TServers"), "0|-1");
    // The raw column must not show the clear text. ExecQuery() is given the table name as well as
    // the SQL, and the field read from that query comes back deciphered.
    EXPECT_NE(sqlite(path, "SELECT ServerPass FROM TServers"), "my 'pass'");
    SharedSettsDB *db = helper.GetDataBase();
    ASSERT_TRUE(db->ExecQuery("TServers", "SELECT * FROM TServers"));
    EXPECT_EQ(db->GetStringFieldQuery("ServerPass", ""), "my 'pass'");
    db->FinalizeQuery();
    // Tables the seed lacks stay; tables the database lacked arrive; steering tables go.
    EXPECT_EQ(sqlite(path, "SELECT Note FROM TUserOnly"), "kept");
    EXPECT_EQ(sqlite(path,
                     "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('TRecentProjects',"
                     "'tWindows','TProxies','TConfirmations')"),
              "4");
    // This covers both the steering table that came with the seed and TOldServersModel, which was
    // lying in the user's database from the start.
    EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%Model'"), "0");
    EXPECT_EQ(sqlite(path, "SELECT AppVersion FROM TApplications WHERE IDApp=3"), "1.1");
    EXPECT_EQ(sqlite(path, "SELECT AppName FROM TApplications WHERE IDApp=8"), "Other App");

    // A second run changes nothing more (the seed's steering is applied again).
    EXPECT_TRUE(helper.UpgradeDB(seed));
    // The four rows are 1, 2, 4 and 10. Row 3 is still in the seed, so a second run that ignored
    // its Remove mark would bring it back and give five.
    EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM TExtraSettings"), "4");
}

TEST(SeedUpgrade, ColumnThatCannotBeAddedStopsTheUpgrade)
{
    std::string dir = makeTempDir("notnull");
    std::string path = upgradeTarget(dir);
    // The user's TUserOnly has no column Must, and SQLite refuses to add a NOT NULL column without
    // a default. Init() must then fail with the message below and leave the user's row in place.
    std::string seed = customSeed(
            dir,
            "CREATE TABLE TUserOnly(IDUser INTEGER PRIMARY KEY, Note TEXT, Must TEXT NOT NULL);");
    TestSettingsHelper helper;
    EXPECT_FALSE(helper.Init("Postwright", "1.1", path, seed));
    EXPECT_STREQ(helper.GetLastError(),
                 "Failed to alter a table in the settings database using "
                 "a structure read from the seed database.");
    EXPECT_EQ(sqlite(path, "SELECT Note FROM TUserOnly"), "kept");
}

// Defaults are SQL already and go in unchanged, only when they are literals; declared types
// and names never end the statement.
TEST(SeedUpgrade, AddedColumnsTakeOnlySafeDefinitions)
{
    std::string path = makeTempDir("fields") + "/t.bfs";
    copySeed(path);
    sqlite(path, "CREATE TABLE T(IDT INTEGER PRIMARY KEY);");
    RecordingDB db;
    ASSERT_TRUE(db.Init(path));
    struct Case
    {
        SFieldInfo field;
        bool added;
    } cases[] = {
            {{"Zero", "INTEGER", false, "0", false}, true},
            {{"Quoted", "TEXT", false, "'it''s'", false}, true},
            {{"Neg", "REAL", true, "-1.5", false}, true},
            {{"Blob", "BLOB", false, "X'00ff'", false}, true},
            {{"Size", "VARCHAR(10, 2)", false, "NULL", false}, true},
            {{"we\"ird name", "TEXT", false, "", false}, true},
            {{"Expr", "INTEGER", false, "(1+1)", false}, false},
            {{"Now", "TEXT", false, "CURRENT_TIMESTAMP", false}, false},
            {{"Evil", "TEXT); DROP TABLE TApplications; --", false, "", false}, false},
            {{"Must", "TEXT", true, "", false}, false},
    };
    // The cases run in order on the same table T, so the check below sees every accepted column
    // and would also show a refused one that slipped in. A NOT NULL column passes with a default,
    // as Neg does with -1.5, and fails without one, as Must does.
    for (const Case &c : cases)
        EXPECT_EQ(AddFieldToTable(&db, "T", c.field), c.added) << c.field.name;
    // An empty default means no DEFAULT clause, so dflt_value is NULL and prints as a dash. The
    // default NULL given for Size is kept as the word itself, and the quoted text keeps its
    // doubled quote.
    EXPECT_EQ(sqlite(path,
                     "SELECT name || '=' || ifnull(dflt_value, '-') FROM "
                     "pragma_table_info('T') ORDER BY cid"),
              "IDT=-\nZero=0\nQuoted='it''s'\nNeg=-1.5\nBlob=X'00ff'\nSize=NULL\nwe\"ird name=-");
    EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM sqlite_master WHERE name='TApplications'"), "1");
    // Only the ASCII letters are folded; the bytes of the umlaut pass through unchanged.
    EXPECT_EQ(StdMakeLower("AbC-Ä"), "abc-Ä");
}

// A shared database can hold tables with any names: they only ever enter SQL quoted.
TEST(SeedUpgrade, HostileNamesInSeedAndDatabaseStayNames)
{
    std::string dir = makeTempDir("hostile");
    std::string path = upgradeTarget(dir);
    // The first name ends in Model, so the upgrade drops that table as a steering table. If its
    // inner quote were not doubled, the name would end early and the rest would run as DROP TABLE
    // TApplications. The count of 2 below shows that applications 3 and 8 survive.
    sqlite(path,
           "CREATE TABLE \"x\"\"; DROP TABLE TApplications; --Model\"(a);"
           "CREATE TABLE \"Odd'Name\"(\"ID\"\"x\" INTEGER PRIMARY KEY, \"va'l\" TEXT);"
           "INSERT INTO \"Odd'Name\" VALUES (1, 'user');");
    std::string seed =
            customSeed(dir,
                       "CREATE TABLE \"Odd'Name\"(\"ID\"\"x\" INTEGER PRIMARY KEY, \"va'l\" TEXT, "
                       "\"new\"\"col\" TEXT DEFAULT 'n');"
                       "INSERT INTO \"Odd'Name\" VALUES (1, 'seed', 's1'), (2, 'seed2', 's2');"
                       "CREATE TABLE \""
                               + std::string("We\"\"ird")
                               + "\"(k INTEGER PRIMARY KEY, v TEXT);"
                                 "INSERT INTO \"We\"\"ird\" VALUES (1, 'o''k');"
                                 "CREATE TABLE NoKey(a TEXT, b TEXT DEFAULT 'b');"
                                 "INSERT INTO NoKey VALUES ('seed', 'x');");
    sqlite(path, "CREATE TABLE NoKey(a TEXT); INSERT INTO NoKey VALUES ('mine');");

    TestSettingsHelper helper;
    ASSERT_TRUE(helper.Init("Postwright", "1.1", path, seed)) << helper.GetLastError() << "\n"
                                                              << helper.log();
    EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM TApplications"), "2");
    // Row 1 keeps the user's value and fills the new column with s1 from the matching seed row,
    // not with the column default n. Row 2 exists only in the seed and is copied whole.
    EXPECT_EQ(sqlite(path, "SELECT * FROM \"Odd'Name\" ORDER BY 1"), "1|user|s1\n2|seed2|s2");
    EXPECT_EQ(sqlite(path, "SELECT v FROM \"We\"\"ird\""), "o'k");
    // No key column: columns added, rows left as they are.
    EXPECT_EQ(sqlite(path, "SELECT a || '|' || b FROM NoKey"), "mine|b");
    EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%Model'"), "0");
}
