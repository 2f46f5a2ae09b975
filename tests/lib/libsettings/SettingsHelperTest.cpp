/*
 * Checks how a settings helper starts on a database file in each state it can be found in: absent,
 * empty, older, damaged or out of reach. Most tests build a file in a temporary folder, run Init
 * on it through a TestSettingsHelper, and then look at the result from two sides: the helper's own
 * answers and hook counters, and the file itself as the separate sqlite3 program sees it. Two
 * tests need no helper: one compares version texts directly, the other inspects the built seed
 * that the rest start from. Init comes before any other use of a helper, and Done ends that use.
 */
#include "SettingsTestSupport.h"
#include "WindowsInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace SettingsTest;
using TestEnvironment::makeTempDir;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;

namespace {

// Gives only the permission bits, as the mask drops the file type. A path that cannot be examined
// gives -1, which equals no real mode, so a missing file fails the comparison instead of passing
// it.
int modeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// A settings database that is already at the library's version, with this application
// registered at the given version.
std::string registeredDatabase(const std::string &storedVersion)
{
    // Application id 4 differs from the 1 a fresh database would hand out, so a test can tell that
    // the stored row was found and not made anew. TLeftoverModel is a marker whose name fits the
    // pattern '%Model': it disappears only if the update step ran.
    std::string path = makeTempDir("reg") + "/SharedSettings.bfs";
    copySeed(path);
    sqlite(path,
           "INSERT INTO TApplications (IDApp, AppName, AppVersion) VALUES (4, 'Postwright', '"
                   + storedVersion + "'); CREATE TABLE TLeftoverModel(IDX INTEGER);");
    return path;
}

} // namespace

TEST(SettingsHelper, FirstStartCreatesAnOwnerOnlyDatabaseFromTheSeed)
{
    // The data folder does not exist yet: the path still climbs out of it with "..".
    std::string data = TestEnvironment::home() + "/.local/share/Brightfen Software";
    std::string path = data + "/Postwright/../Common/SharedSettings.bfs";
    TestSettingsHelper helper;
    WindowsInfo *windows = nullptr;
    // Before Init there is no database to serve, so GetInfo must refuse.
    EXPECT_FALSE(helper.GetInfo(&windows));
    ASSERT_TRUE(helper.Init("Postwright", "1.1", path, seedPath())) << helper.GetLastError();
    EXPECT_TRUE(helper.Clear());
    EXPECT_STREQ(helper.GetLastError(), "");

    // The same file as path, written without the "..", so the checks show where the database
    // really landed.
    std::string file = data + "/Common/SharedSettings.bfs";
    EXPECT_EQ(modeOf(data + "/Common"), 0700);
    EXPECT_EQ(modeOf(file), 0600);
    // The seed holds no application rows, so the first application registered gets id 1, together
    // with the version given to Init.
    EXPECT_EQ(sqlite(file,
                     "SELECT IDApp || '|' || AppName || '|' || AppVersion || '|' || "
                     "UsesCommonServers FROM TApplications"),
              "1|Postwright|1.1|1");
    EXPECT_EQ(helper.GetAppId(), 1);
    EXPECT_EQ(sqlite(file,
                     "SELECT GlobalValue FROM TGlobalSettings WHERE "
                     "GlobalName='DataBaseVersion'"),
              "1.0.10");
    EXPECT_EQ(helper.updateCalls, 1); // no version stored before: "0.0" sorts before "1.1"
    EXPECT_EQ(helper.patchCalls, 1);

    // Repeated calls must hand out the same object, so that all users of one helper work on the
    // same state.
    ASSERT_TRUE(helper.GetInfo(&windows));
    WindowsInfo *again = nullptr;
    ASSERT_TRUE(helper.GetInfo(&again));
    EXPECT_EQ(windows, again);
    EXPECT_EQ(windows->GetAppId(), 1);

    // A second Init on a running helper succeeds without starting over: even with the higher
    // version 9.9 the patch hook is not called again.
    EXPECT_TRUE(helper.Init("Postwright", "9.9", path, seedPath()));
    EXPECT_EQ(helper.patchCalls, 1);

    // After Done the helper is back to refusing calls, as it did before Init.
    helper.Done();
    EXPECT_FALSE(helper.Clear());
    EXPECT_FALSE(helper.GetInfo(&windows));
}

