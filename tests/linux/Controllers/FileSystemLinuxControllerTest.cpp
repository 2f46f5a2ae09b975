/*
 * Sends JSON requests through a real dispatcher to the Linux file-system controller and checks
 * replies, files on disk and log lines. RouteMessage leaves the reply in the text that carried the
 * request, so the helpers write JSON, route it and parse the same string again. Launches are
 * observed through a small Python recorder that dumps its arguments to a file; the launched
 * program is detached, so a test polls for that file before reading it. Expected paths are built
 * from the XDG variables of the process, which must be set before the tests run. The last test
 * starts its own binary again as a child.
 */
#include "FileSystemLinuxController.h"
#include "DispatcherManager.h"
#include "ErrorLog.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "LinuxUtils.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;

namespace {

// Writes its arguments after the first (the record file) as a JSON array, atomically.
const char kRecorder[] = R"(import json, os, sys
out = sys.argv[1]
with open(out + ".tmp", "w") as f:
    json.dump(sys.argv[2:], f)
os.rename(out + ".tmp", out)
)";

// An unset variable reads as an empty string, because building a std::string from a null pointer
// is undefined. The desktop test relies on this to tell parent from child.
std::string env(const char *name)
{
    const char *value = getenv(name);
    return value ? value : "";
}

// Waits (bounded) for a file that a detached program writes.
bool waitForFile(const std::string &path)
{
    // 600 rounds of 50 ms give up after about 30 seconds. Existence is enough to know the content
    // is complete, since the recorder writes a .tmp file and renames it into place.
    for (int i = 0; i < 600 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(path);
}

// The recorder leaves out its own record path, so element 0 is the first argument that followed it
// in the command.
std::vector<std::string> recordedArguments(const std::string &path)
{
    std::vector<std::string> out;
    for (const Json::Value &v : JsonHelper::ReadStringToJson(readFile(path)))
        out.push_back(v.asString());
    return out;
}

// The dispatcher is declared first because the log and the controller take its address when built;
// members are destroyed in reverse, so it also outlives them.
struct FileSystemLinuxControllerTest : ::testing::Test
{
    DispatcherManager dispatcher;
    ErrorLog log {&dispatcher};
    FileSystemLinuxController files {&dispatcher};
    std::string dir = TestEnvironment::makeTempDir("fsl");

    void SetUp() override
    {
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &log);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
    }
    Json::Value send(int type, const Json::Value &request)
    {
        // A named string is needed here: routing replaces its content, and the request is gone
        // once the call returns.
        std::string text = JsonHelper::WriteJsonToString(request);
        dispatcher.RouteMessage(MessageCodes::FileSystemController, type, text);
        return JsonHelper::readObject(text);
    }
    // An id without a path comes back as an empty string, which the last rows of the path table
    // count on.
    std::string pathOf(int id)
    {
        Json::Value request(Json::objectValue);
        request["path_id"] = id;
        return JsonHelper::getString(send(FileSystemController::PathToMessage, request), "path");
    }
    // A desktop entry in the user's applications folder.
    std::string writeEntry(const std::string &id, const std::string &exec,
                           const std::string &mime = "text/html;x-scheme-handler/https;")
    {
        // The exec text is pasted in raw, so a line break inside it starts another key. The
        // refusal test adds NoDisplay and TryExec this way.
        const std::string file = env("XDG_DATA_HOME") + "/applications/" + id;
        writeFile(file,
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + exec
                          + "\nMimeType=" + mime + "\n");
        return file;
    }
    Json::Value open(const std::string &path, const std::string &app)
    {
        Json::Value request(Json::objectValue);
        request["path"] = path;
        request["app"] = app;
        return send(FileSystemController::OpenFileMessage, request);
    }
};

