#include "CommTaskerDat_ZIP.h"
#include "CommTaskerList.h"
#include "FtpTaskFixture.h"
#include "FtpWorkerEngine.h"
#include "TestEnvironment.h"

#include <set>
#include <thread>

namespace {
class ZipTaskTest : public FtpTaskTest
{
protected:
    // A zip task of the remote folder's entries into archive.zip in a fresh local folder.
    CommTaskerDat *Zip(const wxString &folder,
                       const std::vector<std::pair<std::string, bool>> &items)
    {
        local = TestEnvironment::makeTempDir("zip");
        CommTaskerDat *task = Make(3, folder, wxString());
        task->SetLocal(wxString::FromUTF8(local), "archive.zip");
        for (const auto &item : items) {
            FtpFileInfo entry;
            entry.Init(wxString::FromUTF8(item.first), item.second ? 0 : 1, wxDateTime::Now(),
                       item.second, false, -1, false);
            task->FileList().push_back(entry);
        }
        return task;
    }
    std::set<std::string> Entries()
    {
        std::string listing =
                TestEnvironment::capture("LC_ALL=C.UTF-8 unzip -Z1 '" + local + "/archive.zip'");
        std::vector<std::string> lines = TestEnvironment::splitLines(listing);
        return std::set<std::string>(lines.begin(), lines.end());
    }
    std::string Entry(const std::string &name)
    {
        return TestEnvironment::capture("LC_ALL=C.UTF-8 unzip -p '" + local + "/archive.zip' '"
                                        + name + "'");
    }

    std::string local;
};

TEST_F(ZipTaskTest, FilesAndFoldersBecomeEntriesRelativeToTheFirstFolder)
{
    TestEnvironment::writeFile(root + "/sub/\xC3\xA9t\xC3\xA9.txt", "summer");
    CommTaskerDat *task = Zip("", {{"one.txt", false}, {"sub", true}});
    ASSERT_TRUE(task->IsOk());
    long id = Run(task);
    ASSERT_GT(id, 0);
    {
        std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id);
        ASSERT_TRUE(held);
        CommTaskerDat::ReadLock lock(held.get());
        EXPECT_EQ(ST_DONE, held->GetState()) << held->GetFailMessage();
        EXPECT_EQ(" Zip " + std::to_string(id), std::string(held->GetBatchText().utf8_str()));
        EXPECT_TRUE(held->Results().empty());
    }
    std::set<std::string> expected = {"one.txt",
                                      "sub/",
                                      "sub/two.txt",
                                      "sub/deeper/",
                                      "sub/deeper/three.txt",
                                      "sub/\xC3\xA9t\xC3\xA9.txt"};
    EXPECT_EQ(expected, Entries());
    EXPECT_EQ("1", Entry("one.txt"));
    // Unix entries: files readable by everyone once unpacked, folders enterable.
    std::string modes = TestEnvironment::capture("zipinfo '" + local + "/archive.zip'");
    EXPECT_NE(std::string::npos, modes.find("-rw-r--r--")) << modes;
    EXPECT_NE(std::string::npos, modes.find("drwxr-xr-x")) << modes;
    EXPECT_EQ("333", Entry("sub/deeper/three.txt"));
    EXPECT_EQ("summer", Entry("sub/\xC3\xA9t\xC3\xA9.txt"));
    // The non-ASCII name is stored as UTF-8 and flagged so (general purpose bit 11).
    std::string flagged =
            TestEnvironment::capture("/usr/bin/python3 -c 'import sys, zipfile\n"
                                     "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                     "    print(i.filename if i.flag_bits & 0x800 else \"\")' '"
                                     + local + "/archive.zip'");
    EXPECT_NE(std::string::npos, flagged.find("sub/\xC3\xA9t\xC3\xA9.txt")) << flagged;
}

TEST_F(ZipTaskTest, EntriesOfAFileListFromASubFolderHaveNoFolderPart)
{
    long id = Run(Zip("sub/", {{"two.txt", false}, {"deeper", true}}));
    ASSERT_GT(id, 0);
    std::set<std::string> expected = {"two.txt", "deeper/", "deeper/three.txt"};
    EXPECT_EQ(expected, Entries());
}

TEST_F(ZipTaskTest, AnArchiveThatCannotBeCreatedFailsTheTask)
{
    CommTaskerDat *task = Zip("", {{"one.txt", false}});
    task->SetLocal("/proc/no-such-folder", "archive.zip");
    recorder.Attach(*tasker, task);
    EXPECT_FALSE(tasker->ExecTask(task));
    wxString text;
    tasker->GetExecResult(&text);
    EXPECT_EQ("Could not create the archive \"/proc/no-such-folder/archive.zip\".", text);
    EXPECT_EQ(0u, tasker->GetTaskCount());
}

TEST_F(ZipTaskTest, AnEmptyListLeavesAnEmptyArchiveAndNoTask)
{
    CommTaskerDat *task = Zip("", {});
    EXPECT_FALSE(task->IsOk());
    EXPECT_FALSE(tasker->ExecTask(task));
    EXPECT_EQ(0u, tasker->GetTaskCount());
    EXPECT_EQ(0,
              TestEnvironment::run("unzip -Z1 '" + local
                                   + "/archive.zip' >/dev/null 2>&1 || "
                                     "test $? -eq 1"));
}

TEST_F(ZipTaskTest, DeletingARunningZipClosesTheArchiveWithTheEntriesSoFar)
{
    TestEnvironment::writeFile(root + "/big.bin", std::string(1000000, 'b'));
    ASSERT_TRUE(Restart({"--slow", "40000"}));
    CommTaskerDat *task = Zip("", {{"one.txt", false}, {"big.bin", false}});
    recorder.Attach(*tasker, task);
    ASSERT_TRUE(tasker->ExecTask(task));
    long id = tasker->GetExecResult(nullptr);
    // Wait (bounded) until the small file is in and the big one is still coming.
    bool firstDone = false;
    for (int i = 0; i < 750 && !firstDone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::shared_ptr<CommTaskerDat> held = tasker->GetTask(id);
        ASSERT_TRUE(held);
        CommTaskerDat::ReadLock lock(held.get());
        firstDone = held->GetFinishedJobCount() >= 1;
        ASSERT_LT(held->GetState(), ST_DONE) << "the big file came too fast";
    }
    ASSERT_TRUE(firstDone);
    tasker->GetTaskList()->Delete(id);
    EXPECT_FALSE(tasker->GetTask(id));
    // The archive is complete at once, with what had arrived.
    std::set<std::string> expected = {"one.txt"};
    EXPECT_EQ(expected, Entries());
    EXPECT_EQ(0, TestEnvironment::run("unzip -tq '" + local + "/archive.zip' >/dev/null"));
    // The writer is freed once the cancelled job has left its worker.
    FtpWorkerEngine *engine = tasker->GetFtpEngine();
    for (int i = 0; i < 500 && CommTaskerDat_ZIP::RetiredCount() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        engine->SweepDeferred();
        CommTaskerDat_ZIP::SweepRetired(engine);
    }
    EXPECT_EQ(0u, CommTaskerDat_ZIP::RetiredCount());
    EXPECT_EQ(expected, Entries());
}
} // namespace
