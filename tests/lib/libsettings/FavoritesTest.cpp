/*
 * Checks local, remote and hybrid favorites and the templates, which share one pattern: rows
 * belong to an application id, and an object sees and changes only its own. Favorites are saved by
 * nickname and templates by id, and a look-up without a match gives an item with id -1. When a
 * server or favorite goes away, the owner of the dependent rows is told through its OnDelete
 * methods, which remove them.
 */
#include "HybridFavorites.h"
#include "LocalFavorites.h"
#include "RecordsTestSupport.h"
#include "RemoteFavorites.h"
#include "TemplatesInfo.h"

#include <gtest/gtest.h>

#include <string>

using RecordsTest::SeedDatabase;

TEST(Favorites, SaveByNickNameLookupsAndDependentDeletes)
{
    SeedDatabase seed;
    // Each table also holds a row of application 9 that refers to the same things or sits beside
    // them; these must survive all the calls made for application 2.
    seed.sql("INSERT INTO TLocalFavorites (IDLocalFavorite, IDApp, Url, SO, NickName) VALUES "
             "(1, 9, '/other', 1, 'home'), (2, 2, '/srv/www', 3, 'www'), "
             "(3, 2, '/srv/dup', 3, 'www');"
             "INSERT INTO TRemoteFavorites (IDRemoteFavorite, IDApp, IDServer, RemoteFolder, "
             "NickName) VALUES (1, 2, 5, '/htdocs', 'site'), (2, 2, 6, '/htdocs', 'other'), "
             "(3, 9, 5, '/x', 'foreign');"
             "INSERT INTO THybridFavorites (IDHybridFavorite, IDApp, IDLocalFavorite, "
             "IDRemoteFavorite, NickName) VALUES (1, 2, 2, 1, 'pair'), (2, 9, 2, 1, 'theirs');");
    ASSERT_TRUE(seed.open());
    LocalFavorites local;
    local.OpenDB(&seed.db, 2);
    EXPECT_EQ(local.GetLocalFavoritesCount(), 2);
    EXPECT_EQ(local.GetLocalFavoriteByName("www").IDLocalFavorite, 2); // the first of two
    EXPECT_EQ(local.GetLocalFavoriteByPath("/srv/dup").IDLocalFavorite, 3);
    // Paths are compared exactly: neither case nor a trailing slash is evened out.
    EXPECT_EQ(local.GetLocalFavoriteByPath("/SRV/www").IDLocalFavorite, -1);
    EXPECT_EQ(local.GetLocalFavoriteByPath("/srv/www/").IDLocalFavorite, -1);
    EXPECT_FALSE(local.ExistsLocalFavorite("home"));

    LocalFavorite fav;
    fav.Set("it's new", "/data/it's", kThisOperativeSystem);
    // The nickname is unknown, so a row is inserted and its id 4 is written back into fav.
    EXPECT_EQ(local.SaveLocalFavorite("it's new", fav), 4);
    EXPECT_EQ(fav.IDLocalFavorite, 4);
    LocalFavorite renamed;
    renamed.Set("renamed", "/data/moved", eOSLinux);
    renamed.IDLocalFavorite = 77;
    // The first argument selects the row to overwrite, so row 4 takes the new name and path, and
    // the id 77 in the item is ignored.
    EXPECT_EQ(local.SaveLocalFavorite("it's new", renamed), 4);
    EXPECT_EQ(renamed.IDLocalFavorite, 77); // the item passed in keeps its id
    EXPECT_EQ(local.GetLocalFavoriteById(4).NickName, "renamed");
    // The name home exists only for application 9, so there is nothing to delete here.
    EXPECT_FALSE(local.DeleteLocalFavorite("home"));
    EXPECT_TRUE(local.DeleteLocalFavorite("www"));
    // Only the first of the two rows named www was deleted, so the name now finds the second.
    EXPECT_EQ(local.GetLocalFavoriteByName("www").IDLocalFavorite, 3);
    EXPECT_EQ(seed.sql("SELECT group_concat(IDLocalFavorite || ':' || IDApp || ':' || Url || ':' "
                       "|| SO || ':' || NickName, ' ') FROM TLocalFavorites"),
              "1:9:/other:1:home 3:2:/srv/dup:3:www 4:2:/data/moved:3:renamed");

    RemoteFavorites remote;
    remote.OpenDB(&seed.db, 2);
    EXPECT_EQ(remote.GetRemoteFavoriteByServerPath(5, "/htdocs").NickName, "site");
    EXPECT_EQ(remote.GetRemoteFavoriteByServerPath(7, "/htdocs").IDRemoteFavorite, -1);
    // Removes row 1 only; row 3 names the same server but belongs to application 9.
    EXPECT_TRUE(remote.OnDeleteServer(5));
    EXPECT_TRUE(remote.OnDeleteServer(55)); // no row: still reloads
    EXPECT_EQ(remote.GetRemoteFavoritesCount(), 1);
    EXPECT_EQ(seed.sql("SELECT group_concat(IDRemoteFavorite, ' ') FROM TRemoteFavorites"), "2 3");

    HybridFavorites hybrid;
    hybrid.OpenDB(&seed.db, 2);
    EXPECT_TRUE(hybrid.ExistsHybridFavorite("pair"));
    // Both hybrid rows use remote favorite 1, but only pair belongs to application 2, so the row
    // with id 2 stays.
    EXPECT_TRUE(hybrid.OnDeleteRemoteFav(1));
    EXPECT_EQ(hybrid.GetHybridFavoritesCount(), 0);
    HybridFavorite pair;
    // The local id comes before the remote one, which is why OnDeleteLocalFav(3) finds this row.
    pair.Set("pair", 3, 2);
    EXPECT_EQ(hybrid.SaveHybridFavorite("pair", pair), 3);
    EXPECT_TRUE(hybrid.OnDeleteLocalFav(3));
    EXPECT_EQ(seed.sql("SELECT group_concat(IDHybridFavorite || ':' || IDApp, ' ') FROM "
                       "THybridFavorites"),
              "2:9");

    // After a reopen the saved rows come back.
    SettingsTest::RecordingDB again;
    again.SetGlobalSettingsKey(SettingsTest::globalKey());
    ASSERT_TRUE(again.Init(seed.path));
    LocalFavorites reread;
    reread.OpenDB(&again, 2);
    EXPECT_EQ(reread.GetLocalFavoriteById(4).Url, "/data/moved");
    EXPECT_EQ(reread.GetLocalFavoriteById(4).SO, eOSLinux);
    // Row 1 is in the file but belongs to application 9, so it looks like a missing one.
    EXPECT_EQ(reread.GetLocalFavoriteById(1).IDLocalFavorite, -1);
}

