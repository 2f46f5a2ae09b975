// Local file helpers: folder entries, local listings and the drag buffer text.
#include "DragFilesBuffer.h"
#include "FilesHelper.h"
#include "FolderEntry.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string Utf8(const wxString &text)
{
    return std::string(text.utf8_str());
}
} // namespace

TEST(ftpcontrols_LocalHelpers, ParseLocalListsFilesAndFolders)
{
    std::string dir = TestEnvironment::makeTempDir("local");
    TestEnvironment::writeFile(dir + "/a.txt", "0123456789");
    TestEnvironment::writeFile(dir + "/.hidden", "h");
    mkdir((dir + "/sub").c_str(), 0777);
    std::vector<FtpFileInfo> entries;
    ASSERT_TRUE(FilesHelper::parseLocal(wxString::FromUTF8((dir + "/").c_str()), entries, false));
    ASSERT_EQ(entries.size(), 2u);
    for (const FtpFileInfo &entry : entries) {
        if (entry.name == "a.txt") {
            EXPECT_EQ(entry.size, 10u);
            EXPECT_FALSE(entry.isDir);
        } else {
            EXPECT_EQ(Utf8(entry.name), "sub");
            EXPECT_TRUE(entry.isDir);
            EXPECT_EQ(Utf8(entry.modeText), "d---------");
            EXPECT_EQ(entry.size, 4294967295u);
        }
    }
    entries.clear();
    ASSERT_TRUE(FilesHelper::parseLocal(wxString::FromUTF8((dir + "/").c_str()), entries, true));
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_FALSE(
            FilesHelper::parseLocal(wxString::FromUTF8((dir + "/none/").c_str()), entries, false));

    EXPECT_TRUE(
            FilesHelper::saveBufferToFile(wxFileName(wxString::FromUTF8((dir + "/u.txt").c_str())),
                                          wxString::FromUTF8("\xC3\xA9t\xC3\xA9")));
    EXPECT_EQ(TestEnvironment::readFile(dir + "/u.txt"), "\xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(FilesHelper::saveBufferToFile(
            wxFileName(wxString::FromUTF8((dir + "/no/u.txt").c_str())), "x"));
}

TEST(ftpcontrols_LocalHelpers, FolderEntryAnswersAndOperations)
{
    std::string dir = TestEnvironment::makeTempDir("entries");
    wxString base = wxString::FromUTF8(dir.c_str());
    wxString rest;
    EXPECT_EQ(FolderEntry::getNumberUps("../../a/b", rest), 2);
    EXPECT_EQ(Utf8(rest), "a/b");

    FolderEntry link(base + "/x.lnk");
    EXPECT_TRUE(link.isLink(true));
    EXPECT_FALSE(FolderEntry(base + "/x.LNK").isLink(true));

    FolderEntry dated(base + "/d.txt");
    dated.modTime = wxDateTime(3, wxDateTime::Jan, 2013, 10, 20);
    EXPECT_EQ(Utf8(dated.getModDate(5)), "Jan 03, 2013");
    EXPECT_EQ(Utf8(dated.getModDate(0)), "2013-01-03");
    EXPECT_EQ(Utf8(dated.getModTime()), "10:20");
    dated.size = 2048;
    EXPECT_EQ(Utf8(dated.getFormatSize()), "2.0 KB");

    mkdir((dir + "/New folder").c_str(), 0777);
    mkdir((dir + "/New folder 1").c_str(), 0777);
    FolderEntry maker;
    maker.label = base;
    EXPECT_TRUE(maker.newfolder(wxString()));
    EXPECT_EQ(access((dir + "/New folder 2").c_str(), F_OK), 0);

    TestEnvironment::writeFile(dir + "/Readme.txt", "r");
    TestEnvironment::writeFile(dir + "/other.txt", "o");
    FolderEntry file(base + "/Readme.txt");
    file.perms = "-rw-r--r--";
    EXPECT_FALSE(file.rename("other.txt"));
    EXPECT_EQ(TestEnvironment::readFile(dir + "/other.txt"), "o");
    EXPECT_TRUE(file.rename("README.TXT"));
    EXPECT_EQ(TestEnvironment::readFile(dir + "/README.TXT"), "r");

    FolderEntry gone(base + "/absent.txt");
    gone.perms = "-rw-r--r--";
    EXPECT_TRUE(gone.del());
    TestEnvironment::writeFile(dir + "/New folder 2/inside", "i");
    FolderEntry full(base + "/New folder 2/");
    EXPECT_FALSE(full.del());
    EXPECT_EQ(access((dir + "/New folder 2/inside").c_str(), F_OK), 0);
}

TEST(ftpcontrols_LocalHelpers, DragBufferWritesAndReadsEntries)
{
    wxString text;
    DragFilesBuffer writer(&text);
    wxDateTime time((time_t)1357206000);
    writer.Append(1, "dir/a.txt", "-rw-r--r--", "a.txt", 10, time);
    writer.Append(-1, "link -> ../docs/file", "lrwxrwxrwx", "link", 0, wxDateTime());
    writer.Append(-1, "x -> /abs/file", "lrwxrwxrwx", "x", 0, wxDateTime());
    EXPECT_TRUE(text.StartsWith("1\tdir/a.txt\ta.txt\t-rw-r--r--\t10\t1357206000\t"));

    DragFilesBuffer reader(text);
    ASSERT_TRUE(reader.GetEntry());
    EXPECT_EQ(reader.type, 1);
    EXPECT_EQ(Utf8(reader.source), "dir/a.txt");
    EXPECT_EQ(Utf8(reader.fileName), "a.txt");
    EXPECT_FALSE(reader.isFolder || reader.isLink);
    EXPECT_EQ(reader.size.GetValue(), 10u);
    EXPECT_EQ(reader.time.GetTicks(), 1357206000);

    ASSERT_TRUE(reader.GetEntry());
    EXPECT_TRUE(reader.isLink);
    EXPECT_EQ(Utf8(reader.fileName), "../docs/file");
    EXPECT_FALSE(reader.time.IsValid());
    int up = 0;
    wxString rest;
    EXPECT_TRUE(reader.getLink(up, rest));
    EXPECT_EQ(up, 1);
    EXPECT_EQ(Utf8(rest), "docs/file");

    ASSERT_TRUE(reader.GetEntry());
    EXPECT_FALSE(reader.getLink(up, rest));
    EXPECT_FALSE(reader.GetEntry());
    EXPECT_EQ(Utf8(reader.source), "x -> /abs/file");
}
