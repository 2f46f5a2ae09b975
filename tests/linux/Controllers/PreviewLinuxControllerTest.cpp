/*
 * Checks how the preview controller finds browsers in desktop entries, has the project exported
 * and opens the current page. Messages travel over one dispatcher: small receivers with fixed
 * answers play the other controllers, while the file-system controller is the real one with two of
 * its requests noted down. They share a journal whose order of entries shows the sequence of
 * steps. Browsers have to be looked up with InitBrowsersInfoMessage before a title can select one
 * in RunPreviewInBrowserMessage. The XDG data and config folders point into a fresh folder per
 * test, whereas the preview folder depends on the process.
 */
#include "PreviewLinuxController.h"

#include "AppController.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "MultipageController.h"
#include "PreviewController.h"
#include "ProjectController.h"
#include "TestEnvironment.h"

#include <QImage>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;

namespace {

using Strings = std::vector<std::string>;

// Null from getenv is turned into an empty string, which a std::string could not be built from
// directly.
std::string env(const char *name)
{
    const char *value = getenv(name);
    return value ? value : "";
}

std::string text(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

bool waitForFile(const std::string &path)
{
    // The wait ends after 600 pauses of 50 ms, about 30 seconds, so a launch that never happens
    // fails the test instead of hanging it.
    for (int i = 0; i < 600 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(path);
}

// Returns the launched program's arguments in order, read from the JSON array in its record file.
Strings recordedArguments(const std::string &path)
{
    Strings out;
    for (const Json::Value &v : JsonHelper::ReadStringToJson(readFile(path)))
        out.push_back(v.asString());
    return out;
}

// Every routed message that the test wants to see, in order: "code:type request".
struct Journal
{
    Strings lines;
    void add(int type, const std::string &request)
    {
        // An empty request still leaves the blank after the code, as in the entry "11113 " that
        // the tests compare with.
        lines.push_back(std::to_string(type) + " " + request);
    }
};

// Stands in for the neighbours that are not built here: the flow controller (11113), the
// project controller (10100, and 10109 writing every page as its lower-case file) and the
// page manager (32112).
class Neighbour : public MessageReceiver
{
public:
    // Maps a message code to its fixed reply; an empty reply means the request itself is sent
    // back. The journal is kept as a bare pointer and must outlive this object.
    Neighbour(DispatcherManager *d, Journal *journal, std::map<int, std::string> answers)
        : MessageReceiver(d)
    {
        for (const auto &answer : answers) {
            // Code and reply are copied into locals and captured by value, since the handlers run
            // long after the answers parameter is gone.
            const int type = answer.first;
            const std::string reply = answer.second;
            AddHandler(type, [this, journal, type, reply](const std::string &request) {
                journal->add(type, request);
                if (type == ProjectController::ExportAsWebProjectDataMessage)
                    exportPages(JsonHelper::getString(JsonHelper::readObject(request), "path"));
                return reply.empty() ? request : reply;
            });
        }
    }
    // Read at the moment of an export, so it has to be filled in before the first export message;
    // the constructor leaves it null.
    Json::Value project;
    // Collects the folders that still held a file of an earlier export when a new one began.
    Strings staleAtExport;

private:
    void exportPages(const std::string &folder)
    {
        // This check must come before the write of stale.html below. Each export plants that file,
        // so the next one finds it unless the folder was removed in between.
        if (fs::exists(folder + "/stale.html"))
            staleAtExport.push_back(folder);
        fs::create_directories(folder);
        writeFile(folder + "/stale.html", "old");
        // Written whatever the project holds; it is the page opened when the position is empty.
        writeFile(folder + "/email.html", "<p/>");
        // Goes two levels deep, pages and their variations. The default project gives
        // newsletter.html, offers.html and "summer sale.html".
        for (const Json::Value &page : project["pages"]) {
            write(folder, page["name"].asString());
            for (const Json::Value &variation : page["pages"])
                write(folder, variation["name"].asString());
        }
    }
    // Names the real export would refuse are left out here too.
    static void write(const std::string &folder, const std::string &name)
    {
        // The cast matters where char is signed: bytes of UTF-8 letters would be negative there
        // and count as control characters.
        for (char c : name)
            if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
                return;
        if (!name.empty())
            writeFile(folder + "/" + lower(name) + ".html", "<p/>");
    }
    // Changes only A to Z, so bytes of other UTF-8 letters stay as they are and the result does
    // not depend on the locale.
    static std::string lower(std::string name)
    {
        for (char &c : name)
            c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        return name;
    }
};

class Logger : public MessageReceiver
{
public:
    explicit Logger(DispatcherManager *d)
        : MessageReceiver(d)
    {
        // Warnings are collected together with the infos, so a count of infos includes both; only
        // error messages go to the other list.
        for (int type :
             {LoggerController::LogInfoMessagesMessage, LoggerController::LogWarnMessagesMessage,
              LoggerController::LogErrorMessagesMessage})
            AddHandler(type, [this, type](const std::string &request) {
                (type == LoggerController::LogErrorMessagesMessage ? errors : infos)
                        .push_back(
                                JsonHelper::getString(JsonHelper::readObject(request), "message"));
                return request;
            });
        // Debug messages get a handler but are not kept, so they cannot disturb the counts.
        AddHandler(LoggerController::LogDebugMessagesMessage,
                   [](const std::string &request) { return request; });
    }
    Strings errors;
    Strings infos;
};

// The real file-system controller, with its 13100 and 13106 requests written to the journal.
class JournalFiles : public FileSystemLinuxController
{
public:
    JournalFiles(DispatcherManager *d, Journal *journal)
        : FileSystemLinuxController(d)
        , m_journal(journal)
    { }
    std::string OpenFile(const std::string &request) override
    {
        // Noted before the real work starts, so the journal keeps the order in which requests
        // arrived. The base method then really launches the program.
        m_journal->add(FileSystemController::OpenFileMessage, request);
        return FileSystemLinuxController::OpenFile(request);
    }
    std::string RemoveDir(const std::string &request) override
    {
        // The folder is really deleted afterwards, which the check for stale files depends on.
        m_journal->add(FileSystemController::RemoveDirMessage, request);
        return FileSystemLinuxController::RemoveDir(request);
    }

private:
    Journal *m_journal;
};

// The preview controller with its menu entries kept instead of handed to a main window.
class TestPreview : public PreviewLinuxController
{
public:
    using PreviewLinuxController::PreviewLinuxController;
    // Pairs of name and icon size in the order of the calls; a size of 0 by 0 stands for an entry
    // without an icon.
    std::vector<std::pair<std::string, QSize>> added;

protected:
    void addBrowser(const QString &name, const QPixmap &icon) override
    {
        added.push_back({name.toStdString(), icon.size()});
    }
};

// The journal and the dispatcher are declared before the receivers that hold their addresses, so
// they are built first and destroyed last.
struct PreviewTest : ::testing::Test
{
    std::string dir = TestEnvironment::makeTempDir("preview");
    std::string apps = dir + "/data/applications";
    std::string systemApps = dir + "/system/applications";
    std::string recorder = TestEnvironment::sourceDir() + "/tests/peers/argv_recorder.py";
    Journal journal;
    DispatcherManager dispatcher;
    Logger logger {&dispatcher};
    JournalFiles files {&dispatcher, &journal};
    Neighbour flow {&dispatcher, &journal, {{AppController::UpdateProjectActionMessage, "{}"}}};
    // Replaced neighbours are detached but stay alive until the test ends.
    std::vector<std::unique_ptr<Neighbour>> neighbours;
    // Points into the list above without owning anything. The objects live on the heap, so growth
    // of the vector does not move them.
    Neighbour *current = nullptr;
    TestPreview preview {nullptr, &dispatcher};

    void SetUp() override
    {
        // Only this test's folders are searched: no browser of the machine takes part.
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (dir + "/system").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (dir + "/etc").c_str(), 1);
        // Both folders exist even when a test puts no entry in them, which keeps an empty folder
        // apart from a missing one.
        fs::create_directories(apps);
        fs::create_directories(systemApps);
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::AppController, &flow);
        dispatcher.AttachReceiver(MessageCodes::PreviewController, &preview);
        setProject(JsonHelper::ReadStringToJson(
                R"({"pages":[{"name":"Newsletter","pages":[]},
                             {"name":"Offers","pages":[{"name":"Summer Sale"}]}]})"));
        // Position [0] is the first page, Newsletter, and stays in force unless a test sets
        // another.
        setPosition("[0]");
    }
    // The project controller's stand-in answers 10100 with value and exports its pages.
    void setProject(const Json::Value &value)
    {
        // The earlier neighbour has to give up the code before the new one takes it; on the first
        // call there is none yet.
        dispatcher.DeAttachReceiver(MessageCodes::ProjectController);
        neighbours.push_back(std::make_unique<Neighbour>(
                &dispatcher, &journal,
                std::map<int, std::string> {
                        {ProjectController::GetProjectDataMessage, text(value)},
                        {ProjectController::ExportAsWebProjectDataMessage, ""}}));
        current = neighbours.back().get();
        // The same value is both the answer to 10100 and the source of the exported files, so the
        // two cannot disagree.
        current->project = value;
        dispatcher.AttachReceiver(MessageCodes::ProjectController, current);
    }
    // The position is raw JSON pasted into the reply: [1,0] means the second page and its first
    // variation.
    void setPosition(const std::string &position)
    {
        dispatcher.DeAttachReceiver(MessageCodes::MultipageController);
        neighbours.push_back(std::make_unique<Neighbour>(
                &dispatcher, &journal,
                std::map<int, std::string> {{MultipageController::GetCurrentPageMessage,
                                             "{\"position\":" + position + "}"}}));
        dispatcher.AttachReceiver(MessageCodes::MultipageController, neighbours.back().get());
    }
    // The default types are the pair a browser must claim. Extra text follows the last line, so
    // each extra key has to end with a line break.
    void entry(const std::string &folder, const std::string &id, const std::string &name,
               const std::string &exec, const std::string &extra = "",
               const std::string &mime = "x-scheme-handler/https;text/html;")
    {
        writeFile(folder + "/" + id,
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec
                          + "\nMimeType=" + mime + "\n" + extra);
    }
    // The additional text is inserted unquoted before %u and needs its own leading blank; the
    // address always comes last.
    std::string recorderExec(const std::string &record, const std::string &more = "")
    {
        return "/usr/bin/python3 " + recorder + " " + record + more + " %u";
    }
    std::string route(int type, const std::string &request)
    {
        // Routing overwrites its text with the reply, so the caller's request is copied first.
        std::string t = request;
        dispatcher.RouteMessage(MessageCodes::PreviewController, type, t);
        return t;
    }
    std::string previewFolder()
    {
        // SetUp does not change the cache variable and the process id is constant, so all tests of
        // one run share this folder and files of an earlier test may still be there.
        return env("XDG_CACHE_HOME") + "/Brightfen Software/Postwright/" + std::to_string(getpid())
                + "/preview";
    }
    // Matches the code only at the start of an entry. Skipping six characters drops a five-digit
    // code and the blank, so "13100 {...}" leaves the bare request; a code of another length would
    // be cut wrongly.
    Strings journalOf(int type)
    {
        Strings out;
        for (const std::string &line : journal.lines)
            if (line.rfind(std::to_string(type) + " ", 0) == 0)
                out.push_back(line.substr(6));
        return out;
    }
};

