// Web export (10109) and e-mail export (10110) of a 50-page project through the project
// controller and the real file-system controller; reports the time per page. The editor page
// answers with the rendered pages, the resources controller copies the images in use, and the
// storage-address rewriter hands the text back unchanged (no network), so the time is the
// controller's own: head and footer insertion, reference rewriting, whitespace collapsing and
// the file writes.
#include "BenchSupport.h"
#include "DispatcherManager.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "ProjectController.h"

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
const int kPages = 50;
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
std::string pageHtml(int page)
{
    std::string html = "<!DOCTYPE html>\n<html>\n  <head>\n    <title>Page " + std::to_string(page)
            + "</title>\n    <style>\n      td { padding: 4px; }\n    </style>\n  </head>\n"
              "  <body>\n    <table>\n";
    for (int row = 0; row < kRowsPerPage; ++row) {
        const int image = (page + row) % kImages;
        html += "      <tr>\n        <td class=\"text\">\n          Row " + std::to_string(row)
                + " of the offer,\tand its   description.\n        </td> <td>\n"
                  "          <img src=\"./images/photo%20"
                + std::to_string(image) + "%402x.png?v=3\" alt=\"\">\n        </td>\n      </tr>\n";
    }
    html += "    </table>\n    <pre>  keep   this\n</pre>\n  </body>\n</html>\n";
    return html;
}

Json::Value renderedPages()
{
    Json::Value rendered(Json::objectValue);
    for (int i = 0; i < kPages; ++i) {
        Json::Value page(Json::objectValue);
        page["name"] = "Page " + std::to_string(i);
        page["html"] = pageHtml(i);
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
        , m_rendered(write(renderedPages()))
        , m_resources(resources)
    {
        AddHandler(14100, [this](const std::string &) { return m_rendered; });
        AddHandler(37106, [this](const std::string &request) {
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
        AddHandler(37117, [](const std::string &) {
            Json::Value answer(Json::objectValue);
            for (int i = 0; i < kImages; ++i)
                answer["resourcesInUse"].append(imageKey(i));
            return write(answer);
        });
        AddHandler(46101,
                   [](const std::string &) { return std::string("{\"resourcesInUse\":[]}"); });
        AddHandler(47100, [](const std::string &request) {
            Json::Value answer(Json::objectValue);
            answer["content"] = JsonHelper::getString(JsonHelper::readObject(request), "content");
            return write(answer);
        });
    }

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
    const std::string resources = files.GetNativePath(MessageCodes::WorkResourcesPath);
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
            files.GetNativePath(MessageCodes::WorkFolderPath) + "/editor/email/canvas/css";
    fs::create_directories(css);
    std::ofstream(css / "main.css") << "body{margin:0}\n";

    Json::Value request(Json::objectValue);
    request["path"] = (dir / "web").string();
    const std::string webRequest = write(request);
    request["path"] = (dir / "email").string();
    request["url"] = "https://storage.example.com/u/42";
    const std::string emailRequest = write(request);

    const double web = best([&] {
        std::string text = webRequest;
        dispatcher.RouteMessage(MessageCodes::ProjectController, 10109, text);
        return text.empty();
    });
    const double email = best([&] {
        std::string text = emailRequest;
        dispatcher.RouteMessage(MessageCodes::ProjectController, 10110, text);
        return !text.empty() && !JsonHelper::has(JsonHelper::readObject(text), "success");
    });

    std::printf("bench_project_export: %d pages of %zu bytes, %d images in use, best of %d runs\n",
                kPages, pageHtml(0).size(), kImages, kRepeats);
    std::printf("  web export (10109)    %.3f s  %.2f ms per page\n", web, web * 1000 / kPages);
    std::printf("  e-mail export (10110) %.3f s  %.2f ms per page\n", email, email * 1000 / kPages);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
