/*
 * Checks the Linux file system layer obtained from FSFactory, and the UTF-8 compare function, on
 * real files in temporary directories. The tests cover path handling, refusal to overwrite,
 * expansion of the tilde and conversion of text files to UTF-8. Failures are expected as return
 * values, with the destination file or output string left as it was.
 */
#include "FSFactory.h"
#include "IFileSystem.h"
#include "LinuxVer/UtilFuncs.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using TestEnvironment::makeTempDir;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;

TEST(FSLinux, PathsAndFiles)
{
    std::unique_ptr<IFileSystem> fs(FSFactory::GetFileSystemInterface());
    ASSERT_TRUE(fs);
    struct Case
    {
        const char *path;
        // A trailing slash does not count as a component, so "/a/b/" gives "/a". The root is its
        // own parent, and a bare name has an empty one.
        const char *parent;
    } cases[] = {{"/a/b/c.bfs", "/a/b"}, {"/a", "/"}, {"a", ""}, {"/a/b/", "/a"}, {"/", "/"}};
    for (const Case &c : cases)
        EXPECT_EQ(fs->DeleteLastPathComponent(c.path), c.parent) << c.path;

    std::string dir = makeTempDir("fs");
    // A size of -1 means there is no such file, which keeps it apart from an empty file with size
    // 0.
    EXPECT_EQ(fs->FileSize(dir + "/missing"), -1);
    writeFile(dir + "/empty", "");
    EXPECT_EQ(fs->FileSize(dir + "/empty"), 0);
    EXPECT_TRUE(fs->FileExists(dir + "/empty"));

    writeFile(dir + "/src", "source");
    writeFile(dir + "/dst", "existing");
    EXPECT_FALSE(fs->CopyFile(dir + "/src", dir + "/dst"));
    EXPECT_EQ(readFile(dir + "/dst"), "existing");
    // Linux would reject this path as it stands, because the directory before ".." does not exist;
    // the copy still has to arrive in dir.
    EXPECT_TRUE(fs->CopyFile(dir + "/src", dir + "/missing/../copy"));
    EXPECT_EQ(readFile(dir + "/copy"), "source");

    EXPECT_TRUE(fs->CreateDirectory(dir + "/a/b/c"));
    // Creating a directory that exists is a success; below a regular file, as with src/sub, it
    // fails.
    EXPECT_TRUE(fs->CreateDirectory(dir + "/a/b/c"));
    EXPECT_TRUE(fs->FileExists(dir + "/a/b/c"));
    EXPECT_FALSE(fs->CreateDirectory(dir + "/src/sub"));

    std::string path = "~/Library/x";
    EXPECT_TRUE(fs->ExpandTilde(path));
    EXPECT_EQ(path, std::string(getenv("HOME")) + "/Library/x");
    path = "/abs/~x";
    fs->ExpandTilde(path);
    EXPECT_EQ(path, "/abs/~x");
    // The home directory of root differs between systems, so only the end and the missing tilde
    // are checked.
    path = "~root/x";
    fs->ExpandTilde(path);
    EXPECT_EQ(path.substr(path.size() - 2), "/x");
    EXPECT_NE(path[0], '~');
}

TEST(FSLinux, TextEncodings)
{
    std::unique_ptr<IFileSystem> fs(FSFactory::GetFileSystemInterface());
    std::string dir = makeTempDir("enc");
    struct Case
    {
        const char *name;
        // The UTF-16 entries give their length because a plain literal would end at the first zero
        // byte. The UTF-8 mark stands in a literal of its own, or the following "ab" would be read
        // as part of the hex escape. D83D DE00 is a surrogate pair and becomes one four-byte
        // character; E9 alone is not valid UTF-8 and is read as Latin-1.
        std::string bytes;
        std::string text;
    } cases[] = {
            {"utf8", "gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},
            {"bom8",
             "\xEF\xBB\xBF"
             "ab",
             "ab"},
            {"utf16le",
             std::string("\xFF\xFE"
                         "a\0\xFC\0",
                         6),
             "a\xC3\xBC"},
            {"utf16be", std::string("\xFE\xFF\0a\xD8\x3D\xDE\x00", 8), "a\xF0\x9F\x98\x80"},
            {"latin1", "caf\xE9", "caf\xC3\xA9"},
    };
    for (const Case &c : cases) {
        writeFile(dir + "/" + c.name, c.bytes);
        std::string text = "unchanged";
        EXPECT_TRUE(fs->GetFileContents(dir + "/" + c.name, text)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    std::string text = "unchanged";
    EXPECT_FALSE(fs->GetFileContents(dir + "/none", text));
    EXPECT_EQ(text, "unchanged");
}

TEST(FSLinux, CaseInsensitiveCompare)
{
    struct Case
    {
        const char *a;
        const char *b;
        // Results are exactly -1, 0 or 1. Ä equals ä, the longer HTML sorts after htm, and a stray
        // byte FF sorts before a letter.
        int expected;
    } cases[] = {{"ABC", "abc", 0},  {"a", "B", -1},   {"b", "A", 1}, {"\xC3\x84x", "\xC3\xA4X", 0},
                 {"HTML", "htm", 1}, {"\xFF", "a", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(Utf8CaseInsensitiveCompare(c.a, c.b), c.expected) << c.a << " " << c.b;
}
