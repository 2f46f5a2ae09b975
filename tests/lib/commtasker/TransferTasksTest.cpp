#include "CommTaskerDat.h"
#include "CommTaskerDat_GETFILES_CLOUDBERTH.h"
#include "CommTaskerList.h"
#include "FtpPeers.h"
#include "JobReadyInfo.h"
#include "JsonHelper.h"
#include "StandIn.h"
#include "TaskerFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sys/stat.h>

namespace {
// The size is only what the entry claims; it is not taken from a file, so tests that depend on it
// pass the real one.
FtpFileInfo Entry(const std::string &name, bool folder = false, bool link = false,
                  uint64_t size = 1)
{
    FtpFileInfo entry;
    entry.Init(wxString::FromUTF8(name), size, wxDateTime::Now(), folder, link, -1, false);
    return entry;
}

// Starts the task and cancels it at once: whatever its job still reports (a second's
// wait), the task stays cancelled.
void CancelMidWay(TestTasker &tasker, TaskRecorder &recorder, CommTaskerDat *task)
{
    recorder.Attach(tasker, task);
    // A failed ASSERT leaves only this helper; the calling test goes on after it.
    ASSERT_TRUE(tasker.ExecTask(task));
    long id = tasker.GetExecResult(nullptr);
    tasker.GetTaskList()->Cancel(id);
    std::shared_ptr<CommTaskerDat> held = tasker.GetTask(id);
    ASSERT_TRUE(held);
    // The condition never holds, so this lasts the full second. The read lock is taken only
    // afterwards, so that late callbacks are not held up by it.
    recorder.WaitFor([](const std::vector<TaskRecorder::Call> &) { return false; }, 1);
    CommTaskerDat::ReadLock lock(held.get());
    EXPECT_EQ(ST_CANCELLED, held->GetState());
}

// Takes no lock itself: the caller holds the task's read lock while the results are walked. The
// order is that of the results, which the tests compare as a whole.
std::vector<std::string> Actions(CommTaskerDat &task)
{
    std::vector<std::string> actions;
    for (JobReadyInfo *info : task.Results())
        actions.push_back(info->action);
    return actions;
}

// Serves a fresh folder with two small files over FTP and keeps a second folder for the local
// side, so a file found in one cannot be mistaken for a file of the other.
class FtpTransferTasksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestEnvironment::makeTempDir("ftproot");
        local = TestEnvironment::makeTempDir("local");
        TestEnvironment::writeFile(root + "/one.txt", "first file");
        TestEnvironment::writeFile(root + "/two.txt", "second");
        // The peer must be running before its port is read for the server record.
        ASSERT_TRUE(ftp.start(root));
        tasker.reset(new TestTasker);
        tasker->UseFtpPeer(ftp.port());
    }
    // Ends the queue while the recorder and the FTP peer still exist; left to member order, the
    // recorder would be destroyed first.
    void TearDown() override { tasker.reset(); }

    CommTaskerDat *Create(int type)
    {
        CommTaskerDat *task = tasker->CreateTaskDat(type, &tasker->server, nullptr, nullptr, -1);
        EXPECT_NE(nullptr, task);
        return task;
    }
    std::shared_ptr<CommTaskerDat> Run(CommTaskerDat *task)
    {
        long id = recorder.RunToEnd(*tasker, task);
        // Null stands for a task that did not start. Otherwise the shared pointer keeps the task
        // readable even if it leaves the list.
        return id ? tasker->GetTask(id) : nullptr;
    }

    std::string root, local;
    FtpPeers::PyFtp ftp;
    std::unique_ptr<TestTasker> tasker;
    TaskRecorder recorder;
};

