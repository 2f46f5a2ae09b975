// The engine end to end against a real HTTP(S) peer: many jobs, limits, states, pause, resume,
// cancel, shutdown, the single retry, HTTP errors, TLS trust and credentials.
#include "CPostParametersList.h"
#include "EngineTestSupport.h"
#include "FtpTrace.h"
#include "FtpWorkerEngine.h"
#include "HttpPeer.h"
#include "MemoryClass.h"
#include "TestEnvironment.h"
#include "ThreadPool.h"
#include "TransferUrl.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>

namespace {

// Gives one byte for each Latin-1 character, so a body can be compared with generated content. The
// explicit length keeps NUL bytes, which a plain C string conversion would cut at.
std::string Bytes(const wxString &text)
{
    const wxScopedCharBuffer latin = text.mb_str(wxConvISO8859_1);
    return std::string(latin.data(), latin.length());
}

// Fetches the peer's counters afresh on every call and picks one number out of the JSON text
// without a parser. Returns -1 when the key is absent, so an upper bound alone would pass for a
// missing counter.
int StatsValue(const HttpPeer &peer, const std::string &key)
{
    std::string json = FetchText(peer.base() + "/stats");
    size_t at = json.find("\"" + key + "\": ");
    // The 4 covers the two quotes, the colon and the space: for "drops" the number starts 5 + 4 =
    // 9 characters after the match. stoi then stops at the first character that is not a digit.
    return at == std::string::npos ? -1 : std::stoi(json.substr(at + key.size() + 4));
}

class EngineHttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestEnvironment::makeTempDir("peer");
        ASSERT_TRUE(peer.start(root));
        // Captured lines are shared by the whole process, so lines left by an earlier test would
        // otherwise be counted here.
        LogCapture::Clear();
    }

    // Checks the order of one job's reports: queued first, then started, progress, one final
    // state at the end and nothing after it.
    static void ExpectOrdered(const std::vector<int> &states, int final)
    {
        // A fatal assertion leaves just this helper, not the calling test. It is needed here
        // because front() and back() are undefined on an empty vector.
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.front(), ST_QUEUED);
        EXPECT_EQ(states.back(), final);
        // Walks neighbouring pairs, so the last state is never tested for being final; that is the
        // job of the back() check. For queued, started, progress, done it sees three pairs, and
        // only started-progress enters the inner check.
        for (size_t i = 0; i + 1 < states.size(); ++i) {
            EXPECT_FALSE(IsFinalState(states[i])) << "report after a final state";
            if (states[i + 1] == ST_PROGRESS) {
                EXPECT_TRUE(states[i] == ST_STARTED || states[i] == ST_PROGRESS);
            }
        }
    }

    std::string root;
    HttpPeer peer;
    // The engines are locals of the test bodies and so are destroyed before the fixture's members.
    // Reports made while an engine shuts down therefore still find a living recorder and peer.
    JobRecorder recorder;
};

