// Transfer engine against its anchors, all in one run, curl at the workers' priority:
// - 500 small files from a local HTTP peer (TCP_NODELAY set): the engine pauses 100 ms after
//   each job on a worker, so with 4 workers the pacing floor is ceil(500 / 4) x 100 ms; the
//   engine's time is printed next to it. Sequential and parallel curl are printed for reference.
// - one 200 MB body from a file on tmpfs (/dev/shm) served by bench/static_file_server.py
//   (os.sendfile: the kernel copies, so the peer serves at memory speed; curl alone against it
//   is printed first). Three engine paths, each in interleaved pairs with curl on the same
//   server: to a file on tmpfs against `curl -o` a file on tmpfs; the bytes kept raw in memory
//   (option 0x2000) and the body made into the job's result text, both against
//   `curl -o /dev/null`. Best of each side and the median of the pairs' ratios, twice: the
//   transfer alone (from the job handed over to its final state: the application keeps one
//   engine) and the whole command (engine made, job run, engine deleted, as curl's time includes
//   starting and ending the curl process).
#include "BenchSupport.h"
#include "FtpWorkerEngine.h"
#include "MemoryClass.h"
#include "TraceSystem.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/init.h>

namespace {
const int kSmallFiles = 500;
const size_t kSmallSize = 4096;
const int kConnections = 4;
const double kPacingSeconds = 0.1;
const size_t kLargeSize = 200u * 1024 * 1024;
const int kLargePairs = 5;

std::mutex g_mutex;
std::condition_variable g_done;
int g_finished = 0;
int g_failed = 0;

void OnState(uint32_t, void *data)
{
    ftpWorkerMsg *job = static_cast<ftpWorkerMsg *>(data);
    int state = job->state.load();
    if (!IsFinalState(state))
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_finished;
    if (state != ST_DONE)
        ++g_failed;
    g_done.notify_all();
}

// Body length of a finished job: the file it wrote, the raw bytes it kept, else its text.
size_t BodySize(const ftpWorkerMsg *job)
{
    if (job->taskType == TT_GET) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(job->localPath.utf8_string(), ec);
        return ec ? 0 : (size_t)size;
    }
    if (job->options.load() & FTPOPT_KEEP_RAW)
        return job->memory ? (size_t)job->memory->size : 0;
    return job->result.length();
}

// A job per URL; with a target file, each is a download to that file (one URL then). The
// transfer seconds of the jobs on an engine made and deleted here; negative when a job
// failed or a body arrived short.
double RunJobs(const std::vector<std::string> &urls, uint32_t options, size_t bodySize,
               const std::string &target)
{
    FtpWorkerEngine engine;
    engine.SetMaxThreadNumber(kConnections);
    engine.SetThreadNumber(1, kConnections);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_finished = 0;
        g_failed = 0;
    }
    std::vector<ftpWorkerMsg *> jobs;
    const auto start = BenchSupport::Clock::now();
    for (const std::string &url : urls) {
        ftpWorkerMsg *job =
                new ftpWorkerMsg(engine.NextJobNumber(), nullptr, FTPOPT_PASSIVE | options);
        job->taskType = TT_HTTPGET;
        job->protocol = PROT_HTTP;
        job->serverId = 1;
        job->remoteUrl = wxString::FromUTF8(url);
        if (!target.empty()) {
            const size_t slash = url.rfind('/');
            job->taskType = TT_GET;
            job->remoteUrl = wxString::FromUTF8(url.substr(0, slash + 1));
            job->remoteName = wxString::FromUTF8(url.substr(slash + 1));
            job->localPath = wxString::FromUTF8(target);
        }
        job->setCallback(&OnState, job);
        jobs.push_back(job);
        engine.AddJob(job);
    }
    std::unique_lock<std::mutex> lock(g_mutex);
    g_done.wait(lock, [&] { return g_finished == (int)urls.size(); });
    const double seconds = BenchSupport::seconds(start);
    lock.unlock();
    if (g_failed)
        std::printf("  engine: %d jobs failed\n", g_failed);
    bool whole = true;
    for (const ftpWorkerMsg *job : jobs)
        whole = whole && BodySize(job) == bodySize;
    if (!whole)
        std::printf("  engine: a body arrived short\n");
    return g_failed == 0 && whole ? seconds : -1;
}