TEST_F(FtpTransferTasksTest, SingleDownloadsToAFileAndIntoMemory)
{
    CommTaskerDat *toFile = Create(0);
    toFile->SetRemote("", "one.txt");
    toFile->SetLocal(wxString::FromUTF8(local), "copy.txt");
    std::shared_ptr<CommTaskerDat> held = Run(toFile);
    ASSERT_TRUE(held);
    {
        // The inner block lets the lock go before held is given the next task; a lock still open
        // then could refer to a task that is already destroyed.
        CommTaskerDat::ReadLock lock(held.get());
        EXPECT_EQ(ST_DONE, held->GetState()) << held->GetFailMessage();
        EXPECT_EQ(" Edit 1", held->GetBatchText());
    }
    EXPECT_EQ("first file", TestEnvironment::readFile(local + "/copy.txt"));

    // Type 1 takes no local name: the content ends up in the result text, where type 0 wrote it to
    // a file.
    CommTaskerDat *toMemory = Create(1);
    toMemory->SetRemote("", "two.txt");
    held = Run(toMemory);
    ASSERT_TRUE(held);
    CommTaskerDat::ReadLock lock(held.get());
    EXPECT_EQ(ST_DONE, held->GetState()) << held->GetFailMessage();
    EXPECT_EQ("second", held->GetResultText());
}

TEST_F(FtpTransferTasksTest, SingleUploadsOfAFileAndOfATextGiveTheirResults)
{
    TestEnvironment::writeFile(local + "/up.txt", "uploaded bytes");
    struct Case
    {
        const char *localName;
        const char *remoteName;
        const char *action;
        const char *content;
    } cases[] = {{"up.txt", "up.txt", "add", "uploaded bytes"},
                 {"", "memo.txt", "buffer", "text from memory"}};
    for (const Case &c : cases) {
        // An empty local name selects the upload from memory: "up.txt" starts with 'u' and gives
        // type 9, "" starts with the terminating zero and gives type 12.
        CommTaskerDat *task = Create(c.localName[0] ? 9 : 12);
        task->SetRemote("", c.remoteName);
        task->SetLocal(wxString::FromUTF8(local), c.localName);
        // Type 12 sends the result text, so it has to be set before the run; for type 9 the
        // content comes from the local file.
        if (!c.localName[0])
            task->SetResultText("text from memory");
        std::shared_ptr<CommTaskerDat> held = Run(task);
        ASSERT_TRUE(held) << c.remoteName;
        {
            CommTaskerDat::ReadLock lock(held.get());
            EXPECT_EQ(ST_DONE, held->GetState()) << held->GetFailMessage();
            EXPECT_EQ(std::vector<std::string>({c.action}), Actions(*held));
            EXPECT_EQ(c.remoteName, held->Results()[0]->entry.name);
        }
        // Read straight from the folder the peer serves, so this checks what arrived and not what
        // the task says about it.
        EXPECT_EQ(c.content, TestEnvironment::readFile(root + "/" + c.remoteName));
    }
}

TEST_F(FtpTransferTasksTest, DownloadOfTwoFilesReportsEachAndFillsTheFolder)
{
    CommTaskerDat *task = Create(4);
    task->SetRemote("", "");
    task->SetLocal(wxString::FromUTF8(local), "");
    task->FileList() = {Entry("one.txt"), Entry("two.txt")};
    recorder.Attach(*tasker, task);
    ASSERT_TRUE(tasker->ExecTask(task));
    long id = tasker->GetExecResult(nullptr);
    // Waits for two results instead of a final state, so a task that ends after reporting fewer
    // than two files fails here.
    ASSERT_TRUE(recorder.WaitResults(id, 2));
    std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id);
    CommTaskerDat::ReadLock lock(held.get());
    EXPECT_EQ(ST_DONE, held->GetState()) << held->GetFailMessage();
    EXPECT_EQ(std::vector<std::string>({"add", "add"}), Actions(*held));
    EXPECT_EQ("first file", TestEnvironment::readFile(local + "/one.txt"));
    EXPECT_EQ("second", TestEnvironment::readFile(local + "/two.txt"));
}

