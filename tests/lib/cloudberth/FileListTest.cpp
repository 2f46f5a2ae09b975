/*
 * Checks how the file lists turn their different sources into items: a walked folder, a
 * tab-separated list, a JSON text, a text buffer and a server's download answer. Most tests set
 * the run parameters on an owner, build a list on it, call FillList and then compare paths, sizes,
 * flags and counts. The parameters must be in place before FillList, which reads them through the
 * owner. Items keep their place in the list, so several tests compare order as well as content.
 */
#include "R2AFileListVariants.h"
#include "R2AMsgFactory.h"
#include "Rudi2Vez.h"
#include "StandIn.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {
// Gives gtest a plain UTF-8 string that it can compare and print.
std::string U(const wxString &text)
{
    return std::string(text.utf8_str());
}

// Whatever the input, the result starts and ends with one slash, with the base in front of the
// relative part. For example "/img\icons" without a base gives "/img/icons/", and two empty parts
// give "/".
TEST(FileListTest, RelativePathsAreBuiltAsTheListsExpect)
{
    struct Case
    {
        const char *rel, *base, *expected;
    } cases[] = {{"", "", "/"},
                 {"img", "", "/img/"},
                 {"/img\\icons", "", "/img/icons/"},
                 {"img", "base", "/base/img/"},
                 {"", "base/", "/base/"}};
    for (const Case &c : cases) {
        FileItem item;
        item.SetRelPath(c.rel, c.base);
        EXPECT_EQ(U(item.relPath), c.expected) << c.rel << " | " << c.base;
    }
}

// A link to a folder is not walked (img/up -> .. would loop); a link to a file is a file.
TEST(FileListTest, FolderWalkDoesNotFollowLinksToFolders)
{
    std::string dir = TestEnvironment::makeTempDir("walk");
    TestEnvironment::writeFile(dir + "/a.txt", "a");
    TestEnvironment::writeFile(dir + "/img/b.png", "bb");
    // The target is relative to img, so img/up leads back to the walked folder itself.
    ASSERT_EQ(symlink("..", (dir + "/img/up").c_str()), 0);
    ASSERT_EQ(symlink("../a.txt", (dir + "/img/same.txt").c_str()), 0);
    Rudi2Vez owner;
    owner.SyncParams().mode = 1;
    owner.SyncParams().sourcePath = wxString::FromUTF8(dir + "/");
    R2AFileListFromFolder list(&owner);
    list.FillList(wxString(), wxString());
    // A set, because the order in which a folder returns its entries is not fixed.
    std::set<std::string> names;
    // Cutting off the temporary folder leaves names that are the same on each run.
    for (FileItem *item : list.Items())
        names.insert(U(item->fileName.GetFullPath()).substr(dir.size()));
    EXPECT_EQ(names, (std::set<std::string> {"/a.txt", "/img/", "/img/b.png", "/img/same.txt"}));
    // One byte for a.txt, two for b.png and one for same.txt, which counts with the size of the
    // file it links to. The folder adds nothing.
    EXPECT_EQ(list.ByteTotal(), 4u);
}

TEST(FileListTest, CumulativeTableCountsCompletedFiles)
{
    std::string dir = TestEnvironment::makeTempDir("cum");
    Rudi2Vez owner;
    owner.SyncParams().listText;
    R2AFileListFromMixedSource list(&owner);
    std::string text;
    // With these sizes each partial sum is different, so a total shows which files were counted.
    for (int size : {10, 20, 30}) {
        std::string path = dir + "/f" + std::to_string(size) + ".txt";
        TestEnvironment::writeFile(path, std::string(size, 'x'));
        text += path + "\t";
    }
    owner.SyncParams().listText = wxString::FromUTF8(text);
    owner.SyncParams().fullPath = true;
    list.FillList(wxString(), wxString());
    ASSERT_EQ(list.GetCount(false), 3u);
    EXPECT_EQ(list.ByteTotal(), 60u);
    EXPECT_EQ(list.GetCumulativeUploadedCount(), 0);
    // Both ids are read while the items are still listed, since removal takes them out.
    unsigned long first = list.Items().front()->id;
    unsigned long second = (*std::next(list.Items().begin()))->id;
    // Removing an item by id counts it as completed, so the sum goes from 0 to 10 and then, with
    // the second file's 20 bytes, to 30.
    ASSERT_TRUE(list.RemoveFileItemById(first));
    EXPECT_EQ(list.GetCumulativeUploadedCount(), 10);
    ASSERT_TRUE(list.RemoveFileItemById(second));
    EXPECT_EQ(list.GetCumulativeUploadedCount(), 30);
}

