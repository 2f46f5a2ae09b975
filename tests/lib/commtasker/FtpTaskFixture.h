#pragma once

#include "CommTaskerDat.h"
#include "FtpPeers.h"
#include "TaskerFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A queue on a pyftpdlib peer serving a fresh temporary root that holds one.txt, sub/two.txt
// and sub/deeper/three.txt.
class FtpTaskTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the peer with extra switches (SetUp starts it without any).
    bool Restart(const std::vector<std::string> &switches);

    // A task of that type on the peer for folder + name.
    CommTaskerDat *Make(int type, const wxString &folder, const wxString &name)
    {
        return tasker->MakeTask(type, folder, name);
    }
    // Runs it and waits for its end; the task id, 0 when it did not start.
    long Run(CommTaskerDat *task) { return recorder.RunToEnd(*tasker, task); }
    // The finished-callback values the task reported.
    std::vector<long> Values(long id) { return recorder.Values(id); }

    std::string root;
    std::unique_ptr<FtpPeers::PyFtp> ftp;
    std::unique_ptr<TestTasker> tasker;
    TaskRecorder recorder;
};