TEST_F(FtpTransferTasksTest, MemoryDownloadKeepsEveryFileAsAResult)
{
    CommTaskerDat *task = Create(5);
    task->SetRemote("", "");
    task->FileList() = {Entry("one.txt")};
    std::shared_ptr<CommTaskerDat> held = Run(task);
    ASSERT_TRUE(held);
    CommTaskerDat::ReadLock lock(held.get());
    EXPECT_EQ(ST_DONE, held->GetState()) << held->GetFailMessage();
    ASSERT_EQ(std::vector<std::string>({"add"}), Actions(*held));
    // "first file" has 10 bytes, while the entry went in with the default size of 1: the result
    // carries the size that was received.
    EXPECT_EQ(10u, held->Results()[0]->entry.size);
}

// Entries that must not be fetched: the task is refused and nothing lands outside the folder.
TEST_F(FtpTransferTasksTest, RefusedEntriesStopTheDownload)
{
    // Type 4 writes to the local folder, type 5 to memory. With the local folder local/in, ".."
    // would be local itself, and "sub/.." would be local/in and not a file in it; both get the
    // same refusal.
    struct Case
    {
        int type;
        FtpFileInfo entry;
        const char *text;
    } cases[] = {
            {4, Entry("..", false), "outside the local folder"},
            {4, Entry("sub/..", false), "outside the local folder"},
            {4, Entry("alink", false, true), "symbolic links is not supported"},
            {5, Entry("sub", true), "Downloading of folders is not yet supported"},
    };
    for (const Case &c : cases) {
        CommTaskerDat *task = Create(c.type);
        // This folder is deliberately not created, so that the check at the end can tell whether a
        // refused task made it.
        task->SetLocal(wxString::FromUTF8(local + "/in"), "");
        task->FileList() = {c.entry};
        EXPECT_FALSE(tasker->ExecTask(task)) << c.entry.name;
        wxString text;
        tasker->GetExecResult(&text);
        EXPECT_NE(wxNOT_FOUND, text.Find(c.text)) << text;
    }
    // Each refused task was removed from the list, and no look-up ran before them, so the count is
    // zero.
    EXPECT_EQ(0u, tasker->GetTaskCount());
    struct stat info;
    EXPECT_NE(0, stat((local + "/in").c_str(), &info)); // nothing was written anywhere
}

TEST_F(FtpTransferTasksTest, CancelMidWayEndsCancelled)
{
    // 30 MiB, so that the transfer is most likely still running when the cancel comes straight
    // after the start.
    TestEnvironment::writeFile(root + "/big.bin", std::string(30 * 1024 * 1024, 'b'));
    CommTaskerDat *task = Create(4);
    task->SetLocal(wxString::FromUTF8(local), "");
    task->FileList() = {Entry("big.bin", false, false, 30 * 1024 * 1024)};
    CancelMidWay(*tasker, recorder, task);
}

