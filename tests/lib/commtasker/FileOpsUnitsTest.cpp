/*
 * Checks the pieces that file operation tasks rest on, without executing a task: joining and
 * normalising remote paths, cutting entry names down to a relative form, and choosing a task class
 * from a type number and a protocol. The creation tests then fill tasks step by step and watch
 * IsOk() change, as a task counts as ready once the names its type needs are there. Each created
 * task is held by a unique_ptr, because it is not handed to the queue.
 */
#include "CommTaskerDat.h"
#include "MyStreamObject.h"
#include "RemotePath.h"
#include "TaskerFixture.h"

#include <gtest/gtest.h>

namespace {
TEST(RemotePathTest, NormaliseResolvesTextuallyAndNeverLeavesTheRoot)
{
    // A path with a leading slash replaces the folder: "/a/" with "/b//c/./d/" gives "/b/c/d",
    // losing the doubled slash, the dot and the trailing slash. Surplus ".." parts stop at the
    // root, so four of them from "/s1/" still end in "/etc/passwd".
    struct Case
    {
        const char *folder;
        const char *path;
        const char *expected;
    } cases[] = {
            {"/s1/storage/", "b.txt", "/s1/storage/b.txt"},
            {"/s1/storage", "b.txt", "/s1/storage/b.txt"},
            {"/s1/storage/", "../x.txt", "/s1/x.txt"},
            {"/s1/storage/", "./a/./b/../c", "/s1/storage/a/c"},
            {"/s1/", "../../../../etc/passwd", "/etc/passwd"},
            {"/a/", "/b//c/./d/", "/b/c/d"},
            {"/a/", "..", "/"},
            {"", "x", "/x"},
            // No environment, home folder or current folder of this machine takes part.
            {"/a/", "~/x", "/a/~/x"},
            {"/a/", "$HOME/x", "/a/$HOME/x"},
            {"/a/", "%TEMP%", "/a/%TEMP%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, RemotePath::Normalise(c.folder, c.path))
                << c.folder << " + " << c.path;
}

TEST(RemotePathTest, JoinPutsOneSlashBetween)
{
    EXPECT_EQ("/s1/storage/a", RemotePath::Join("/s1/storage/", "a"));
    EXPECT_EQ("/s1/storage/a", RemotePath::Join("/s1/storage", "a"));
    // An empty folder adds no slash, otherwise a relative name would turn into an absolute one.
    EXPECT_EQ("a", RemotePath::Join("", "a"));
}

TEST(MyStreamObjectTest, EntryNamesLoseTheBaseTextAndEveryEscapingPart)
{
    // The base text is cut off first and the rest is cleaned part by part. Here ".." is dropped
    // rather than resolved: "a/../../b/./c" becomes "a/b/c", where resolving would give "b/c". A
    // name with nothing left comes back empty.
    const char *base = "ftp://127.0.0.1:21/files/";
    struct Case
    {
        const char *name;
        const char *expected;
    } cases[] = {
            {"ftp://127.0.0.1:21/files/a.txt", "a.txt"},
            {"ftp://127.0.0.1:21/files/sub/b.txt", "sub/b.txt"},
            {"ftp://127.0.0.1:21/files/", ""},
            // Names the engine gives relative to a zipped folder.
            {"sub/deeper/c.txt", "sub/deeper/c.txt"},
            {"/etc/passwd", "etc/passwd"},
            {"../../evil.txt", "evil.txt"},
            {"a/../../b/./c", "a/b/c"},
            {"ftp://127.0.0.1:21/files/../x", "x"},
            {"..", ""},
            {"\xC3\xA9t\xC3\xA9/n.txt", "\xC3\xA9t\xC3\xA9/n.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wxString::FromUTF8(c.expected),
                  MyStreamObject::EntryName(base, wxString::FromUTF8(c.name)))
                << c.name;
}

TEST(FileOpsCreationTest, EachTypeAndFamilyGetsItsClassAndTaskType)
{
    TestTasker tasker;
    // The same type number can lead to different task types: 17 is a recursive folder removal on
    // PROT_FTP but a plain TT_DELE on PROT_CLOUDBERTH. Types 3 and 18 have no task on
    // PROT_CLOUDBERTH.
    struct Case
    {
        int type;
        int protocol;
        int taskType; // -1: no task
    } cases[] = {
            {3, PROT_FTP, TT_GETBUF_ZIPCHILD},
            {3, PROT_CLOUDBERTH, -1},
            {13, PROT_FTP, TT_MKD},
            {13, PROT_CLOUDBERTH, TT_MKD},
            {14, PROT_SFTP, TT_RENAME},
            {14, PROT_CLOUDBERTH, TT_RENAME},
            {15, PROT_FTP, TT_DELE},
            {15, PROT_CLOUDBERTH, TT_DELE},
            {17, PROT_FTP, TT_RMD_RECURSIVE},
            {17, PROT_CLOUDBERTH, TT_DELE},
            {18, PROT_FTP, TT_CHMOD},
            {18, PROT_CLOUDBERTH, -1},
    };
    for (const Case &c : cases) {
        ServerInfo server;
        server.IDServer = 4;
        server.Protocol = c.protocol;
        std::unique_ptr<CommTaskerDat> task(
                tasker.CreateTaskDat(c.type, &server, nullptr, nullptr, 2));
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.protocol));
        if (c.taskType < 0) {
            EXPECT_FALSE(task);
            // There is no object to question when no task is expected.
            continue;
        }
        ASSERT_TRUE(task);
        EXPECT_EQ(c.taskType, task->GetTaskType());
        EXPECT_EQ(c.protocol == PROT_CLOUDBERTH, task->IsCloudberth());
        EXPECT_EQ(4, task->GetServerId());
        EXPECT_EQ(2, task->GetAccountId());
    }
}

TEST(FileOpsCreationTest, TasksWithoutTheirNamesAreNotOk)
{
    TestTasker tasker;
    for (int protocol : {PROT_FTP, PROT_CLOUDBERTH}) {
        ServerInfo server;
        server.IDServer = 1;
        server.Protocol = protocol;
        for (int type : {13, 14, 15, 17, 18}) {
            std::unique_ptr<CommTaskerDat> task(
                    tasker.CreateTaskDat(type, &server, nullptr, nullptr, -1));
            // Type 18 gives null on PROT_CLOUDBERTH, which the test above already covers.
            if (!task)
                continue;
            SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(protocol));
            EXPECT_FALSE(task->IsOk());
            task->SetRemote("/s1/storage/", "item");
            task->SetOperationText("644");
            // A remote name and the operation text are enough for every type in the list except
            // 14: a rename also needs the old name, which travels as the local name.
            EXPECT_EQ(type != 14, task->IsOk());
            task->SetLocalName("old");
            EXPECT_TRUE(task->IsOk());
            // Complete names do not help without a server: a negative id makes the task not ok
            // again.
            task->SetServerId(-1);
            EXPECT_FALSE(task->IsOk());
        }
    }
    ServerInfo server;
    server.IDServer = 1;
    std::unique_ptr<CommTaskerDat> chmod(tasker.CreateTaskDat(18, &server, nullptr, nullptr, -1));
    chmod->SetRemote("", "item");
    // The remote name is set here, so the missing mode text is what keeps the task from being ok.
    EXPECT_FALSE(chmod->IsOk());
}
} // namespace

namespace {
TEST(FileOpsCreationTest, FolderRemovalRefusesNamesOutsideItsFolder)
{
    TestTasker tasker;
    ServerInfo server;
    server.IDServer = 1;
    server.Protocol = PROT_FTP;
    // The name must be one real component below the folder. With "/a/b/", an empty name or "."
    // would mean the folder itself, ".." its parent "/a", and "../up" the neighbour "/a/up"; a
    // recursive removal of those would take far more than was asked.
    for (const char *name : {"", ".", "..", "a/b", "../up"}) {
        std::unique_ptr<CommTaskerDat> task(
                tasker.CreateTaskDat(17, &server, nullptr, nullptr, -1));
        ASSERT_TRUE(task);
        task->SetRemote("/a/b/", name);
        EXPECT_FALSE(task->IsOk()) << name;
    }
    std::unique_ptr<CommTaskerDat> task(tasker.CreateTaskDat(17, &server, nullptr, nullptr, -1));
    task->SetRemote("/a/b/", "c");
    EXPECT_TRUE(task->IsOk());
}
} // namespace
