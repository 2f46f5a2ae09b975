// Save and open of a project with 200 images (40 MB) through the real project, resources and
// file-system controllers, against `zip -r` and `unzip` of a folder holding exactly what the
// project file holds. The ratios (ours / tool) are what count.
#include "BenchSupport.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "ProjectController.h"
#include "ResourcesController.h"
#include "ZipUtils.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using BenchSupport::quote;

namespace {

const int kRepeats = 5;
const int kImages = 200;
const size_t kImageBytes = 200 * 1024;

std::string write(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

template<class F> double best(F run)
{
    return BenchSupport::bestOf("bench_project_save_open", kRepeats, run);
}

// One timed run.
template<class F> double best1(F run)
{
    return BenchSupport::bestOf("bench_project_save_open", 1, run);
}

void makeImages(const fs::path &folder)
{
    std::mt19937 gen(7);
    std::string bytes(kImageBytes, '\0');
    fs::create_directories(folder);
    for (int i = 0; i < kImages; ++i) {
        for (char &c : bytes)
            c = static_cast<char>(gen() & 0xff);
        std::ofstream(folder / ("image-" + std::to_string(i) + ".png"), std::ios::binary) << bytes;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path dir = BenchSupport::makeScratchDir("pw-bench-project");
    if (dir.empty())
        return 1;
    // The work folder lives in this run's own cache location, removed at the end.
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    QCoreApplication::setOrganizationName("Brightfen Software");
    QCoreApplication::setApplicationName("Postwright");
    QCoreApplication app(argc, argv);

    DispatcherManager dispatcher;
    FileSystemLinuxController files(&dispatcher);
    ProjectController project(&dispatcher);
    ResourcesController resources(nullptr, nullptr, &dispatcher);
    dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
    dispatcher.AttachReceiver(MessageCodes::ProjectController, &project);
    dispatcher.AttachReceiver(MessageCodes::ResourcesController, &resources);

    std::string message;
    dispatcher.RouteMessage(ProjectController::NewProjectDataMessage, message);
    makeImages(files.GetNativePath(FileSystemController::WorkResourcesPath) + "/images");

    const fs::path ours = dir / "Bench.pwt";
    Json::Value request(Json::objectValue);
    request["path"] = ours.string();
    const std::string pathRequest = write(request);

    auto save = [&] {
        std::string text = pathRequest;
        dispatcher.RouteMessage(ProjectController::SaveProjectDataMessage, text);
        return !text.empty() && text != "{\"success\":false}\n";
    };
    auto open = [&] {
        std::string text = pathRequest;
        dispatcher.RouteMessage(ProjectController::OpenProjectDataMessage, text);
        return !text.empty();
    };
    // The tools on the same content: a folder holding what the project file holds.
    if (!save())
        return 1;
    const fs::path same = dir / "same";
    if (std::system(("unzip -q " + quote(ours) + " -d " + quote(same)).c_str()) != 0)
        return 1;
    const fs::path theirs = dir / "theirs.zip";
    auto zip = [&] {
        fs::remove(theirs);
        return std::system(("cd " + quote(same) + " && zip -qr -D " + quote(theirs) + " .").c_str())
                == 0;
    };
    auto unzip = [&] {
        fs::remove_all(dir / "unzipped");
        return std::system(("unzip -q " + quote(theirs) + " -d " + quote(dir / "unzipped")).c_str())
                == 0;
    };
    // Each round times ours and the tool's one after the other, so both meet the same load.
    double saved = 1e30, zipped = 1e30, opened = 1e30, unzipped = 1e30;
    for (int round = 0; round < kRepeats; ++round) {
        saved = std::min(saved, best1(save));
        zipped = std::min(zipped, best1(zip));
        opened = std::min(opened, best1(open));
        unzipped = std::min(unzipped, best1(unzip));
    }

    // The archive part alone, to tell packing from the folder work around it.
    const std::string packed = (dir / "packed.pwt").string();
    const double pack = best([&] {
        return ZipUtils().ZipFolder(const_cast<char *>(packed.c_str()), same.string());
    });
    const double unpack = best([&] {
        fs::remove_all(dir / "unpacked");
        return ZipUtils().UnZipFolder(const_cast<char *>(packed.c_str()),
                                      (dir / "unpacked").string());
    });

    const double megabytes = kImages * kImageBytes / 1048576.0;
    std::printf("bench_project_save_open: %d images, %.1f MB, best of %d runs\n", kImages,
                megabytes, kRepeats);
    std::printf("  save (10102)  %.3f s  zip -r %.3f s  ratio %.2f\n", saved, zipped,
                saved / zipped);
    std::printf("  open (10107)  %.3f s  unzip  %.3f s  ratio %.2f\n", opened, unzipped,
                opened / unzipped);
    std::printf("  of which ZipUtils pack %.3f s, unpack %.3f s\n", pack, unpack);
    std::printf("  project file %.1f MB  zip -r %.1f MB\n", fs::file_size(ours) / 1048576.0,
                fs::file_size(theirs) / 1048576.0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
