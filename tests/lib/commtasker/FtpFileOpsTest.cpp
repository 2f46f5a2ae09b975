/*
 * Runs delete, folder removal, make folder, permission, rename and folder upload tasks against a
 * local FTP peer, and compares what each task reports with what is then on disk below root. In the
 * usual path Make builds a task, Run executes it to its end and returns the id, and that id gives
 * access to the callback values and, through Inspect, to the finished task. The fixture sets up a
 * fresh root for each test, but the rows of one table share it and run in order, so a later row
 * can depend on an earlier one.
 */
#include "CommTaskerDat_PUTFOLDER.h"
#include "CommTaskerList.h"
#include "FtpTaskFixture.h"
#include "JobReadyInfo.h"
#include "TestEnvironment.h"

#include <sys/stat.h>
#include <thread>

namespace {
bool Exists(const std::string &path)
{
    struct stat info;
    // Any failure of stat counts as absent, not just a missing path.
    return ::stat(path.c_str(), &info) == 0;
}

// Locks the task and hands it to the check.
using FtpFileOpsTest = FtpTaskTest;

TEST_F(FtpFileOpsTest, RemovingAFileReportsOneDelResultOnlyWhenItWorked)
{
    // A failed delete shows in two places: the callback value is -1 instead of 0, and the result
    // list stays empty, so a listener that applies results has nothing to remove.
    struct Case
    {
        const char *name;
        int state;
        size_t results;
        long value;
    } cases[] = {{"one.txt", ST_DONE, 1, 0}, {"missing.txt", ST_FAILED, 0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        long id = Run(Make(15, "", c.name));
        ASSERT_GT(id, 0);
        EXPECT_EQ(std::vector<long>({c.value}), Values(id));
        Inspect(*tasker, id, [&](CommTaskerDat &task) {
            EXPECT_EQ(c.state, task.GetState()) << task.GetFailMessage();
            ASSERT_EQ(c.results, task.Results().size());
            if (c.results) {
                EXPECT_EQ("del", task.Results()[0]->action);
                EXPECT_EQ(c.name, task.Results()[0]->itemName);
            }
        });
    }
    EXPECT_FALSE(Exists(root + "/one.txt"));
}

TEST_F(FtpFileOpsTest, RemovingAFolderTakesItsContentAndAFailureIsReportedAsOne)
{
    // Unlike the delete of a single file, a failed folder removal still leaves one "del" result.
    // Its error code and description are what tell it from a success.
    struct Case
    {
        const char *name;
        int state;
        bool failed;
    } cases[] = {{"sub", ST_DONE, false}, {"gone", ST_FAILED, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        long id = Run(Make(17, "", c.name));
        ASSERT_GT(id, 0);
        Inspect(*tasker, id, [&](CommTaskerDat &task) {
            EXPECT_EQ(c.state, task.GetState()) << task.GetFailMessage();
            ASSERT_EQ(1u, task.Results().size());
            const JobReadyInfo &info = *task.Results()[0];
            EXPECT_EQ("del", info.action);
            EXPECT_EQ(c.name, info.itemName);
            EXPECT_EQ("d---------", info.entry.modeText);
            EXPECT_TRUE(info.entry.isDir);
            EXPECT_EQ(c.failed, info.errorCode != 0);
            EXPECT_EQ(c.failed, !info.errorDescription.empty());
            EXPECT_EQ(c.failed, !task.Success(nullptr));
            wxString details;
            EXPECT_TRUE(task.GetDisplayDetails(0, details));
            EXPECT_TRUE(c.failed ? details.StartsWith("Failed (") : details.EndsWith(" completed"))
                    << details;
            EXPECT_EQ(wxString(c.name), task.GetDisplayName(true));
            EXPECT_EQ(std::string::npos,
                      std::string(task.GetFailMessage().utf8_str()).find("p@ss"));
        });
    }
    EXPECT_FALSE(Exists(root + "/sub"));
    // The neighbour of the removed folder must survive, which shows that the recursion stayed
    // inside "sub".
    EXPECT_TRUE(Exists(root + "/one.txt"));
}

TEST_F(FtpFileOpsTest, CancellingAFolderRemovalStopsItMidWay)
{
    // Forty folders with a file each give the removal enough steps for a cancel to land before the
    // last one.
    for (int i = 0; i < 40; ++i)
        TestEnvironment::writeFile(root + "/big/d" + std::to_string(i) + "/f.txt", "f");
    // Restart replaces both the peer and the tasker, so it has to come before Make; the files
    // written below root stay.
    ASSERT_TRUE(Restart({"--slow", "3000"}));
    CommTaskerDat *task = Make(17, "", "big");
    // The task is attached and started by hand because Run would wait for its end and leave no
    // moment to cancel.
    recorder.Attach(*tasker, task);
    ASSERT_TRUE(tasker->ExecTask(task));
    long id = tasker->GetExecResult(nullptr);
    // Cancelled once the peer saw the first delete.
    bool deleting = false;
    // Polls every 10 ms for up to 1500 rounds, about 15 seconds. The rfind with position 0 matches
    // only at the start of a command, so a path that contains DELE does not count.
    for (int i = 0; i < 1500 && !deleting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const std::string &command : ftp->commands())
            deleting = deleting || command.rfind("DELE", 0) == 0;
    }
    ASSERT_TRUE(deleting);
    tasker->GetTaskList()->Cancel(id);
    // The job stops: the peer hears nothing more (bounded wait for a quiet half second).
    size_t heard = ftp->commands().size();
    // Five equal counts in a row, 100 ms apart, count as quiet, and a single new command sets the
    // counter back to 0. The limit of 200 rounds ends the wait after about 20 seconds even if the
    // peer keeps hearing commands.
    for (int quiet = 0, i = 0; quiet < 5 && i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        size_t now = ftp->commands().size();
        quiet = now == heard ? quiet + 1 : 0;
        heard = now;
    }
    Inspect(*tasker, id, [](CommTaskerDat &held) { EXPECT_EQ(ST_CANCELLED, held.GetState()); });
    EXPECT_TRUE(Exists(root + "/big"));
    int left = 0;
    for (int i = 0; i < 40; ++i)
        left += Exists(root + "/big/d" + std::to_string(i)) ? 1 : 0;
    // If all forty were gone, the removal would have run to its end and the cancel would have
    // proved nothing.
    EXPECT_GT(left, 0);
}

TEST_F(FtpFileOpsTest, MakingAFolderAddsItOrWarnsThatItExists)
{
    // An existing folder is not an error: it gives a "warning" result with error code 0 and a
    // state of its own. A missing parent folder gives an "add" result that carries the error.
    struct Case
    {
        const char *folder;
        const char *name;
        int state;
        const char *action;
        bool failed;
    } cases[] = {{"", "fresh", ST_DONE, "add", false},
                 {"sub/", "deeper", ST_UNUSED_5, "warning", false},
                 {"no/such/", "x", ST_FAILED, "add", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        long id = Run(Make(13, c.folder, c.name));
        ASSERT_GT(id, 0);
        // The callback value is 0 for all three rows, even the failed one, so for this task the
        // state and the error code tell the outcome.
        EXPECT_EQ(std::vector<long>({0}), Values(id));
        Inspect(*tasker, id, [&](CommTaskerDat &task) {
            EXPECT_EQ(c.state, task.GetState()) << task.GetFailMessage();
            ASSERT_EQ(1u, task.Results().size());
            const JobReadyInfo &info = *task.Results()[0];
            EXPECT_EQ(c.action, info.action);
            EXPECT_EQ(c.name, info.entry.name);
            EXPECT_TRUE(info.entry.isDir);
            EXPECT_EQ(c.failed, info.errorCode != 0);
            if (c.state == ST_UNUSED_5) {
                EXPECT_EQ("Directory already exists.", task.GetFailMessage());
            }
        });
    }
    EXPECT_TRUE(Exists(root + "/fresh"));
}

TEST_F(FtpFileOpsTest, ChangingPermissionsReportsTheNewModeOnlyWhenItWorked)
{
    // The mode text is built from the digits: 640 reads as rw-, r-- and ---, with a leading "-"
    // for a file. A malformed mode such as "6;4" has to fail like a missing file does.
    struct Case
    {
        const char *name;
        const char *mode;
        bool done;
        const char *text;
    } cases[] = {{"one.txt", "640", true, "-rw-r-----"},
                 {"missing.txt", "644", false, ""},
                 {"one.txt", "6;4", false, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.mode);
        CommTaskerDat *task = Make(18, "", c.name);
        task->SetOperationText(c.mode);
        long id = Run(task);
        ASSERT_GT(id, 0);
        EXPECT_EQ(std::vector<long>({c.done ? 0L : -1L}), Values(id));
        Inspect(*tasker, id, [&](CommTaskerDat &held) {
            EXPECT_EQ(c.done ? ST_DONE : ST_FAILED, held.GetState()) << held.GetFailMessage();
            ASSERT_EQ(c.done ? 1u : 0u, held.Results().size());
            if (c.done) {
                EXPECT_EQ("chg", held.Results()[0]->action);
                EXPECT_EQ(c.text, held.Results()[0]->entry.modeText);
            }
        });
    }
    struct stat info;
    ASSERT_EQ(0, ::stat((root + "/one.txt").c_str(), &info));
    // The mask drops the file type bits. As the malformed mode was tried on the same file after
    // 640, this also shows that it changed nothing.
    EXPECT_EQ(0640u, info.st_mode & 0777);
}

TEST_F(FtpFileOpsTest, RenameReportsAChangeInTheSameFolderElseAMove)
{
    // The rows form a chain: the second renames the file that the first one produced. A change in
    // place reports the new name and an empty path, while a move reports "del" with an empty entry
    // name and the old folder as path, which is empty again for the root.
    struct Case
    {
        const char *folder;
        const char *from;
        const char *to;
        const char *action;
        const char *name;
        const char *path;
        const char *arrived;
    } cases[] = {
            {"sub/", "two.txt", "sub/deux.txt", "chg", "deux.txt", "", "sub/deux.txt"},
            // A bare new name has no folder part: reported as a move out of "sub".
            {"sub/", "deux.txt", "zwei.txt", "del", "", "sub", "sub/zwei.txt"},
            {"", "one.txt", "sub/uno.txt", "del", "", "", "sub/uno.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        CommTaskerDat *task = Make(14, c.folder, c.to);
        // The remote name holds the new name and the local name the old one.
        task->SetLocalName(c.from);
        long id = Run(task);
        ASSERT_GT(id, 0);
        EXPECT_EQ(std::vector<long>({0}), Values(id));
        Inspect(*tasker, id, [&](CommTaskerDat &held) {
            EXPECT_EQ(ST_DONE, held.GetState()) << held.GetFailMessage();
            ASSERT_EQ(1u, held.Results().size());
            const JobReadyInfo &info = *held.Results()[0];
            EXPECT_EQ(c.action, info.action);
            EXPECT_EQ(c.name, info.entry.name);
            EXPECT_EQ(c.path, info.path);
            EXPECT_EQ(c.from, info.itemName);
        });
        EXPECT_TRUE(Exists(root + "/" + c.arrived));
    }
    // The lambda lets the old name be set before Run starts the task.
    long id = Run([this] {
        CommTaskerDat *task = Make(14, "", "b.txt");
        task->SetLocalName("missing.txt");
        return task;
    }());
    ASSERT_GT(id, 0);
    EXPECT_EQ(std::vector<long>({-1}), Values(id));
    Inspect(*tasker, id, [](CommTaskerDat &task) {
        EXPECT_EQ(ST_FAILED, task.GetState());
        EXPECT_TRUE(task.Results().empty());
    });
}

TEST_F(FtpFileOpsTest, FolderUploadEndsWithItsLastFile)
{
    // The last folder name is part of the upload: the content of "pack" arrives in "sub/pack", not
    // directly in "sub".
    std::string local = TestEnvironment::makeTempDir("local") + "/pack";
    TestEnvironment::writeFile(local + "/a.txt", "alpha");
    TestEnvironment::writeFile(local + "/b.txt", "beta");
    // No TaskType selects this class: it is made directly.
    CommTaskerDat *task = new CommTaskerDat_PUTFOLDER(TT_PUTFOLDER, nullptr, nullptr);
    // CreateTaskDat is bypassed here, so the server id has to be set by hand.
    task->SetServerId(tasker->server.IDServer);
    task->SetRemote("sub/", wxString());
    task->SetLocal(wxString::FromUTF8(local), wxString());
    ASSERT_TRUE(task->IsOk());
    long id = Run(task);
    ASSERT_GT(id, 0);
    Inspect(*tasker, id, [](CommTaskerDat &held) {
        EXPECT_EQ(ST_DONE, held.GetState()) << held.GetFailMessage();
        // No job may be left when the end is reported, otherwise the task would have finished
        // while a file was still under way.
        EXPECT_EQ(0, held.GetActiveJobCount());
        ASSERT_FALSE(held.Results().empty());
        for (JobReadyInfo *info : held.Results()) {
            EXPECT_EQ("add", info->action);
            EXPECT_TRUE(info->entry.name.empty());
        }
    });
    EXPECT_EQ("alpha", TestEnvironment::readFile(root + "/sub/pack/a.txt"));
    EXPECT_EQ("beta", TestEnvironment::readFile(root + "/sub/pack/b.txt"));
}
} // namespace
