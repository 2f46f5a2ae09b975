// Start-up to the editor page loaded: the application started with a fresh home folder until
// it reports the editor page loaded (POSTWRIGHT_STARTUP_TRACE), against QtWebKit alone
// loading the same editor page in a shown web view (bench_editor_page_alone). Whole
// processes, run in pairs; the ratio (ours / anchor) is what counts, given both for the best
// runs and as the median of the pairs' own ratios (a pair shares the machine's moment, which
// matters where other work on the machine makes single runs vary).
#include "BenchSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using BenchSupport::Clock;

namespace {

const int kRepeats = 11;
const int kLimitMs = 60000;

struct Child
{
    pid_t pid = -1;
    int output = -1;
};

// Starts program with its standard error on a pipe, in a fresh home folder below home.
Child start(const std::vector<std::string> &command, const fs::path &home)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return {};
    }
    if (pid == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("POSTWRIGHT_STARTUP_TRACE", "1", 1);
        BenchSupport::execCommand(command);
    }
    close(pipeEnds[1]);
    return {pid, pipeEnds[0]};
}

// Reads the child's standard error until a line holds marker; false on its end or time-out.
bool waitForLine(const Child &child, const std::string &marker)
{
    std::string seen;
    const auto end = Clock::now() + std::chrono::milliseconds(kLimitMs);
    while (Clock::now() < end) {
        pollfd entry = {child.output, POLLIN, 0};
        if (poll(&entry, 1, 100) < 0 && errno != EINTR)
            return false;
        if (!(entry.revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[4096];
        const ssize_t got = read(child.output, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        seen.append(buffer, static_cast<size_t>(got));
        if (seen.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

// Ends the child (SIGTERM, then SIGKILL after a bounded wait) and closes its pipe.
void finish(Child &child)
{
    if (child.pid > 0) {
        kill(child.pid, SIGTERM);
        int status = 0;
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (waitpid(child.pid, &status, WNOHANG) == 0) {
            if (Clock::now() > end) {
                kill(child.pid, SIGKILL);
                waitpid(child.pid, &status, 0);
                break;
            }
            usleep(20000);
        }
    }
    if (child.output >= 0)
        close(child.output);
    child = Child();
}

// Seconds from the start of command until it writes marker; a negative value on failure.
double timeToLine(const std::vector<std::string> &command, const fs::path &home,
                  const std::string &marker)
{
    fs::remove_all(home);
    fs::create_directories(home);
    const auto begin = Clock::now();
    Child child = start(command, home);
    if (child.pid < 0)
        return -1;
    const bool seen = waitForLine(child, marker);
    const double elapsed = BenchSupport::seconds(begin);
    finish(child);
    return seen ? elapsed : -1;
}

} // namespace

int main()
{
    const std::string binary = PW_BINARY_DIR;
    const std::string program = binary + "/bin/postwright";
    const std::string anchor = binary + "/bench-helpers/bench_editor_page_alone";
    const std::string page = binary + "/share/postwright/editor/email/index.html";
    for (const std::string &needed : {program, anchor, page}) {
        if (!fs::exists(needed)) {
            std::fprintf(stderr, "bench_startup: %s is missing\n", needed.c_str());
            return 1;
        }
    }
    const fs::path dir = BenchSupport::makeScratchDir("pw-bench-startup");
    if (dir.empty())
        return 1;

    double ours = 1e30;
    double theirs = 1e30;
    std::vector<double> ratios;
    for (int i = 0; i < kRepeats; ++i) {
        const double app = timeToLine({program}, dir / "home", "Postwright: editor page loaded");
        const double alone = timeToLine({anchor, page}, dir / "home", "editor page loaded");
        if (app < 0 || alone < 0) {
            std::fprintf(stderr, "bench_startup: a run failed (application %s, anchor %s)\n",
                         app < 0 ? "failed" : "ok", alone < 0 ? "failed" : "ok");
            fs::remove_all(dir);
            return 1;
        }
        ours = std::min(ours, app);
        theirs = std::min(theirs, alone);
        ratios.push_back(app / alone);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("bench_startup: fresh home, offscreen, %d pairs of runs\n", kRepeats);
    std::printf("  start-up to editor page loaded %.3f s  QtWebKit page alone %.3f s  ratio %.2f"
                " (best runs), %.2f (median of the pairs)\n",
                ours, theirs, ours / theirs, ratios[ratios.size() / 2]);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
