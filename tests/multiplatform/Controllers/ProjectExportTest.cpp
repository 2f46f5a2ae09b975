/*
 * Checks the web and e-mail exports of the project controller, and the rewriting of resource
 * references that the e-mail export relies on. ExportWorld adds to ProjectWorld the answers both
 * exports need: a test fills the rendered pages and the lists of references in use, then routes an
 * export or calls the rewriting directly. Results are read from the export folder, from the answer
 * and from the call log shared by the recording receivers, where logger entries are the reported
 * errors. Redirects come from a server in a child process, which has to be started before its
 * address is used.
 */
#include "BrightfenResourcesController.h"
#include "FileSystemController.h"
#include "ProjectController.h"
#include "ProjectControllerTestPeers.h"
#include "ResourcesController.h"
#include "S3UrlReplacerController.h"
#include "WebBrowserController.h"

#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ProjectTestPeers;
using TestEnvironment::capture;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;

namespace {

// The folder with the files an export must produce, kept in the source tree; "web", "web-preview"
// and "email" are the names used below.
std::string expectedDir(const std::string &name)
{
    return TestEnvironment::sourceDir() + "/tests/multiplatform/Controllers/ExportExpected/" + name;
}

// The redirect server of tests/peers, on a port of its own choosing.
class RedirectPeer
{
public:
    // Starts the script with its output connected to a pipe and waits for the line that tells the
    // port. Each redirect has the form "path=target". Returns false if the pipe can not be made or
    // the first line is not of the form "PORT n".
    bool start(const std::vector<std::string> &redirects)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string script = TestEnvironment::sourceDir() + "/tests/peers/redirect_server.py";
        // Port 0 leaves the choice of a free port to the system, so test runs side by side do not
        // collide.
        std::vector<std::string> args = {"python3", script, "--port", "0"};
        for (const std::string &redirect : redirects) {
            args.push_back("--redirect");
            args.push_back(redirect);
        }
        m_pid = fork();
        if (m_pid == 0) {
            // Makes the pipe the child's standard output. Both original descriptors can then be
            // closed, as descriptor 1 keeps the write end open.
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            // The pointers refer to the strings in args, which stay alive until execv replaces the
            // process; the list has to end with a null pointer.
            std::vector<char *> argv;
            for (std::string &arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv("/usr/bin/python3", argv.data());
            // Reached only if execv failed. _exit skips the exit handlers and the buffered output
            // that the child inherited from the test process.
            _exit(127);
        }
        // With the parent's write end closed, a child that dies without a line gives end of file;
        // otherwise fgets would wait forever.
        close(fds[1]);
        FILE *out = fdopen(fds[0], "r");
        char line[64] = {0};
        // Reading also serves as the wait for the server. "PORT 40123" sets m_port to 40123; with
        // no line at all, sscanf is not reached.
        const bool ok = fgets(line, sizeof line, out) && sscanf(line, "PORT %d", &m_port) == 1;
        // Closes the read end of the pipe too, as the stream owns the descriptor.
        fclose(out);
        return ok;
    }

