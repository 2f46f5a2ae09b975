// Folder transfers of the transfer engine against `lftp mirror` on the same local vsftpd, same
// parallelism (4 connections): a tree of 1000 small files uploaded (PUTFOLDER against
// `mirror -R`) and downloaded (GETFOLDER against `mirror`). The engine pauses 100 ms after
// each job on a worker, so its pacing floor, ceil(1000 / 4) x 100 ms, is printed beside it.
// Needs root (a throw-away local account for vsftpd) and lftp.
#include "BenchSupport.h"
#include "FtpWorkerEngine.h"
#include "TraceSystem.h"

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/init.h>

namespace fs = std::filesystem;

namespace {
const int kFiles = 1000;
const int kConnections = 4;
// Holds ':' and '@', which would split an ftp URL wrongly. main therefore writes it
// percent-encoded (%3A, %40) in the engine's URL and plain for chpasswd and lftp, so all three
// must change together.
const char *const kPassword = "b3nch:p@ss";

// Guards both counters below. Count changes them under this lock and signals g_done, on which
// RunEngine waits.
std::mutex g_mutex;
std::condition_variable g_done;
int g_finished = 0;
int g_failed = 0;

// Port 0, left by the zeroed address, makes the kernel pick an unused port, which getsockname then
// reads back. The socket is closed before returning so that vsftpd can bind the number itself.
int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr *)&address, sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, (sockaddr *)&address, &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Polls until the server listens: up to 200 tries with 50 ms between them, so about 10 s when each
// connect is refused at once. Each try takes a new socket, as one whose connect failed cannot be
// relied on for another.
bool Accepts(int port)
{
    for (int i = 0; i < 200; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bool ok = connect(fd, (sockaddr *)&address, sizeof address) == 0;
        close(fd);
        if (ok)
            return true;
        usleep(50000);
    }
    return false;
}

void WriteFile(const fs::path &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary) << content;
}

void MakeTree(const fs::path &root)
{
    // The empty name is the root itself. The others bring spaces, a UTF-8 letter and a nested
    // folder into the paths both tools must carry.
    const char *folders[] = {"", "d\xC3\xA9 one", "d\xC3\xA9 one/sub two", "three"};
    for (const char *folder : folders)
        fs::create_directories(root / folder);
    // Files go round the four folders, 250 in each, with sizes from 1000 to 8999 bytes. For
    // example, i = 5 gives "f 5.bin" in the second folder, 1000 + 185 = 1185 bytes of 'f'.
    for (int i = 0; i < kFiles; ++i) {
        std::string content((size_t)(1000 + (i * 37) % 8000), (char)('a' + i % 26));
        WriteFile(root / folders[i % 4] / ("f " + std::to_string(i) + ".bin"), content);
    }
}

// Every job final: the callback counts jobs whose state became final.
void Count(uint32_t job, void *data)
{
    auto *engine = static_cast<FtpWorkerEngine *>(data);
    ftpWorkerMsg *record = engine->GetMsgByNumber(job);
    // A job whose record can't be found is taken as failed.
    int state = record ? record->state.load() : ST_FAILED;
    if (!IsFinalState(state))
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_finished;
    if (state != ST_DONE)
        ++g_failed;
    g_done.notify_all();
}

// One folder job and its children on a fresh engine, until all kFiles + 1 jobs ended.
bool RunEngine(TaskType type, const std::string &url, const fs::path &local)
{
    // Declared before the lock below, so on return the lock is released first and a callback made
    // while the engine is being destroyed can still take g_mutex.
    FtpWorkerEngine engine;
    engine.SetMaxThreadNumber(kConnections);
    engine.SetThreadNumber(1, kConnections);
    {
        // Reset before AddJob, because callbacks may start counting as soon as the job is queued.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_finished = 0;
        g_failed = 0;
    }
    auto *job = new ftpWorkerMsg(engine.NextJobNumber(), nullptr, FTPOPT_PASSIVE);
    job->taskType = type;
    job->protocol = PROT_FTP;
    job->serverId = 1;
    job->setRemoteUrl(wxString::FromUTF8(url.c_str()));
    job->remoteName = "tree";
    job->localPath = wxString::FromUTF8(local.string().c_str());
    // The engine travels as the callback's data because Count receives just a job number and needs
    // the engine to look up its state.
    job->setCallback(&Count, &engine);
    engine.AddJob(job);
    std::unique_lock<std::mutex> lock(g_mutex);
    // 1001 jobs: the 1000 files and the folder job itself. The condition is tested under the lock
    // before sleeping, so jobs that ended earlier are not missed. After ten minutes the run counts
    // as failed.
    bool ended = g_done.wait_for(lock, std::chrono::minutes(10),
                                 [] { return g_finished >= kFiles + 1; });
    return ended && g_failed == 0;
}

// diff -r exits with 0 only when both trees hold the same names and contents.
bool SameTree(const fs::path &a, const fs::path &b)
{
    return std::system(("diff -r " + BenchSupport::quote(a) + " " + BenchSupport::quote(b)
                        + " >/dev/null")
                               .c_str())
            == 0;
}
} // namespace

