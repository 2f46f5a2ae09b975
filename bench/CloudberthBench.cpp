// Hosted-storage client against its anchors, all in one run:
// - MD5 of a 1 GB file (real bytes, no holes) through the client's MD5 against `md5sum` of the
//   same file, the best of several runs each (the file is in the page cache for both).
// - 500 small files uploaded through the client to the hosted-service stand-in over loopback
//   http. Anchor: the engine's pacing floor. Every request of a run is one engine job and a
//   worker pauses 100 ms after each job; the application leaves the engine at one worker, so
//   the run cannot end before (jobs in the run) x 100 ms, whatever the client does. The ratio
//   to it is what the client adds. curl PUTting the same 500 files to the same upload
//   addresses (replayed after the run, so the stand-in does the same checks and writes) is
//   printed for reference: it has no pause and no manifest pages, so its ratio mostly measures
//   the engine's pacing, not the client.
#include "BenchSupport.h"
#include "FtpWorkerEngine.h"
#include "R2AMd5.h"
#include "Rudi2Vez.h"
#include "TraceSystem.h"

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/init.h>

#include <json/json.h>

namespace {
const size_t kMd5Size = 1024u * 1024 * 1024;
const int kMd5Repeats = 3;
const int kFiles = 500;
const size_t kFileSize = 4096;
const double kPacingSeconds = 0.1;
const int kWorkers = 1;
const char *const kUser = "bench@example.com";
const char *const kPassword = "bench-pass";

// ---- MD5 ----

bool WriteBigFile(const std::string &path)
{
    std::vector<unsigned char> block(1024 * 1024);
    std::mt19937 random(7);
    for (unsigned char &byte : block)
        byte = (unsigned char)random();
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool ok = true;
    for (size_t written = 0; ok && written < kMd5Size; written += block.size()) {
        block[0] = (unsigned char)(written >> 20); // no two blocks alike
        ok = std::fwrite(block.data(), 1, block.size(), out) == block.size();
    }
    return std::fclose(out) == 0 && ok;
}

std::string ClientMd5(const std::string &path)
{
    unsigned char digest[16];
    char text[33];
    if (md5_filename(path.c_str(), digest) != 0)
        return std::string();
    return md5_digest_string(digest, text);
}

std::string ToolMd5(const std::string &path, const std::string &dir)
{
    std::string out = dir + "/md5sum.txt";
    std::string command = "md5sum " + BenchSupport::quote(path) + " > " + BenchSupport::quote(out);
    if (std::system(command.c_str()) != 0)
        return std::string();
    std::ifstream in(out);
    std::string digest;
    in >> digest;
    return digest;
}

void RunMd5(const std::string &dir)
{
    const std::string path = dir + "/big.bin";
    if (!WriteBigFile(path)) {
        std::fprintf(stderr, "bench_cloudberth: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::string clientDigest;
    std::string toolDigest;
    const double client = BenchSupport::bestOf("bench_cloudberth", kMd5Repeats, [&] {
        clientDigest = ClientMd5(path);
        return !clientDigest.empty();
    });
    const double tool = BenchSupport::bestOf("bench_cloudberth", kMd5Repeats, [&] {
        toolDigest = ToolMd5(path, dir);
        return !toolDigest.empty();
    });
    if (clientDigest != toolDigest) {
        std::fprintf(stderr, "bench_cloudberth: digests differ (%s, %s)\n", clientDigest.c_str(),
                     toolDigest.c_str());
        std::exit(1);
    }
    std::printf("MD5 of 1 GB, best of %d: client %.2f s, md5sum %.2f s, ratio %.2f\n", kMd5Repeats,
                client, tool, client / tool);
    std::remove(path.c_str());
}

// ---- upload ----

// The client's callbacks, recorded for waiting.
struct Events
{
    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    bool closed = false;
    bool failed = false;
    std::string error;

    static void OnConnect(R2A_RESULTCODE code, unsigned long, const wxString &, void *d)
    {
        static_cast<Events *>(d)->Set([&](Events &e) { e.connected = e.connected || code == 0; });
    }
    static void OnNothing(R2A_RESULTCODE, unsigned long, const wxString &, void *) { }
    static void OnFinished(R2A_RESULTCODE code, unsigned long, const wxString &text, void *d)
    {
        static_cast<Events *>(d)->Set([&](Events &e) {
            if (code == R2A_TRANSACTION_CLOSED)
                e.closed = true;
            else if (code < 0)
                e.Fail(text);
        });
    }
    static void OnOutput(R2A_RESULTCODE code, unsigned long, const wxString &text, void *d)
    {
        if (code == R2A_OUT_ERROR)
            static_cast<Events *>(d)->Set([&](Events &e) { e.Fail(text); });
    }
    static void OnStatus(int, unsigned long, const wxString &, void *) { }

    void Fail(const wxString &text)
    {
        failed = true;
        error = std::string(text.utf8_str());
    }
    template<class F> void Set(F change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        change(*this);
        changed.notify_all();
    }
    template<class F> bool Wait(F done, int seconds)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return done() || failed; });
        return done() && !failed;
    }
};

struct Peer
{
    pid_t pid = -1;
    int port = 0;
    std::string state;
};