TEST_F(EngineHttpTest, HundredsOfJobsArriveWholeWithinTheServerLimit)
{
    // The switch is process-wide, so the test turns it off again at its end to leave later tests
    // unaffected.
    FtpTrace::SetDebugEnabled(true);
    const int kJobs = 300;
    const int kLimit = 3;
    std::vector<uint32_t> numbers;
    std::map<uint32_t, int> seeds;
    {
        // The inner scope ends the engine before the destructor lines are counted, so records
        // freed by the engine's own shutdown are counted too.
        FtpWorkerEngine engine;
        engine.SetMaxThreadNumber(kLimit);
        // The same 5 is passed to NewJob for every job below.
        engine.SetThreadNumber(5, kLimit);
        for (int i = 0; i < kJobs; ++i) {
            // Sizes cycle through seven values from 1000 to 19000: i = 6 gives 19000 and i = 7
            // gives 1000 again. The check after the wait recomputes this formula from the seed, so
            // both places must change together.
            size_t size = 1000 + (i % 7) * 3000;
            ftpWorkerMsg *job = recorder.NewJob(
                    engine, TT_HTTPGET,
                    wxString::Format("%s/gen/%zu/%d?delay=5", peer.base(), size, i), 5);
            engine.AddJob(job);
            numbers.push_back(job->jobNumber);
            seeds[job->jobNumber] = i;
        }
        ASSERT_TRUE(recorder.WaitFinal(numbers, 120));
        // A repeated number would overwrite an entry in seeds and let two jobs be checked against
        // the same content, so uniqueness is checked before the results.
        std::set<uint32_t> unique(numbers.begin(), numbers.end());
        EXPECT_EQ(unique.size(), numbers.size());
        for (uint32_t number : numbers) {
            ftpWorkerMsg *job = engine.GetMsgByNumber(number);
            ASSERT_NE(job, nullptr);
            int seed = seeds[number];
            size_t size = 1000 + (seed % 7) * 3000;
            EXPECT_EQ(Bytes(job->result), GeneratedContent(size, seed)) << "job " << number;
            ExpectOrdered(recorder.States(number), ST_DONE);
            // A record whose worker is still letting go of it is freed later (deferred).
            engine.SafeCleanUp(number);
        }
        // Waits at most 100 * 20 ms = 2 s for the workers to let go, so that the second clean-up
        // pass below finds no record still in use.
        for (int i = 0; i < 100 && engine.GetActiveJobCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The first pass ignored its return value because a free could be deferred. This pass
        // requires true for every number, including those the first pass already removed.
        for (uint32_t number : numbers)
            EXPECT_TRUE(engine.SafeCleanUp(number));
        for (uint32_t number : numbers)
            EXPECT_EQ(engine.GetMsgByNumber(number), nullptr);
        EXPECT_LE(StatsValue(peer, "max_active"), kLimit);
        // Also guards the check above: a missing counter gives -1, which would satisfy the upper
        // limit without proving anything.
        EXPECT_GE(StatsValue(peer, "max_active"), 1);
    }
    // Every record was destroyed exactly once.
    std::map<std::string, int> destroyed;
    // Counts by whole line, number included, so two destructions of one job show as 2. A job
    // without any line reads as 0, because operator[] inserts a zero for an unknown key.
    for (const std::string &line : LogCapture::Lines())
        if (line.rfind("Destructor of ftpWorkerMsg on job ", 0) == 0)
            ++destroyed[line];
    for (uint32_t number : numbers)
        EXPECT_EQ(destroyed["Destructor of ftpWorkerMsg on job " + std::to_string(number) + "."],
                  1);
    FtpTrace::SetDebugEnabled(false);
}

TEST_F(EngineHttpTest, PauseStopsTheTransferAndResumeCompletesIt)
{
    FtpWorkerEngine engine;
    // 300000 bytes in chunks of 4096 make 73 full chunks and a last one of 992. The test relies on
    // the transfer still running after the 300 ms sleep; a finished job could not be paused.
    const size_t kSize = 300000;
    ftpWorkerMsg *job =
            recorder.NewJob(engine, TT_HTTPGET,
                            peer.base() + wxString::Format("/slow/%zu?chunk=4096&pause=20", kSize));
    engine.AddJob(job);
    uint32_t number = job->jobNumber;
    // An HTTP GET reports no progress figures: wait until it runs and bytes flow.
    ASSERT_TRUE(recorder.WaitState(number, ST_STARTED));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(engine.PauseJob(number));
    EXPECT_FALSE(engine.PauseJob(number)) << "a paused job cannot be paused again";
    // The worker lets go of the job: no worker runs a paused job.
    for (int i = 0; i < 100 && engine.GetActiveJobCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The wait above gives up after 100 * 50 ms = 5 s without failing by itself, so this check is
    // what reports a worker that never let go.
    EXPECT_EQ(engine.GetActiveJobCount(), 0);
    EXPECT_EQ(job->getState(), ST_PAUSED);
    EXPECT_EQ(recorder.Last(number), ST_PAUSED);
    EXPECT_TRUE(engine.ResumeJob(number));
    ASSERT_TRUE(recorder.WaitFinal({number}));
    EXPECT_EQ(job->getState(), ST_DONE);
    // Comparing the whole body shows that the resumed job neither kept bytes from the interrupted
    // attempt twice nor lost some. The URL names no seed; the expected content uses seed 1.
    EXPECT_EQ(Bytes(job->result), GeneratedContent(kSize, 1));
    // Resume acts only on paused jobs.
    EXPECT_FALSE(engine.ResumeJob(number));
    EXPECT_EQ(job->getState(), ST_DONE);
}

TEST_F(EngineHttpTest, CancelStopsRunningAndQueuedJobsAndCancelAllRefusesNewOnes)
{
    FtpWorkerEngine engine;
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 4; ++i) {
        ftpWorkerMsg *job = recorder.NewJob(engine, TT_HTTPGET,
                                            peer.base() + "/slow/400000?chunk=2048&pause=20");
        engine.AddJob(job);
        numbers.push_back(job->jobNumber);
    }
    ASSERT_TRUE(recorder.WaitState(numbers[0], ST_STARTED));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ftpWorkerMsg *running = engine.GetMsgByNumber(numbers[0]);
    // With false the record stays in the engine, which is why the pointer taken before the call
    // can still be read afterwards. With true, as for the next job, the lookup is expected to
    // return null.
    engine.CancelJob(numbers[0], false);
    EXPECT_EQ(running->getState(), ST_CANCELLED);
    engine.CancelJob(numbers[1], true);
    EXPECT_EQ(engine.GetMsgByNumber(numbers[1]), nullptr) << "a queued job is freed at once";
    for (int i = 0; i < 100 && engine.GetActiveJobCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(running->getState(), ST_CANCELLED) << "nothing replaces a cancel";
    // Taken once the workers are idle and compared at the very end, so a report sent during
    // CancelAllJobs or while the late job runs would show up as a larger count.
    size_t reports = recorder.States(numbers[0]).size();
    engine.CancelAllJobs();
    for (int i = 2; i < 4; ++i) {
        // Freed at once, or deferred while a worker still lets go of it.
        bool deferred = false;
        ftpWorkerMsg *left = engine.GetMsgByNumber(numbers[i], &deferred);
        EXPECT_TRUE(left == nullptr || (deferred && left->getState() == ST_CANCELLED));
    }
    ftpWorkerMsg *late = recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/gen/10/1");
    engine.AddJob(late, true, true);
    // The order of these three calls matters. After CancelAllJobs the queue refuses the job; once
    // IsCancelled() has been asked and has answered true, the same AddJobToQ call is accepted and
    // the job runs to its end.
    EXPECT_FALSE(engine.AddJobToQ(late));
    EXPECT_TRUE(engine.IsCancelled());
    EXPECT_TRUE(engine.AddJobToQ(late));
    ASSERT_TRUE(recorder.WaitFinal({late->jobNumber}));
    EXPECT_EQ(recorder.States(numbers[0]).size(), reports) << "a cancelled job is silent";
}

TEST_F(EngineHttpTest, ShutdownWithQueuedAndRunningJobsEndsCleanly)
{
    auto started = std::chrono::steady_clock::now();
    {
        FtpWorkerEngine engine;
        // With two workers for 20 slow jobs, most are still queued when the scope closes, so the
        // destructor meets both running and waiting jobs.
        engine.SetMaxThreadNumber(2);
        std::vector<uint32_t> numbers;
        for (int i = 0; i < 20; ++i) {
            ftpWorkerMsg *job = recorder.NewJob(engine, TT_HTTPGET,
                                                peer.base() + "/slow/800000?chunk=2048&pause=20");
            engine.AddJob(job);
            numbers.push_back(job->jobNumber);
        }
        ASSERT_TRUE(recorder.WaitState(numbers[0], ST_STARTED));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    size_t reports = 0;
    {
        // The recorder is filled from other threads, so its map is read under its mutex. The lock
        // is released before the sleep; holding it would block a late report instead of letting it
        // be counted.
        std::lock_guard<std::mutex> lock(recorder.mutex);
        for (auto &entry : recorder.states)
            reports += entry.second.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t later = 0;
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        for (auto &entry : recorder.states)
            later += entry.second.size();
    }
    EXPECT_EQ(reports, later) << "no report after the engine is gone";
    // Measured from before the engine was built, so the bound covers the start, both 300 ms sleeps
    // and the shutdown itself. It catches a destructor that hangs or waits for the queue to drain.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// Deleting an engine whose workers have nothing to do wakes them and joins them at once: right
// after a job's final report (the worker in its pause after the job) and once the workers wait
// idle. Only the time shows it, so the bound is generous: a shutdown that slept 100 ms before
// looking at its workers could never delete five engines in under 0.5 s; one that wakes them
// takes milliseconds.
TEST_F(EngineHttpTest, DeletingAnEngineWithoutWorkWakesAndJoinsItsWorkersAtOnce)
{
    const int kEngines = 5;
    const struct
    {
        const char *name;
        // Serves both as the thread limit and as the number of jobs, so there is one job for each
        // worker that may run.
        int workers;
        bool waitIdle;
    } cases[] = {
            {"deleted after the final report", 1, false},
            {"deleted with one idle worker", 1, true},
            {"deleted with two idle workers", 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::Clear();
        double deletingMs = 0;
        for (int i = 0; i < kEngines; ++i) {
            // Held by pointer so that reset() can be timed alone, without starting the engine or
            // transferring in the measured span.
            auto engine = std::make_unique<FtpWorkerEngine>();
            engine->SetMaxThreadNumber(c.workers);
            std::vector<uint32_t> numbers;
            for (int w = 0; w < c.workers; ++w) {
                ftpWorkerMsg *job = recorder.NewJob(
                        *engine, TT_HTTPGET,
                        wxString::Format("%s/gen/4096/%d?delay=%d", peer.base(), w, 50 * w));
                engine->AddJob(job);
                numbers.push_back(job->jobNumber);
            }
            ASSERT_TRUE(recorder.WaitFinal(numbers));
            // Skipped entirely when waitIdle is false, so the engine is then deleted straight
            // after the final report. Otherwise it polls for at most 200 * 10 ms = 2 s.
            for (int n = 0; c.waitIdle && n < 200 && engine->GetActiveJobCount() > 0; ++n)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto start = std::chrono::steady_clock::now();
            engine.reset();
            const auto took = std::chrono::steady_clock::now() - start;
            deletingMs += std::chrono::duration<double, std::milli>(took).count();
        }
        // The sum over five engines must stay under 500 ms, so one slow deletion caused by a busy
        // machine does not fail the test by itself.
        EXPECT_LT(deletingMs, 100.0 * kEngines);
        // Every worker ended on the shutdown's request, none by running out its idle waits.
        int ended = 0;
        for (const std::string &line : LogCapture::Lines())
            if (line.rfind("Thread ", 0) == 0 && line.find(" ended, ") != std::string::npos) {
                ++ended;
                // The leading space matters: " 10 cycles remained" contains "0 cycles remained"
                // but not " 0 cycles remained", so a worker with ten cycles left is not mistaken
                // for one that ran out.
                EXPECT_EQ(line.find(" 0 cycles remained"), std::string::npos) << line;
            }
        // The log was cleared at the start of the case, so these lines belong to its five engines.
        // At least one ended worker per engine is required, which keeps the check in the loop from
        // passing on an empty log.
        EXPECT_GE(ended, kEngines);
    }
}

TEST_F(EngineHttpTest, DroppedConnectionGetsOneRetryWithTheServerLimitedToOne)
{
    FtpWorkerEngine engine;
    engine.SetMaxThreadNumber(4);
    ftpWorkerMsg *job =
            recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/drop/once?times=1&size=50000", 9);
    engine.AddJob(job);
    ASSERT_TRUE(recorder.WaitFinal({job->jobNumber}));
    EXPECT_EQ(job->getState(), ST_DONE);
    EXPECT_EQ(Bytes(job->result), GeneratedContent(50000, 3)) << "no duplicated or lost bytes";
    std::vector<int> states = recorder.States(job->jobNumber);
    // A failure report counts as final, so one sent before the retry would make a listener give up
    // on a job that is still going to succeed.
    for (int s : states)
        EXPECT_NE(s, ST_FAILED) << "a retried job reports no failure first";
    // One report from adding the job and one from putting it back for the retry. Exactly two,
    // together with a single drop at the peer, shows that there was one retry.
    EXPECT_EQ(std::count(states.begin(), states.end(), ST_QUEUED), 2);
    EXPECT_EQ(StatsValue(peer, "drops"), 1);
    // The server is now locked to one connection: the next drop fails its job for good.
    EXPECT_EQ(engine.pool()->SetMaxThreadNumber(9, 4, false), -1);
    ftpWorkerMsg *second =
            recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/drop/twice?times=5&size=10", 9);
    engine.AddJob(second);
    ASSERT_TRUE(recorder.WaitFinal({second->jobNumber}));
    EXPECT_EQ(second->getState(), ST_FAILED);
    EXPECT_FALSE(second->result.empty());
    ExpectOrdered(recorder.States(second->jobNumber), ST_FAILED);
}

TEST_F(EngineHttpTest, HttpErrorStatusesFailWithATextAndUnknownTypesAreRefused)
{
    FtpWorkerEngine engine;
    ftpWorkerMsg *missing = recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/status/404");
    ftpWorkerMsg *broken = recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/status/500");
    // A task type no command serves.
    ftpWorkerMsg *ftp = recorder.NewJob(engine, TT_UNUSED_4, "ftp://127.0.0.1:1/");
    ftp->protocol = PROT_FTP;
    engine.AddJob(missing);
    engine.AddJob(broken);
    engine.AddJob(ftp);
    // The refused task type must still send a final report; if it were dropped silently, this wait
    // would run into its timeout.
    ASSERT_TRUE(recorder.WaitFinal({missing->jobNumber, broken->jobNumber, ftp->jobNumber}));
    EXPECT_EQ(missing->getState(), ST_FAILED);
    EXPECT_EQ(missing->errorCode.load(), 22);
    EXPECT_EQ(missing->httpStatus.load(), 404);
    // The text is the status line, a newline and the body the peer sent, so the caller sees the
    // server's own explanation.
    EXPECT_EQ(missing->result, "HTTP 404\nstatus 404 body");
    EXPECT_EQ(broken->result, "HTTP 500\nstatus 500 body");
    EXPECT_EQ(ftp->getState(), ST_FAILED);
    EXPECT_EQ(ftp->errorCode.load(), -1);
    EXPECT_EQ(ftp->result, "Unregnized FTP job type.");
}

TEST_F(EngineHttpTest, RefusedConnectionFailsWithTheConnectText)
{
    FtpWorkerEngine engine;
    // Starting a second peer and stopping it again yields a port that was just valid and now has
    // no listener. The URL is taken while that peer still runs.
    HttpPeer closed;
    ASSERT_TRUE(closed.start(root));
    std::string url = closed.base() + "/gen/10/1";
    closed.stop();
    ftpWorkerMsg *job = recorder.NewJob(engine, TT_HTTPGET, url);
    engine.AddJob(job);
    ASSERT_TRUE(recorder.WaitFinal({job->jobNumber}));
    EXPECT_EQ(job->getState(), ST_FAILED);
    EXPECT_EQ(job->errorCode.load(), 7);
    EXPECT_TRUE(job->result.StartsWith("There was a problem connecting"));
}

TEST_F(EngineHttpTest, PutUploadsFilesAndBuffersUnderEncodedNames)
{
    FtpWorkerEngine engine;
    std::string local = TestEnvironment::makeTempDir("src") + "/data.bin";
    std::string content = GeneratedContent(700000, 4);
    TestEnvironment::writeFile(local, content);
    ftpWorkerMsg *put = recorder.NewJob(engine, TT_PUT, peer.base() + "/upload/");
    put->localPath = wxString::FromUTF8(local);
    // The name is kept apart from the URL, which ends in a slash. It holds a space and a two-byte
    // UTF-8 letter, so it must be encoded for the request and come out unchanged as the file name
    // on the server.
    put->remoteName = wxString::FromUTF8("my file \xC3\xA9.bin");
    ftpWorkerMsg *buf = recorder.NewJob(engine, TT_PUTBUF, peer.base() + "/upload/", -1,
                                        FTPOPT_PASSIVE | FTPOPT_UTF8);
    buf->remoteName = "note.txt";
    // For a buffer upload the result field is the input: it holds the text to send.
    buf->result = wxString::FromUTF8("h\xC3\xA9llo");
    ftpWorkerMsg *absent = recorder.NewJob(engine, TT_PUT, peer.base() + "/upload/");
    // The missing file is noticed when the job runs, not when it is added, so the failure arrives
    // as an ordinary final state with a text.
    absent->localPath = "/nonexistent/file";
    absent->remoteName = "x";
    engine.AddJob(put);
    engine.AddJob(buf);
    engine.AddJob(absent);
    ASSERT_TRUE(recorder.WaitFinal({put->jobNumber, buf->jobNumber, absent->jobNumber}));
    EXPECT_EQ(put->getState(), ST_DONE) << put->result;
    EXPECT_EQ(TestEnvironment::readFile(root + "/uploads/my file \xC3\xA9.bin"), content);
    EXPECT_EQ(put->transferSize.load(), 700000.0);
    EXPECT_EQ(buf->getState(), ST_DONE) << buf->result;
    EXPECT_EQ(TestEnvironment::readFile(root + "/uploads/note.txt"), "h\xC3\xA9llo");
    EXPECT_EQ(absent->getState(), ST_FAILED);
    EXPECT_FALSE(absent->result.empty());
}

// Bodies of every line-end kind and of binary characters, at sizes around libcurl's chunks.
TEST_F(EngineHttpTest, BufferUploadsArriveByteForByte)
{
    struct Kind
    {
        const char *name;
        wxString unit;
    };
    wxString binary;
    // Covers all 128 ASCII codes, NUL included. The characters added next take 2, 3 and 4 bytes in
    // UTF-8, so character count and byte count differ for this kind.
    for (int c = 0; c < 128; ++c)
        binary += wxUniChar(c);
    binary += wxString::FromUTF8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n\r");
    const Kind kinds[] = {{"lf", "line\n"},
                          {"crlf", "line\r\n"},
                          {"cr", "line\r"},
                          {"mixed", "a\nb\r\nc\r\r\n\n"},
                          {"binary", binary}};
    // Sizes count characters, not bytes. Five kinds times seven sizes give 35 uploads. As seven is
    // odd, a given size has the UTF-8 option in one kind and lacks it in the next.
    const size_t sizes[] = {1, 18, 4095, 16385, 50000, 65537, 1 << 20};
    FtpWorkerEngine engine;
    struct Upload
    {
        ftpWorkerMsg *job;
        std::string name, bytes;
    };
    std::vector<Upload> uploads;
    std::vector<uint32_t> numbers;
    for (const Kind &kind : kinds) {
        for (size_t size : sizes) {
            wxString text;
            while (text.length() < size)
                text += kind.unit;
            // Cutting to the exact size can split a line end: "line\r\n" has 6 characters, so
            // 16385 = 2730 * 6 + 5 leaves a body that ends in a lone carriage return.
            text.Truncate(size);
            const wxScopedCharBuffer utf8 = text.utf8_str();
            // Jobs alternate with and without the UTF-8 option: the bytes are the same.
            const uint32_t options =
                    FTPOPT_PASSIVE | (uploads.size() % 2 ? (uint32_t)FTPOPT_UTF8 : 0u);
            ftpWorkerMsg *job =
                    recorder.NewJob(engine, TT_PUTBUF, peer.base() + "/upload/", -1, options);
            const std::string name = std::string(kind.name) + "-" + std::to_string(size);
            job->remoteName = wxString::FromUTF8(name);
            job->result = text;
            // The expected bytes are kept separately because the server's answer replaces
            // job->result. The explicit length preserves NUL bytes.
            uploads.push_back({job, name, std::string(utf8.data(), utf8.length())});
            numbers.push_back(job->jobNumber);
            engine.AddJob(job);
        }
    }
    ASSERT_TRUE(recorder.WaitFinal(numbers));
    for (const Upload &upload : uploads) {
        EXPECT_EQ(upload.job->getState(), ST_DONE) << upload.name << ": " << upload.job->result;
        // The server answers the digest of what it received; the stored file is compared whole.
        EXPECT_EQ(upload.job->result.length(), 64u) << upload.name;
        const std::string stored = TestEnvironment::readFile(root + "/uploads/" + upload.name);
        EXPECT_EQ(stored.size(), upload.bytes.size()) << upload.name;
        // Compared inside EXPECT_TRUE so that a mismatch does not print bodies of a megabyte; the
        // size check above already gives a short hint.
        EXPECT_TRUE(stored == upload.bytes) << upload.name;
    }
}

// Any bytes, NUL included, arrive whole: as text when the caller asks for text, untouched in
// the memory buffer when it keeps them raw (option 0x2000).
TEST_F(EngineHttpTest, DownloadedBodiesArriveWholeAsTextOrAsRawBytes)
{
    FtpWorkerEngine engine;
    const size_t size = 300000;
    ftpWorkerMsg *latin = recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/bytes/300000/3");
    ftpWorkerMsg *utf8 =
            recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/bytes/300000/3?mod=128");
    ftpWorkerMsg *raw = recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/bytes/300000/3", -1,
                                        FTPOPT_PASSIVE | FTPOPT_KEEP_RAW);
    ftpWorkerMsg *rawError = recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/status/404", -1,
                                             FTPOPT_PASSIVE | FTPOPT_KEEP_RAW);
    for (ftpWorkerMsg *job : {latin, utf8, raw, rawError})
        engine.AddJob(job);
    ASSERT_TRUE(recorder.WaitFinal(
            {latin->jobNumber, utf8->jobNumber, raw->jobNumber, rawError->jobNumber}));

    EXPECT_EQ(latin->getState(), ST_DONE);
    EXPECT_EQ(latin->result.length(), size);
    EXPECT_TRUE(Bytes(latin->result) == AnyBytes(size, 3));
    // The option is read back as an output here: it must be clear for a body of arbitrary bytes
    // and set for the one requested with mod=128. In both cases the text has one character per
    // byte.
    EXPECT_FALSE(latin->options.load() & FTPOPT_UTF8);

    EXPECT_EQ(utf8->getState(), ST_DONE);
    EXPECT_EQ(utf8->result.length(), size);
    EXPECT_TRUE(Bytes(utf8->result) == AnyBytes(size, 3, 128));
    EXPECT_TRUE(utf8->options.load() & FTPOPT_UTF8);

    EXPECT_EQ(raw->getState(), ST_DONE);
    // A raw job leaves the text empty, so the caller must read memory instead. That buffer can
    // contain NUL bytes, hence the comparison by its stored size.
    EXPECT_TRUE(raw->result.empty());
    ASSERT_NE(raw->memory, nullptr);
    ASSERT_EQ(raw->memory->size, size);
    EXPECT_TRUE(std::string(raw->memory->buffer, raw->memory->size) == AnyBytes(size, 3));
    EXPECT_EQ(raw->transferSize.load(), (double)size);

    // An error answer still becomes the error text.
    EXPECT_EQ(rawError->getState(), ST_FAILED);
    EXPECT_EQ(rawError->httpStatus.load(), 404);
    EXPECT_TRUE(rawError->result.Contains("status 404 body")) << rawError->result;
}

TEST_F(EngineHttpTest, FormPostAnswersLandInTheResultOrInTheAttachmentFile)
{
    FtpWorkerEngine engine;
    ftpWorkerMsg *form = recorder.NewJob(engine, TT_POST, peer.base() + "/form");
    form->postParameters = new CPostParametersList();
    form->postParameters->AddParameter(CPostParameter("b", wxString("x y")));
    // The ampersand must be encoded, or the server would see the value end at "1" and a new field
    // begin. The answer lists a before b although b was added first, so it does not reflect the
    // order of adding.
    form->postParameters->AddParameter(CPostParameter("a", wxString("1&2")));
    // Nothing in the test creates new/folder, so the file can appear only if the transfer makes
    // the missing directories.
    std::string folder = TestEnvironment::makeTempDir("att") + "/new/folder";
    ftpWorkerMsg *toFile = recorder.NewJob(engine, TT_POST, peer.base() + "/attach");
    toFile->localPath = wxString::FromUTF8(folder + "/out.bin");
    // Same address as the job before but without a local path. That difference alone decides
    // whether the attachment goes to a file or into the result.
    ftpWorkerMsg *toMemory = recorder.NewJob(engine, TT_POST, peer.base() + "/attach");
    engine.AddJob(form);
    engine.AddJob(toFile);
    engine.AddJob(toMemory);
    ASSERT_TRUE(recorder.WaitFinal({form->jobNumber, toFile->jobNumber, toMemory->jobNumber}));
    EXPECT_EQ(form->result, "{\"a\": [\"1&2\"], \"b\": [\"x y\"]}");
    EXPECT_EQ(toFile->getState(), ST_DONE);
    EXPECT_EQ(TestEnvironment::readFile(folder + "/out.bin"), "attached bytes");
    EXPECT_EQ(toFile->remoteName, "a.txt");
    EXPECT_TRUE(toFile->options.load() & FTPOPT_POST_TO_FILE);
    // When the body goes to a file, the result carries the answer's headers as JSON, in which the
    // quotes around the file name are escaped.
    EXPECT_TRUE(toFile->result.Contains(
            "\"Content-Disposition\":\"attachment; filename=\\\"a.txt\\\"\""));
    EXPECT_EQ(toMemory->result, "attached bytes");
    EXPECT_TRUE(toMemory->options.load() & FTPOPT_POST_ATTACHMENT);
    EXPECT_EQ(toMemory->remoteName, "a.txt");
}

TEST_F(EngineHttpTest, CredentialsTravelAsOptionsAndNeverReachALogLine)
{
    FtpTrace::SetDebugEnabled(true);
    FtpWorkerEngine engine;
    wxString user = TransferUrl::EncodeCredential("u@x");
    // The password contains "@", ":" and "/", each of which would be read as a separator if placed
    // raw in the URL. The "@" becomes %40, which is why the log is searched for that form too.
    wxString pass = TransferUrl::EncodeCredential("p@ss:w/rd");
    wxString authority = wxString::Format("http://%s:%s@127.0.0.1:%d", user, pass, peer.port());
    ftpWorkerMsg *ok = recorder.NewJob(engine, TT_HTTPGET, authority + "/auth");
    ok->switches = "--basic";
    // Carries the same credentials into a failing transfer, since an error message is a likely
    // place for a URL to be written out.
    ftpWorkerMsg *bad = recorder.NewJob(engine, TT_HTTPGET, authority + "/status/403");
    engine.AddJob(ok);
    engine.AddJob(bad);
    ASSERT_TRUE(recorder.WaitFinal({ok->jobNumber, bad->jobNumber}));
    EXPECT_EQ(ok->result, "welcome");
    EXPECT_EQ(bad->getState(), ST_FAILED);
    bool sawFailure = false;
    for (const std::string &line : LogCapture::Lines()) {
        // Three fragments are searched for: the raw start, the encoded start and the tail after
        // the colon, so a password that was split or only partly masked is noticed as well.
        EXPECT_EQ(line.find("p@ss"), std::string::npos) << line;
        EXPECT_EQ(line.find("p%40ss"), std::string::npos) << line;
        EXPECT_EQ(line.find("w/rd"), std::string::npos) << line;
        if (line.find("Transfer failed for job") != std::string::npos)
            sawFailure = true;
    }
    // Without this the search above would also pass on an empty log; it proves that the failure
    // message was among the lines examined.
    EXPECT_TRUE(sawFailure);
    FtpTrace::SetDebugEnabled(false);
}

// Builds a throwaway certificate authority and a server certificate signed by it, so a test can
// decide whether the engine knows the issuer.
class EngineHttpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = TestEnvironment::makeTempDir("tls");
        std::string cnf = dir + "/san.cnf";
        // The peer is reached by IP address, so the address itself must be among the certificate's
        // alternative names for the host check to succeed.
        TestEnvironment::writeFile(cnf, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        std::string q = " >/dev/null 2>&1";
        // The three openssl steps depend on each other: the CA key pair, then the server key with
        // its signing request, then the signature made with the CA's key. A failed step ends
        // SetUp, and googletest then skips the test body.
        ASSERT_EQ(TestEnvironment::run("cd " + dir
                                       + " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 "
                                         "-subj /CN=TestCA -keyout ca.key -out ca.pem"
                                       + q),
                  0);
        ASSERT_EQ(TestEnvironment::run("cd " + dir
                                       + " && openssl req -newkey rsa:2048 -nodes -subj "
                                         "/CN=127.0.0.1 -keyout server.key -out server.csr"
                                       + q),
                  0);
        ASSERT_EQ(TestEnvironment::run("cd " + dir
                                       + " && openssl x509 -req -in server.csr -CA ca.pem -CAkey "
                                         "ca.key -CAcreateserial -days 2 -extfile san.cnf -out "
                                         "server.pem"
                                       + q),
                  0);
        // Certificate and key travel as one argument, separated by a comma.
        ASSERT_TRUE(peer.start(dir, dir + "/server.pem," + dir + "/server.key"));
    }
    std::string dir;
    HttpPeer peer;
    JobRecorder recorder;
};

TEST_F(EngineHttpsTest, TrustComesFromTheCaSettingAndIsOnUnlessTheJobAsks)
{
    std::string expected = GeneratedContent(5000, 2);
    {
        FtpWorkerEngine engine;
        // Set before the job is added, so the first connection already verifies against the test
        // CA.
        engine.SetCaBundle(wxString::FromUTF8(dir + "/ca.pem"));
        ftpWorkerMsg *job = recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/gen/5000/2");
        engine.AddJob(job);
        ASSERT_TRUE(recorder.WaitFinal({job->jobNumber}));
        EXPECT_EQ(job->getState(), ST_DONE) << job->result;
        EXPECT_EQ(Bytes(job->result), expected);
    }
    {
        FtpWorkerEngine engine; // system bundle: the test CA is unknown
        ftpWorkerMsg *job = recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/gen/5000/2");
        // Same peer and same URL as the job before; only the option differs. The failure of one
        // and the success of the other can therefore come from certificate checking alone.
        ftpWorkerMsg *insecure = recorder.NewJob(engine, TT_HTTPGET, peer.base() + "/gen/5000/2",
                                                 -1, FTPOPT_PASSIVE | FTPOPT_INSECURE);
        engine.AddJob(job);
        engine.AddJob(insecure);
        ASSERT_TRUE(recorder.WaitFinal({job->jobNumber, insecure->jobNumber}));
        EXPECT_EQ(job->getState(), ST_FAILED);
        EXPECT_EQ(job->errorCode.load(), 60);
        // The failed job must carry the engine's own text for the code, not a body, because no
        // HTTP answer was accepted.
        EXPECT_EQ(job->result, FtpWorkerEngine::ErrorMessage(60));
        EXPECT_EQ(insecure->getState(), ST_DONE);
    }
}

} // namespace
