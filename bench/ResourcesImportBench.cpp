// Import of a folder of images into a project's resources through the resources controller
// and the real file-system controller (each image becomes the work resources copy and the
// canvas copy), against `cp -r` of the same folder, at 1x, 4x and 16x the folder size. Prints
// the times, the ratio ours / `cp -r` at each size, and how each grows with the number of
// files (the exponent of the best power-law fit; 1 is linear).
#include "BenchSupport.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "ResourcesController.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using BenchSupport::quote;

namespace {

const int kRepeats = 3;
const int kBaseImages = 512;
const int kImagesPerFolder = 100;
const size_t kImageBytes = 20 * 1024;
const int kScales[] = {1, 4, 16};

int foldersFor(int images)
{
    return (images + kImagesPerFolder - 1) / kImagesPerFolder;
}

void makeImages(const fs::path &folder, int images)
{
    std::mt19937 random(7);
    std::string bytes(kImageBytes, '\0');
    const int folders = foldersFor(images);
    for (int i = 0; i < images; ++i) {
        const fs::path sub = folder / ("set-" + std::to_string(i % folders));
        fs::create_directories(sub);
        for (char &byte : bytes)
            byte = static_cast<char>(random());
        std::ofstream(sub / ("image-" + std::to_string(i) + ".png"), std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

// The slope of log(time) over log(files): the exponent of the growth.
double exponent(const std::vector<double> &files, const std::vector<double> &times)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const double x = std::log(files[i]);
        const double y = std::log(times[i]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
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

    DispatcherManager dispatcher;
    FileSystemLinuxController files(&dispatcher);
    ResourcesController resources(nullptr, nullptr, &dispatcher);
    dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
    dispatcher.AttachReceiver(MessageCodes::ResourcesController, &resources);

    std::vector<double> counts, oursTimes, toolTimes;
    std::printf("resources import of a folder of %zu KB images against cp -r, best of %d\n",
                kImageBytes / 1024, kRepeats);
    std::printf("%6s %8s %10s %10s %8s\n", "scale", "files", "ours s", "cp -r s", "ratio");
    for (const int scale : kScales) {
        const int images = kBaseImages * scale;
        const fs::path folder = scratch / ("images-" + std::to_string(scale));
        makeImages(folder, images);
        Json::Value batch(Json::objectValue);
        batch["path"] = folder.string();
        batch["parent_id"] = 0;
        batch["use_dialog"] = false;
        const std::string request = JsonHelper::WriteJsonToString(batch);

        // A new tree (which empties the work resources folder) before each run, not timed.
        double ours = 1e30;
        for (int run = 0; run < kRepeats; ++run) {
            dispatcher.Ask(ResourcesController::NewResourcesMessage);
            std::system("sync");
            ours = std::min(ours, BenchSupport::bestOf("bench_resources_import", 1, [&] {
                                const Json::Value added = JsonHelper::ReadStringToJson(
                                        dispatcher.Ask(ResourcesController::BatchFolderFilesMessage,
                                                       request));
                                return JsonHelper::getArray(added, "children").size()
                                        == static_cast<unsigned>(foldersFor(images));
                            }));
        }
        double tool = 1e30;
        for (int run = 0; run < kRepeats; ++run) {
            fs::remove_all(scratch / "copy");
            std::system("sync");
            tool = std::min(tool, BenchSupport::bestOf("bench_resources_import", 1, [&] {
                                return std::system(("cp -r " + quote(folder) + " "
                                                    + quote(scratch / "copy"))
                                                           .c_str())
                                        == 0;
                            }));
        }
        fs::remove_all(scratch / "copy");
        dispatcher.Ask(ResourcesController::NewResourcesMessage);
        fs::remove_all(folder);
        std::printf("%5dx %8d %10.3f %10.3f %8.2f\n", scale, images, ours, tool, ours / tool);
        counts.push_back(images);
        oursTimes.push_back(ours);
        toolTimes.push_back(tool);
    }
    std::printf("growth with the number of files (exponent, 1 is linear): ours %.2f, cp -r %.2f\n",
                exponent(counts, oursTimes), exponent(counts, toolTimes));
    fs::remove_all(scratch);
    return 0;
}