// Downloads and uploads at once, some cancelled or deleted while they run: every task that
// stays listed reaches a final state.
TEST_F(FtpTransferTasksTest, ManyTransfersWithRandomCancelsAllSettle)
{
    // A fixed seed gives the same draws in every run, so the same positions are picked as victims;
    // only the timing of the transfers differs.
    std::mt19937 random(20261217);
    std::vector<long> ids;
    std::set<long> cancelled;
    for (int i = 0; i < 12; ++i) {
        // Every task gets its own target, such as f0.txt, the folder d1 or the remote f2.txt, so
        // that transfers running side by side do not write to the same file. The twelve rounds
        // make four tasks of each kind.
        std::string name = "f" + std::to_string(i) + ".txt";
        CommTaskerDat *task = nullptr;
        switch (i % 3) {
        case 0:
            task = Create(0);
            task->SetRemote("", "one.txt");
            task->SetLocal(wxString::FromUTF8(local), wxString::FromUTF8(name));
            break;
        case 1:
            task = Create(4);
            task->SetLocal(wxString::FromUTF8(local + "/d" + std::to_string(i)), "");
            task->FileList() = {Entry("one.txt"), Entry("two.txt")};
            break;
        default:
            task = Create(12);
            task->SetRemote("", wxString::FromUTF8(name));
            task->SetResultText(wxString(std::string(50000, 'm')));
            break;
        }
        recorder.Attach(*tasker, task);
        ASSERT_TRUE(tasker->ExecTask(task));
        ids.push_back(tasker->GetExecResult(nullptr));
        // Any task started so far can be picked, also one that has ended or was deleted. In the
        // first round it is the task just started.
        long victim = ids[random() % ids.size()];
        // A quarter of the rounds on average cancel. The second draw happens only in the others,
        // so about 3 in 16 delete.
        if (random() % 4 == 0) {
            tasker->GetTaskList()->Cancel(victim);
            cancelled.insert(victim);
        } else if (random() % 4 == 0) {
            tasker->GetTaskList()->Delete(victim);
        }
    }
    for (long id : ids) {
        std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id);
        // Deleted tasks are no longer found and have nothing to wait for. Cancelled ones are
        // judged by their state in the next loop, not by a callback.
        if (!held || cancelled.count(id))
            continue;
        EXPECT_TRUE(recorder.WaitFinal(id, 60)) << id;
    }
    for (long id : cancelled) {
        // A cancelled task may have been picked again later and deleted, so it can be missing
        // here.
        if (std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id)) {
            CommTaskerDat::ReadLock lock(held.get());
            // Cancelled, unless its transfer had already ended.
            EXPECT_TRUE(IsFinalState(held->GetState())) << id << " " << held->GetState();
        }
    }
}

class HostedTransferTasksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.startForTestUser());
        // The peer has to be started first, since its CA file and base address go into the queue.
        tasker.reset(new TestTasker(peer.caFile()));
        tasker->UseHostedPeer(peer.base(), kTestUser, kTestPassword);
        local = TestEnvironment::makeTempDir("local");
    }
    void TearDown() override { tasker.reset(); }

    void SignIn()
    {
        CommTaskerDat *task = tasker->CreateTaskDat(19, &tasker->server, nullptr, nullptr, -1);
        // An id above 0 shows that the look-up started; its final state is not checked here, so a
        // rejected sign-in would only show in the transfer that follows.
        ASSERT_GT(recorder.RunToEnd(*tasker, task), 0);
    }
    CommTaskerDat *Create(int type)
    {
        CommTaskerDat *task = tasker->CreateTaskDat(type, &tasker->server, nullptr, nullptr, -1);
        EXPECT_NE(nullptr, task);
        return task;
    }

    StandIn peer;
    std::unique_ptr<TestTasker> tasker;
    TaskRecorder recorder;
    std::string local;
};

TEST_F(HostedTransferTasksTest, SingleFileUploadStoresTheFile)
{
    SignIn();
    TestEnvironment::writeFile(local + "/pic.png", "PNGDATA");
    CommTaskerDat *task = Create(9);
    task->SetRemote("/s1/storage/emails/p/", "");
    task->SetLocal(wxString::FromUTF8(local), "pic.png");
    // The source is given twice, as local folder and name and as a list entry with the full path.
    // The remote name stays empty, and the display name still comes out as the bare file name.
    task->FileList() = {Entry(local + "/pic.png")};
    long id = recorder.RunToEnd(*tasker, task);
    ASSERT_GT(id, 0);
    std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id);
    {
        CommTaskerDat::ReadLock lock(held.get());
        EXPECT_TRUE(held->GetState() == ST_DONE || held->GetState() == ST_UNUSED_5)
                << held->GetState() << " " << held->GetFailMessage();
        EXPECT_EQ("pic.png", held->GetDisplayName(false));
    }
    std::string found = TestEnvironment::capture("find '" + peer.state() + "' -name pic.png");
    EXPECT_NE(std::string::npos, found.find("pic.png"));
}