TEST_F(PreviewTest, FindsBrowsersFromDesktopEntriesInMimeappsThenIdOrder)
{
    // The icon is deliberately larger than the 32 by 32 expected in the menu, so the result shows
    // that it was scaled down.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(dir + "/fav.png")));
    entry(apps, "a-plain.desktop", "Alpha", "alpha %u");
    entry(apps, "b-hidden.desktop", "Hidden", "hidden %u", "Hidden=true\n");
    entry(apps, "c-nodisplay.desktop", "NoDisplay", "nodisplay %u", "NoDisplay=true\n");
    entry(apps, "d-tryexec.desktop", "TryExec", "tryexec %u", "TryExec=/nonexistent/prog\n");
    // This entry and the next claim one of the two required types each, so neither may be offered.
    entry(apps, "e-text.desktop", "TextOnly", "text %u", "", "text/html;");
    entry(apps, "e-scheme.desktop", "SchemeOnly", "scheme %u", "", "x-scheme-handler/https;");
    entry(apps, "f-fav.desktop", "Fav", "fav %u", "Icon=" + dir + "/fav.png\n");
    entry(apps, "g-dup.desktop", "Alpha", "alpha2 %u");
    entry(apps, "i-bad.desktop", "Unterminated", "\"bad %u");
    entry(systemApps, "h-system.desktop", "System", "system %u");
    // The user's hidden entry shadows the system entry of the same id.
    entry(systemApps, "b-hidden.desktop", "HiddenSystem", "hidden %u");
    // The added associations come first in their listed order, and the missing id is skipped. The
    // default application is not moved to the front: a-plain follows with the remaining entries in
    // id order.
    writeFile(env("XDG_CONFIG_HOME") + "/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=a-plain.desktop\n"
              "[Added Associations]\n"
              "x-scheme-handler/https=h-system.desktop;missing.desktop;f-fav.desktop;\n");

    EXPECT_EQ(route(PreviewController::InitBrowsersInfoMessage, ""), "{\"success\":true}\n");
    // Discovery order: h-system, f-fav, a-plain, g-dup; the menu gets the last found first.
    const std::vector<std::pair<std::string, QSize>> expected = {{"Alpha", QSize(0, 0)},
                                                                 {"Alpha", QSize(0, 0)},
                                                                 {"Fav", QSize(32, 32)},
                                                                 {"System", QSize(0, 0)}};
    EXPECT_EQ(preview.added, expected);
    // Both Alpha entries are in the menu, but the name can stand for one id here: g-dup was found
    // after a-plain and replaces it.
    EXPECT_EQ(preview.browsers(),
              "{\"Alpha\":\"g-dup.desktop\",\"Fav\":\"f-fav.desktop\","
              "\"System\":\"h-system.desktop\"}\n");
    EXPECT_TRUE(logger.errors.empty());
    // Entries claiming both types but unusable are named in the log.
    EXPECT_EQ(logger.infos.size(), 4u);
}

