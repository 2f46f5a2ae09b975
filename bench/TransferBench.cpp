// Transfer engine against its anchors on a local HTTP peer (TCP_NODELAY set), all in one run,
// curl at the workers' priority:
// - 500 small files: the engine pauses 100 ms after each job on a worker, so with 4 workers
//   the pacing floor is ceil(500 / 4) x 100 ms; the engine's time is printed next to it.
//   Sequential and parallel curl are printed for reference.
// - one 200 MB body: the engine keeping the bytes (option 0x2000: no text asked for) against
//   `curl -o /dev/null`, the best of several runs each; the engine with the body made into
//   text is printed for reference.
#include "BenchSupport.h"
#include "FtpWorkerEngine.h"
#include "MemoryClass.h"
#include "TraceSystem.h"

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
const int kLargeRepeats = 3;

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

// Body length of a finished job: the raw bytes it kept, else its text.
size_t BodySize(const ftpWorkerMsg *job)
{
    if (job->options.load() & FTPOPT_KEEP_RAW)
        return job->memory ? (size_t)job->memory->size : 0;
    return job->result.length();
}

// Seconds from the first job handed over to the last one finished on a fresh engine (its
// start-up and shutdown are left out: the application keeps one engine); negative when a job
// failed or a body arrived short.
double RunEngine(const std::vector<std::string> &urls, uint32_t options, size_t bodySize)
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
        job->setCallback(&OnState, job);
        jobs.push_back(job);
        engine.AddJob(job);
    }
    std::unique_lock<std::mutex> lock(g_mutex);
    g_done.wait(lock, [&] { return g_finished == (int)urls.size(); });
    const double seconds = BenchSupport::seconds(start);
    if (g_failed)
        std::printf("  engine: %d jobs failed\n", g_failed);
    bool whole = true;
    for (const ftpWorkerMsg *job : jobs)
        whole = whole && BodySize(job) == bodySize;
    if (!whole)
        std::printf("  engine: a body arrived short\n");
    return g_failed == 0 && whole ? seconds : -1;
}

double BestEngine(int repeats, const std::vector<std::string> &urls, uint32_t options, size_t size)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const double seconds = RunEngine(urls, options, size);
        if (seconds < 0) {
            std::fprintf(stderr, "bench_transfer: an engine run failed\n");
            std::exit(1);
        }
        best = std::min(best, seconds);
    }
    return best;
}

bool RunCurl(const std::vector<std::string> &urls, bool parallel, const std::string &dir)
{
    std::string config = dir + "/curl.cfg";
    std::ofstream out(config);
    for (const std::string &url : urls)
        out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    out.close();
    // The engine's workers run at the lowest priority (nice 19), so curl runs there too: on a
    // busy machine the pair then competes for the processor on equal terms.
    std::string command = "nice -n 19 curl -s --no-progress-meter -K " + config;
    if (parallel)
        command += " --parallel --parallel-max " + std::to_string(kConnections);
    return std::system(command.c_str()) == 0;
}

double TimedCurl(int repeats, const std::vector<std::string> &urls, bool parallel,
                 const std::string &dir)
{
    return BenchSupport::bestOf("bench_transfer", repeats,
                                [&] { return RunCurl(urls, parallel, dir); });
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
    const double engineSmall = BestEngine(1, small, 0, kSmallSize);
    const double curlSmall = TimedCurl(1, small, false, dir);
    const double parallelSmall = TimedCurl(1, small, true, dir);
    std::printf("500 files of 4 KB, %d connections: engine %.2f s, pacing floor %.2f s, "
                "ratio %.3f (curl %.2f s, curl --parallel %.2f s)\n",
                kConnections, engineSmall, floor, engineSmall / floor, curlSmall, parallelSmall);

    std::vector<std::string> large {base + "/gen/" + std::to_string(kLargeSize) + "/1"};
    const double engineRaw = BestEngine(kLargeRepeats, large, FTPOPT_KEEP_RAW, kLargeSize);
    const double curlLarge = TimedCurl(kLargeRepeats, large, false, dir);
    const double engineText = BestEngine(1, large, 0, kLargeSize);
    std::printf("1 file of 200 MB, best of %d: engine (bytes kept) %.2f s, curl -o /dev/null "
                "%.2f s, ratio %.2f (engine with the body as text %.2f s)\n",
                kLargeRepeats, engineRaw, curlLarge, engineRaw / curlLarge, engineText);

    TraceSystem::ReleaseInstance();
    wxUninitialize();
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
