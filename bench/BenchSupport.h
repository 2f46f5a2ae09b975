#pragma once

// Timing and scratch-folder helpers shared by the benchmark programs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace BenchSupport {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fastest of `repeats` runs; a run that answers false ends the program.
template<class F> double bestOf(const char *program, int repeats, F run)
{
    double fastest = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        if (!run()) {
            std::fprintf(stderr, "%s: a run failed\n", program);
            std::exit(1);
        }
        fastest = std::min(fastest, seconds(start));
    }
    return fastest;
}

// In a forked child: becomes command[0] with the words of command as its arguments, no shell;
// exits 127 when the program cannot be started.
[[noreturn]] inline void execCommand(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &word : command)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// A path as one single-quoted shell word (the benchmarks' own temporary paths only).
inline std::string quote(const std::filesystem::path &p)
{
    return "'" + p.string() + "'";
}

// A new, empty folder under the system's temporary folder; empty on failure.
inline std::filesystem::path makeScratchDir(const std::string &prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

} // namespace BenchSupport