TEST_F(PreviewTest, WithoutApplicationsFoldersNothingIsOfferedAndTheDefaultStillWorks)
{
    // The controller already exists at this point, so the test also requires that the variables
    // are read when the message arrives, not at construction.
    setenv("XDG_DATA_HOME", (dir + "/none").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir + "/none2").c_str(), 1);
    EXPECT_EQ(route(PreviewController::InitBrowsersInfoMessage, ""), "{\"success\":false}\n");
    EXPECT_TRUE(preview.added.empty());
    // An empty title asks for the default handler, so an empty browser list does not stop the
    // preview.
    EXPECT_EQ(route(PreviewController::RunPreviewInBrowserMessage, "{\"title\":\"\"}"),
              "{\"success\":true}\n");
    EXPECT_EQ(journalOf(FileSystemController::OpenFileMessage),
              Strings {"{\"app\":\"\",\"path\":\"" + previewFolder() + "/newsletter.html\"}\n"});
}

TEST_F(PreviewTest, LaunchesTheChosenBrowserWithTheExportedPage)
{
    const std::string record = dir + "/argv.json";
    entry(apps, "pw-recorder.desktop", "Recorder", recorderExec(record));
    ASSERT_EQ(route(PreviewController::InitBrowsersInfoMessage, ""), "{\"success\":true}\n");

    // The second row picks Summer Sale below Offers, whose file name is in lower case with the
    // blank kept. The empty position opens email.html.
    const std::pair<std::string, std::string> rows[] = {
            {"[0]", "newsletter.html"},
            {"[1,0]", "summer sale.html"},
            {"[]", "email.html"},
    };
    for (const auto &row : rows) {
        setPosition(row.first);
        // A record left from the round before would end the wait at once and show the wrong page.
        fs::remove(record);
        journal.lines.clear();
        EXPECT_EQ(route(PreviewController::RunPreviewInBrowserMessage, "{\"title\":\"Recorder\"}"),
                  "{\"success\":true}\n");
        const std::string page = previewFolder() + "/" + row.second;
        ASSERT_TRUE(waitForFile(record)) << row.first;
        // The entry uses %u, so the program receives a file address in which the blank of "summer
        // sale.html" appears as %20.
        EXPECT_EQ(recordedArguments(record),
                  Strings {QUrl::fromLocalFile(QString::fromStdString(page))
                                   .toString(QUrl::FullyEncoded)
                                   .toStdString()});
        // The project is brought up to date, the old preview removed, then exported.
        ASSERT_EQ(journal.lines.size(), 6u);
        EXPECT_EQ(journal.lines[0], "11113 ");
        EXPECT_EQ(journal.lines[1], "13106 {\"path\":\"" + previewFolder() + "\"}\n");
        EXPECT_EQ(journal.lines[2], "10109 {\"path\":\"" + previewFolder() + "\"}\n");
        // Opening comes last, after the export has written the page. Entries 3 and 4 are not
        // compared, which leaves the order of the steps between export and launch open.
        EXPECT_EQ(journal.lines[5],
                  "13100 {\"app\":\"pw-recorder.desktop\",\"path\":\"" + page + "\"}\n");
    }
    // Every export found the folder emptied first.
    EXPECT_TRUE(current->staleAtExport.empty());
    EXPECT_TRUE(logger.errors.empty());
}

