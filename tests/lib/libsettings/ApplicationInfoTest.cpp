/*
 * Runs ApplicationInfo against a seeded settings database and reads TApplications back with plain
 * SQL, so that both the object's answers and the stored row are checked. In each test Init comes
 * first and ReadAppInfo second, and only then are the id, version and switches looked at.
 * UpdateAppInfo is checked as much for what it leaves alone as for what it writes.
 */
#include "ApplicationInfo.h"
#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

using RecordsTest::SeedDatabase;

namespace {
// The four switches are joined into digits in the order editor, servers, proxies, templates, so
// 1110 means that only templates is off.
const char *const kRow = "SELECT IDApp || '|' || AppName || '|' || AppVersion || '|' || "
                         "UsesCommonEditor || UsesCommonServers || UsesCommonProxies || "
                         "UsesCommonTemplates FROM TApplications ORDER BY IDApp";
}

TEST(ApplicationInfo, RegistersThenUpdatesOnlyWhatChanged)
{
    SeedDatabase seed;
    ASSERT_TRUE(seed.open());
    ApplicationInfo app;
    ASSERT_TRUE(app.Init("Brightfen's Post", &seed.db));
    app.ReadAppInfo();
    // The id stays -1 until UpdateAppInfo has inserted the row, which then gets id 1.
    EXPECT_EQ(app.GetIDApp(), -1);
    EXPECT_EQ(app.GetAppVersion(), "");

    // Each switch takes its own argument on insert.
    app.UpdateAppInfo("0.0", 1, 1, 1, 0);
    EXPECT_EQ(app.GetIDApp(), 1);
    EXPECT_EQ(seed.sql(kRow), "1|Brightfen's Post|0.0|1110");

    // A switch of 1 is never written back; other switches are.
    app.UpdateAppInfo("1.1", 1, 0, 1, 1);
    // From 1110 to 1010: the servers argument 0 is stored, while templates stays 0 although 1 was
    // passed.
    EXPECT_EQ(seed.sql(kRow), "1|Brightfen's Post|1.1|1010");
    app.UpdateAppInfo("1.2", 1, 1, 1, 1);
    EXPECT_EQ(seed.sql(kRow), "1|Brightfen's Post|1.2|1010");

    // Same version, known row, all switches 1: nothing is written.
    seed.sql("UPDATE TApplications SET AppVersion='changed elsewhere'");
    app.UpdateAppInfo("1.2", 1, 1, 1, 1);
    EXPECT_EQ(seed.sql("SELECT AppVersion FROM TApplications"), "changed elsewhere");

    // A new record finds the row by its quoted name.
    ApplicationInfo again;
    ASSERT_TRUE(again.Init("Brightfen's Post", &seed.db));
    again.ReadAppInfo();
    EXPECT_EQ(again.GetIDApp(), 1);
    EXPECT_FALSE(again.UsesCommonServers());
    EXPECT_FALSE(again.UsesCommonTemplates());
    EXPECT_TRUE(again.UsesCommonEditor());
    EXPECT_EQ(seed.db.log, "");
}

TEST(ApplicationInfo, DuplicateRowsAreDeletedAndTheFirstWins)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TApplications (IDApp, AppName, AppVersion, UsesCommonServers) VALUES "
             "(3, 'Postwright', '1.0', 0), (5, 'Postwright', '0.9', 1), (7, 'Other', '2', 1),"
             " (8, 'Postwright', '0.8', 1);");
    ApplicationInfo app;
    // Init is given the file path here instead of a database object, so the test needs no
    // seed.open().
    ASSERT_TRUE(app.Init("Postwright", seed.path));
    app.ReadAppInfo();
    EXPECT_EQ(app.GetIDApp(), 3);
    EXPECT_EQ(app.GetAppVersion(), "1.0");
    EXPECT_FALSE(app.UsesCommonServers());
    // Rows 5 and 8 share the name with row 3 and are deleted; row 7 has another name and stays.
    EXPECT_EQ(seed.sql("SELECT group_concat(IDApp) FROM TApplications"), "3,7");

    ApplicationInfo missing;
    // The directory in this path does not exist, so Init fails, and ReadAppInfo must still be
    // callable afterwards.
    EXPECT_FALSE(missing.Init("Postwright", seed.path + ".absent/x.bfs"));
    missing.ReadAppInfo();
    EXPECT_EQ(missing.GetIDApp(), -1);
}
