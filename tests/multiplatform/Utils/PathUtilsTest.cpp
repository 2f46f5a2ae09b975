/*
 * Tables of accepted and refused paths for the helpers that keep file names inside a folder. The
 * cases sit at the edges: ".." that stays inside or climbs out, a sibling sharing the folder's
 * prefix, and the length limit.
 */
#include "PathUtils.h"

#include <gtest/gtest.h>

using namespace PathUtils;

TEST(PathUtils, InsideChecks)
{
    struct
    {
        const char *folder, *path;
        bool inside;
    } cases[] = {
            {"/w/1", "/w/1", true},          {"/w/1", "/w/1/a/b", true},
            {"/w/1", "/w/1/a/../b", true},   {"/w/1", "/w/1/../2", false},
            {"/w/1", "/w/12", false},        {"/w/1/", "/w/1/x", true},
            {"/w/1", "/", false},            {"", "/w", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(isInside(c.folder, c.path), c.inside) << c.folder << " " << c.path;
}

TEST(PathUtils, EntryNames)
{
    for (const char *bad : {"", "/abs", "../x", "a/../../x", "a/..", "a\\b", "a\nb", ".."})
        EXPECT_FALSE(isSafeRelativeName(bad)) << bad;
    // Two dots are refused only as a whole component, so "..a" and "a../b" pass.
    for (const char *good : {"a", "a/b.txt", "..a", "a../b", "x/./y", "dir/"})
        EXPECT_TRUE(isSafeRelativeName(good)) << good;
    // The longest accepted name has 511 bytes.
    EXPECT_TRUE(isSafeRelativeName(std::string(511, 'a')));
    EXPECT_FALSE(isSafeRelativeName(std::string(512, 'a')));
}

TEST(PathUtils, PageFileNames)
{
    EXPECT_EQ(pageFileName("Index"), "index.html");
    EXPECT_EQ(pageFileName("Caf\xC3\x89"), "caf\xC3\x89.html"); // only ASCII is lowered
    for (const char *bad : {"", "..", ".", "a/b", "a\\b", "a\tb"})
        EXPECT_EQ(pageFileName(bad), "") << bad;
    // An empty result is the refusal, so callers must check for it.
    EXPECT_EQ(joinInside("/w", "../x"), "");
    EXPECT_EQ(joinInside("/w", "a/b"), "/w/a/b");
}
