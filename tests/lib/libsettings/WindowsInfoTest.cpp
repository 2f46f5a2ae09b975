/*
 * Takes a WindowsInfo through insert, update, reload and delete on a copied settings database,
 * with raw SQL as the check of what reached tWindows.
 */
#include "WindowsInfo.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace SettingsTest;

TEST(WindowsInfo, SavesUpdatesAndDeletesOnlyItsApplicationsRows)
{
    std::string path = TestEnvironment::makeTempDir("win") + "/SharedSettings.bfs";
    copySeed(path);
    // Application 9 uses the same wxID 100 as application 2 below, so a lookup, update or delete
    // that ignored IDApp would hit this row. Its IDWin 50 also sets the floor for the next
    // inserted id.
    sqlite(path,
           "INSERT INTO tWindows (IDWin, IDApp, wxID, topPos, leftPos, width, height) "
           "VALUES (50, 9, 100, 1, 2, 3, 4);");
    RecordingDB db;
    ASSERT_TRUE(db.Init(path));
    WindowsInfo windows;
    windows.OpenDB(&db, 2);
    EXPECT_EQ(windows.GetWindowInfoByWinId(100), nullptr);

    WindowInfo main;
    main.Set(100, 30, 5, 1280, 720);
    ASSERT_TRUE(windows.SaveWindowInfo(main));
    EXPECT_GT(main.IDWin, 50);
    int row = main.IDWin;

    WindowInfo moved;
    moved.Set(100, 0, 0, 1175, 725);
    ASSERT_TRUE(windows.SaveWindowInfo(moved));
    EXPECT_EQ(moved.IDWin, -1); // the caller's record is not changed by an update
    WindowInfo *stored = windows.GetWindowInfoByWinId(100);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->IDWin, row);
    EXPECT_EQ(stored->width, 1175);

    EXPECT_EQ(sqlite(path,
                     "SELECT IDApp || ':' || wxID || ':' || topPos || ':' || leftPos || ':'"
                     " || width || ':' || height FROM tWindows ORDER BY IDWin"),
              "9:100:1:2:3:4\n2:100:0:0:1175:725");

    // A second object has not seen the saves above, so the height 725 must come from the database.
    WindowsInfo fresh;
    fresh.OpenDB(&db, 2);
    ASSERT_NE(fresh.GetWindowInfoByWinId(100), nullptr);
    EXPECT_EQ(fresh.GetWindowInfoByWinId(100)->height, 725);
    EXPECT_FALSE(fresh.DeleteWindowInfo(7));
    EXPECT_TRUE(fresh.DeleteWindowInfo(100));
    EXPECT_EQ(fresh.GetWindowInfoByWinId(100), nullptr);
    // A delete by wxID alone would leave 0 rows here.
    EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM tWindows"), "1");
    EXPECT_EQ(db.log, "");
}