TEST(FileListTest, TabListsDropOrMarkRepeatedNamesAndWalkFolders)
{
    std::string dir = TestEnvironment::makeTempDir("tab");
    TestEnvironment::run("mkdir -p " + dir + "/a " + dir + "/b " + dir + "/site/icons");
    TestEnvironment::writeFile(dir + "/a/x.png", "1");
    TestEnvironment::writeFile(dir + "/b/x.png", "22");
    TestEnvironment::writeFile(dir + "/a/y.ZIP", "333");
    TestEnvironment::writeFile(dir + "/site/p.png", "4444");
    TestEnvironment::writeFile(dir + "/site/.hidden", "h");
    TestEnvironment::writeFile(dir + "/site/icons/i.png", "55555");
    // The leading and doubled tabs make empty entries, which must not turn into items. Both x.png
    // files end up with the same relative name, and site is a folder to be walked.
    std::string text = "\t\t" + dir + "/a/x.png\t" + dir + "/b/x.png\t\t" + dir + "/a/y.ZIP\t" + dir
            + "/site\t";
    for (bool copies : {false, true}) {
        Rudi2Vez owner;
        SSyncData &run = owner.SyncParams();
        run.listText = wxString::FromUTF8(text);
        run.fullPath = true;
        run.flags = copies ? (uint32_t)R2A_SYNC_COPIES : 0u;
        // The blanks and the lower case are deliberate: the extension must still match y.ZIP.
        run.archiveExtension = "  zip ";
        R2AFileListFromMixedSource list(&owner);
        list.FillList(wxString(), wxString());
        std::vector<std::string> seen;
        // Each item becomes its relative path and name, with "*" for a marked duplicate and "#"
        // for an archive, so one vector comparison covers order, names and flags.
        for (FileItem *item : list.Items())
            seen.push_back(U(item->relPath) + U(item->GetFullName())
                           + (item->duplicateMark.empty() ? "" : "*")
                           + ((item->flags & R2A_ITEM_ARCHIVE) ? "#" : ""));
        // Without the copies flag the second x.png is dropped. With it, the file stays right after
        // the first and carries the mark. The file .hidden appears in neither case.
        std::vector<std::string> expected = {"/x.png",      "/y.ZIP#",     "/site",
                                             "/site/p.png", "/site/icons", "/site/icons/i.png"};
        if (copies)
            expected.insert(expected.begin() + 1, "/x.png*");
        EXPECT_EQ(seen, expected) << "copies " << copies;
    }
}

TEST(FileListTest, JsonListsReadFilesFoldersAndSizes)
{
    // The same three entries, once at the top level and once inside "response"; both forms must
    // give the same items.
    const char *texts[] = {"{\"files\":[{\"name\":\"a/b/c.txt\",\"type\":\"file\",\"size\":1000},"
                           "{\"name\":\"a/b\",\"type\":\"dir\"},"
                           "{\"name\":\"n.bin\",\"type\":\"buffer\",\"mode\":\"binary\","
                           "\"writable\":1}]}",
                           "{\"response\":{\"files\":[{\"name\":\"a/b/c.txt\",\"type\":\"file\","
                           "\"size\":1000},{\"name\":\"a/b\",\"type\":\"dir\"},{\"name\":\"n.bin\","
                           "\"type\":\"buffer\",\"mode\":\"binary\",\"writable\":1}]}}"};
    for (const char *text : texts) {
        Rudi2Vez owner;
        owner.SyncParams().sourcePath = "/docs";
        owner.SyncParams().flags = R2A_SYNC_DOWNLOAD;
        owner.SyncParams().listText = text;
        R2AFileListForJson list(&owner);
        list.FillList(wxString(), wxString());
        ASSERT_EQ(list.GetCount(false), 3u) << text;
        // The entry "a/b/c.txt" is split into the relative path "/a/b/" and the file name, and the
        // source path goes in front of the full name.
        auto it = list.Items().begin();
        EXPECT_EQ(U((*it)->relPath), "/a/b/");
        EXPECT_EQ((*it)->GetSize(), 1000u);
        EXPECT_EQ(U((*it)->fileName.GetFullPath(wxPATH_UNIX)), "/docs/a/b/c.txt");
        ++it;
        EXPECT_EQ((*it)->kind, R2A_FOLDER);
        // A folder's own name is its last part, so "a/b" gives "b" below "/a/".
        EXPECT_EQ(U((*it)->GetFullName()), "b");
        EXPECT_EQ(U((*it)->relPath), "/a/");
        ++it;
        EXPECT_EQ((*it)->kind, R2A_BUFFER);
        EXPECT_EQ((*it)->flags & R2A_ITEM_BINARY, R2A_ITEM_BINARY);
        // A writable entry gets read and write permission for all.
        EXPECT_EQ((*it)->permissions, "0666");
    }
    Rudi2Vez owner;
    // Unlike the lists above, this text begins with a blank and the owner has neither flags nor a
    // source path; no items may come of it.
    owner.SyncParams().listText = " {\"files\":[{\"name\":\"x\",\"type\":\"file\"}]}";
    R2AFileListForJson list(&owner);
    list.FillList(wxString(), wxString());
    EXPECT_EQ(list.GetCount(false), 0u);
}