TEST_F(HostedTransferTasksTest, DownloadOfFilesWritesThemIntoTheLocalFolder)
{
    SignIn();
    // Put directly into the peer's store under the path the task will ask for, so no upload is
    // needed first.
    TestEnvironment::writeFile(peer.remote("s1/storage/emails/p/a.png"), "AAAA");
    CommTaskerDat *task = Create(4);
    task->SetRemote("/s1/storage/emails/p/", "");
    task->SetLocal(wxString::FromUTF8(local), "");
    task->FileList() = {Entry("a.png", false, false, 4)};
    long id = recorder.RunToEnd(*tasker, task);
    ASSERT_GT(id, 0);
    std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id);
    CommTaskerDat::ReadLock lock(held.get());
    EXPECT_EQ(ST_DONE, held->GetState()) << held->GetFailMessage();
    EXPECT_EQ("AAAA", TestEnvironment::readFile(local + "/a.png"));
}

TEST_F(HostedTransferTasksTest, SingleDownloadsToAFileAndIntoMemory)
{
    SignIn();
    TestEnvironment::writeFile(peer.remote("s1/storage/emails/p/one.png"), "ONE");
    struct Case
    {
        int type;
        std::string folder;
        const char *name;
    } cases[] = {{0, local, "one.png"}, {1, "", ""}};
    for (const Case &c : cases) {
        CommTaskerDat *task = Create(c.type);
        task->SetRemote("/s1/storage/emails/p/", "one.png");
        // The file case gets a folder and a name, the memory case leaves both empty.
        task->SetLocal(wxString::FromUTF8(c.folder), c.name);
        long id = recorder.RunToEnd(*tasker, task);
        ASSERT_GT(id, 0) << c.type;
        std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id);
        CommTaskerDat::ReadLock lock(held.get());
        EXPECT_TRUE(held->GetState() == ST_DONE || held->GetState() == ST_UNUSED_5)
                << held->GetState() << " " << held->GetFailMessage();
        // The long display name joins the service name, the remote folder and the file name, and
        // is the same for both kinds of download.
        EXPECT_EQ("Cloudberth://s1/storage/emails/p/one.png", held->GetDisplayName(true));
    }
    // Read after both runs, so it also shows that the memory download left the file alone.
    EXPECT_EQ("ONE", TestEnvironment::readFile(local + "/one.png"));
}

// Names the service lists for a folder are never written outside the local folder.
TEST_F(HostedTransferTasksTest, FolderDownloadKeepsHostileNamesInside)
{
    SignIn();
    Json::Value behaviour(Json::objectValue);
    behaviour["hostile_names"] = true;
    // Set after the sign-in, so the look-up still meets the peer's normal behaviour.
    peer.setBehaviour(behaviour);
    TestEnvironment::writeFile(peer.remote("s1/storage/emails/p/ok.png"), "OK");
    // One level below local, so a name that climbs out with ".." lands in local, where the search
    // below still finds it.
    std::string inside = local + "/in";
    mkdir(inside.c_str(), 0700);
    CommTaskerDat *task = Create(4);
    task->SetRemote("/s1/storage/emails/", "");
    task->SetLocal(wxString::FromUTF8(inside), "");
    task->FileList() = {Entry("p", true)};
    long id = recorder.RunToEnd(*tasker, task);
    ASSERT_GT(id, 0);
    std::string outside = TestEnvironment::capture("find '" + local
                                                   + "' -name evil.txt -o "
                                                     "-name abs.txt -o -name x.txt");
    std::string escaped;
    for (const char *name : {"/evil.txt", "/x.txt"})
        if (outside.find(local + name) != std::string::npos)
            escaped += name;
    EXPECT_EQ("", escaped) << outside;
    // The ordinary file must still arrive; otherwise a download that wrote nothing at all would
    // pass.
    EXPECT_NE(std::string::npos, TestEnvironment::capture("find '" + inside + "'").find("ok.png"));
}

