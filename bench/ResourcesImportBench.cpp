// Import of a folder of 2000 images (200 MB) into a project's resources through the resources
// controller and the real file-system controller (each image is copied into the work resources
// folder and the canvas copy), against `cp -r` of the same folder. Prints files per second and
// the ratio (ours / tool, per copy of the folder).
#include "BenchSupport.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "ResourcesController.h"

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

const int kRepeats = 3;
const int kFolders = 20;
const int kImages = 2000;
const size_t kImageBytes = 100 * 1024;

void makeImages(const fs::path &folder)
{
    std::mt19937 random(7);
    std::string bytes(kImageBytes, '\0');
    for (int i = 0; i < kImages; ++i) {
        const fs::path sub = folder / ("set-" + std::to_string(i % kFolders));
        fs::create_directories(sub);
        for (char &byte : bytes)
            byte = static_cast<char>(random());
        std::ofstream(sub / ("image-" + std::to_string(i) + ".png"), std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path scratch = BenchSupport::makeScratchDir("pw-bench-resources");
    if (scratch.empty())
        return 1;
    setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
    QCoreApplication::setOrganizationName("Brightfen Software");
    QCoreApplication::setApplicationName("Postwright");
    QCoreApplication app(argc, argv);

    const fs::path images = scratch / "images";
    makeImages(images);

    DispatcherManager dispatcher;
    FileSystemLinuxController files(&dispatcher);
    ResourcesController resources(nullptr, nullptr, &dispatcher);
    dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
    dispatcher.AttachReceiver(MessageCodes::ResourcesController, &resources);

    Json::Value batch(Json::objectValue);
    batch["path"] = images.string();
    batch["parent_id"] = 0;
    batch["use_dialog"] = false;
    const std::string request = JsonHelper::WriteJsonToString(batch);
    // A new tree (which empties the work resources folder) before each run, not timed.
    double ours = 1e30;
    for (int run = 0; run < kRepeats; ++run) {
        dispatcher.Ask(ResourcesController::NewResourcesMessage);
        std::system("sync");
        ours = std::min(ours, BenchSupport::bestOf("bench_resources_import", 1, [&] {
                            const Json::Value added = JsonHelper::ReadStringToJson(dispatcher.Ask(
                                    ResourcesController::BatchFolderFilesMessage, request));
                            return JsonHelper::getArray(added, "children").size()
                                    == static_cast<unsigned>(kFolders);
                        }));
    }
    double tool = 1e30;
    for (int run = 0; run < kRepeats; ++run) {
        fs::remove_all(scratch / "copy");
        std::system("sync");
        tool = std::min(
                tool, BenchSupport::bestOf("bench_resources_import", 1, [&] {
                    return std::system(("cp -r " + quote(images) + " " + quote(scratch / "copy"))
                                               .c_str())
                            == 0;
                }));
    }

    std::printf("resources import of %d images (%zu MB): %.2f s, %.0f files/s\n", kImages,
                kImages * kImageBytes / (1024 * 1024), ours, kImages / ours);
    std::printf("cp -r of the same folder: %.2f s, %.0f files/s\n", tool, kImages / tool);
    // The import writes two copies (work resources and canvas): compare per copy.
    std::printf("ratio ours/cp per copy: %.2f\n", ours / 2 / tool);
    fs::remove_all(scratch);
    return 0;
}
