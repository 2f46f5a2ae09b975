// Transfer engine against curl on a local HTTP peer: 500 small files and one 200 MB file,
// sequential curl and curl --parallel with the engine's connection count. Prints the ratios.
// The engine pauses 100 ms after each job on a worker, which bounds many-small-file runs.
#include "FtpWorkerEngine.h"
#include "TraceSystem.h"

#include <atomic>
#include <chrono>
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
const int kConnections = 4;
const size_t kLargeSize = 200u * 1024 * 1024;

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

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RunEngine(const std::vector<std::string> &urls)
{
    FtpWorkerEngine engine;
    engine.SetMaxThreadNumber(kConnections);
    engine.SetThreadNumber(1, kConnections);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_finished = 0;
        g_failed = 0;
    }
    auto start = std::chrono::steady_clock::now();
    for (const std::string &url : urls) {
        ftpWorkerMsg *job = new ftpWorkerMsg(engine.NextJobNumber(), nullptr, FTPOPT_PASSIVE);
        job->taskType = TT_HTTPGET;
        job->protocol = PROT_HTTP;
        job->serverId = 1;
        job->remoteUrl = wxString::FromUTF8(url);
        job->setCallback(&OnState, job);
        engine.AddJob(job);
    }
    std::unique_lock<std::mutex> lock(g_mutex);
    g_done.wait(lock, [&] { return g_finished == (int)urls.size(); });
    double seconds = Seconds(start);
    if (g_failed)
        std::printf("  engine: %d jobs failed\n", g_failed);
    return seconds;
}

double RunCurl(const std::vector<std::string> &urls, bool parallel, const std::string &dir)
{
    std::string config = dir + "/curl.cfg";
    std::ofstream out(config);
    for (const std::string &url : urls)
        out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    out.close();
    std::string command = "curl -s -K " + config;
    if (parallel)
        command += " --parallel --parallel-max " + std::to_string(kConnections);
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    double seconds = Seconds(start);
    if (rc != 0)
        std::printf("  curl exited with %d\n", rc);
    return seconds;
}

void Report(const char *what, double engine, double sequential, double parallel)
{
    std::printf("%s: engine %.2f s, curl %.2f s, curl --parallel %.2f s; engine/curl %.2f, "
                "engine/parallel %.2f\n",
                what, engine, sequential, parallel, engine / sequential, engine / parallel);
}
} // namespace

int main()
{
    char dirTemplate[] = "/tmp/pw-transfer-bench-XXXXXX";
    std::string dir = mkdtemp(dirTemplate);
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
        small.push_back(base + "/gen/4096/" + std::to_string(i));
    double engineSmall = RunEngine(small);
    double curlSmall = RunCurl(small, false, dir);
    double parallelSmall = RunCurl(small, true, dir);
    Report("500 files of 4 KB", engineSmall, curlSmall, parallelSmall);

    std::vector<std::string> large {base + "/gen/" + std::to_string(kLargeSize) + "/1"};
    double engineLarge = RunEngine(large);
    double curlLarge = RunCurl(large, false, dir);
    double parallelLarge = RunCurl(large, true, dir);
    Report("1 file of 200 MB", engineLarge, curlLarge, parallelLarge);

    TraceSystem::ReleaseInstance();
    wxUninitialize();
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