TEST(TemplatesInfo, SavesByIdAndOnlyTouchesOwnRows)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TTemplates (IDTemplate, IDAPP, TemplateName, Code, CodeType) VALUES "
             "(1, 9, 'theirs', 'x', 2);");
    ASSERT_TRUE(seed.open());
    {
        TemplatesInfo templates;
        templates.OpenDB(&seed.db, 2);
        EXPECT_TRUE(templates.GetTemplatesInfo().empty());
        TemplateInfo t;
        t.Set("table", "a 'table'", "<table></table>", eDataText);
        EXPECT_EQ(templates.SaveTemplateInfo(t), 2);
        t.Code = "<table>\n</table>";
        // The first save left id 2 in t, so this one updates that row instead of adding another.
        EXPECT_EQ(templates.SaveTemplateInfo(t), 2);
        TemplateInfo foreign;
        foreign.Set("copy", "", "y", eDataInteger);
        foreign.IDTemplate = 1; // another application's row: inserted anew
        EXPECT_EQ(templates.SaveTemplateInfo(foreign), 3);
        // Deleting follows the same rule as saving: a row of another application is not found, and
        // false is returned.
        EXPECT_FALSE(templates.DeleteTemplateInfo(1));
        EXPECT_TRUE(templates.DeleteTemplateInfo(3));
        EXPECT_EQ(templates.GetTemplateInfoById(3).IDTemplate, -1);
    }
    EXPECT_EQ(seed.sql("SELECT group_concat(IDTemplate || ':' || IDAPP || ':' || TemplateName, "
                       "' ') FROM TTemplates"),
              "1:9:theirs 2:2:table");
    SettingsTest::RecordingDB again;
    again.SetGlobalSettingsKey(SettingsTest::globalKey());
    ASSERT_TRUE(again.Init(seed.path));
    TemplatesInfo reread;
    reread.OpenDB(&again, 2);
    const TemplateInfo t = reread.GetTemplateInfoById(2);
    // The line break and the quotes in the description must come back unchanged from the file.
    EXPECT_EQ(t.Code, "<table>\n</table>");
    EXPECT_EQ(t.Description, "a 'table'");
    EXPECT_EQ(t.CodeType, eDataText);
}
