#include "CommTaskerDat.h"
#include "CommTaskerList.h"
#include "JobReadyInfo.h"
#include "StandIn.h"
#include "TaskerFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
class HostedTasksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body but still call TearDown, which then
        // resets an empty pointer.
        ASSERT_TRUE(peer.startForTestUser());
        tasker.reset(new TestTasker(peer.caFile()));
        tasker->UseHostedPeer(peer.base(), kTestUser, kTestPassword);
    }
    // The queue has to go first. Members are destroyed in reverse order, so without this reset the
    // recorder would die before the queue whose callbacks point at it.
    void TearDown() override { tasker.reset(); }

    // Runs a task to its end; returns its id (0 when it did not start).
    long Run(CommTaskerDat *task) { return recorder.RunToEnd(*tasker, task); }
    long LookUp()
    {
        CommTaskerDat *task = tasker->CreateTaskDat(19, &tasker->server, nullptr, nullptr, -1);
        // EXPECT instead of ASSERT, because a function that returns a value cannot use ASSERT; a
        // null task gives id 0.
        EXPECT_NE(nullptr, task);
        return task ? Run(task) : 0;
    }
    // An upload of the folder dir/emails/ to /s1/storage with full paths; null when refused.
    CommTaskerDat *FolderUpload(const std::string &dir)
    {
        CommTaskerDat *task = tasker->CreateTaskDat(11, &tasker->server, nullptr, nullptr, -1);
        if (!task)
            return nullptr;
        task->SetRemote("/s1/storage", wxString());
        task->AddOptions(FTPOPT_FULL_PATHS);
        FtpFileInfo entry;
        // The entry is marked as a folder and its name holds the whole local path, so no separate
        // local folder is set.
        entry.Init(wxString::FromUTF8(dir + "/emails/"), 0, wxDateTime::Now(), true, false, -1,
                   false);
        task->FileList().push_back(entry);
        return task;
    }

    StandIn peer;
    std::unique_ptr<TestTasker> tasker;
    TaskRecorder recorder;
};

TEST_F(HostedTasksTest, AccountLookUpSignsInAndListsTheWebAddresses)
{
    long id = LookUp();
    ASSERT_GT(id, 0);
    std::shared_ptr<CommTaskerDat> task = tasker->GetTask(id);
    ASSERT_TRUE(task);
    std::lock_guard<std::recursive_mutex> lock(task->Mutex());
    EXPECT_EQ(ST_DONE, task->GetState()) << task->GetFailMessage();
    EXPECT_NE(wxNOT_FOUND, task->GetResultText().Find("cloudberth_accounts"));
    ASSERT_EQ(1u, task->FileList().size());
    EXPECT_EQ("s1", task->FileList()[0].name);
    EXPECT_TRUE(task->FileList()[0].isHidden);
    EXPECT_EQ(5, task->FileList()[0].perms);
    ASSERT_EQ(1u, task->Results().size());
    EXPECT_EQ("dir", task->Results()[0]->action);
}

TEST_F(HostedTasksTest, WrongPasswordFailsTheLookUp)
{
    tasker->server.ServerPass = "wrong";
    long id = LookUp();
    ASSERT_GT(id, 0);
    std::shared_ptr<CommTaskerDat> task = tasker->GetTask(id);
    ASSERT_TRUE(task);
    std::lock_guard<std::recursive_mutex> lock(task->Mutex());
    EXPECT_EQ(ST_FAILED, task->GetState());
    // The failure text may be shown to a user, so it must not repeat the password that was tried.
    EXPECT_EQ(std::string::npos, std::string(task->GetFailMessage().utf8_str()).find("wrong"));
}

TEST_F(HostedTasksTest, MissingCredentialsAreRefusedAndTheTaskDeleted)
{
    tasker->server.ServerPass.clear();
    CommTaskerDat *task = tasker->CreateTaskDat(19, &tasker->server, nullptr, nullptr, -1);
    ASSERT_NE(nullptr, task);
    // The refusal comes back at once, so there is nothing to wait for. The queue has dropped the
    // task by then: use GetExecResult, not the pointer.
    EXPECT_FALSE(tasker->ExecTask(task));
    wxString text;
    EXPECT_EQ(-3, tasker->GetExecResult(&text));
    EXPECT_EQ("Can't connect to a server if userid and password are not specified", text);
    EXPECT_EQ(0u, tasker->GetTaskCount());
}

TEST_F(HostedTasksTest, FolderUploadReportsEveryFileAndEnds)
{
    ASSERT_GT(LookUp(), 0);
    std::string dir = TestEnvironment::makeTempDir("up");
    TestEnvironment::writeFile(dir + "/emails/proj/a.png", "AAAA");
    TestEnvironment::writeFile(dir + "/emails/proj/b.png", "BBBBBB");
    CommTaskerDat *task = FolderUpload(dir);
    ASSERT_NE(nullptr, task);
    long id = Run(task);
    ASSERT_GT(id, 0);
    std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id);
    ASSERT_TRUE(held);
    std::lock_guard<std::recursive_mutex> lock(held->Mutex());
    EXPECT_TRUE(held->GetState() == ST_DONE || held->GetState() == ST_UNUSED_5)
            << held->GetState() << " " << held->GetFailMessage();
    // Counted by name, since the results may hold other entries too; if one of the two files goes
    // unreported, the count is 1.
    int files = 0;
    for (JobReadyInfo *info : held->Results())
        if (info->entry.name == "a.png" || info->entry.name == "b.png")
            ++files;
    EXPECT_EQ(2, files);
    std::string found = TestEnvironment::capture("find '" + peer.state() + "' -name a.png");
    EXPECT_NE(std::string::npos, found.find("a.png"));
}

TEST_F(HostedTasksTest, DeletingARunningUploadCancelsItAndLeavesTheList)
{
    ASSERT_GT(LookUp(), 0);
    std::string dir = TestEnvironment::makeTempDir("up");
    // 20 files of 200000 bytes make 4 MB, enough that the upload is most likely still running when
    // Delete comes.
    for (int i = 0; i < 20; ++i)
        TestEnvironment::writeFile(dir + "/emails/p/f" + std::to_string(i) + ".png",
                                   std::string(200000, 'x'));
    CommTaskerDat *task = FolderUpload(dir);
    ASSERT_NE(nullptr, task);
    // RunToEnd would wait for the end, so its steps are done by hand. Attach comes before
    // ExecTask, or early callbacks would be missed.
    recorder.Attach(*tasker, task);
    ASSERT_TRUE(tasker->ExecTask(task));
    long id = tasker->GetExecResult(nullptr);
    tasker->GetTaskList()->Delete(id);
    EXPECT_FALSE(tasker->GetTask(id));
    EXPECT_EQ(0u, tasker->GetTaskCount() - 1); // the look-up stays
    // A later look-up still works on the same client.
    EXPECT_GT(LookUp(), 0);
}
} // namespace
