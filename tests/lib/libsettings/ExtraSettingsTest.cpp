/*
 * Checks ExtraSettings, which keeps named values with a type in memory and writes them to
 * TExtraSettings under the application's id. A set changes the memory first and touches the table
 * only if the value differs or its row is missing, with rowId -1 marking the missing row. The
 * tests follow this through normal use, through inserts that a trigger refuses, and without any
 * database.
 */
#include "ExtraSettings.h"
#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

using RecordsTest::SeedDatabase;

namespace {
// Sorting by row id shows the rows in the order they were inserted. The last field is the type, 0
// for integers and 2 for text.
const char *const kRows = "SELECT IDApp || '|' || ESName || '|' || ESValue || '|' || ESFormat "
                          "FROM TExtraSettings ORDER BY IDExtraSettings";
}

TEST(ExtraSettings, TypedValuesUnderTheApplicationId)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TExtraSettings (IDExtraSettings, IDApp, ESName, ESValue, ESFormat) "
             "VALUES (1, 9, 'LOG_LEVEL', '19201', 0);");
    ASSERT_TRUE(seed.open());
    {
        ExtraSettings settings;
        settings.OpenDB(&seed.db, 2);
        // The stored 19201 belongs to application 9, so application 2 gets the default it passed
        // in.
        EXPECT_EQ(settings.GetProgramSettingAsInt("LOG_LEVEL", 19200), 19200);
        settings.SetProgramSetting("LOG_LEVEL", 19205);
        EXPECT_EQ(settings.GetProgramSettingAsInt("LOG_LEVEL", 0), 19205);
        const std::string def = "def";
        // An integer is not handed out as text. The getter returns a reference to the caller's own
        // default, so that string has to live as long as the result is used.
        EXPECT_EQ(&settings.GetProgramSettingAsString("LOG_LEVEL", def), &def);

        settings.SetProgramSetting("NEGATIVE", -42);
        settings.SetProgramSetting("DIGITS", "123", eDataText);
        settings.SetProgramSetting("QUOTED", "{\"path\":\"/tmp/it's\"}\n", eDataText);
        // The type given when saving decides, not the look of the value: digits saved as text are
        // no integer.
        EXPECT_EQ(settings.GetProgramSettingAsInt("DIGITS", 7), 7);
        EXPECT_EQ(settings.GetProgramSettingAsString("DIGITS", ""), "123");
    }
    EXPECT_EQ(seed.sql(kRows),
              "9|LOG_LEVEL|19201|0\n2|LOG_LEVEL|19205|0\n2|NEGATIVE|-42|0\n"
              "2|DIGITS|123|2\n2|QUOTED|{\"path\":\"/tmp/it's\"}\n|2");

    // A new object reads the rows back; an equal value is not written again, a new one
    // rewrites that row only.
    ExtraSettings settings;
    settings.OpenDB(&seed.db, 2);
    EXPECT_EQ(settings.GetProgramSettingAsInt("NEGATIVE", 0), -42);
    EXPECT_EQ(settings.GetProgramSettingAsString("QUOTED", ""), "{\"path\":\"/tmp/it's\"}\n");
    seed.sql("UPDATE TExtraSettings SET ESValue='changed elsewhere' WHERE ESName='DIGITS'");
    settings.SetProgramSetting("DIGITS", "123", eDataText);
    EXPECT_EQ(seed.sql("SELECT ESValue FROM TExtraSettings WHERE ESName='DIGITS'"),
              "changed elsewhere");
    settings.SetProgramSetting("DIGITS", "124", eDataText);
    EXPECT_EQ(seed.sql("SELECT ESValue FROM TExtraSettings WHERE ESName='DIGITS'"), "124");
    EXPECT_EQ(seed.sql("SELECT ESValue FROM TExtraSettings WHERE IDApp=9"), "19201");
    EXPECT_EQ(seed.db.log, "");
}

TEST(ExtraSettings, FailedInsertIsRetriedByTheNextChange)
{
    SeedDatabase seed;
    // The trigger refuses each insert, so the first set cannot create its row.
    seed.sql("CREATE TRIGGER refuse BEFORE INSERT ON TExtraSettings "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ASSERT_TRUE(seed.open());
    ExtraSettings settings;
    settings.OpenDB(&seed.db, 2);
    settings.SetProgramSetting("LAST_PROJECT_PATH", "one", eDataText);
    // The value is kept in memory although the insert failed. The -1 tells the next set to insert
    // instead of update.
    EXPECT_EQ(settings.GetProgramSettings().at("LAST_PROJECT_PATH").rowId, -1);
    EXPECT_EQ(settings.GetProgramSettingAsString("LAST_PROJECT_PATH", ""), "one");
    // The setter returns nothing, so the failure shows only in the log of the database object.
    EXPECT_NE(seed.db.log.find("Exception in ExecDML"), std::string::npos);

    seed.sql("DROP TRIGGER refuse;");
    settings.SetProgramSetting("LAST_PROJECT_PATH", "two", eDataText);
    EXPECT_GT(settings.GetProgramSettings().at("LAST_PROJECT_PATH").rowId, 0);
    EXPECT_EQ(seed.sql(kRows), "2|LAST_PROJECT_PATH|two|2");

    // The same value also reaches the table when its row is missing.
    seed.sql("CREATE TRIGGER refuse BEFORE INSERT ON TExtraSettings "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    settings.SetProgramSetting("STARTUP_WIZARD", 0);
    seed.sql("DROP TRIGGER refuse;");
    // An equal value is normally skipped; without a row it must still be written, or the setting
    // would be gone at the next start.
    settings.SetProgramSetting("STARTUP_WIZARD", 0);
    EXPECT_EQ(seed.sql("SELECT ESValue FROM TExtraSettings WHERE ESName='STARTUP_WIZARD'"), "0");
}

TEST(ExtraSettings, NoConnectionGivesDefaults)
{
    // OpenDB is never called: values live in memory only, and a direct insert answers -1.
    ExtraSettings settings;
    settings.SetProgramSetting("LOG_LEVEL", 19205);
    EXPECT_EQ(settings.GetProgramSettings().at("LOG_LEVEL").rowId, -1);
    EXPECT_EQ(settings.GetProgramSettingAsString("ABSENT", "d"), "d");
    EXPECT_EQ(settings.InsertSettingInDb("X", "1", eDataInteger), -1);
}
