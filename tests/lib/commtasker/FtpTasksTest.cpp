/*
 * Runs listing, upload and folder download tasks against a local FTP peer and checks their final
 * state, their results and the files that arrive. A task gets its remote folder and file list
 * first, is then attached to the recorder and handed to ExecTask, and GetExecResult returns the id
 * used to wait for it and fetch it. Attaching has to come before ExecTask, or a quick task could
 * finish unnoticed. Tests that look into a finished task hold its mutex while they read.
 */
#include "CommTaskerDat.h"
#include "CommTaskerList.h"
#include "FtpPeers.h"
#include "JobReadyInfo.h"
#include "TaskerFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <random>
#include <wx/filefn.h>

namespace {
class FtpTasksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestEnvironment::makeTempDir("ftproot");
        TestEnvironment::writeFile(root + "/one.txt", "1");
        TestEnvironment::writeFile(root + "/sub/two.txt", "22");
        ASSERT_TRUE(ftp.start(root));
        tasker.reset(new TestTasker);
        tasker->UseFtpPeer(ftp.port());
    }
    // The queue goes first; the peer is a plain member and lives until the fixture itself is
    // destroyed.
    void TearDown() override { tasker.reset(); }

    CommTaskerDat *Listing(const char *folder)
    {
        CommTaskerDat *task = tasker->CreateTaskDat(19, &tasker->server, nullptr, nullptr, -1);
        task->SetRemote(folder, wxString());
        return task;
    }
    // Builds an upload without starting it. The file names may be full paths, or bare names if the
    // caller then gives their folder with SetLocal.
    CommTaskerDat *Upload(const std::vector<std::string> &files, const char *folder)
    {
        CommTaskerDat *task = tasker->CreateTaskDat(11, &tasker->server, nullptr, nullptr, -1);
        task->SetRemote(folder, wxString());
        for (const std::string &file : files) {
            FtpFileInfo entry;
            entry.Init(wxString::FromUTF8(file), 1, wxDateTime::Now(), false, false, -1, false);
            task->FileList().push_back(entry);
        }
        return task;
    }

    std::string root;
    FtpPeers::PyFtp ftp;
    std::unique_ptr<TestTasker> tasker;
    TaskRecorder recorder;
};

TEST_F(FtpTasksTest, ListingFillsTheFileListAndOneDirResult)
{
    CommTaskerDat *task = Listing("");
    recorder.Attach(*tasker, task);
    ASSERT_TRUE(tasker->ExecTask(task));
    long id = tasker->GetExecResult(nullptr);
    ASSERT_TRUE(recorder.WaitFinal(id));
    // The shared pointer keeps the task alive while it is read. It is declared before the lock, so
    // the mutex is released before the pointer lets go of the task.
    std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id);
    std::lock_guard<std::recursive_mutex> lock(held->Mutex());
    EXPECT_EQ(ST_DONE, held->GetState()) << held->GetFailMessage();
    // A set makes the check independent of the order in which the server lists its entries.
    std::set<wxString> names;
    for (const FtpFileInfo &entry : held->FileList())
        names.insert(entry.name);
    EXPECT_TRUE(names.count("one.txt"));
    EXPECT_TRUE(names.count("sub"));
    ASSERT_EQ(1u, held->Results().size());
    EXPECT_EQ("dir", held->Results()[0]->action);
}

TEST_F(FtpTasksTest, ListingOfAMissingFolderRecordsTheFailure)
{
    CommTaskerDat *task = Listing("no/such/");
    recorder.Attach(*tasker, task);
    ASSERT_TRUE(tasker->ExecTask(task));
    long id = tasker->GetExecResult(nullptr);
    ASSERT_TRUE(recorder.WaitFinal(id));
    std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id);
    std::lock_guard<std::recursive_mutex> lock(held->Mutex());
    EXPECT_EQ(ST_FAILED, held->GetState());
    // A failed listing still leaves one result, and that result carries the error code; the file
    // list stays empty instead of holding a partial answer.
    ASSERT_EQ(1u, held->Results().size());
    EXPECT_NE(0, held->Results()[0]->errorCode);
    EXPECT_TRUE(held->FileList().empty());
    EXPECT_EQ(std::string::npos, std::string(held->GetFailMessage().utf8_str()).find("p@ss"));
}

TEST_F(FtpTasksTest, UploadOfTwoFilesAddsOneResultEachAndEnds)
{
    std::string dir = TestEnvironment::makeTempDir("local");
    TestEnvironment::writeFile(dir + "/a.txt", "alpha");
    TestEnvironment::writeFile(dir + "/b.txt", "beta");
    CommTaskerDat *task = Upload({"a.txt", "b.txt"}, "sub/");
    task->SetLocal(wxString::FromUTF8(dir), wxString());
    recorder.Attach(*tasker, task);
    ASSERT_TRUE(tasker->ExecTask(task));
    long id = tasker->GetExecResult(nullptr);
    // Each file brings a result of its own, so the wait is for two results and not just for a
    // first sign of completion.
    ASSERT_TRUE(recorder.WaitResults(id, 2));
    std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id);
    std::lock_guard<std::recursive_mutex> lock(held->Mutex());
    EXPECT_EQ(ST_DONE, held->GetState()) << held->GetFailMessage();
    ASSERT_EQ(2u, held->Results().size());
    for (JobReadyInfo *info : held->Results())
        EXPECT_EQ("add", info->action);
    // The bare name "a.txt" has been replaced in the task's list by its full local path.
    EXPECT_EQ(wxString::FromUTF8(dir + "/a.txt"), held->FileList()[0].name);
    EXPECT_EQ("alpha", TestEnvironment::readFile(root + "/sub/a.txt"));
    EXPECT_EQ("beta", TestEnvironment::readFile(root + "/sub/b.txt"));
}

