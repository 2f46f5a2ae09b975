// Save and open of a project with 200 images (40 MB) through the project controller and the
// real file-system controller, against `zip -r` and `unzip` of the same folder. The resources
// controller's part of a save (copy the images into the staging folder) and of an open (copy
// them back out) is played by a stand-in that asks the file-system controller to copy, as the
// real one does. The ratios (ours / tool) are what count.
#include "BenchSupport.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "ProjectController.h"
#include "ResourcesController.h"
#include "ZipUtils.h"

#include <QCoreApplication>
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
const int kImages = 200;
const size_t kImageBytes = 200 * 1024;

std::string write(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

// The resources controller's file work in a save (37105) and an open (37104).
class ResourcesStandIn : public MessageReceiver
{
public:
    explicit ResourcesStandIn(DispatcherManager *dispatcher)
        : MessageReceiver(dispatcher)
    {
        AddHandler(ResourcesController::SaveResourcesMessage, [this](const std::string &) {
            copy(pathTo(FileSystemController::WorkResourcesPath),
                 pathTo(FileSystemController::CompressFolderPath) + "/resources");
            Json::Value file(Json::objectValue);
            file["path"] = pathTo(FileSystemController::CompressFolderPath) + "/resources.json";
            file["content"] = "{\"counter\":1,\"resources\":[]}\n";
            Route(FileSystemController::SetFileContentsMessage, write(file));
            return std::string();
        });
        AddHandler(ResourcesController::OpenResourcesMessage, [this](const std::string &) {
            Json::Value folder(Json::objectValue);
            folder["path"] = pathTo(FileSystemController::WorkResourcesPath);
            Route(FileSystemController::RemoveDirMessage, write(folder));
            copy(pathTo(FileSystemController::DecompressFolderPath) + "/resources",
                 pathTo(FileSystemController::WorkResourcesPath));
            return std::string();
        });
    }

private:
    std::string pathTo(int id)
    {
        Json::Value request(Json::objectValue);
        request["path_id"] = id;
        return JsonHelper::getString(
                JsonHelper::readObject(Route(FileSystemController::PathToMessage, write(request))),
                "path");
    }

    void copy(const std::string &source, const std::string &target)
    {
        Json::Value request(Json::objectValue);
        request["source"] = source;
        request["target"] = target;
        Route(FileSystemController::CopyDirMessage, write(request));
    }
};

template<class F> double best(F run)
{
    return BenchSupport::bestOf("bench_project_save_open", kRepeats, run);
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
    ResourcesStandIn resources(&dispatcher);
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

    const double save = best([&] {
        std::string text = pathRequest;
        dispatcher.RouteMessage(ProjectController::SaveProjectDataMessage, text);
        return !text.empty() && text != "{\"success\":false}\n";
    });
    const double open = best([&] {
        std::string text = pathRequest;
        dispatcher.RouteMessage(ProjectController::OpenProjectDataMessage, text);
        return !text.empty();
    });

    // The tools on the same content: the staging folder the last save packed.
    const fs::path staging = files.GetNativePath(FileSystemController::CompressFolderPath);
    const fs::path theirs = dir / "theirs.zip";
    const double zip = best([&] {
        fs::remove(theirs);
        return std::system(
                       ("cd " + quote(staging) + " && zip -qr -D " + quote(theirs) + " .").c_str())
                == 0;
    });
    const double unzip = best([&] {
        fs::remove_all(dir / "unzipped");
        return std::system(("unzip -q " + quote(theirs) + " -d " + quote(dir / "unzipped")).c_str())
                == 0;
    });

    // The archive part alone, to tell packing from the folder work around it.
    const std::string packed = (dir / "packed.pwt").string();
    const double pack = best([&] {
        return ZipUtils().ZipFolder(const_cast<char *>(packed.c_str()), staging.string());
    });
    const double unpack = best([&] {
        fs::remove_all(dir / "unpacked");
        return ZipUtils().UnZipFolder(const_cast<char *>(packed.c_str()),
                                      (dir / "unpacked").string());
    });

    const double megabytes = kImages * kImageBytes / 1048576.0;
    std::printf("bench_project_save_open: %d images, %.1f MB, best of %d runs\n", kImages,
                megabytes, kRepeats);
    std::printf("  save (10102)  %.3f s  zip -r %.3f s  ratio %.2f\n", save, zip, save / zip);
    std::printf("  open (10107)  %.3f s  unzip  %.3f s  ratio %.2f\n", open, unzip, open / unzip);
    std::printf("  of which ZipUtils pack %.3f s, unpack %.3f s\n", pack, unpack);
    std::printf("  project file %.1f MB  zip -r %.1f MB\n", fs::file_size(ours) / 1048576.0,
                fs::file_size(theirs) / 1048576.0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
