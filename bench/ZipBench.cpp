// Pack and unpack speed of ZipUtils on a 50 MB folder of mixed files (HTML-like text, random
// binary, many small files) against `zip -r` and `unzip` on the same folder. The ratios
// (ZipUtils time / tool time) are what count.
#include "BenchSupport.h"
#include "ZipUtils.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using BenchSupport::Clock;
using BenchSupport::quote;
using BenchSupport::seconds;

namespace {

const int kRepeats = 3;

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

template<class F> double best(F run)
{
    return BenchSupport::bestOf("bench_zip", kRepeats, run);
}

} // namespace

int main()
{
    const fs::path dir = BenchSupport::makeScratchDir("pw-bench-zip");
    if (dir.empty())
        return 1;
    const fs::path folder = dir / "folder";
    const size_t bytes = makeFolder(folder);
    const std::string ours = (dir / "ours.zip").string();
    const fs::path theirs = dir / "theirs.zip";

    const double packOurs = best([&] {
        return ZipUtils().ZipFolder(const_cast<char *>(ours.c_str()), folder.string());
    });
    const double packTool = best([&] {
        fs::remove(theirs);
        return std::system(
                       ("cd " + quote(folder) + " && zip -qr -D " + quote(theirs) + " .").c_str())
                == 0;
    });
    const double unpackOurs = best([&] {
        fs::remove_all(dir / "out1");
        return ZipUtils().UnZipFolder(const_cast<char *>(ours.c_str()), (dir / "out1").string());
    });
    const double unpackTool = best([&] {
        fs::remove_all(dir / "out2");
        return std::system(("unzip -q " + quote(dir / "ours.zip") + " -d " + quote(dir / "out2"))
                                   .c_str())
                == 0;
    });

    std::printf("bench_zip: folder of %.1f MB, best of %d runs\n", bytes / 1048576.0, kRepeats);
    std::printf("  pack    ZipUtils %.3f s (%.1f MB/s)  zip -r %.3f s  ratio %.2f\n", packOurs,
                bytes / 1048576.0 / packOurs, packTool, packOurs / packTool);
    std::printf("  unpack  ZipUtils %.3f s (%.1f MB/s)  unzip  %.3f s  ratio %.2f\n", unpackOurs,
                bytes / 1048576.0 / unpackOurs, unpackTool, unpackOurs / unpackTool);
    std::printf("  archive ZipUtils %.1f MB  zip -r %.1f MB\n", fs::file_size(ours) / 1048576.0,
                fs::file_size(theirs) / 1048576.0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
