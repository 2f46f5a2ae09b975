/*
 * Runs tables of inputs and expected answers through the path helpers: containment in a folder,
 * acceptance of entry names, page file names, folder names with a fallback, and whether a folder
 * may be removed. Refusal shows as false, an empty string or the fallback, depending on the
 * helper.
 */
#include "PathUtils.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace PathUtils;

TEST(PathUtils, InsideChecks)
{
    // "/w/1/../2" resolves to "/w/2" and so lies outside. "/w/12" begins with the text "/w/1" but
    // is a sibling, which a plain prefix comparison would let through.
    struct
    {
        const char *folder, *path;
        bool inside;
    } cases[] = {
            {"/w/1", "/w/1", true},       {"/w/1", "/w/1/a/b", true}, {"/w/1", "/w/1/a/../b", true},
            {"/w/1", "/w/1/../2", false}, {"/w/1", "/w/12", false},   {"/w/1/", "/w/1/x", true},
            {"/w/1", "/", false},         {"", "/w", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(isInside(c.folder, c.path), c.inside) << c.folder << " " << c.path;
}

TEST(PathUtils, EntryNames)
{
    // Dots count per component: "a/.." is refused although it climbs no higher than its start,
    // while "..a" and "a../b" are ordinary names.
    for (const char *bad : {"", "/abs", "../x", "a/../../x", "a/..", "a\\b", "a\nb", ".."})
        EXPECT_FALSE(isSafeRelativeName(bad)) << bad;
    for (const char *good : {"a", "a/b.txt", "..a", "a../b", "x/./y", "dir/"})
        EXPECT_TRUE(isSafeRelativeName(good)) << good;
    // The length limit lies between these two: 511 bytes pass, 512 do not.
    EXPECT_TRUE(isSafeRelativeName(std::string(511, 'a')));
    EXPECT_FALSE(isSafeRelativeName(std::string(512, 'a')));
}

TEST(PathUtils, PageFileNames)
{
    EXPECT_EQ(pageFileName("Index"), "index.html");
    EXPECT_EQ(pageFileName("Caf\xC3\x89"), "caf\xC3\x89.html"); // only ASCII is lowered
    for (const char *bad : {"", "..", ".", "a/b", "a\\b", "a\tb"})
        EXPECT_EQ(pageFileName(bad), "") << bad;
    EXPECT_EQ(joinInside("/w", "../x"), "");
    EXPECT_EQ(joinInside("/w", "a/b"), "/w/a/b");
}

TEST(PathUtils, FolderNamesAndRemovableFolders)
{
    EXPECT_EQ(folderNameOf("My Caf\xC3\xA9 news"), "My Caf\xC3\xA9 news");
    // The explicit length 3 keeps the embedded null byte; without it the string would end after
    // "a" and be an acceptable name.
    for (const std::string bad : {std::string(), std::string("."), std::string(".."),
                                  std::string("a/b"), std::string("a\0b", 3)})
        EXPECT_EQ(folderNameOf(bad, "fb"), "fb");

    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/nohome";
    // A removable folder lies strictly below a non-empty root once ".." is resolved. The home
    // folder is refused even though it is below "/".
    struct
    {
        std::string folder, root;
        bool removable;
    } cases[] = {
            {"/w/1/upload/emails", "/w/1", true},
            {"/w/1/a/../b", "/w/1", true},
            {"/w/1", "/w/1", false},
            {"/w/1/..", "/w/1", false},
            {"/w/1/../2", "/w/1", false},
            {"", "/w/1", false},
            {"/", "/", false},
            {home, "/", false},
            {"/w/1/x", "", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(isRemovableFolder(c.folder, c.root), c.removable) << c.folder << " " << c.root;
}
