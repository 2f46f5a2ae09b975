#include "FtpTaskFixture.h"

#include "TestEnvironment.h"

void FtpTaskTest::SetUp()
{
    root = TestEnvironment::makeTempDir("ftproot");
    TestEnvironment::writeFile(root + "/one.txt", "1");
    TestEnvironment::writeFile(root + "/sub/two.txt", "22");
    TestEnvironment::writeFile(root + "/sub/deeper/three.txt", "333");
    ASSERT_TRUE(Restart({}));
}

bool FtpTaskTest::Restart(const std::vector<std::string> &switches)
{
    tasker.reset();
    ftp.reset(new FtpPeers::PyFtp);
    if (!ftp->start(root, switches))
        return false;
    tasker.reset(new TestTasker);
    tasker->server.IDServer = 1;
    tasker->server.Protocol = PROT_FTP;
    tasker->server.Url = "127.0.0.1";
    tasker->server.port = ftp->port();
    tasker->server.ServerUser = "u@x";
    tasker->server.ServerPass = "p@ss:w/rd";
    return true;
}

void FtpTaskTest::TearDown()
{
    tasker.reset();
    ftp.reset();
}

CommTaskerDat *FtpTaskTest::Make(int type, const wxString &folder, const wxString &name)
{
    CommTaskerDat *task = tasker->CreateTaskDat(type, &tasker->server, nullptr, nullptr, -1);
    if (task)
        task->SetRemote(folder, name);
    return task;
}

long FtpTaskTest::Run(CommTaskerDat *task)
{
    recorder.Attach(*tasker, task);
    if (!tasker->ExecTask(task))
        return 0;
    long id = tasker->GetExecResult(nullptr);
    EXPECT_TRUE(recorder.WaitFinal(id)) << "task " << id << " did not end";
    return id;
}

std::vector<long> FtpTaskTest::Values(long id)
{
    std::vector<long> values;
    for (const TaskRecorder::Call &call : recorder.Calls())
        if (call.task == id)
            values.push_back(call.value);
    return values;
}
