// Web export (10109) and e-mail export (10110) through the project controller and the real
// file-system controller: a 50-page project, then one page of 24 KB, 96 KB and 384 KB; reports
// the time per page and the e-mail export's ratio to the web export of the same pages. The editor
// page answers with the rendered pages, the resources controller copies the images in use, and the
// storage-address rewriter hands the text back unchanged (no network), so the time is the
// controller's own: head and footer insertion, reference rewriting, whitespace collapsing and
// the file writes.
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using BenchSupport::Clock;
using BenchSupport::quote;
using BenchSupport::seconds;

namespace {

const int kRepeats = 3;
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

template<class F> double best(F run)
{
    return BenchSupport::bestOf("bench_project_export", kRepeats, run);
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

    std::printf("bench_project_export: %d images in use, best of %d runs\n", kImages, kRepeats);
    // (pages, rows a page): the 50-page project, then single pages of about 24, 96 and 384 KB.
    const std::pair<int, int> sizes[] = {{50, kRowsPerPage}, {1, 120}, {1, 480}, {1, 1920}};
    for (const auto &size : sizes) {
        const int pages = size.first;
        neighbours.setPages(pages, size.second);
        const double web = best([&] {
            std::string text = webRequest;
            dispatcher.RouteMessage(ProjectController::ExportAsWebProjectDataMessage, text);
            return text.empty();
        });
        const double email = best([&] {
            std::string text = emailRequest;
            dispatcher.RouteMessage(ProjectController::ExportAsEmailProjectDataMessage, text);
            return !text.empty() && !JsonHelper::has(JsonHelper::readObject(text), "success");
        });
        std::printf("  %2d page(s) of %6zu bytes: web export (10109) %.2f ms a page, e-mail export "
                    "(10110) %.2f ms a page, ratio %.2f\n",
                    pages, pageHtml(0, size.second).size(), web * 1000 / pages,
                    email * 1000 / pages, email / web);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