TEST(SettingsHelper, DatabaseVersionsCompareByNumericParts)
{
    // Parts count as numbers: 10 is above 9 in "1.0.10" against "1.0.9", and 2 is below 10, where
    // text order would say the opposite. A part that one side lacks does not decide, so "1.0.10"
    // equals "1.0". Empty or non-numeric text sorts below a real version, and a negative part
    // below zero.
    struct Case
    {
        const char *first;
        const char *second;
        int expected;
    } cases[] = {{"1.0.10", "1.0.9", 1}, {"1.0.10", "1.0.10", 0}, {"1.0.10", "1.0", 0},
                 {"1.0.10", "1.1", -1},  {"1.0.10", "", 1},       {"1.0.10", "abc", 1},
                 {"2", "10", -1},        {"1.-1", "1.0", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(CompareDatabaseVersions(c.first, c.second), c.expected)
                << c.first << " vs " << c.second;
}

// The application's data is brought up to date only when its version text sorts after the
// stored one; then the steering tables go.
TEST(SettingsHelper, ApplicationVersionStepComparesText)
{
    // In the last case "1.10" sorts before "1.9" as text, because '1' comes before '9' at the
    // third character, so no update runs. This differs from the numeric comparison used for
    // database versions.
    struct Case
    {
        const char *stored;
        const char *running;
        int updates;
    } cases[] = {{"1.0", "1.1", 1}, {"1.1", "1.1", 0}, {"1.9", "1.10", 0}};
    for (const Case &c : cases) {
        std::string path = registeredDatabase(c.stored);
        TestSettingsHelper helper;
        ASSERT_TRUE(helper.Init("Postwright", c.running, path, seedPath()));
        EXPECT_EQ(helper.updateCalls, c.updates) << c.stored << " -> " << c.running;
        // The id comes from the stored row, whether or not the data was updated.
        EXPECT_EQ(helper.GetAppId(), 4);
        std::string version = sqlite(path, "SELECT AppVersion FROM TApplications");
        // The stored version moves forward only together with an update; a program that sorts
        // lower leaves it alone.
        EXPECT_EQ(version, c.updates ? c.running : c.stored);
        EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%Model'"),
                  c.updates ? "0" : "1");
    }
}

// Empty, damaged, unreachable: Init answers false with the reason and the program goes on.
TEST(SettingsHelper, UnusableDatabaseOrFolderFailsCleanly)
{
    std::string dir = makeTempDir("unusable");
    // A regular file stands where a folder is needed, so creating a directory below it fails for
    // every user, root included.
    writeFile(dir + "/plainfile", "x");
    writeFile(dir + "/garbage.bfs", "not a database at all, a text file\n");
    // The first 3000 bytes keep the database header, so the file starts like a real database and
    // the damage shows only further in.
    writeFile(dir + "/truncated.bfs", readFile(seedPath()).substr(0, 3000));
    // The last two files exist already, so neither the folder step nor the seed copy can fail.
    // Init still answers false there, but the helper's own error text stays empty.
    struct Case
    {
        std::string path;
        std::string seed;
        std::string error;
    } cases[] = {
            {dir + "/plainfile/Common/SharedSettings.bfs", seedPath(),
             "Failed to create the directory for the settings database."},
            {dir + "/new/SharedSettings.bfs", dir + "/missing-seed.bfs",
             "Failed to copy the seed database to the target directory."},
            {dir + "/garbage.bfs", seedPath(), ""},
            {dir + "/truncated.bfs", seedPath(), ""},
    };
    for (const Case &c : cases) {
        // Taken before Init, so that the comparison at the end of the round shows that a failed
        // start neither repaired nor replaced the file.
        std::string before = readFile(c.path);
        TestSettingsHelper helper;
        EXPECT_FALSE(helper.Init("Postwright", "1.1", c.path, c.seed)) << c.path;
        EXPECT_EQ(helper.GetLastError(), c.error) << c.path;
        WindowsInfo *windows = nullptr;
        EXPECT_FALSE(helper.GetInfo(&windows));
        EXPECT_EQ(readFile(c.path), before);
    }
    // Root is not bound by permission bits, so this part makes sense only for an ordinary user.
    // Mode 0500 lets the folder be read and entered but nothing be created in it.
    if (geteuid() != 0) {
        std::string locked = makeTempDir("locked");
        chmod(locked.c_str(), 0500);
        TestSettingsHelper helper;
        EXPECT_FALSE(helper.Init("Postwright", "1.1", locked + "/Common/x.bfs", seedPath()));
        // Gives the write permission back, without which nothing in the folder could be made or
        // removed later.
        chmod(locked.c_str(), 0700);
    }
}

TEST(SettingsHelper, EmptyDatabaseFileIsReplacedByTheSeed)
{
    // SQLite accepts a file of zero length as a valid database without tables. Init therefore has
    // to treat it like a missing one and copy the seed over it, again with owner-only access.
    std::string path = makeTempDir("empty") + "/SharedSettings.bfs";
    writeFile(path, "");
    TestSettingsHelper helper;
    ASSERT_TRUE(helper.Init("Postwright", "1.1", path, seedPath())) << helper.GetLastError();
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(sqlite(path, "SELECT AppName FROM TApplications"), "Postwright");
}

TEST(SettingsHelper, DatabaseWithoutEncipheredFieldListKeepsItsRows)
{
    // Older than the library's 1.0.10 and without the list of enciphered fields. Such a file holds
    // user data, so Init must fail and not replace it with the seed as it does an empty one.
    std::string path = makeTempDir("noenc") + "/SharedSettings.bfs";
    sqlite(path,
           "CREATE TABLE TGlobalSettings(IDGlobal INTEGER PRIMARY KEY, GlobalName TEXT, "
           "GlobalValue TEXT, GlobalEncrypt INTEGER, GlobalFormat INTEGER);"
           "INSERT INTO TGlobalSettings VALUES (1, 'DataBaseVersion', '1.0.9', 0, 2);"
           "CREATE TABLE TExtraSettings(IDExtraSettings INTEGER PRIMARY KEY, IDApp INTEGER,"
           " ESName TEXT, ESValue TEXT);"
           "INSERT INTO TExtraSettings VALUES (1, 1, 'LOG_LEVEL', 'mine');");
    TestSettingsHelper helper;
    EXPECT_FALSE(helper.Init("Postwright", "1.1", path, seedPath()));
    EXPECT_EQ(helper.log(), "Table TEncryptedFields not found");
    EXPECT_EQ(sqlite(path, "SELECT ESValue FROM TExtraSettings"), "mine");
    // Still just the two tables made above. An INTEGER PRIMARY KEY needs no index of its own, so
    // any further entry would mean that Init had added something.
    EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM sqlite_master"), "2");
}

// The seed the build makes: the library's version only, every password column listed, an
// integer key in every table, no enciphered value.
TEST(SettingsHelper, BuiltSeedFollowsTheSeedRules)
{
    std::string seed = seedPath();
    // One output line also proves that there is one row. The "02" is GlobalEncrypt 0 followed by
    // GlobalFormat 2.
    EXPECT_EQ(sqlite(seed,
                     "SELECT GlobalName || '=' || GlobalValue || '|' || GlobalEncrypt || "
                     "GlobalFormat FROM TGlobalSettings"),
              "DataBaseVersion=1.0.10|02");
    EXPECT_EQ(sqlite(seed,
                     "SELECT TableName || '.' || FieldName FROM TEncryptedTables JOIN "
                     "TEncryptedFields ON IDEncTable=IDTable ORDER BY 1"),
              "TProxies.ProxyPass\nTServers.ServerPass");
    // Lists the tables that have no INTEGER primary key column; empty output means that every
    // table has one.
    EXPECT_EQ(sqlite(seed,
                     "SELECT name FROM sqlite_master m WHERE type='table' AND NOT EXISTS "
                     "(SELECT 1 FROM pragma_table_info(m.name) WHERE pk > 0 AND "
                     "type='INTEGER')"),
              "");
    EXPECT_EQ(sqlite(seed, "SELECT COUNT(*) FROM TServers WHERE ServerPass <> ''"), "0");
    const char *tables[] = {"TApplications",
                            "TExtraSettings",
                            "TRecentProjects",
                            "TServers",
                            "tWindows",
                            "TEditorConfig",
                            "TEditorTypes",
                            "TEditorExtraSetts",
                            "TEditorLangs",
                            "TEditorStyles",
                            "THelpers",
                            "TEditorKeywords",
                            "TEditorKeywordsValues",
                            "TEditorAutoKeywords",
                            "TEditorAutoParameters",
                            "TEditorAutoValues",
                            "TSnippets",
                            "TUserSnippets",
                            "TTemplates",
                            "TLocalFavorites",
                            "TRemoteFavorites",
                            "THybridFavorites",
                            "TProxies",
                            "TRecentFiles",
                            "TConfirmations"};
    // The name comparison is case-sensitive in SQLite, so spellings such as tWindows must match
    // the seed exactly.
    for (const char *table : tables)
        EXPECT_EQ(sqlite(seed,
                         std::string("SELECT COUNT(*) FROM sqlite_master WHERE name='") + table
                                 + "'"),
                  "1")
                << table;
}