// Seconds of one run on a fresh engine: the transfer alone, from the first job handed over to
// the last one finished, and the whole command, from making the engine to its deletion.
struct EngineTimes
{
    double transfer;
    double whole;
};

EngineTimes RunEngine(const std::vector<std::string> &urls, uint32_t options, size_t bodySize,
                      const std::string &target = std::string())
{
    const auto made = BenchSupport::Clock::now();
    const double transfer = RunJobs(urls, options, bodySize, target);
    return {transfer, transfer < 0 ? -1 : BenchSupport::seconds(made)};
}

// The best transfer and the best whole command of `repeats` runs; a failed run ends the program.
EngineTimes BestEngine(int repeats, const std::vector<std::string> &urls, uint32_t options,
                       size_t size, const std::string &target = std::string())
{
    EngineTimes best {1e30, 1e30};
    for (int i = 0; i < repeats; ++i) {
        const EngineTimes times = RunEngine(urls, options, size, target);
        if (times.transfer < 0) {
            std::fprintf(stderr, "bench_transfer: an engine run failed\n");
            std::exit(1);
        }
        best.transfer = std::min(best.transfer, times.transfer);
        best.whole = std::min(best.whole, times.whole);
    }
    return best;
}

bool RunCurl(const std::vector<std::string> &urls, bool parallel, const std::string &dir,
             const std::string &output = "/dev/null")
{
    std::string config = dir + "/curl.cfg";
    std::ofstream out(config);
    for (const std::string &url : urls)
        out << "url = \"" << url << "\"\noutput = \"" << output << "\"\n";
    out.close();
    // The engine's workers run at the lowest priority (nice 19), so curl runs there too: on a
    // busy machine the pair then competes for the processor on equal terms.
    std::string command = "nice -n 19 curl -s --no-progress-meter -K " + config;
    if (parallel)
        command += " --parallel --parallel-max " + std::to_string(kConnections);
    return std::system(command.c_str()) == 0;
}

double TimedCurl(int repeats, const std::vector<std::string> &urls, bool parallel,
                 const std::string &dir, const std::string &output = "/dev/null")
{
    return BenchSupport::bestOf("bench_transfer", repeats,
                                [&] { return RunCurl(urls, parallel, dir, output); });
}

// The engine's times of each pair (transfer alone and whole command) and curl's.
struct Pairs
{
    std::vector<double> transfer, whole, curl;
    void add(EngineTimes e, double c)
    {
        transfer.push_back(e.transfer);
        whole.push_back(e.whole);
        curl.push_back(c);
    }
};

double Best(std::vector<double> values)
{
    return *std::min_element(values.begin(), values.end());
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintLine(const char *what, const char *anchor, const std::vector<double> &engine,
               const std::vector<double> &curl)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < engine.size(); ++i)
        ratios.push_back(engine[i] / curl[i]);
    std::printf("  %-34s engine best %.3f s, %s best %.3f s, ratio of bests %.2f, median of "
                "pair ratios %.2f\n",
                what, Best(engine), anchor, Best(curl), Best(engine) / Best(curl), Median(ratios));
}

// The transfer alone, then the whole command, each against the same curl runs.
void PrintPairs(const char *what, const char *anchor, const Pairs &pairs)
{
    PrintLine(what, anchor, pairs.transfer, pairs.curl);
    PrintLine("  whole (engine made/deleted):", anchor, pairs.whole, pairs.curl);
}