TEST_F(FtpTasksTest, ManyTasksWithRandomDeletesAllSettle)
{
    std::string dir = TestEnvironment::makeTempDir("local");
    // Distinct names per task: no upload meets an existing file.
    auto filesOf = [&dir](int task) {
        std::vector<std::string> files;
        for (int i = 0; i < 2; ++i) {
            // Task 4, for example, writes t4_0 and t4_1.
            std::string path = dir + "/t" + std::to_string(task) + "_" + std::to_string(i);
            TestEnvironment::writeFile(path, std::string(20000, 'z'));
            files.push_back(path);
        }
        return files;
    };
    // The fixed seed repeats the same choice of deletes on every run; what varies is how far each
    // task has come when its delete arrives.
    std::mt19937 random(20261217);
    std::vector<long> ids;
    for (int i = 0; i < 12; ++i) {
        // Even rounds upload and odd rounds list the same remote folder, so listings run while
        // files are arriving there.
        CommTaskerDat *task = i % 2 ? Listing("sub/") : Upload(filesOf(i), "sub/");
        recorder.Attach(*tasker, task);
        ASSERT_TRUE(tasker->ExecTask(task));
        ids.push_back(tasker->GetExecResult(nullptr));
        // About one round in three deletes an id picked from all those issued so far. The pick can
        // be waiting, running or finished, and it can also be an id that was deleted before, which
        // Delete has to put up with.
        if (random() % 3 == 0)
            tasker->GetTaskList()->Delete(ids[random() % ids.size()]);
    }
    // Collected after the last delete, so a task found here is not removed by the test any more
    // and must reach its end.
    std::vector<long> kept;
    for (long id : ids)
        if (tasker->GetTask(id))
            kept.push_back(id);
    for (long id : kept)
        EXPECT_TRUE(recorder.WaitFinal(id, 60)) << id;
    // Deleted ids are gone for good and never reused.
    for (long id : ids) {
        if (std::find(kept.begin(), kept.end(), id) == kept.end()) {
            EXPECT_FALSE(tasker->GetTask(id));
        }
    }
    CommTaskerDat *task = Listing("");
    recorder.Attach(*tasker, task);
    ASSERT_TRUE(tasker->ExecTask(task));
    // The new id follows the last one issued, whether or not that task still exists. Numbering
    // from the highest remaining task would hand out a deleted id again. This last listing is not
    // waited for, so TearDown may drop the queue while it is running.
    EXPECT_EQ(ids.back() + 1, tasker->GetExecResult(nullptr));
}
} // namespace

// Each folder entry of a download lands in its own folder below the local one.
TEST(FtpFolderDownloadTest, EachFolderGoesToTheLocalFolderAndItsName)
{
    std::string root = TestEnvironment::makeTempDir("ftproot");
    TestEnvironment::writeFile(root + "/sub/two.txt", "22");
    TestEnvironment::writeFile(root + "/other/three.txt", "333");
    FtpPeers::PyFtp ftp;
    ASSERT_TRUE(ftp.start(root));
    TestTasker tasker;
    tasker.UseFtpPeer(ftp.port());
    TaskRecorder recorder;
    std::string local = TestEnvironment::makeTempDir("local");
    CommTaskerDat *task = tasker.CreateTaskDat(4, &tasker.server, nullptr, nullptr, -1);
    task->SetRemote("", wxString());
    task->SetLocal(wxString::FromUTF8(local), wxString());
    // Two folders are needed to show that each gets its own target; with one, a mix-up between
    // entries would go unseen.
    for (const char *folder : {"sub", "other"}) {
        FtpFileInfo entry;
        // The first flag is true here, where the upload entries pass false: these entries are
        // folders.
        entry.Init(folder, 0, wxDateTime::Now(), true, false, -1, false);
        task->FileList().push_back(entry);
    }
    recorder.Attach(tasker, task);
    ASSERT_TRUE(tasker.ExecTask(task));
    long id = tasker.GetExecResult(nullptr);
    ASSERT_TRUE(recorder.WaitFinal(id));
    EXPECT_EQ("22", TestEnvironment::readFile(local + "/sub/two.txt"));
    EXPECT_EQ("333", TestEnvironment::readFile(local + "/other/three.txt"));
    // The file would be here if the content of "sub" were put straight into the local folder.
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(local + "/two.txt")));
}