TEST_F(HostedTransferTasksTest, CancelMidWayEndsTheDownloadCancelled)
{
    SignIn();
    TestEnvironment::writeFile(peer.remote("s1/storage/emails/p/big.bin"),
                               std::string(30 * 1024 * 1024, 'b'));
    CommTaskerDat *task = Create(4);
    task->SetRemote("/s1/storage/emails/p/", "");
    task->SetLocal(wxString::FromUTF8(local), "");
    task->FileList() = {Entry("big.bin", false, false, 30 * 1024 * 1024)};
    CancelMidWay(*tasker, recorder, task);
    // The client is free again: another run of the same queue starts.
    TestEnvironment::writeFile(peer.remote("s1/storage/emails/p/small.png"), "S");
    CommTaskerDat *next = Create(0);
    next->SetRemote("/s1/storage/emails/p/", "small.png");
    next->SetLocal(wxString::FromUTF8(local), "small.png");
    // Also fails when the second task starts but does not end within RunToEnd's 30 seconds.
    EXPECT_GT(recorder.RunToEnd(*tasker, next), 0);
}

// Refused before anything is sent: not signed in, nothing to fetch.
TEST_F(HostedTransferTasksTest, DownloadsAreRefusedWithTheirReason)
{
    // Neither case signs in. The one without entries still gets the text about missing files,
    // which shows that an empty list is reported ahead of the missing sign-in.
    struct Case
    {
        bool entries;
        const char *text;
    } cases[] = {{true, "The Cloudberth system is not initialized."},
                 {false, "No files or folders specified for download."}};
    for (const Case &c : cases) {
        CommTaskerDat *task = Create(4);
        task->SetRemote("/s1/storage/", "");
        task->SetLocal(wxString::FromUTF8(local), "");
        if (c.entries)
            task->FileList() = {Entry("a.png")};
        EXPECT_FALSE(tasker->ExecTask(task));
        wxString text;
        tasker->GetExecResult(&text);
        EXPECT_EQ(c.text, text);
    }
}

TEST(HostedDownloadList, NamesAreEscapedAndTheTextKeepsItsForm)
{
    // One entry for each branch: a plain file, a name with quotes, a backslash and a line break,
    // and a folder.
    FileInfoList entries = {Entry("a.png", false, false, 3), Entry("say \"hi\"\\\n.txt"),
                            Entry("dir", true)};
    entries[0].isRaw = true;
    wxString files = CommTaskerDat_GETFILES_CLOUDBERTH::BuildList(entries, false);
    // Compared as text, because parsing would hide spacing and member order. The raw flag is set
    // on this entry, yet no mode follows the size: file downloads do not ask for it.
    EXPECT_TRUE(files.StartsWith(
            "{ \"files\":[{\"name\":\"a.png\",\"destination\":\"\",\"type\":\"file\",\"size\":3},"))
            << files;
    // Parsing the list back proves the escaping: the awkward name must return character for
    // character.
    Json::Value root = JsonHelper::readObject(std::string(files.utf8_str()));
    ASSERT_EQ(3u, root["files"].size());
    EXPECT_EQ("say \"hi\"\\\n.txt", root["files"][1]["name"].asString());
    EXPECT_EQ("dir", root["files"][2]["type"].asString());
    wxString buffers = CommTaskerDat_GETFILES_CLOUDBERTH::BuildList(entries, true);
    root = JsonHelper::readObject(std::string(buffers.utf8_str()));
    ASSERT_EQ(2u, root["files"].size()); // folders are left out of memory downloads
    // The raw-data flag is the entry's own: only the first entry asks for raw data.
    EXPECT_EQ("binary", root["files"][0]["mode"].asString());
    EXPECT_FALSE(root["files"][1].isMember("mode"));
    // With its only entry left out, the list is still valid JSON with an empty array.
    EXPECT_EQ("{ \"files\":[]}",
              CommTaskerDat_GETFILES_CLOUDBERTH::BuildList({Entry("d", true)}, true));
}
} // namespace