TEST_F(PreviewTest, ShellSyntaxInExecIsNeverRunThroughAShell)
{
    const std::string record = dir + "/argv.json";
    entry(apps, "pw-tricky.desktop", "Tricky",
          recorderExec(record,
                       " ; touch " + dir + "/m1 `touch " + dir + "/m2` $(touch " + dir
                               + "/m3) | touch " + dir + "/m4 &&"));
    ASSERT_EQ(route(PreviewController::InitBrowsersInfoMessage, ""), "{\"success\":true}\n");
    EXPECT_EQ(route(PreviewController::RunPreviewInBrowserMessage, "{\"title\":\"Tricky\"}"),
              "{\"success\":true}\n");
    ASSERT_TRUE(waitForFile(record));
    const std::string url =
            QUrl::fromLocalFile(QString::fromStdString(previewFolder() + "/newsletter.html"))
                    .toString(QUrl::FullyEncoded)
                    .toStdString();
    // Without a shell the text is merely split at blanks: the backtick command becomes two
    // arguments, the operators are ordinary words and the address stays last.
    EXPECT_EQ(recordedArguments(record),
              (Strings {";", "touch", dir + "/m1", "`touch", dir + "/m2`", "$(touch", dir + "/m3)",
                        "|", "touch", dir + "/m4", "&&", url}));
    for (const char *mark : {"/m1", "/m2", "/m3", "/m4"})
        EXPECT_FALSE(fs::exists(dir + mark)) << mark;
}