bool StartPeer(Peer &peer, const std::string &dir)
{
    peer.state = dir + "/standin";
    std::filesystem::create_directories(peer.state);
    Json::Value behaviour;
    behaviour["user"] = kUser;
    behaviour["password"] = kPassword;
    std::ofstream(peer.state + "/behaviour.json") << behaviour;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::string script = std::string(PW_SOURCE_DIR) + "/tests/peers/hosted_standin.py";
    peer.pid = fork();
    if (peer.pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl("/usr/bin/python3", "python3", script.c_str(), "--port", "0", "--state",
              peer.state.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    FILE *in = fdopen(fds[0], "r");
    bool ok = std::fscanf(in, "PORT %d", &peer.port) == 1;
    std::fclose(in);
    return ok;
}

std::vector<Json::Value> PeerRequests(const Peer &peer)
{
    std::vector<Json::Value> out;
    std::ifstream in(peer.state + "/requests.jsonl");
    std::string line;
    Json::CharReaderBuilder builder;
    while (std::getline(in, line)) {
        Json::Value value;
        std::string errors;
        std::istringstream text(line);
        if (Json::parseFromStream(builder, text, &value, &errors))
            out.push_back(value);
    }
    return out;
}

[[noreturn]] void Die(const std::string &what)
{
    std::fprintf(stderr, "bench_cloudberth: %s\n", what.c_str());
    std::exit(1);
}

// Seconds from the run's start to the transaction's close.
double RunClient(const Peer &peer, const std::string &files, const std::string &list,
                 size_t *requestsInRun)
{
    FtpWorkerEngine engine;
    Events events;
    double seconds = -1;
    {
        Rudi2Vez client;
        client.SetFtpWorker(&engine, "PWR");
        client.SetCallbacks(&Events::OnConnect, &Events::OnNothing, &Events::OnFinished, &events,
                            &Events::OnOutput, &Events::OnStatus);
        R2AConfig config;
        config.resultAsJson = true;
        config.allowLoopbackHttp = true;
        client.Config(config);
        std::string base = "http://127.0.0.1:" + std::to_string(peer.port);
        if (client.Connect(wxString::FromUTF8(base), kUser, kPassword, "basic", 1) <= 0
            || !events.Wait([&] { return events.connected; }, 60))
            Die("the client did not connect: " + events.error);
        const size_t before = PeerRequests(peer).size();
        SSyncData run;
        run.mode = 3;
        run.fullPath = true;
        run.listText = wxString::FromUTF8(list);
        run.sourcePath = wxString::FromUTF8(files + "/");
        run.targetPath = "/s1/campaign/img";
        run.taskId = 77;
        const auto start = BenchSupport::Clock::now();
        if (client.StartSync(&run) <= 0 || !events.Wait([&] { return events.closed; }, 600))
            Die("the upload run did not close: " + events.error);
        seconds = BenchSupport::seconds(start);
        *requestsInRun = PeerRequests(peer).size() - before;
        client.AbortFurtherProcessing();
        client.ClearFtpWorker();
    }
    return seconds;
}

// curl PUTs every file to the upload address the client used for it, in one process.
bool RunCurl(const Peer &peer, const std::string &files, const std::string &dir)
{
    std::string config = dir + "/curl.cfg";
    std::ofstream out(config);
    int puts = 0;
    for (const Json::Value &request : PeerRequests(peer)) {
        if (request["method"].asString() != "PUT")
            continue;
        out << "url = \"http://127.0.0.1:" << peer.port << request["path"].asString() << "\"\n"
            << "upload-file = \"" << files << "/" << request["name"].asString() << "\"\n"
            << "output = \"/dev/null\"\n";
        ++puts;
    }
    out.close();
    if (puts != kFiles)
        return false;
    // The engine's workers run at the lowest priority (nice 19), so curl runs there too.
    std::string command = "nice -n 19 curl -s -f --no-progress-meter -K " + config;
    return std::system(command.c_str()) == 0;
}

void RunUpload(const std::string &dir)
{
    const std::string files = dir + "/files";
    std::filesystem::create_directories(files);
    std::string list;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.png", i);
        std::ofstream(files + "/" + name) << std::string(kFileSize, (char)('a' + i % 26));
        list += files + "/" + name + "\t";
    }
    Peer peer;
    if (!StartPeer(peer, dir))
        Die("the stand-in did not start");
    size_t jobs = 0;
    const double client = RunClient(peer, files, list, &jobs);
    const double floor = kPacingSeconds * (double)((jobs + kWorkers - 1) / kWorkers);
    const double curl =
            BenchSupport::bestOf("bench_cloudberth", 1, [&] { return RunCurl(peer, files, dir); });
    std::printf("500 files of 4 KB uploaded, %zu requests, %d worker: client %.2f s, pacing "
                "floor %.2f s, ratio %.3f (curl PUT of the same files %.2f s, ratio %.1f)\n",
                jobs, kWorkers, client, floor, client / floor, curl, client / curl);
    kill(peer.pid, SIGTERM);
    waitpid(peer.pid, nullptr, 0);
}
} // namespace

int main()
{
    const std::string dir = BenchSupport::makeScratchDir("pw-cloudberth-bench").string();
    if (dir.empty())
        return 1;
    wxInitialize();
    TraceSystem::GetInstance()->Init(false, nullptr, "Postwright", wxString(dir + "/log.txt"), true,
                                     true, false, false);
    RunMd5(dir);
    RunUpload(dir);
    TraceSystem::ReleaseInstance();
    wxUninitialize();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
