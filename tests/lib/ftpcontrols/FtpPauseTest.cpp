// Transfers paused and resumed through the engine: uploads arrive whole (byte for byte) on
// pyftpdlib (plain and temporary names), vsftpd and sshd; a paused download keeps and continues
// its partial file; a silent listing connection neither holds a job nor the engine's end.
#include "EngineTestSupport.h"
#include "FtpPeers.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "TestEnvironment.h"
#include "ftpWorkerCmdBase.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {
std::string Utf8(const wxString &text)
{
    return std::string(text.utf8_str());
}

wxString W(const std::string &text)
{
    return wxString::FromUTF8(text.c_str());
}

// Bytes that differ at every offset, so a gap or a doubled part shows in the comparison.
std::string Pattern(size_t size)
{
    std::string out(size, '\0');
    uint32_t state = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = (char)(state & 0xFF);
    }
    return out;
}

// Runs `job` and pauses it each time the bytes of the current run pass `mark`, for at most
// `rounds` pauses, resuming at once; answers how many pauses took the job. Ends with the job
// final (or a failed expectation after the bounded wait).
int PauseAndResume(FtpWorkerEngine &engine, JobRecorder &recorder, ftpWorkerMsg *job, double mark,
                   int rounds)
{
    uint32_t number = job->jobNumber;
    engine.AddJob(job);
    int pauses = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (pauses < rounds && std::chrono::steady_clock::now() < deadline) {
        int last = recorder.Last(number);
        if (IsFinalState(last))
            break;
        if (job->state.load() >= ST_STARTED && job->bytesDone.load() >= mark) {
            if (engine.PauseJob(number)) {
                ++pauses;
                EXPECT_TRUE(engine.ResumeJob(number));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(recorder.WaitFinal({number}, 240)) << "job did not end";
    return pauses;
}

struct Upload
{
    EFtpWorkerProtocols protocol;
    std::string folderUrl;
    std::string remoteFile;
    uint32_t options;
    std::string ca;
};

void PausedUploadArrivesWhole(const Upload &upload, size_t size, int rounds)
{
    std::string local = TestEnvironment::makeTempDir("src") + "/big.bin";
    std::string body = Pattern(size);
    TestEnvironment::writeFile(local, body);
    FtpWorkerEngine engine;
    engine.SetCaBundle(W(upload.ca));
    JobRecorder recorder;
    ftpWorkerMsg *job = recorder.NewJob(engine, TT_PUT, W(upload.folderUrl), -1,
                                        FTPOPT_PASSIVE | upload.options);
    job->protocol = upload.protocol;
    job->transferType = TRANSFER_BINARY;
    job->remoteName = "big.bin";
    job->localPath = W(local);
    int pauses = PauseAndResume(engine, recorder, job, (double)size / (rounds + 2), rounds);
    EXPECT_GT(pauses, 0) << "the upload was never paused";
    EXPECT_EQ(recorder.Last(job->jobNumber), ST_DONE) << Utf8(job->result);
    std::string stored = TestEnvironment::readFile(upload.remoteFile);
    EXPECT_EQ(stored.size(), body.size()) << pauses << " pauses";
    EXPECT_TRUE(stored == body) << "the remote file differs after " << pauses << " pauses";
}
} // namespace

TEST(ftpcontrols_Pause, UploadsPausedAndResumedArriveWholeOnPyftpdlib)
{
    for (uint32_t options : {0u, (uint32_t)FTPOPT_TEMP_NAME}) {
        std::string root = TestEnvironment::makeTempDir("ftproot");
        FtpPeers::PyFtp peer;
        // The server stores more slowly than the client hands bytes to the socket.
        ASSERT_TRUE(peer.start(root, {"--slow", "3000000"}));
        PausedUploadArrivesWhole({PROT_FTP, peer.url("/"), root + "/big.bin", options, ""}, 6000000,
                                 4);
    }
}

class ftpcontrols_PauseServers : public FtpPeers::LocalServerTest
{
};

TEST_F(ftpcontrols_PauseServers, UploadsPausedAndResumedArriveWholeOnVsftpd)
{
    FtpPeers::Vsftpd server;
    ASSERT_TRUE(server.start(dir, user, false, "local_max_rate=3000000\n"));
    PausedUploadArrivesWhole({PROT_FTPS_EXPLICIT_TLS, server.url(user), user.home() + "/big.bin", 0,
                              server.caFile()},
                             6000000, 4);
}

TEST_F(ftpcontrols_PauseServers, UploadsPausedAndResumedArriveWholeOverSftp)
{
    FtpPeers::Sshd server;
    ASSERT_TRUE(server.start(dir));
    ftpWorkerCmdBase::SetKnownHostsFile(W(server.knownHosts()));
    for (uint32_t options : {0u, (uint32_t)FTPOPT_TEMP_NAME}) {
        TestEnvironment::run("rm -f '" + user.home() + "/big.bin'");
        PausedUploadArrivesWhole(
                {PROT_SFTP, server.url(user, "/~/"), user.home() + "/big.bin", options, ""},
                24000000, 6);
    }
}

TEST(ftpcontrols_Pause, PausedDownloadKeepsAndContinuesItsPartialFile)
{
    std::string root = TestEnvironment::makeTempDir("ftproot");
    std::string body = Pattern(3000000);
    TestEnvironment::writeFile(root + "/big.bin", body);
    FtpPeers::PyFtp peer;
    ASSERT_TRUE(peer.start(root, {"--slow", "1000000"}));
    std::string local = TestEnvironment::makeTempDir("dl") + "/big.bin";
    FtpWorkerEngine engine;
    JobRecorder recorder;
    ftpWorkerMsg *job = recorder.NewJob(engine, TT_GET, W(peer.url("/")), -1);
    job->protocol = PROT_FTP;
    job->transferType = TRANSFER_BINARY;
    job->remoteName = "big.bin";
    job->localPath = W(local);
    uint32_t number = job->jobNumber;
    engine.AddJob(job);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (job->bytesDone.load() < 500000 && !IsFinalState(recorder.Last(number))
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(engine.PauseJob(number));
    // The run has stopped once the job's listeners heard of the pause and no worker holds it.
    for (int i = 0; i < 600 && engine.GetActiveJobCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string part = TestEnvironment::readFile(local);
    EXPECT_GT(part.size(), 0u) << "the paused download lost its partial file";
    EXPECT_TRUE(part == body.substr(0, part.size()));
    peer.clearCommands();
    ASSERT_TRUE(engine.ResumeJob(number));
    ASSERT_TRUE(recorder.WaitFinal({number}, 120));
    EXPECT_EQ(recorder.Last(number), ST_DONE) << Utf8(job->result);
    EXPECT_TRUE(TestEnvironment::readFile(local) == body);
    std::vector<std::string> sent = peer.commands();
    EXPECT_TRUE(std::find(sent.begin(), sent.end(), "REST " + std::to_string(part.size()))
                != sent.end())
            << "the resumed download did not continue after the partial file";
}

namespace {
// A folder download from a server whose listing connection opens and then stays silent.
ftpWorkerMsg *SilentListing(FtpWorkerEngine &engine, JobRecorder &recorder,
                            const FtpPeers::PyFtp &peer)
{
    ftpWorkerMsg *job = recorder.NewJob(engine, TT_GETFOLDER, W(peer.url("/")), -1);
    job->protocol = PROT_FTP;
    job->remoteName = "tree";
    job->localPath = W(TestEnvironment::makeTempDir("dl") + "/tree");
    engine.AddJob(job);
    return job;
}

bool WaitListingSent(const FtpPeers::PyFtp &peer)
{
    for (int i = 0; i < 600; ++i) {
        for (const std::string &line : peer.commands())
            if (line.rfind("LIST", 0) == 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
} // namespace

TEST(ftpcontrols_Pause, SilentListingEndsByStallCancelAndShutdown)
{
    std::string root = TestEnvironment::makeTempDir("ftproot");
    TestEnvironment::run("mkdir -p '" + root + "/tree'");
    TestEnvironment::writeFile(root + "/tree/a.txt", "a");
    FtpPeers::PyFtp peer;
    ASSERT_TRUE(peer.start(root, {"--silent-list"}));

    // Without data the run ends after the stall time, the job failed.
    ftpWorkerCmdBase::SetStallSeconds(2);
    {
        FtpWorkerEngine engine;
        JobRecorder recorder;
        ftpWorkerMsg *job = SilentListing(engine, recorder, peer);
        ASSERT_TRUE(recorder.WaitFinal({job->jobNumber}, 60)) << "the silent listing held the job";
        EXPECT_EQ(recorder.Last(job->jobNumber), ST_FAILED);
    }
    ftpWorkerCmdBase::SetStallSeconds(600);

    // A cancel ends it at once.
    {
        FtpWorkerEngine engine;
        JobRecorder recorder;
        peer.clearCommands();
        ftpWorkerMsg *job = SilentListing(engine, recorder, peer);
        ASSERT_TRUE(WaitListingSent(peer));
        uint32_t number = job->jobNumber;
        // A cancel silences the job's listeners: its worker letting go of it is the end.
        engine.CancelJob(number, false);
        bool idle = false;
        for (int i = 0; i < 1200 && !idle; ++i) {
            idle = engine.GetActiveJobCount() == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(idle) << "the cancel did not end the listing";
        EXPECT_EQ(job->state.load(), ST_CANCELLED);
    }

    // The engine's end does not wait for the server.
    {
        auto engine = std::make_unique<FtpWorkerEngine>();
        JobRecorder recorder;
        peer.clearCommands();
        SilentListing(*engine, recorder, peer);
        ASSERT_TRUE(WaitListingSent(peer));
        auto ended = std::async(std::launch::async, [&engine] { engine.reset(); });
        EXPECT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready)
                << "deleting the engine waited on the server";
        ended.wait();
    }
    ftpWorkerCmdBase::SetStallSeconds(60);
}