TEST_F(PreviewTest, OnlyABrowserOfTheListCanBeLaunched)
{
    const std::string record = dir + "/argv.json";
    // The listed browser records to a different file, so the other record can appear only if one
    // of the two unlisted entries was started.
    entry(apps, "pw-listed.desktop", "Listed", recorderExec(dir + "/listed.json"));
    entry(apps, "pw-sneaky.desktop", "Sneaky", recorderExec(record), "NoDisplay=true\n");
    entry(apps, "pw-other.desktop", "Other", recorderExec(record), "", "text/plain;");
    ASSERT_EQ(route(PreviewController::InitBrowsersInfoMessage, ""), "{\"success\":true}\n");
    ASSERT_EQ(preview.browsers(), "{\"Listed\":\"pw-listed.desktop\"}\n");

    // Covers names and ids of unlisted entries, a listed name in the wrong case and an empty
    // title. All six fall back to the default handler with an empty app, and the reply is still
    // success.
    for (const char *title :
         {"Sneaky", "pw-sneaky.desktop", "Other", "pw-other.desktop", "listed", ""}) {
        journal.lines.clear();
        Json::Value request(Json::objectValue);
        request["title"] = title;
        EXPECT_EQ(route(PreviewController::RunPreviewInBrowserMessage, text(request)),
                  "{\"success\":true}\n")
                << title;
        EXPECT_EQ(journalOf(FileSystemController::OpenFileMessage),
                  Strings {"{\"app\":\"\",\"path\":\"" + previewFolder() + "/newsletter.html\"}\n"})
                << title;
    }
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(PreviewTest, RefusesMissingTitlesAndPageNamesThatLeaveThePreviewFolder)
{
    // A missing title differs from an empty one: the reply is an empty text, not a success value
    // of false.
    EXPECT_EQ(route(PreviewController::RunPreviewInBrowserMessage, "{}"), "");
    EXPECT_EQ(logger.errors, Strings {"Missing \"title\" param on RunPreviewInBrowser"});
    // The project update is sent before the title is examined, but the old preview is not removed
    // and no export begins.
    EXPECT_EQ(journal.lines, Strings {"11113 "});

    for (const char *name : {"../evil", "a/b", "x\\y", "tab\there", ""}) {
        Json::Value value = JsonHelper::ReadStringToJson(R"({"pages":[{"name":""}]})");
        // Assigned to the parsed value instead of pasted into the text, so the JSON writer escapes
        // the backslash and the tab.
        value["pages"][0]["name"] = name;
        setProject(value);
        logger.errors.clear();
        journal.lines.clear();
        EXPECT_EQ(route(PreviewController::RunPreviewInBrowserMessage, "{\"title\":\"\"}"),
                  "{\"success\":false}\n")
                << name;
        // The request ends before the launch step: no page is opened, and one error explains the
        // refusal.
        EXPECT_TRUE(journalOf(FileSystemController::OpenFileMessage).empty()) << name;
        EXPECT_EQ(logger.errors.size(), 1u) << name;
    }
}

} // namespace
