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

// Time and minor page faults of one run; a negative time marks a run that failed.
struct Run
{
    double seconds = -1;
    long faults = 0;
};

// The runs of one side of a comparison, in the order they were made.
struct Side
{
    std::vector<double> times;
    std::vector<long> faults;
    // False when the run failed.
    bool add(const Run &run)
    {
        times.push_back(run.seconds);
        faults.push_back(run.faults);
        return run.seconds >= 0;
    }
    double best() const { return *std::min_element(times.begin(), times.end()); }
    double median() const
    {
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    long fewestFaults() const { return *std::min_element(faults.begin(), faults.end()); }
};

// The median of the ratios of paired runs (ours.times[i] / tool.times[i]).
inline double medianRatio(const Side &ours, const Side &tool)
{
    Side ratios;
    for (size_t i = 0; i < ours.times.size(); ++i)
        ratios.times.push_back(ours.times[i] / tool.times[i]);
    return ratios.median();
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