int main()
{
    // A skip returns 0, so a machine without root or lftp does not report a failure.
    if (geteuid() != 0 || std::system("command -v lftp >/dev/null") != 0) {
        std::printf("bench_ftp_mirror: needs root and lftp; skipped\n");
        return 0;
    }
    // Writing to a connection the peer has closed then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    fs::path scratch = BenchSupport::makeScratchDir("pw-ftpbench");
    wxInitialize();
    TraceSystem::GetInstance()->Init(false, nullptr, "Postwright",
                                     wxString::FromUTF8((scratch / "log.txt").string().c_str()),
                                     true, true, false, false);
    // The process id keeps the account name apart from that of another run.
    std::string user = "pwb" + std::to_string(getpid());
    std::string home = "/home/" + user;
    if (std::system(("useradd -m -s /bin/bash -d " + home + " " + user + " && echo '" + user + ":"
                     + kPassword + "' | chpasswd")
                            .c_str())
        != 0) {
        std::fprintf(stderr, "bench_ftp_mirror: no local account\n");
        return 1;
    }
    int port = FreePort();
    fs::create_directories(scratch / "empty");
    // background=NO keeps vsftpd in the foreground, so the forked pid is the server's own and the
    // kill and waitpid at the end reach it.
    WriteFile(scratch / "vsftpd.conf",
              "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port="
                      + std::to_string(port)
                      + "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\n"
                        "write_enable=YES\nlocal_umask=022\nseccomp_sandbox=NO\nisolate=NO\n"
                        "isolate_network=NO\npam_service_name=vsftpd\nsecure_chroot_dir="
                      + (scratch / "empty").string()
                      + "\nxferlog_enable=NO\nconnect_from_port_20=NO\nmax_per_ip=0\n");
    pid_t server = fork();
    if (server == 0) {
        std::string config = (scratch / "vsftpd.conf").string();
        execl("/usr/sbin/vsftpd", "vsftpd", config.c_str(), (char *)nullptr);
        // Reached only if execl fails. _exit leaves without running the parent's exit handlers or
        // flushing its copied output buffers.
        _exit(127);
    }
    int status = 0;
    if (Accepts(port)) {
        fs::path tree = scratch / "tree";
        MakeTree(tree);
        std::string url =
                "ftp://" + user + ":b3nch%3Ap%40ss@127.0.0.1:" + std::to_string(port) + "/";
        // The single quote opened after -e stays open here; each command below adds its mirror
        // line and closes it after "quit".
        std::string lftp = "lftp -u '" + user + "," + kPassword + "' -p " + std::to_string(port)
                + " -e 'set ftp:passive-mode on; set net:max-retries 1; ";

        auto up = BenchSupport::Clock::now();
        // Once ok turns false, && skips the remaining transfers, so their times mean nothing; exit
        // status 1 marks such a run.
        bool ok = RunEngine(TT_PUTFOLDER, url, tree);
        double engineUp = BenchSupport::seconds(up);
        ok = ok && SameTree(tree, home + "/tree");
        // lftp must start without the tree too, or mirror would find the files already there and
        // skip them. Its upload then stays as the source for both downloads.
        fs::remove_all(home + "/tree");

        up = BenchSupport::Clock::now();
        ok = ok
                && std::system((lftp + "mirror -R --parallel=" + std::to_string(kConnections) + " "
                                + BenchSupport::quote(tree) + " tree; quit' 127.0.0.1 >/dev/null")
                                       .c_str())
                        == 0;
        double lftpUp = BenchSupport::seconds(up);

        fs::path back = scratch / "back";
        fs::create_directories(back);
        auto down = BenchSupport::Clock::now();
        ok = ok && RunEngine(TT_GETFOLDER, url, back / "tree");
        double engineDown = BenchSupport::seconds(down);
        // Compared with the original tree, so this also checks what lftp uploaded. The clock was
        // read beforehand, keeping diff out of the time.
        ok = ok && SameTree(tree, back / "tree");

        // A folder of its own, so lftp finds none of the engine's downloaded files.
        fs::path mirror = scratch / "mirror";
        down = BenchSupport::Clock::now();
        ok = ok
                && std::system((lftp + "mirror --parallel=" + std::to_string(kConnections)
                                + " tree " + BenchSupport::quote(mirror)
                                + "; quit' 127.0.0.1 >/dev/null")
                                       .c_str())
                        == 0;
        double lftpDown = BenchSupport::seconds(down);
        ok = ok && SameTree(tree, mirror);

        // Integer division rounded up: (1000 + 3) / 4 = 250 jobs per connection, times 0.1 s gives
        // 25.0 s.
        double floor = ((kFiles + kConnections - 1) / kConnections) * 0.1;
        std::printf("%d files, %d connections, engine pacing floor %.1f s\n", kFiles, kConnections,
                    floor);
        std::printf("upload:   engine %.2f s, lftp mirror -R %.2f s, ratio %.2f\n", engineUp,
                    lftpUp, engineUp / lftpUp);
        std::printf("download: engine %.2f s, lftp mirror %.2f s, ratio %.2f\n", engineDown,
                    lftpDown, engineDown / lftpDown);
        if (!ok) {
            std::fprintf(stderr, "bench_ftp_mirror: a transfer failed or differs\n");
            status = 1;
        }
    } else {
        std::fprintf(stderr, "bench_ftp_mirror: vsftpd did not start\n");
        status = 1;
    }
    // The server is stopped and reaped before its account and the folder with its configuration
    // are removed.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::system(("userdel -r -f " + user + " >/dev/null 2>&1").c_str());
    fs::remove_all(scratch);
    TraceSystem::ReleaseInstance();
    wxUninitialize();
    return status;
}
