// Web export (10109) and e-mail export (10110) through the project controller and the real
// file-system controller: a 50-page project, then projects of 8 pages of about 24 KB, 96 KB,
// 384 KB and 1.5 MB each, each size in interleaved pairs (web, e-mail); reports the time per
// page (best of each side), the e-mail export's ratio to the web export of the same pages (ratio
// of bests and median of the pairs' ratios), and how each export's time per page grows with
// the page size (the exponent k of time ~ size^k between successive sizes; 1 is linear, less
// where a one-off cost of the export still counts). The editor page answers with the rendered
// pages, the resources controller copies the images in use, and the storage-address rewriter hands
// the text back unchanged (no network), so the time is the controller's own: head and footer
// insertion, reference rewriting, whitespace collapsing and the file writes.
#include "BenchSupport.h"
#include "BrightfenResourcesController.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "ProjectController.h"
#include "ResourcesController.h"
#include "S3UrlReplacerController.h"
#include "WebBrowserController.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using BenchSupport::Clock;
using BenchSupport::quote;
using BenchSupport::seconds;

namespace {

const int kRepeats = 7;
const int kImages = 20;
const int kRowsPerPage = 120;

std::string write(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

std::string imageKey(int i)
{
    return "./images/photo " + std::to_string(i) + "@2x.png";
}

// A newsletter page of about 40 KB: nested tables, indented markup, image references.
std::string pageHtml(int page, int rows = kRowsPerPage)
{
    std::string html = "<!DOCTYPE html>\n<html>\n  <head>\n    <title>Page " + std::to_string(page)
            + "</title>\n    <style>\n      td { padding: 4px; }\n    </style>\n  </head>\n"
              "  <body>\n    <table>\n";
    for (int row = 0; row < rows; ++row) {
        const int image = (page + row) % kImages;
        html += "      <tr>\n        <td class=\"text\">\n          Row " + std::to_string(row)
                + " of the offer,\tand its   description.\n        </td> <td>\n"
                  "          <img src=\"./images/photo%20"
                + std::to_string(image) + "%402x.png?v=3\" alt=\"\">\n        </td>\n      </tr>\n";
    }
    html += "    </table>\n    <pre>  keep   this\n</pre>\n  </body>\n</html>\n";
    return html;
}

Json::Value renderedPages(int pages, int rows)
{
    Json::Value rendered(Json::objectValue);
    for (int i = 0; i < pages; ++i) {
        Json::Value page(Json::objectValue);
        page["name"] = "Page " + std::to_string(i);
        page["html"] = pageHtml(i, rows);
        page["headerContent"] = "<meta name=\"page\" content=\"" + std::to_string(i) + "\">";
        page["footerContent"] = "<p>Unsubscribe</p>";
        page["pages"] = Json::Value(Json::arrayValue);
        rendered["pages"].append(page);
    }
    rendered["elementsCss"] = "p{background:url(./images/bg.png)}\n";
    rendered["gridCss"] = ".grid{width:600px}\n";
    return rendered;
}

// The editor page, the resources controller, the hosted images and the address rewriter.
class Neighbours : public MessageReceiver
{
public:
    Neighbours(DispatcherManager *dispatcher, const std::string &resources)
        : MessageReceiver(dispatcher)
        , m_resources(resources)
    {
        AddHandler(WebBrowserController::SendMessageMessage,
                   [this](const std::string &) { return m_rendered; });
        AddHandler(ResourcesController::ExportResourcesMessage, [this](const std::string &request) {
            const std::string folder =
                    JsonHelper::getString(JsonHelper::readObject(request), "path");
            for (int i = 0; i < kImages; ++i) {
                const fs::path target = fs::path(folder) / imageKey(i);
                fs::create_directories(target.parent_path());
                fs::copy_file(fs::path(m_resources) / imageKey(i), target,
                              fs::copy_options::overwrite_existing);
            }
            return std::string("{\"success\":true}");
        });
        AddHandler(ResourcesController::GetResourcesInUseMessage, [](const std::string &) {
            Json::Value answer(Json::objectValue);
            for (int i = 0; i < kImages; ++i)
                answer["resourcesInUse"].append(imageKey(i));
            return write(answer);
        });
        AddHandler(BrightfenResourcesController::GetBrightfenResourcesInUseMessage,
                   [](const std::string &) { return std::string("{\"resourcesInUse\":[]}"); });
        AddHandler(S3UrlReplacerController::ReplaceS3UrlsMessage, [](const std::string &request) {
            Json::Value answer(Json::objectValue);
            answer["content"] = JsonHelper::getString(JsonHelper::readObject(request), "content");
            return write(answer);
        });
    }

    void setPages(int pages, int rows) { m_rendered = write(renderedPages(pages, rows)); }

private:
    std::string m_rendered;
    std::string m_resources;
};

template<class F> double timed(F run)
{
    return BenchSupport::bestOf("bench_project_export", 1, run);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path dir = BenchSupport::makeScratchDir("pw-bench-export");
    if (dir.empty())
        return 1;
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    QCoreApplication::setOrganizationName("Brightfen Software");
    QCoreApplication::setApplicationName("Postwright");
    QCoreApplication app(argc, argv);

    DispatcherManager dispatcher;
    FileSystemLinuxController files(&dispatcher);
    ProjectController project(&dispatcher);
    const std::string resources = files.GetNativePath(FileSystemController::WorkResourcesPath);
    Neighbours neighbours(&dispatcher, resources);
    dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
    dispatcher.AttachReceiver(MessageCodes::ProjectController, &project);
    for (int code :
         {MessageCodes::WebBrowserController, MessageCodes::ResourcesController,
          MessageCodes::BrightfenResourcesController, MessageCodes::S3UrlReplacerController})
        dispatcher.AttachReceiver(code, &neighbours);

    for (int i = 0; i < kImages; ++i) {
        const fs::path image = fs::path(resources) / imageKey(i);
        fs::create_directories(image.parent_path());
        std::ofstream(image, std::ios::binary) << std::string(50 * 1024, static_cast<char>(i));
    }
    const fs::path css =
            files.GetNativePath(FileSystemController::WorkFolderPath) + "/editor/email/canvas/css";
    fs::create_directories(css);
    std::ofstream(css / "main.css") << "body{margin:0}\n";

    Json::Value request(Json::objectValue);
    request["path"] = (dir / "web").string();
    const std::string webRequest = write(request);
    request["path"] = (dir / "email").string();
    request["url"] = "https://storage.example.com/u/42";
    const std::string emailRequest = write(request);

    std::printf("bench_project_export: %d images in use, %d interleaved pairs a size\n", kImages,
                kRepeats);
    // (pages, rows a page): the 50-page project, then 8 pages of about 24 KB to 1.5 MB.
    const int growthPages = 8;
    const std::pair<int, int> sizes[] = {{50, kRowsPerPage},
                                         {growthPages, 120},
                                         {growthPages, 480},
                                         {growthPages, 1920},
                                         {growthPages, 7680}};
    double lastBytes = 0, lastWeb = 0, lastEmail = 0;
    for (const auto &size : sizes) {
        const int pages = size.first;
        neighbours.setPages(pages, size.second);
        std::vector<double> webRuns, emailRuns, ratios;
        for (int i = 0; i < kRepeats; ++i) {
            webRuns.push_back(timed([&] {
                std::string text = webRequest;
                dispatcher.RouteMessage(ProjectController::ExportAsWebProjectDataMessage, text);
                return text.empty();
            }));
            // The answer (which holds the current page) is checked after the timed part: its
            // reading is the caller's work, not the export's.
            std::string answer;
            emailRuns.push_back(timed([&] {
                answer = emailRequest;
                dispatcher.RouteMessage(ProjectController::ExportAsEmailProjectDataMessage, answer);
                return true;
            }));
            if (answer.empty() || JsonHelper::has(JsonHelper::readObject(answer), "success")) {
                std::fprintf(stderr, "bench_project_export: an e-mail export failed\n");
                return 1;
            }
            ratios.push_back(emailRuns.back() / webRuns.back());
        }
        const double web = *std::min_element(webRuns.begin(), webRuns.end()) / pages;
        const double email = *std::min_element(emailRuns.begin(), emailRuns.end()) / pages;
        const double bytes = (double)pageHtml(0, size.second).size();
        std::printf(
                "  %2d page(s) of %7.0f bytes: web export (10109) %8.2f ms a page, e-mail export "
                "(10110) %8.2f ms a page, ratio of bests %.2f, median of pair ratios %.2f",
                pages, bytes, web * 1000, email * 1000, email / web, median(ratios));
        // Growth between pages of successive sizes.
        if (pages == growthPages && lastBytes > 0)
            std::printf(", growth exponent web %.2f, e-mail %.2f",
                        std::log(web / lastWeb) / std::log(bytes / lastBytes),
                        std::log(email / lastEmail) / std::log(bytes / lastBytes));
        std::printf("\n");
        if (pages == growthPages) {
            lastBytes = bytes;
            lastWeb = web;
            lastEmail = email;
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
