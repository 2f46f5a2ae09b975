// Pack and unpack speed of ZipUtils on a 50 MB folder of mixed files (HTML-like text, random
// binary, many small files) against `zip -r` and `unzip` on the same folder, in interleaved
// pairs; the best of each side and the median of the pairs' ratios (ZipUtils time / tool time)
// are what count. Packing is measured twice against `zip -r` as a process: ZipUtils inside
// this program (warm heap) and ZipUtils in a fresh process of this program (`--pack`), which
// does what zip does from its start to its end. The page faults (minor, ru_minflt) of each
// pack are printed next to zip's.
#include "BenchSupport.h"
#include "ZipUtils.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using BenchSupport::Clock;
using BenchSupport::medianRatio;
using BenchSupport::quote;
using BenchSupport::Run;
using BenchSupport::seconds;
using BenchSupport::Side;

namespace {

const int kRepeats = 5;

void writeFile(const fs::path &path, const std::string &data)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// About 20 MB of compressible markup, 30 MB of random bytes and 2 MB of small files.
size_t makeFolder(const fs::path &root)
{
    std::mt19937 gen(42);
    size_t total = 0;
    std::string markup;
    while (markup.size() < 100 * 1024)
        markup += "<tr><td class=\"cell-" + std::to_string(gen() % 1000)
                + "\" style=\"padding:10px\">Newsletter text " + std::to_string(gen())
                + "</td></tr>\n";
    for (int i = 0; i < 200; ++i) {
        writeFile(root / "canvas" / ("page" + std::to_string(i) + ".html"), markup);
        total += markup.size();
    }
    std::string binary(1024 * 1024, '\0');
    for (int i = 0; i < 30; ++i) {
        for (char &c : binary)
            c = static_cast<char>(gen() & 0xff);
        writeFile(root / "resources" / "images" / ("img" + std::to_string(i) + ".png"), binary);
        total += binary.size();
    }
    for (int i = 0; i < 2000; ++i) {
        const std::string small = markup.substr(gen() % 1000, 1024);
        writeFile(root / "resources" / ("d" + std::to_string(i % 20)) / ("s" + std::to_string(i)),
                  small);
        total += small.size();
    }
    return total;
}

long ownFaults()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The program run in folder cwd (no shell between), its time and its own page faults.
Run runProcess(const std::vector<std::string> &command, const fs::path &cwd)
{
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        BenchSupport::execCommand(command);
    }
    int status = 0;
    rusage usage = {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_zip: %s failed\n", command[0].c_str());
        std::exit(1);
    }
    return {seconds(start), usage.ru_minflt};
}

template<class F> Run inProcess(F work)
{
    const long faults = ownFaults();
    const auto start = Clock::now();
    if (!work()) {
        std::fprintf(stderr, "bench_zip: a run failed\n");
        std::exit(1);
    }
    return {seconds(start), ownFaults() - faults};
}

void printPair(const char *what, const Side &ours, const char *tool, const Side &theirs,
               double megabytes)
{
    std::printf("  %-24s ZipUtils %.3f s (%.1f MB/s, %ld page faults)  %s %.3f s (%ld page "
                "faults)  ratio of bests %.2f, median of pair ratios %.2f\n",
                what, ours.best(), megabytes / ours.best(), ours.fewestFaults(), tool,
                theirs.best(), theirs.fewestFaults(), ours.best() / theirs.best(),
                medianRatio(ours, theirs));
}

} // namespace

int main(int argc, char **argv)
{
    // One pack in a fresh process: bench_zip --pack ARCHIVE FOLDER.
    if (argc == 4 && std::string(argv[1]) == "--pack")
        return ZipUtils().ZipFolder(argv[2], argv[3]) ? 0 : 1;

    const fs::path dir = BenchSupport::makeScratchDir("pw-bench-zip");
    if (dir.empty())
        return 1;
    const fs::path folder = dir / "folder";
    const size_t bytes = makeFolder(folder);
    const double megabytes = bytes / 1048576.0;
    const std::string ours = (dir / "ours.zip").string();
    const std::string fresh = (dir / "fresh.zip").string();
    const fs::path theirs = dir / "theirs.zip";
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    Side packOurs, packFresh, packTool, packTool2, unpackOurs, unpackTool;
    for (int i = 0; i < kRepeats; ++i) {
        fs::remove(ours);
        packOurs.add(inProcess([&] {
            return ZipUtils().ZipFolder(const_cast<char *>(ours.c_str()), folder.string());
        }));
        fs::remove(theirs);
        packTool.add(runProcess({"/usr/bin/zip", "-qr", "-D", theirs.string(), "."}, folder));
        fs::remove(fresh);
        packFresh.add(runProcess({self, "--pack", fresh, folder.string()}, dir));
        fs::remove(theirs);
        packTool2.add(runProcess({"/usr/bin/zip", "-qr", "-D", theirs.string(), "."}, folder));
    }
    for (int i = 0; i < kRepeats; ++i) {
        fs::remove_all(dir / "out1");
        unpackOurs.add(inProcess([&] {
            return ZipUtils().UnZipFolder(const_cast<char *>(ours.c_str()),
                                          (dir / "out1").string());
        }));
        fs::remove_all(dir / "out2");
        unpackTool.add(
                runProcess({"/usr/bin/unzip", "-q", ours, "-d", (dir / "out2").string()}, dir));
    }

    std::printf("bench_zip: folder of %.1f MB, %d interleaved pairs\n", megabytes, kRepeats);
    printPair("pack (in this process)", packOurs, "zip -r", packTool, megabytes);
    printPair("pack (fresh process)", packFresh, "zip -r", packTool2, megabytes);
    printPair("unpack (in this process)", unpackOurs, "unzip ", unpackTool, megabytes);
    std::printf("  archive ZipUtils %.1f MB  zip -r %.1f MB\n", fs::file_size(ours) / 1048576.0,
                fs::file_size(theirs) / 1048576.0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