TEST_F(FileSystemLinuxControllerTest, PathIdsFollowTheInstallationLayoutAndQtLocations)
{
    const std::string cache = env("XDG_CACHE_HOME") + "/Brightfen Software/Postwright";
    const std::string data = env("XDG_DATA_HOME") + "/Brightfen Software/Postwright";
    // The work folder ends in the process id, so with id 4242 it is the cache folder plus /4242
    // and two running processes do not share it.
    const std::string work = cache + "/" + std::to_string(QCoreApplication::applicationPid());
    // The comparison is made on plain text, so dot parts and doubled slashes have to be taken out
    // of the expected folder first.
    const std::string share =
            QDir::cleanPath(QString::fromStdString(TestEnvironment::shareDir())).toStdString();
    // Rows with /../ expect the path exactly as joined, not normalised; a controller that cleaned
    // its answers would fail them. The last three ids must yield an empty string.
    const std::pair<int, std::string> rows[] = {
            {FileSystemController::AppResourcesPath, share},
            {FileSystemController::CachePath, cache},
            {FileSystemController::WorkFolderPath, work},
            {FileSystemController::CompressFolderPath, work + "/compress_folder"},
            {FileSystemController::DecompressFolderPath, work + "/decompress_folder"},
            {FileSystemController::DataPath, data},
            {FileSystemController::LogFilePath, data + "/pwtlog.txt"},
            {FileSystemController::DefaultSharedSettingsPath, share + "/SharedSettings.bfs"},
            {FileSystemController::SharedSettingsPath, data + "/../Common/SharedSettings.bfs"},
            {FileSystemController::WorkResourcesPath, work + "/resources"},
            {FileSystemController::ProfilesFilePath, data + "/../Postwright/profiles.data"},
            {FileSystemController::ListsFilePath, data + "/../Postwright/lists.data"},
            {13199, ""},
            {13212, ""},
            {0, ""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(pathOf(row.first), row.second) << row.first;
    // Resolving creates nothing.
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(data));
}

TEST_F(FileSystemLinuxControllerTest, PathsThroughMissingFoldersWorkWithAFreshHome)
{
    // "X/Postwright/.." before X/Postwright exists: the file services clean the path first.
    const std::string settings = pathOf(FileSystemController::SharedSettingsPath);
    // One request object serves the whole test. The content set for the profiles file stays in it
    // and is also what the later write into the work folder sends.
    Json::Value request(Json::objectValue);
    request["path"] = settings;
    const std::string folder = JsonHelper::getString(
            send(FileSystemController::DeleteLastPathComponentMessage, request), "path");
    request["path"] = folder;
    EXPECT_TRUE(JsonHelper::getBool(send(FileSystemController::CreateDirectoryMessage, request),
                                    "success"));
    // Checked at the clean location: the operating system cannot resolve Postwright/.. while
    // Postwright is missing, so creating Common works only if the path was reduced beforehand.
    EXPECT_TRUE(fs::is_directory(env("XDG_DATA_HOME") + "/Brightfen Software/Common"));

    request["path"] = pathOf(FileSystemController::ProfilesFilePath);
    request["content"] = "[]";
    EXPECT_TRUE(JsonHelper::getBool(send(FileSystemController::SetFileContentsMessage, request),
                                    "success"));
    EXPECT_EQ(readFile(env("XDG_DATA_HOME") + "/Brightfen Software/Postwright/profiles.data"),
              "[]");

    // The work folder is created by the first write and removed by 13121.
    request["path"] = pathOf(FileSystemController::CompressFolderPath) + "/project.json";
    EXPECT_TRUE(JsonHelper::getBool(send(FileSystemController::SetFileContentsMessage, request),
                                    "success"));
    EXPECT_TRUE(fs::exists(pathOf(FileSystemController::WorkFolderPath)));
    std::string text;
    // This form names just the message type, without a controller code. The text goes in empty and
    // has to come back empty.
    dispatcher.RouteMessage(FileSystemController::CleanTempFolderMessage, text);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(fs::exists(pathOf(FileSystemController::WorkFolderPath)));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileSystemLinuxControllerTest, OpensAFileWithADesktopEntryWithoutAShell)
{
    const std::string recorder = dir + "/recorder.py";
    writeFile(recorder, kRecorder);
    const std::string record = dir + "/argv.json";
    // Shell syntax in Exec stays plain text: no substitution, no second command.
    writeEntry("pw-recorder.desktop",
               "/usr/bin/python3 " + recorder + " " + record + " \"\\\\$(touch " + dir
                       + "/m1)\" `touch " + dir + "/m2` ; touch " + dir + "/m3 && %f");
    // The blank in the name shows whether the path stays one argument or is split on its way to
    // the program.
    const std::string page = dir + "/my page.html";
    writeFile(page, "<p/>");

    // Success is reported without waiting for the program to finish, hence the separate wait for
    // its record.
    EXPECT_TRUE(JsonHelper::getBool(open(page, "pw-recorder.desktop"), "success"));
    ASSERT_TRUE(waitForFile(record));
    // The quoted part is unescaped twice: the entry file holds \\$(, the key-file string rule
    // makes that \$( and the Exec quoting rule makes it $(. Unquoted text splits at blanks, so the
    // backtick command arrives as two pieces, and %f becomes the page path with its blank kept.
    EXPECT_EQ(recordedArguments(record),
              (std::vector<std::string> {"$(touch " + dir + "/m1)", "`touch", dir + "/m2`", ";",
                                         "touch", dir + "/m3", "&&", page}));
    // A shell would have created m1 and m2 through command substitution and m3 as a separate
    // command.
    for (const char *mark : {"/m1", "/m2", "/m3"})
        EXPECT_FALSE(fs::exists(dir + mark)) << mark;
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileSystemLinuxControllerTest, RefusesEntriesThatAreNoBrowsers)
{
    writeFile(dir + "/page.html", "<p/>");
    // All the entries touch this one file, so a single check at the end covers every refused
    // launch.
    const std::string mark = dir + "/ran";
    writeEntry("pw-text.desktop", "/usr/bin/touch " + mark, "text/plain;");
    writeEntry("pw-hidden.desktop", "/usr/bin/touch " + mark + "\nNoDisplay=true");
    writeEntry("pw-tryexec.desktop", "/usr/bin/touch " + mark + "\nTryExec=/nonexistent/prog");
    writeFile(dir + "/stray.desktop",
              "[Desktop Entry]\nType=Application\nExec=/usr/bin/touch " + mark
                      + "\nMimeType=text/html;x-scheme-handler/https;\n");
    for (const std::string &app :
         {std::string("pw-text.desktop"), std::string("pw-hidden.desktop"),
          std::string("pw-tryexec.desktop"), std::string("missing.desktop"),
          std::string("../stray.desktop"), dir + "/stray.desktop", std::string("/usr/bin/touch")}) {
        // Cleared in each round so that the count of one below belongs to this app alone: a
        // refusal logs exactly one line.
        log.lines.clear();
        EXPECT_FALSE(JsonHelper::getBool(open(dir + "/page.html", app), "success")) << app;
        EXPECT_EQ(log.lines.size(), 1u) << app;
    }
    EXPECT_FALSE(fs::exists(mark));
}

TEST(LinuxUtilsExec, SplitsExecByTheDesktopEntryQuotingRules)
{
    const QString path = "/tmp/a b/p.html";
    const QString url = "file:///tmp/a%20b/p.html";
    // %u and %U give the encoded address, %f and %F the plain path, and without a field code the
    // path is appended. %i, %c and %k vanish, %% becomes one percent sign, and "" survives as an
    // empty argument. Single quotes do not group. An empty list means the command is unusable: an
    // open quote, or no program name. Only the quoting rule applies here, as no entry file is
    // read.
    const std::pair<QString, QStringList> rows[] = {
            {"browser %u", {"browser", url}},
            {"browser %U --new", {"browser", url, "--new"}},
            {"browser --file=%f", {"browser", "--file=" + path}},
            {"browser %F %i %c %k", {"browser", path}},
            {"browser", {"browser", path}},
            {"\"/opt/my app/bin\" -x \"a \\\"q\\\" \\$HOME \\\\\"",
             {"/opt/my app/bin", "-x", "a \"q\" $HOME \\", path}},
            {"b 100%% %f", {"b", "100%", path}},
            {"b \"\" %f", {"b", "", path}},
            {"b 'single quoted' %f", {"b", "'single", "quoted'", path}},
            {"b \"unterminated %f", {}},
            {"%f", {}},
            {"", {}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(LinuxUtils::execArguments(row.first, path), row.second)
                << row.first.toStdString();
}

// Default opening goes through the desktop (xdg-open), which the offscreen platform lacks:
// this part runs in a child of this test binary under xvfb-run with the xcb platform.
TEST(FileSystemLinuxDesktop, OpensLocalFilesAndWebAddressesWithTheDefaultHandler)
{
    // The variable selects the role: without it the test is the parent that prepares the folder
    // and starts the child, with it the child that sends the messages. Its value is the folder
    // both share.
    if (env("PW_XCB_CHILD").empty()) {
        const std::string dir = TestEnvironment::makeTempDir("xdg");
        writeFile(dir + "/recorder.py", kRecorder);
        // This xdg-open replacement names each record after the number of files already in rec, so
        // the first launch writes 0.json and the second 1.json.
        writeFile(dir + "/bin/xdg-open",
                  "#!/bin/sh\nn=$(ls " + dir
                          + "/rec | wc -l)\n"
                            "exec /usr/bin/python3 "
                          + dir + "/recorder.py " + dir + "/rec/$n.json \"$@\"\n");
        // Without the execute permission the search through PATH would pass over the script.
        fs::permissions(dir + "/bin/xdg-open", fs::perms::owner_all);
        fs::create_directories(dir + "/rec");
        writeFile(dir + "/my page.html", "<p/>");
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        // The folder with the replacement comes first in PATH so that it wins over an installed
        // xdg-open. $PATH stands outside the single quotes because the shell has to expand it. The
        // filter limits the child to this suite, and its output is kept for the failure message
        // below.
        const int status = TestEnvironment::run(
                "xvfb-run -a env QT_QPA_PLATFORM=xcb PW_XCB_CHILD='" + dir + "' PATH='" + dir
                + "/bin':\"$PATH\" '" + self + "' --gtest_filter=FileSystemLinuxDesktop.* >'" + dir
                + "/child.log' 2>&1");
        ASSERT_EQ(status, 0) << readFile(dir + "/child.log");
        ASSERT_TRUE(waitForFile(dir + "/rec/0.json"));
        ASSERT_TRUE(waitForFile(dir + "/rec/1.json"));
        std::vector<std::string> seen = {recordedArguments(dir + "/rec/0.json").at(0),
                                         recordedArguments(dir + "/rec/1.json").at(0)};
        // Sorting puts the file address before the https one, so the comparison does not depend on
        // which launch got which number.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen,
                  (std::vector<std::string> {"file://" + dir + "/my%20page.html",
                                             "https://example.invalid/a?b=1"}));
        return;
    }
    const std::string dir = env("PW_XCB_CHILD");
    DispatcherManager dispatcher;
    FileSystemLinuxController files(&dispatcher);
    dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
    // With no app in the request the controller uses the default handler instead of a desktop
    // entry.
    std::string text = "{\"path\":\"" + dir + "/my page.html\"}";
    dispatcher.RouteMessage(FileSystemController::OpenFileMessage, text);
    EXPECT_EQ(text, "{\"success\":true}\n");
    // Wait for the first launch to be recorded before the next one numbers its record.
    ASSERT_TRUE(waitForFile(dir + "/rec/0.json"));
    text = "{\"url\":\"https://example.invalid/a?b=1\"}";
    dispatcher.RouteMessage(FileSystemController::OpenURLMessage, text);
    EXPECT_EQ(text, "{\"success\":true}\n");
}

} // namespace