// Here listText is the content itself and the target path names the file. An empty text still
// makes one item, of size 0.
TEST(FileListTest, BufferItemsDigestTheirUtf8Text)
{
    for (const char *text : {"hello", ""}) {
        Rudi2Vez owner;
        owner.SyncParams().targetPath = "/s1/folder/note.txt";
        owner.SyncParams().listText = text;
        R2AFileListForBuffer list(&owner);
        list.FillList(wxString(), wxString());
        ASSERT_EQ(list.GetCount(false), 1u);
        FileItem *item = list.Items().front();
        EXPECT_EQ(item->GetSize(), strlen(text));
        EXPECT_EQ(list.ByteTotal(), strlen(text));
        EXPECT_EQ(U(item->GetFullName()), "note.txt");
        // FillList cuts the file name off the owner's target path, leaving the folder, so the
        // parameter differs after the call.
        EXPECT_EQ(U(owner.SyncParams().targetPath), "/s1/folder");
        std::string expected =
                *text ? "5d41402abc4b2a76b9719d911017c592" : "d41d8cd98f00b204e9800998ecf8427e";
        EXPECT_EQ(item->GetHash(true), expected);
    }
}

TEST(FileListTest, StatesReasonsAndMissingFiles)
{
    R2AFileList list;
    FileItem *item =
            new FileItem(R2AFileList::UniqueId(), wxFileName("/nonexistent/f.txt"), R2A_FILE, "");
    list.AddFileItem(item);
    item->SetState(R2A_ITEM_ANNOUNCED, 0);
    EXPECT_EQ(item->state, R2A_ITEM_ANNOUNCED);
    // A file that cannot be found reports the largest 32-bit value, 2^32 - 1, as its size.
    EXPECT_EQ(item->GetSize(), 4294967295u);
    EXPECT_EQ(list.GetCount(true), 1u);
    // Asking for the digest is what reveals the missing file: the item gets error -1, and
    // GetCount(true), which still counted it a moment ago, leaves it out.
    EXPECT_EQ(item->GetHash(false), "");
    EXPECT_EQ(item->error, -1);
    EXPECT_EQ(list.GetCount(true), 0u);
    // A text set directly on the item gives no description; it takes SetReasonById to produce one.
    item->reasonText = "ignored";
    EXPECT_EQ(U(list.GetReasonDescr(item->id)), "");
    list.SetReasonById(item->id, 5, 1, "too big");
    EXPECT_EQ(U(list.GetReasonDescr(item->id)), "Warning \"f.txt\": too big");
}

// Names that climb with "..", start at the root or contain a backslash are dropped with one error
// report each, which makes three. The file in ok and the folder d remain.
TEST(FileListTest, DownloadListsRefuseNamesThatLeaveTheTarget)
{
    Rudi2Vez owner;
    ClientRecorder recorder;
    recorder.Attach(owner);
    owner.SyncParams().targetPath = "/tmp/target/";
    R2AFileListForDownload list(&owner);
    list.FillList("{\"response\":{\"files\":[{\"name\":\"../evil.txt\",\"type\":\"file\"},"
                  "{\"name\":\"/abs.txt\",\"type\":\"file\"},{\"name\":\"a\\\\b\",\"type\":"
                  "\"file\"},{\"name\":\"ok/x.txt\",\"type\":\"file\",\"size\":3,\"mtime\":-1,"
                  "\"hash\":\"abc\"},{\"name\":\"d\",\"type\":\"dir\"}]}}",
                  wxString());
    ASSERT_EQ(list.GetCount(false), 2u);
    FileItem *file = list.Items().front();
    EXPECT_EQ(U(file->fileName.GetFullPath()), "/tmp/target/ok/x.txt");
    // An mtime of -1 must become an invalid time, not a moment just before 1970.
    EXPECT_FALSE(file->remoteTime.IsValid());
    EXPECT_EQ(file->remoteDigest, "abc");
    EXPECT_EQ(recorder.Of("output", R2A_OUT_ERROR).size(), 3u);
}
} // namespace