    ~RedirectPeer()
    {
        // The test matters for a server that was never started or a failed fork: kill with -1
        // would signal every process the user may signal. Waiting afterwards reaps the child, so
        // no zombie is left behind.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Meaningful only after start() returned true; until then the port is 0.
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// Where a HEAD request for the address is redirected to; empty when it is not.
std::string redirectTarget(const std::string &address)
{
    std::string target;
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // Keeps libcurl from using signals for its timeouts. The limit of 2000 ms below bounds the
    // wait for a silent address, which then counts as not redirected.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 2000L);
    if (curl_easy_perform(curl) == CURLE_OK) {
        // libcurl does not follow redirects unless told to, so this is the first hop. The string
        // belongs to the handle and goes away with the cleanup, hence the copy into target; it
        // stays null when there was no redirect.
        char *location = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            target = location;
    }
    curl_easy_cleanup(curl);
    return target;
}

// The project controller among its neighbours, with the resources controller, the hosted
// images controller and the storage-address rewriter answering as the real ones do.
struct ExportWorld : ProjectWorld
{
    // The answers below read the members when a message arrives, not when they are installed, so a
    // test can fill rendered, inUse and hostedInUse after construction. Most of them hold a
    // pointer to this world, so it must stay where it was built.
    ExportWorld()
    {
        // The folder itself is not created here, which lets a test check that a refused export
        // leaves none behind.
        exportFolder = TestEnvironment::makeTempDir("export") + "/Spring_exported";
        resources.replies[ResourcesController::ExportResourcesMessage] =
                [this](const std::string &request) {
                    const std::string folder = JsonHelper::getString(json(request), "path");
                    // Copies each listed file and keeps its relative path: "images/a.png" ends up
                    // in the images folder of the export. A listed key without a file makes
                    // copy_file throw, so the web tests add their resources with addResource().
                    for (const std::string &key : inUse) {
                        const fs::path target = fs::path(folder) / key;
                        fs::create_directories(target.parent_path());
                        fs::copy_file(fs::path(path(FileSystemController::WorkResourcesPath)) / key,
                                      target, fs::copy_options::overwrite_existing);
                    }
                    return std::string("{\"success\":true}");
                };
        resources.replies[ResourcesController::GetResourcesInUseMessage] =
                [this](const std::string &) {
                    Json::Value answer(Json::objectValue);
                    // Set explicitly so that the answer holds an empty list, not null, when
                    // nothing is in use.
                    answer["resourcesInUse"] = Json::Value(Json::arrayValue);
                    for (const std::string &key : inUse)
                        answer["resourcesInUse"].append(key);
                    answer["numberOfResourcesInUse"] = static_cast<int>(inUse.size());
                    answer["resourceSelector"] = "";
                    return text(answer);
                };
        hosted.replies[BrightfenResourcesController::GetBrightfenResourcesInUseMessage] =
                [this](const std::string &) {
                    Json::Value answer(Json::objectValue);
                    answer["resourcesInUse"] = Json::Value(Json::arrayValue);
                    for (const std::string &address : hostedInUse)
                        answer["resourcesInUse"].append(address);
                    return text(answer);
                };
        // Only the local redirect server is asked; other addresses are left as they are.
        rewriter.replies[S3UrlReplacerController::ReplaceS3UrlsMessage] =
                [](const std::string &request) {
                    const Json::Value req = json(request);
                    std::string content = JsonHelper::getString(req, "content");
                    for (const Json::Value &url : JsonHelper::getArray(req, "urls")) {
                        const std::string address = url.asString();
                        // rfind with position 0 tests the start of the address only. Everything
                        // else is skipped, so no test depends on an outside server.
                        if (address.rfind("http://127.0.0.1:", 0) != 0)
                            continue;
                        const std::string target = redirectTarget(address);
                        // Replaces every occurrence of the address. The search goes on behind the
                        // inserted target, so a target that contains the address is not replaced
                        // again; an empty target ends the loop before the first replacement.
                        for (size_t at = content.find(address);
                             !target.empty() && at != std::string::npos;
                             at = content.find(address, at + target.size()))
                            content.replace(at, address.size(), target);
                    }
                    Json::Value answer(Json::objectValue);
                    answer["content"] = content;
                    return text(answer);
                };
        page.replies[WebBrowserController::SendMessageMessage] =
                [this](const std::string &request) {
                    // Only the two rendering methods get the prepared pages; any other page method
                    // is answered with an empty object.
                    const int method = JsonHelper::getInt(json(request), "method");
                    return method == WebBrowserController::GetWebExportPages
                                    || method == WebBrowserController::GetEmailExportPages
                            ? text(rendered)
                            : std::string("{}");
                };
    }

    // Selects the current entry through the normal project message: {1} is the second page, {0, 0}
    // the first variation of the first page, and an empty list selects nothing.
    void setPosition(const std::vector<int> &position)
    {
        Json::Value project(Json::objectValue);
        project["position"] = Json::Value(Json::arrayValue);
        for (int index : position)
            project["position"].append(index);
        routeProject(ProjectController::SetProjectDataMessage, text(project));
    }

    // Gives back the raw answer, since success is an empty text and not JSON. "isPreview" is sent
    // only when true, so a normal export also covers the request without it.
    std::string exportWeb(bool isPreview = false)
    {
        Json::Value request(Json::objectValue);
        request["path"] = exportFolder;
        if (isPreview)
            request["isPreview"] = true;
        return routeProject(ProjectController::ExportAsWebProjectDataMessage, text(request));
    }

    Json::Value exportEmail(const std::string &url)
    {
        Json::Value request(Json::objectValue);
        request["path"] = exportFolder;
        request["url"] = url;
        // A member the export has no use for; a test checks that it comes back, as the answer is
        // the request with results added.
        request["other"] = 7;
        return json(
                routeProject(ProjectController::ExportAsEmailProjectDataMessage, text(request)));
    }

    // The work folder's canvas style sheets, which the web export copies to "css".
    void makeCanvasStyles()
    {
        const std::string css = work() + "/editor/email/canvas/css";
        // The text must not survive: the export writes the rendered element styles over its copy
        // of this file, while fonts.css is copied as it is.
        writeFile(css + "/main.css", "/* replaced by the export */\n");
        writeFile(css + "/fonts.css", "@font-face{font-family:A}\n");
    }

    // Writes the file and lists it as in use; the web export needs both, as the listed keys are
    // what gets copied. The e-mail tests need no files and put their references into inUse
    // directly.
    void addResource(const std::string &key, const std::string &content)
    {
        writeFile(path(FileSystemController::WorkResourcesPath) + "/" + key, content);
        inUse.push_back(key);
    }

    bool hasError(const std::string &message) const
    {
        // Compares whole messages, so a report with another path or handler name does not count.
        const std::vector<std::string> found = errors();
        return std::find(found.begin(), found.end(), message) != found.end();
    }

    // Both write to the log of the base class, so calls to all recorded controllers stay in one
    // order.
    Recorder hosted {&dispatcher, MessageCodes::BrightfenResourcesController, &calls};
    Recorder rewriter {&dispatcher, MessageCodes::S3UrlReplacerController, &calls};
    // The web tests list keys relative to the resource folder, such as "images/a.png"; the e-mail
    // tests list references as a page holds them, starting with "./".
    std::vector<std::string> inUse;
    std::vector<std::string> hostedInUse;
    Json::Value rendered;
    std::string exportFolder;
};

// Pages and variations share this shape, variations being the entries in "pages". The list is
// always present, empty for an entry without variations.
Json::Value renderedEntry(const std::string &name, const std::string &html,
                          const std::string &header = "", const std::string &footer = "")
{
    Json::Value entry(Json::objectValue);
    entry["name"] = name;
    entry["html"] = html;
    entry["headerContent"] = header;
    entry["footerContent"] = footer;
    entry["pages"] = Json::Value(Json::arrayValue);
    return entry;
}

// "Welcome" has a head, a header, a footer and a variation; "Offer" has header and footer content
// but no head to put the header in.
Json::Value webPages()
{
    Json::Value welcome = renderedEntry(
            "Welcome", "<html><head><title>W</title></head><body><p>Hi</p></body></html>\n",
            "<meta name=\"x\" content=\"1\">", "<p>Bye</p>");
    welcome["pages"].append(
            renderedEntry("Welcome Mobile", "<html><head></head><body>M</body></html>\n"));
    Json::Value rendered(Json::objectValue);
    rendered["pages"].append(welcome);
    rendered["pages"].append(renderedEntry("Offer", "<html><body>No head</body></html>\n",
                                           "<style>h{}</style>", "<i>f</i>"));
    // Three forms of url(): relative to the page's folder, relative to its parent, and quoted. The
    // sheet moves into the css folder, so what each becomes there is fixed by the expected
    // main.css.
    rendered["elementsCss"] = "p{background:url(./img/a.png)}\nh1{background:url(../x.png)}\n"
                              "h2{background:url('./q.png')}\n";
    rendered["gridCss"] = ".grid{width:600px}\n";
    return rendered;
}

// ---- Web export ----

TEST(ProjectExportTest, WebExportWritesPagesStylesAndResourcesAsExpected)
{
    // Both kinds run through the same checks, each in a new world and against its own expected
    // folder.
    for (const bool isPreview : {false, true}) {
        SCOPED_TRACE(isPreview ? "preview" : "export");
        ExportWorld world;
        world.rendered = webPages();
        world.makeCanvasStyles();
        world.addResource("images/a.png", "PNG-a\n");
        // Files the caller left in the folder stay.
        writeFile(world.exportFolder + "/keep.txt", "kept\n");

        EXPECT_EQ(world.exportWeb(isPreview), "");
        // diff -r prints nothing for equal trees and also names files found on one side only, so a
        // missing or surplus file fails the test. The expected folder therefore has to hold
        // keep.txt too. Error output is captured as well, so a folder that does not exist fails
        // the comparison.
        EXPECT_EQ(capture("diff -r '" + expectedDir(isPreview ? "web-preview" : "web") + "' '"
                          + world.exportFolder + "' 2>&1"),
                  "");
        EXPECT_TRUE(world.errors().empty());

        // The resources first, then the page asked with the folder as "export_path".
        const std::vector<Call> resourceCalls = world.callsTo(MessageCodes::ResourcesController);
        ASSERT_EQ(resourceCalls.size(), 1u);
        EXPECT_EQ(json(resourceCalls[0].text)["path"].asString(), world.exportFolder);
        const std::vector<Call> pageCalls = world.callsTo(MessageCodes::WebBrowserController);
        ASSERT_EQ(pageCalls.size(), 1u);
        // "params" is itself JSON text inside the JSON message, so it has to be parsed a second
        // time.
        const Json::Value params = json(json(pageCalls[0].text)["params"].asString());
        EXPECT_EQ(params["export_path"].asString(), world.exportFolder);
        EXPECT_TRUE(params["pages"].isArray());
    }
}

// An unwritten file, an uncopied style folder or unexported resources make the answer a
// failure, each with a log line naming what was not written; the rest is still written.
TEST(ProjectExportTest, WebExportReportsWhatCouldNotBeWritten)
{
    struct Row
    {
        const char *name;
        bool blockPage;
        bool canvasStyles;
        bool resourcesFail;
        const char *error; // with FOLDER for the export folder
    };
    // The second row leaves its error empty because the text needs the work folder, which is known
    // only once the world exists.
    const Row rows[] = {
            {"blocked page file", true, true, false,
             "Could not write the file \"FOLDER/offer.html\" on ExportAsWebProjectData"},
            {"no canvas styles", false, false, false, ""},
            {"resources not exported", false, true, true,
             "Could not export the resources in use to \"FOLDER\" on ExportAsWebProjectData"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ExportWorld world;
        world.rendered = webPages();
        // The work folder is the process's: each row sets its canvas styles afresh.
        fs::remove_all(world.work() + "/editor/email/canvas/css");
        if (row.canvasStyles)
            world.makeCanvasStyles();
        // An empty answer carries no success, so the export has to treat the resources as not
        // exported.
        if (row.resourcesFail)
            world.resources.replies[ResourcesController::ExportResourcesMessage] =
                    [](const std::string &) { return std::string(); };
        // A folder with the name of the page file can not be opened for writing, so just this one
        // page fails.
        if (row.blockPage)
            fs::create_directories(world.exportFolder + "/offer.html");

        EXPECT_EQ(json(world.exportWeb())["success"], Json::Value(false));
        std::string error = row.error;
        if (error.empty())
            error = "Could not copy the style sheets \"" + world.work()
                    + "/editor/email/canvas/css\" to \"" + world.exportFolder
                    + "/css\" on ExportAsWebProjectData";
        const size_t at = error.find("FOLDER");
        if (at != std::string::npos)
            error.replace(at, 6, world.exportFolder);
        EXPECT_TRUE(world.hasError(error)) << error;
        // Exactly one report: one failed part must not set off further errors.
        EXPECT_EQ(world.errors().size(), 1u);
        // The first page and main.css are compared with those of a successful export, which shows
        // that the failure did not stop the others. In the row without canvas styles, main.css
        // still has to be written.
        EXPECT_EQ(readFile(world.exportFolder + "/welcome.html"),
                  readFile(expectedDir("web") + "/welcome.html"));
        EXPECT_EQ(readFile(world.exportFolder + "/css/main.css"),
                  readFile(expectedDir("web") + "/css/main.css"));
    }
}

// ---- E-mail export ----

Json::Value emailPages(const std::string &hostedBase)
{
    // Combines what the e-mail export must handle: one reference encoded with a query and again
    // with a bare "@", names holding characters special to regular expressions, blanks between
    // table cells, and line breaks and tabs inside pre and script blocks. The hosted image takes
    // its base as a parameter because the server's port differs from run to run.
    const std::string html =
            "<html>\n<head>\n  <title>Sale</title>\n</head>\n<body>\n"
            "<table><tr><td>a</td> <td>b</td>  <th>c</th> <td>d</td></tr></table>\n"
            "<img src=\"./images/a%20b%40c.png?v=2&amp;w=1\">\n"
            "<img src=\"./images/a%20b@c.png\">\n"
            "<img src=\"./images/sale%2B%281%29.png\">\n"
            "<img src=\"./img/%5Bx%5D.png\"> <img src=\"./img/a%7B1.png\">\n"
            "<img src=\"./img/%241.png\"> <img src=\"./img/a%23b.png\">\n"
            "<img src=\""
            + hostedBase
            + "/hosted/logo%2B1.png\">\n"
              "<pre>  keep\n\tthis</pre>\n<SCRIPT>var a  =  1;\n</SCRIPT>\n"
              "<p>one\ttwo   three</p>\n</body>\n</html>\n";
    Json::Value email =
            renderedEntry("Email", html, "<meta charset=\"utf-8\">", "<p>Unsubscribe</p>");
    email["pages"].append(renderedEntry(
            "Email Mobile", "<html><head></head><body>\n  <p>small</p>\n</body></html>\n"));
    Json::Value rendered(Json::objectValue);
    rendered["pages"].append(email);
    rendered["pages"].append(
            renderedEntry("Plain", "<html><body>\n  <p>no head</p>\n</body></html>\n", "", ""));
    return rendered;
}

std::string withoutPort(std::string text, const std::string &base)
{
    for (size_t at = text.find(base); at != std::string::npos; at = text.find(base, at))
        text.replace(at, base.size(), "http://HOST");
    return text;
}

TEST(ProjectExportTest, EmailExportRewritesReferencesAndCollapsesWhitespaceAsExpected)
{
    // Declared before the world, so the server is still running for every lookup made during the
    // export.
    RedirectPeer redirects;
    ASSERT_TRUE(redirects.start({"/hosted/logo%2B1.png=https://cdn.example.com/logo+1.png"}));
    ExportWorld world;
    world.rendered = emailPages(redirects.base());
    for (const char *key : {"./images/a b@c.png", "./images/sale+(1).png", "./img/[x].png",
                            "./img/a{1.png", "./img/$1.png", "./img/a#b.png"})
        world.inUse.push_back(key);
    // Listed with "+", although the page and the redirect use %2B; the lookup at the end of the
    // test must ask for the encoded form.
    world.hostedInUse.push_back(redirects.base() + "/hosted/logo+1.png");
    world.setPosition({0, 0});

    // The upload address lies on the local server too, so rewritten references are also asked for
    // there; only the /hosted path was given a redirect.
    const Json::Value answer = world.exportEmail(redirects.base() + "/u");
    EXPECT_TRUE(world.errors().empty());
    for (const char *file : {"email.html", "email mobile.html", "plain.html"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(withoutPort(readFile(world.exportFolder + "/" + file), redirects.base()),
                  readFile(expectedDir("email") + "/" + file));
    }
    // Two pages and one variation make three files; unlike the web export, no css folder may
    // appear.
    EXPECT_EQ(capture("ls '" + world.exportFolder + "' | wc -l"), "3\n");
    // The request comes back with the current entry's HTML (here the variation).
    EXPECT_EQ(answer["html"].asString(), readFile(world.exportFolder + "/email mobile.html"));
    EXPECT_EQ(answer["other"], Json::Value(7));
    // "success" is added only on failure, so its absence is the sign that everything was written.
    EXPECT_FALSE(answer.isMember("success"));

    // Every rewritten reference and the hosted image were looked up, hosted addresses last.
    const std::vector<Call> rewrites = world.callsTo(MessageCodes::S3UrlReplacerController);
    ASSERT_EQ(rewrites.size(), 3u); // once per page and variation
    const Json::Value urls = json(rewrites[0].text)["urls"];
    // Six resource references followed by one hosted address.
    ASSERT_EQ(urls.size(), 7u);
    // The blank stays encoded as %20 and "@" becomes _at_. Likewise "#" becomes _pound_ in the
    // sixth address, while "+" and the parentheses in the second go in plainly.
    EXPECT_EQ(urls[0].asString(), redirects.base() + "/u/images/a%20b_at_c.png");
    EXPECT_EQ(urls[1].asString(), redirects.base() + "/u/images/sale+(1).png");
    EXPECT_EQ(urls[5].asString(), redirects.base() + "/u/img/a_pound_b.png");
    EXPECT_EQ(urls[6].asString(), redirects.base() + "/hosted/logo%2B1.png");
}

TEST(ProjectExportTest, EmailExportAnswersTheCurrentEntryAndPreviewLeavesContentsOut)
{
    struct Row
    {
        std::vector<int> position;
        bool isPreview;
        const char *html; // "" when no entry is current
    };
    // {1} is the page "Plain", {0} the page "Email" and {0, 0} its variation. {0, 5} points to a
    // variation that does not exist and {} to nothing; both must give empty HTML.
    const Row rows[] = {
            {{1}, false, "<html><body> <p>no head</p> </body></html> "},
            {{0}, true, "<html><head></head><body>x</body></html> "},
            {{0, 0}, true, "<html><head> </head><body>v</body></html>"},
            {{0, 5}, false, ""},
            {{}, false, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.position));
        ExportWorld world;
        Json::Value page = renderedEntry("Email", "<html><head></head><body>x</body></html>\n",
                                         "<meta>", "<p>f</p>");
        page["pages"].append(
                renderedEntry("V", "<html><head></head><body>v</body></html>", "<m2>", "<p>g</p>"));
        world.rendered["pages"].append(page);
        world.rendered["pages"].append(
                renderedEntry("Plain", "<html><body>\n  <p>no head</p>\n</body></html>\n"));
        world.setPosition(row.position);

        // Built by hand because exportEmail() has no way to ask for a preview.
        Json::Value request(Json::objectValue);
        request["path"] = world.exportFolder;
        request["url"] = "u";
        request["isPreview"] = row.isPreview;
        const Json::Value answer = json(world.routeProject(
                ProjectController::ExportAsEmailProjectDataMessage, text(request)));
        EXPECT_EQ(answer["html"].asString(), row.html);
        // The files are checked in every row, as they do not depend on the position. A preview
        // lacks the header and footer content. The final line break of this page collapses to the
        // blank at its end.
        EXPECT_EQ(readFile(world.exportFolder + "/email.html"),
                  row.isPreview ? "<html><head></head><body>x</body></html> "
                                : "<html><head><meta> </head><body>x<p>f</p> </body></html> ");
        // The variation's HTML has no final line break, so no blank follows it.
        EXPECT_EQ(readFile(world.exportFolder + "/v.html"),
                  row.isPreview ? "<html><head> </head><body>v</body></html>"
                                : "<html><head> <m2> </head><body>v<p>g</p> </body></html>");
    }
}

TEST(ProjectExportTest, EmailExportReportsAFailedWrite)
{
    ExportWorld world;
    // No server is needed: with both lists of references empty, the address in the HTML is never
    // looked up.
    world.rendered = emailPages("http://127.0.0.1:9");
    // Makes "Plain" current, a page other than the blocked one, so that its HTML can still be
    // answered.
    world.setPosition({1});
    // A folder in place of the file makes writing this page fail.
    fs::create_directories(world.exportFolder + "/email.html");

    const Json::Value answer = world.exportEmail("u");
    EXPECT_EQ(answer["success"], Json::Value(false));
    EXPECT_EQ(world.errors(),
              std::vector<std::string>({"Could not write the file \"" + world.exportFolder
                                        + "/email.html\" on ExportAsEmailProjectData"}));
    // The export went on: the others are written and the current entry answered.
    EXPECT_EQ(answer["html"].asString(), readFile(world.exportFolder + "/plain.html"));
    // The variation is written although its own page could not be.
    EXPECT_EQ(readFile(world.exportFolder + "/email mobile.html"),
              "<html><head> </head><body> <p>small</p> </body></html> ");
}

// ---- Both exports ----

// A page name that is not a single file name writes nothing outside the folder.
TEST(ProjectExportTest, PageNamesThatAreNoFileNamesAreNotExported)
{
    for (const int type : {ProjectController::ExportAsWebProjectDataMessage,
                           ProjectController::ExportAsEmailProjectDataMessage}) {
        SCOPED_TRACE(type);
        ExportWorld world;
        // Without these the web export would also fail on the style sheets, and the failure
        // checked below would not show that the names caused it.
        world.makeCanvasStyles();
        // The first name would lead out of the folder and the second into a subfolder, while the
        // third is empty. "Ok" comes last to show that the export goes on after refused names.
        for (const char *name : {"../evil", "a/b", "", "Ok"})
            world.rendered["pages"].append(renderedEntry(name, "<html></html>"));
        Json::Value request(Json::objectValue);
        request["path"] = world.exportFolder;
        request["url"] = "u";

        const Json::Value answer = json(world.routeProject(type, text(request)));
        EXPECT_EQ(answer["success"], Json::Value(false));
        const std::string handler = type == ProjectController::ExportAsWebProjectDataMessage
                ? "ExportAsWebProjectData"
                : "ExportAsEmailProjectData";
        for (const char *name : {"../evil", "a/b", ""})
            EXPECT_TRUE(world.hasError("Page \"" + std::string(name) + "\" not exported on "
                                       + handler + ": its name can not be a file name"));
        EXPECT_TRUE(fs::exists(world.exportFolder + "/ok.html"));
        // "../evil" would land beside the export folder, so its parent is searched.
        EXPECT_FALSE(fs::exists(fs::path(world.exportFolder).parent_path() / "evil.html"));
        EXPECT_FALSE(fs::exists(world.exportFolder + "/a"));
    }
}

TEST(ProjectExportTest, MissingParamsAndPagelessAnswersAreReported)
{
    struct Row
    {
        int type;
        const char *request;
        const char *answer;
        const char *error;
    };
    // "[1]" is valid JSON but no object, and a path of 7 is no text; both count as missing. The
    // answer is empty in each row, so the report is found in the log.
    const Row rows[] = {
            {ProjectController::ExportAsWebProjectDataMessage, "{}", "",
             "Missing \"path\" param on ExportAsWebProjectData"},
            {ProjectController::ExportAsWebProjectDataMessage, "[1]", "",
             "Missing \"path\" param on ExportAsWebProjectData"},
            {ProjectController::ExportAsEmailProjectDataMessage, "{\"path\":\"/tmp/x\"}", "",
             "Missing \"path\" or \"url\" param on ExportAsEmailProjectData"},
            {ProjectController::ExportAsEmailProjectDataMessage, "{\"url\":\"u\",\"path\":7}", "",
             "Missing \"path\" or \"url\" param on ExportAsEmailProjectData"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.request);
        ExportWorld world;
        EXPECT_EQ(world.routeProject(row.type, row.request), row.answer);
        // Comparing the whole list also rules out a second report.
        EXPECT_EQ(world.errors(), std::vector<std::string>({row.error}));
        // Parameters have to be checked before the editor page is asked to render.
        EXPECT_TRUE(world.callsTo(MessageCodes::WebBrowserController).empty());
    }

    // An editor page that answers no list: nothing written, the export reports a failure.
    ExportWorld world;
    world.page.replies[WebBrowserController::SendMessageMessage] = [](const std::string &) {
        return std::string("not json");
    };
    const Json::Value answer = world.exportEmail("u");
    EXPECT_EQ(answer["html"].asString(), "");
    EXPECT_EQ(answer["success"], Json::Value(false));
    EXPECT_TRUE(world.hasError("The editor page gave no pages to export on "
                               "ExportAsEmailProjectData"));
    // The export must notice the missing list before it creates its folder.
    EXPECT_FALSE(fs::exists(world.exportFolder));
}

// ---- Resource references ----

// References are found in their percent-encoded form, whatever regular-expression characters
// their names hold, and the hosted address goes in literally.
TEST(ProjectExportTest, ResourceReferencesWithPatternCharactersAreRewritten)
{
    struct Row
    {
        const char *reference;
        const char *url;
        const char *html;
        const char *result;
    };
    // In the first row the plain name is searched as a%20b%40c.png, its query goes with it, and
    // the copy with a bare "@" stays. The second puts "$&" and "\1" into the address, which a
    // regular-expression replacement would expand. In "./a*b+.png" an unescaped pattern would also
    // match ./aab.png, which must stay. The expected results also show that braces, backslashes
    // and "|" are encoded in the new address while brackets, "$" and "*" are not.
    const Row rows[] = {
            {"./images/a b@c.png", "U", "x ./images/a%20b%40c.png?v=1&w=2 y ./images/a%20b@c.png",
             "x U/images/a%20b_at_c.png y ./images/a%20b@c.png"},
            {"./img/$1.png", "http://h/u$&\\1", "<img src=\"./img/%241.png\">",
             "<img src=\"http://h/u$&\\1/img/$1.png\">"},
            {"./a(b.png", "U", "./a%28b.png ./a(b.png", "U/a(b.png ./a(b.png"},
            {"./[x.png", "U", "./%5Bx.png", "U/[x.png"},
            {"./x?.png", "U", "./x%3F.png", "U/x_question_.png"},
            {"./a*b+.png", "U", "./a*b%2B.png ./aab.png", "U/a*b+.png ./aab.png"},
            {"./a{1.png", "U", "./a%7B1.png", "U/a%7B1.png"},
            {"./\\d|^.png", "U", "./%5Cd%7C%5E.png", "U/%5Cd%7C%5E.png"},
            // References the page wrote percent-encoded: the uploaded names are those of the
            // files, "@", "#" and "?" spelled out.
            {"./i/Tom%27s%20best%20%26%20100%25%20%231.png", "U",
             "<img src=\"./i/Tom%27s%20best%20%26%20100%25%20%231.png\">",
             "<img src=\"U/i/Tom%27s%20best%20%26%20100%25%20_pound_1.png\">"},
            {"./percent%2520name.png", "U", "./percent%2520name.png", "U/percent%2520name.png"},
            {"./a%402x%3F.png", "U", "./a%402x%3F.png", "U/a_at_2x_question_.png"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reference);
        ExportWorld world;
        world.inUse = {row.reference};
        EXPECT_EQ(world.project.replaceResourcesPaths(row.url, row.html), row.result);
        EXPECT_TRUE(world.errors().empty());
    }
}

// A reference that is no address would give an empty pattern, which matches everywhere.
TEST(ProjectExportTest, ReferenceThatIsNoAddressIsLeftAlone)
{
    ExportWorld world;
    // The bracket opens an IPv6 host that is never closed, which makes the address invalid. It
    // comes first, so the second reference shows that the loop goes on.
    world.inUse = {"http://[bad", "./a.png"};
    // An empty pattern would also insert text around "ab".
    EXPECT_EQ(world.project.replaceResourcesPaths("U", "ab ./a.png"), "ab U/a.png");
    EXPECT_EQ(world.errors(),
              std::vector<std::string>({"Resource reference \"http://[bad\" is not an address: "
                                        "left as it is in the e-mail export"}));
    // The refused reference must not be sent to the rewriter either: only the address made from
    // "./a.png" is listed.
    const Json::Value urls =
            json(world.callsTo(MessageCodes::S3UrlReplacerController)[0].text)["urls"];
    EXPECT_EQ(text(urls), "[\"U/a.png\"]\n");
}

// Without an answer from the address rewriter the rewritten HTML is kept, not emptied.
TEST(ProjectExportTest, HtmlIsKeptWhenTheAddressRewriterGivesNoContent)
{
    ExportWorld world;
    world.inUse = {"./a.png"};
    // Replaces the default answer with an empty text, which holds no "content" member.
    world.rewriter.replies[S3UrlReplacerController::ReplaceS3UrlsMessage] =
            [](const std::string &) { return std::string(); };
    EXPECT_EQ(world.project.replaceResourcesPaths("U", "<img src=\"./a.png\">"),
              "<img src=\"U/a.png\">");
    // Keeping the HTML does not hide the problem: it is still reported, once.
    EXPECT_EQ(world.errors().size(), 1u);
}

} // namespace