// A new folder on tmpfs, so that neither the peer's reads nor the file writes touch a disk.
std::string MakeMemoryDir()
{
    std::string pattern = "/dev/shm/pw-transfer-bench-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// The static peer on root; its process id, 0 on failure.
pid_t StartStaticPeer(const std::string &root, int *port)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const std::string script = std::string(PW_SOURCE_DIR) + "/bench/static_file_server.py";
    const pid_t peer = fork();
    if (peer == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execl("/usr/bin/python3", "python3", script.c_str(), "--root", root.c_str(),
              (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    FILE *in = fdopen(fds[0], "r");
    const bool started = std::fscanf(in, "PORT %d", port) == 1;
    std::fclose(in);
    return started ? peer : 0;
}

// The 200 MB body from the static peer on tmpfs: the peer alone, then the three engine paths.
void LargeBody(const std::string &dir)
{
    const std::string shm = MakeMemoryDir();
    if (shm.empty()) {
        std::fprintf(stderr, "bench_transfer: no folder on /dev/shm\n");
        std::exit(1);
    }
    {
        // Printable bytes, as a page or a JSON answer holds, so the text path decodes UTF-8.
        std::string body(kLargeSize, '\0');
        for (size_t i = 0; i < kLargeSize; ++i)
            body[i] = (char)(33 + (i * 31 + 7) % 90);
        std::ofstream(shm + "/large.bin", std::ios::binary) << body;
    }
    int port = 0;
    const pid_t peer = StartStaticPeer(shm, &port);
    if (!peer) {
        std::fprintf(stderr, "bench_transfer: the static HTTP peer did not start\n");
        std::exit(1);
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/large.bin";
    const std::vector<std::string> large {url};
    const std::string engineFile = shm + "/engine.out";
    const std::string curlFile = shm + "/curl.out";

    TimedCurl(1, large, false, dir); // the body and the connection path warmed up
    const double peerAlone = TimedCurl(3, large, false, dir);
    std::printf("1 file of 200 MB from a file on tmpfs (static sendfile peer), %d interleaved "
                "pairs each:\n  peer alone (curl -o /dev/null, best of 3) %.3f s, %.0f MB/s\n",
                kLargePairs, peerAlone, kLargeSize / 1048576.0 / peerAlone);
    Pairs toFile, raw, text;
    for (int i = 0; i < kLargePairs; ++i) {
        std::remove(engineFile.c_str());
        const EngineTimes fileEngine = BestEngine(1, large, 0, kLargeSize, engineFile);
        std::remove(curlFile.c_str());
        toFile.add(fileEngine, TimedCurl(1, large, false, dir, curlFile));
        const EngineTimes rawEngine = BestEngine(1, large, FTPOPT_KEEP_RAW, kLargeSize);
        raw.add(rawEngine, TimedCurl(1, large, false, dir));
        const EngineTimes textEngine = BestEngine(1, large, 0, kLargeSize);
        text.add(textEngine, TimedCurl(1, large, false, dir));
    }
    std::remove(engineFile.c_str());
    std::remove(curlFile.c_str());
    PrintPairs("to a file on tmpfs:", "curl -o tmpfs file", toFile);
    PrintPairs("raw into memory (option 0x2000):", "curl -o /dev/null", raw);
    PrintPairs("as the result text:", "curl -o /dev/null", text);
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(shm, ec);
}
} // namespace

int main()
{
    const std::string dir = BenchSupport::makeScratchDir("pw-transfer-bench").string();
    if (dir.empty())
        return 1;
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    std::string script = std::string(PW_SOURCE_DIR) + "/tests/peers/http_server.py";
    pid_t peer = fork();
    if (peer == 0) {
        dup2(fds[1], 1);
        execl("/usr/bin/python3", "python3", script.c_str(), "--port", "0", "--root", dir.c_str(),
              (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    FILE *in = fdopen(fds[0], "r");
    int port = 0;
    if (std::fscanf(in, "PORT %d", &port) != 1) {
        std::fprintf(stderr, "transfer bench: the HTTP peer did not start\n");
        return 1;
    }
    wxInitialize();
    TraceSystem::GetInstance()->Init(false, nullptr, "Postwright", wxString(dir + "/log.txt"), true,
                                     true, false, false);
    std::string base = "http://127.0.0.1:" + std::to_string(port);

    std::vector<std::string> small;
    for (int i = 0; i < kSmallFiles; ++i)
        small.push_back(base + "/gen/" + std::to_string(kSmallSize) + "/" + std::to_string(i));
    const double floor = kPacingSeconds * ((kSmallFiles + kConnections - 1) / kConnections);
    const double engineSmall = BestEngine(1, small, 0, kSmallSize).transfer;
    const double curlSmall = TimedCurl(1, small, false, dir);
    const double parallelSmall = TimedCurl(1, small, true, dir);
    std::printf("500 files of 4 KB, %d connections: engine %.2f s, pacing floor %.2f s, "
                "ratio %.3f (curl %.2f s, curl --parallel %.2f s)\n",
                kConnections, engineSmall, floor, engineSmall / floor, curlSmall, parallelSmall);

    LargeBody(dir);

    TraceSystem::ReleaseInstance();
    wxUninitialize();
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
