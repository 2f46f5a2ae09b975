/*
 * Drives the file system controller through a dispatcher with JSON requests, then checks the
 * answer, the log and what is really on disk. A subclass supplies the platform paths and records
 * application launches instead of performing them, which lets a test move the work folder. The
 * fixture attaches the log and the controller before a test body runs. A request normally goes
 * through success or answer to send and then route, which gives back the text the dispatcher left
 * in place of the request. The log gathers lines across a whole test, so loops that count them
 * clear it before each case.
 */
#include "FileSystemController.h"
#include "DispatcherManager.h"
#include "ErrorLog.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;

namespace {

// The platform hooks as the desktop build resolves them: the work folder is the cache
// location plus the process id. Other ids point into the temporary HOME.
class TestFileSystem : public FileSystemController
{
public:
    using FileSystemController::FileSystemController;
    // Each id maps to a path that is computed afresh on each call. The compress folder is built by
    // calling this method again for the work folder, so it follows workOverride too and raises
    // pathCalls by 2. An id outside the three cases gives an empty string.
    std::string GetNativePath(FileSystemController::EPaths id) override
    {
        ++pathCalls;
        const std::string cache =
                QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString();
        switch (id) {
        case FileSystemController::CachePath:
            return cache;
        case FileSystemController::WorkFolderPath:
            // With no override, a cache path of /h/cache and process id 4711 give /h/cache/4711.
            return workOverride.empty() ? cache + "/" + std::to_string(getpid()) : workOverride;
        case FileSystemController::CompressFolderPath:
            return GetNativePath(FileSystemController::WorkFolderPath) + "/compress_folder";
        default:
            return std::string();
        }
    }
    // Returns true whatever it is given, so a failed OpenFile answer in these tests cannot come
    // from the launch itself.
    bool LaunchFileWithApp(const std::string &app, const std::string &path) override
    {
        launched.push_back(app + "|" + path);
        return true;
    }
    // Empty means the default work folder. It is read at each lookup, so a test can change it
    // halfway through.
    std::string workOverride;
    // Counts direct lookups as well as those made by the controller; the fixture's workFolder()
    // raises it too. Compare it only between two points with no such call in between.
    int pathCalls = 0;
    // One "app|path" entry for each launch, in order, with the path just as the controller passed
    // it on.
    std::vector<std::string> launched;
};

// The members are built in the order they are declared. The log and the controller both take the
// dispatcher's address, so the dispatcher must stay first; it is then also destroyed after them.
struct FileSystemControllerTest : ::testing::Test
{
    DispatcherManager dispatcher;
    ErrorLog log {&dispatcher};
    TestFileSystem files {&dispatcher};
    std::string dir = TestEnvironment::makeTempDir("fs");

    void SetUp() override
    {
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &log);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
    }

    // Gives back the unparsed answer, for checks on the exact text, such as the line break the
    // JSON writer adds at the end.
    std::string send(int type, const Json::Value &request)
    {
        return route(type, JsonHelper::WriteJsonToString(request));
    }
    // The dispatcher overwrites its text argument with the answer, so the request is taken by
    // value and the changed copy returned. A message that answers nothing gives "", not the
    // request. Tests call this directly to send text that is not a JSON object.
    std::string route(int type, std::string text)
    {
        dispatcher.RouteMessage(MessageCodes::FileSystemController, type, text);
        return text;
    }
    Json::Value answer(int type, const Json::Value &request)
    {
        return JsonHelper::readObject(send(type, request));
    }
    // The key is checked for first. Otherwise an answer without "success" could read as false and
    // satisfy a test that expects a refusal.
    bool success(int type, const Json::Value &request)
    {
        const Json::Value a = answer(type, request);
        EXPECT_TRUE(a.isMember("success")) << JsonHelper::WriteJsonToString(request);
        return JsonHelper::getBool(a, "success");
    }
    // Looked up on each call, so the result changes when workOverride does.
    std::string workFolder() { return files.GetNativePath(FileSystemController::WorkFolderPath); }
};

// Starting from an object value makes an empty list give {} rather than null. If a key is
// repeated, the later value wins.
Json::Value obj(std::initializer_list<std::pair<const char *, Json::Value>> members)
{
    Json::Value v(Json::objectValue);
    for (const auto &m : members)
        v[m.first] = m.second;
    return v;
}

// The requests here are about path text only; the test creates none of the files it names.
TEST_F(FileSystemControllerTest, PathTextHelpersFollowThePathLibraryRules)
{
    struct Row
    {
        // The expected answers for one path: its parent, its last component, and that component
        // without its extension.
        const char *path, *parent, *last, *stem;
    };
    // The stem is what stands before the last dot of the last component. So x.tar.gz gives x.tar,
    // .hidden gives an empty stem, and a name without a dot is kept whole. A trailing slash counts
    // as a last component of its own: /a/b/ has the parent /a/b, the last component "." and, by
    // the same rule, an empty stem.
    const Row rows[] = {{"/a/b/c.txt", "/a/b", "c.txt", "c"},
                        {"/a/x.tar.gz", "/a", "x.tar.gz", "x.tar"},
                        {"/a/.hidden", "/a", ".hidden", ""},
                        {"/a/b/", "/a/b", ".", ""},
                        {"/a", "/", "a", "a"},
                        {"a", "", "a", "a"},
                        {"/", "", "/", "/"},
                        {"/tmp/a/./b.txt", "/tmp/a/.", "b.txt", "b"}};
    for (const Row &row : rows) {
        EXPECT_EQ(answer(FileSystemController::DeleteLastPathComponentMessage,
                         obj({{"path", row.path}}))["path"],
                  row.parent)
                << row.path;
        EXPECT_EQ(answer(FileSystemController::GetLastPathComponentMessage,
                         obj({{"path", row.path}}))["path"],
                  row.last)
                << row.path;
        EXPECT_EQ(answer(FileSystemController::GetLastPathComponentMessage,
                         obj({{"path", row.path}, {"withoutFileExtension", true}}))["path"],
                  row.stem)
                << row.path;
    }
    // A project path ends up with .pwt: the extension is added when there is none, kept when it is
    // already .pwt, and replaced otherwise. Only the last extension counts, so a.b.pwt stays as it
    // is.
    const std::pair<const char *, const char *> projects[] = {{"/x/proj", "/x/proj.pwt"},
                                                              {"/x/y.pwt", "/x/y.pwt"},
                                                              {"/x/a.b.pwt", "/x/a.b.pwt"},
                                                              {"/x/a.txt", "/x/a.pwt"}};
    for (const auto &p : projects)
        EXPECT_EQ(answer(FileSystemController::NormalizeFilePathMessage,
                         obj({{"path", p.first}}))["path"],
                  p.second);

    EXPECT_EQ(answer(FileSystemController::ClearNotValidCharsInFileNameMessage,
                     obj({{"fileName", "a:b*c?.txt"}}))["fileName"],
              "abc.txt");
    // All nine refused characters go at once, while letters of more than one byte must come
    // through whole.
    EXPECT_EQ(answer(FileSystemController::ClearNotValidCharsInFileNameMessage,
                     obj({{"fileName", "\\/:*?\"<>|Ünï"}}))["fileName"],
              "Ünï");
    // Despite the message's name, a true result means that the name contains a refused character.
    // An empty name contains none and gives false.
    const std::pair<const char *, bool> names[] = {
            {"a|b", true}, {"abc", false}, {"", false}, {"x\"y", true}, {"Ünï", false}};
    for (const auto &n : names)
        EXPECT_EQ(answer(FileSystemController::CheckFileNameHasNoValidCharsMessage,
                         obj({{"fileName", n.first}}))["result"],
                  n.second)
                << n.first;

    // Each "/./" becomes "/", which needs a slash on both sides of the dot; a leading "./" and a
    // trailing "/." therefore stay.
    EXPECT_EQ(FileSystemController::normalize_path("a/./b"), "a/b");
    // One pass that does not look again at what it has replaced. In a/././b the first "/./"
    // becomes "/", and the search goes on behind that slash, where "./b" no longer matches. The
    // result is a/./b.
    EXPECT_EQ(FileSystemController::normalize_path("a/././b"), "a/./b");
    EXPECT_EQ(FileSystemController::normalize_path("./a"), "./a");
    EXPECT_EQ(FileSystemController::normalize_path("a/."), "a/.");
    // Parent steps are left alone, so a normalized path can still climb out of its folder. Checks
    // on where a path leads cannot rest on this function.
    EXPECT_EQ(FileSystemController::normalize_path("a/../b"), "a/../b");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileSystemControllerTest, MissingKeysAreLoggedWithTheirTextsAndAnswerNothing)
{
    // Each message is paired with its full log line. The texts are compared exactly, so a changed
    // wording in the controller has to be changed here too, including the GetDirListing line,
    // which has no "param".
    const std::pair<int, const char *> rows[] = {
            {FileSystemController::OpenFileMessage, "Missing \"path\" param on OpenFile"},
            {FileSystemController::OpenURLMessage, "Missing \"url\" param on OpenURL"},
            {FileSystemController::PathToMessage, "Missing \"path_id\" param on PathTo"},
            {FileSystemController::FileExistsMessage, "Missing \"path\" param on FileExists"},
            {FileSystemController::CopyFileMessage,
             "Missing \"source\" or \"target\" param on CopyFile"},
            {FileSystemController::CopyDirMessage,
             "Missing \"source\" or \"target\" param on CopyDir"},
            {FileSystemController::RemoveDirMessage, "Missing \"path\" param on RemoveDir"},
            {FileSystemController::RemoveFileMessage, "Missing \"path\" param on RemoveFile"},
            {FileSystemController::RenamePathMessage,
             "Missing \"source\" or \"target\" param on RenamePath"},
            {FileSystemController::DeleteLastPathComponentMessage,
             "Missing \"path\" param on DeleteLastPathComponent"},
            {FileSystemController::GetLastPathComponentMessage,
             "Missing \"path\" param on GetLastPathComponent"},
            {FileSystemController::CreateDirectoryMessage,
             "Missing \"path\" param on CreateDirectory"},
            {FileSystemController::SetFileContentsMessage,
             "Missing \"path\" or \"content\" param on SetFileContents"},
            {FileSystemController::UnZipToFolderMessage,
             "Missing \"zipfile\" or \"path\" param on UnZipToFolder"},
            {FileSystemController::ZipFolderMessage,
             "Missing \"zipfile\" or \"path\" param on ZipFolder"},
            {FileSystemController::GetDirListingMessage, "Missing \"path\" on GetDirListing"},
            {FileSystemController::NormalizeFilePathMessage,
             "Missing \"path\" param on NormalizeFilePath"},
            {FileSystemController::ClearNotValidCharsInFileNameMessage,
             "Missing \"fileName\" param on ClearNotValidCharsInFileName"},
            {FileSystemController::CheckFileNameHasNoValidCharsMessage,
             "Missing \"fileName\" param on CheckFileNameHasNoValidChars"},
            {FileSystemController::CheckIsDirMessage, "Missing \"path\" param on CheckIsDir"},
    };
    // A request that is no JSON object, or whose key has another type, has no keys.
    for (const char *request : {"{}", "not json", "[1]", "{\"path\":7,\"source\":[]}"}) {
        // Each request text is tried against each row. In the last one "path" is a number and
        // "source" an array, so the keys are there but are not strings; messages that look for
        // another key find it absent.
        for (const auto &row : rows) {
            log.lines.clear();
            EXPECT_EQ(route(row.first, request), "") << row.first;
            // Exactly one line for each request: a handler that logged and then carried on to a
            // second error would fail here. ASSERT also guards the index in the next check.
            ASSERT_EQ(log.lines.size(), 1u) << row.first << " " << request;
            EXPECT_EQ(log.lines[0], row.second);
        }
    }
    // Only the second key missing.
    log.lines.clear();
    // One of two required keys is not enough, and the check on the disk shows that no empty file
    // was made on the way.
    EXPECT_EQ(send(FileSystemController::SetFileContentsMessage, obj({{"path", dir + "/x"}})), "");
    EXPECT_EQ(
            log.lines,
            std::vector<std::string> {"Missing \"path\" or \"content\" param on SetFileContents"});
    EXPECT_FALSE(fs::exists(dir + "/x"));

    // 13112 and 13121 check no key.
    log.lines.clear();
    const Json::Value read =
            JsonHelper::readObject(route(FileSystemController::GetFileContentsMessage, "{}"));
    EXPECT_EQ(read["content"], "");
    // This answer reports its outcome under "sucess", not "success". That is why reads are checked
    // through answer() and not through success().
    EXPECT_EQ(read["sucess"], false);
    // The request text is not JSON, yet nothing is logged, because this message does not use its
    // text.
    EXPECT_EQ(route(FileSystemController::CleanTempFolderMessage, "anything"), "");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileSystemControllerTest, PathToResolvesOnlyKnownIds)
{
    EXPECT_EQ(answer(FileSystemController::PathToMessage,
                     obj({{"path_id", FileSystemController::CompressFolderPath}}))["path"],
              workFolder() + "/compress_folder");
    // Taken after the lookups above, which raise the count themselves.
    const int calls = files.pathCalls;
    for (int id : {13199, 13212, 0, -1, 99999})
        EXPECT_EQ(send(FileSystemController::PathToMessage, obj({{"path_id", id}})),
                  "{\"path\":\"\"}\n")
                << id;
    // The override also answers unknown ids with an empty string, so the empty path alone would
    // prove little. The unchanged count shows that the controller turned these ids down before
    // asking the platform hook.
    EXPECT_EQ(files.pathCalls, calls);
}

TEST_F(FileSystemControllerTest, ReadsAndWritesWholeFiles)
{
    // The path without the "/./" that the write below uses. Reading from here shows that both
    // spellings reach the same file.
    const std::string file = dir + "/new/deeper/page.html";
    // Into a folder that does not exist yet, through a "/./".
    EXPECT_TRUE(
            success(FileSystemController::SetFileContentsMessage,
                    obj({{"path", dir + "/new/./deeper/page.html"}, {"content", "<p>Grüße</p>"}})));
    EXPECT_EQ(readFile(file), "<p>Grüße</p>");
    Json::Value read = answer(FileSystemController::GetFileContentsMessage, obj({{"path", file}}));
    EXPECT_EQ(read["content"], "<p>Grüße</p>");
    EXPECT_EQ(read["sucess"], true);

    // A shorter content cuts the file; a NUL byte is written like any other byte.
    EXPECT_TRUE(success(FileSystemController::SetFileContentsMessage,
                        obj({{"path", file}, {"content", "x"}})));
    // One byte is left of the longer text, so the write replaced the file and did not just
    // overwrite its beginning.
    EXPECT_EQ(fs::file_size(file), 1u);
    // The length is given because the constructor would otherwise stop at the NUL and make just
    // "a".
    const std::string withNul("a\0b", 3);
    EXPECT_TRUE(success(FileSystemController::SetFileContentsMessage,
                        obj({{"path", file}, {"content", withNul}})));
    EXPECT_EQ(readFile(file), withNul);
    // The NUL has to survive the whole way: into the request's JSON, onto the disk, and back
    // through the answer's JSON.
    EXPECT_EQ(answer(FileSystemController::GetFileContentsMessage, obj({{"path", file}}))["content"]
                      .asString(),
              withNul);

    // An empty file reads as an empty success.
    writeFile(dir + "/empty", "");
    // Only the flag tells this answer from a failed read, as the content is empty in both.
    read = answer(FileSystemController::GetFileContentsMessage, obj({{"path", dir + "/empty"}}));
    EXPECT_EQ(read["content"], "");
    EXPECT_EQ(read["sucess"], true);

    // A folder or a missing file is a failure, not an empty success.
    for (const std::string &bad : {dir + "/new", dir + "/missing"}) {
        read = answer(FileSystemController::GetFileContentsMessage, obj({{"path", bad}}));
        EXPECT_EQ(read["content"], "");
        EXPECT_EQ(read["sucess"], false) << bad;
    }
    // Bytes that are not UTF-8 are reported, never handed on as other text (the JSON writer
    // would turn "\xe9 M" into U+980D); UTF-8 of every length arrives byte for byte.
    const std::pair<std::string, bool> encodings[] = {
            {"\xe9 M", false},
            {"{\"name\":\"Ren\xe9\"}", false},
            {"\xed\xa0\x80", false},
            {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa7 \xef\xbb\xbf", true},
    };
    // In the first two cases \xe9 opens a three-byte UTF-8 sequence, but a plain ASCII character
    // follows, so the text is invalid even though the rest is readable.
    for (const auto &encoding : encodings) {
        writeFile(dir + "/encoded", encoding.first);
        const std::string text = send(FileSystemController::GetFileContentsMessage,
                                      obj({{"path", dir + "/encoded"}}));
        read = JsonHelper::readObject(text);
        EXPECT_EQ(read["sucess"], encoding.second) << encoding.first;
        // Invalid input gives empty content as well as a false flag, so a caller that looks only
        // at the content gets nothing, not a damaged text.
        EXPECT_EQ(read["content"].asString(), encoding.second ? encoding.first : "");
        EXPECT_EQ(JsonHelper::getBool(read, "invalid_utf8"), !encoding.second) << text;
    }

    // A write that cannot happen (the path is a folder) fails.
    EXPECT_FALSE(success(FileSystemController::SetFileContentsMessage,
                         obj({{"path", dir + "/new"}, {"content", "x"}})));

    // A "X/../" through a folder that does not exist yet still works.
    EXPECT_TRUE(success(FileSystemController::SetFileContentsMessage,
                        obj({{"path", dir + "/notyet/../via.txt"}, {"content", "v"}})));
    // The ".." cancels the folder that was not there, so the file lands directly in the test
    // folder.
    EXPECT_EQ(readFile(dir + "/via.txt"), "v");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileSystemControllerTest, ExistsCopyRenameAndRemoveFiles)
{
    writeFile(dir + "/a/b.txt", "one");
    EXPECT_EQ(answer(FileSystemController::FileExistsMessage,
                     obj({{"path", dir + "/a/./b.txt"}}))["exists"],
              true);
    EXPECT_EQ(answer(FileSystemController::FileExistsMessage,
                     obj({{"path", dir + "/a/c.txt"}}))["exists"],
              false);
    // The link itself exists but leads nowhere. Existence is asked of the target, so the answer is
    // false.
    fs::create_symlink(dir + "/nowhere", dir + "/broken");
    EXPECT_EQ(answer(FileSystemController::FileExistsMessage,
                     obj({{"path", dir + "/broken"}}))["exists"],
              false);
    // Here "success" is the answer to the question, not a report on whether the check worked: a
    // plain file gives false without being an error.
    EXPECT_EQ(
            answer(FileSystemController::CheckIsDirMessage, obj({{"path", dir + "/a"}}))["success"],
            true);
    EXPECT_EQ(answer(FileSystemController::CheckIsDirMessage,
                     obj({{"path", dir + "/a/b.txt"}}))["success"],
              false);

    // Copy into a folder that does not exist creates it.
    EXPECT_TRUE(success(FileSystemController::CopyFileMessage,
                        obj({{"source", dir + "/a/b.txt"}, {"target", dir + "/n/m/b.txt"}})));
    EXPECT_EQ(readFile(dir + "/n/m/b.txt"), "one");
    // Never onto itself, however the target is written.
    fs::create_symlink(dir + "/a/b.txt", dir + "/link.txt");
    // The same file under its own name, with a "/./" in it, and through a symbolic link. Comparing
    // path texts would miss the link, so the check has to look at what the paths lead to.
    for (const std::string &same : {dir + "/a/b.txt", dir + "/a/./b.txt", dir + "/link.txt"})
        EXPECT_FALSE(success(FileSystemController::CopyFileMessage,
                             obj({{"source", dir + "/a/b.txt"}, {"target", same}})))
                << same;
    // Unchanged content shows that the refusal came before the target was opened for writing,
    // which would have emptied the source as well.
    EXPECT_EQ(readFile(dir + "/a/b.txt"), "one");
    // A failed copy is a failure even though an older target remains.
    writeFile(dir + "/old.txt", "old");
    EXPECT_FALSE(success(FileSystemController::CopyFileMessage,
                         obj({{"source", dir + "/missing"}, {"target", dir + "/old.txt"}})));
    EXPECT_EQ(readFile(dir + "/old.txt"), "old");
    // Copy replaces an existing target.
    EXPECT_TRUE(success(FileSystemController::CopyFileMessage,
                        obj({{"source", dir + "/a/b.txt"}, {"target", dir + "/old.txt"}})));
    EXPECT_EQ(readFile(dir + "/old.txt"), "one");

    // Rename: success only from the rename itself.
    EXPECT_TRUE(success(FileSystemController::RenamePathMessage,
                        obj({{"source", dir + "/old.txt"}, {"target", dir + "/moved.txt"}})));
    EXPECT_FALSE(fs::exists(dir + "/old.txt"));
    EXPECT_EQ(readFile(dir + "/moved.txt"), "one");
    writeFile(dir + "/full/f", "f");
    fs::create_directories(dir + "/src");
    // The target folder holds a file, and a rename does not replace a folder that has content. The
    // source must still be in place afterwards.
    EXPECT_FALSE(success(FileSystemController::RenamePathMessage,
                         obj({{"source", dir + "/src"}, {"target", dir + "/full"}})));
    EXPECT_TRUE(fs::exists(dir + "/src"));

    // Remove one file or an empty folder; a folder with content stays.
    EXPECT_FALSE(success(FileSystemController::RemoveFileMessage, obj({{"path", dir + "/full"}})));
    EXPECT_TRUE(fs::exists(dir + "/full/f"));
    EXPECT_TRUE(
            success(FileSystemController::RemoveFileMessage, obj({{"path", dir + "/moved.txt"}})));
    // This folder was created empty above and the failed rename left it so.
    EXPECT_TRUE(success(FileSystemController::RemoveFileMessage, obj({{"path", dir + "/src"}})));
    // A path that was never there counts as success, since what was asked for, its absence,
    // already holds.
    EXPECT_TRUE(success(FileSystemController::RemoveFileMessage, obj({{"path", dir + "/never"}})));
    EXPECT_FALSE(fs::exists(dir + "/moved.txt"));
    EXPECT_FALSE(fs::exists(dir + "/src"));

    // CreateDirectory: parents made; an existing folder is fine; a file is not a folder.
    EXPECT_TRUE(
            success(FileSystemController::CreateDirectoryMessage, obj({{"path", dir + "/p/q/r"}})));
    EXPECT_TRUE(
            success(FileSystemController::CreateDirectoryMessage, obj({{"path", dir + "/p/q/r"}})));
    EXPECT_FALSE(success(FileSystemController::CreateDirectoryMessage,
                         obj({{"path", dir + "/a/b.txt"}})));
    EXPECT_TRUE(fs::is_directory(dir + "/p/q/r"));
}

TEST_F(FileSystemControllerTest, CopiesFolderTreesAndMerges)
{
    writeFile(dir + "/src/top.txt", "t");
    writeFile(dir + "/src/.hidden", "h");
    writeFile(dir + "/src/sub/deep/d.txt", "d");
    // A copy that walked only the files would lose this folder.
    fs::create_directories(dir + "/src/empty");
    writeFile(dir + "/dst/keep.txt", "k");
    // top.txt is on both sides and must take the source's text, while keep.txt is only in the
    // target and must survive. Together they show a merge and not a replacement of the folder.
    writeFile(dir + "/dst/top.txt", "old");
    EXPECT_TRUE(success(FileSystemController::CopyDirMessage,
                        obj({{"source", dir + "/./src"}, {"target", dir + "/dst"}})));
    EXPECT_EQ(readFile(dir + "/dst/top.txt"), "t");
    EXPECT_EQ(readFile(dir + "/dst/.hidden"), "h");
    EXPECT_EQ(readFile(dir + "/dst/sub/deep/d.txt"), "d");
    EXPECT_EQ(readFile(dir + "/dst/keep.txt"), "k");
    EXPECT_TRUE(fs::is_directory(dir + "/dst/empty"));

    // An empty folder makes an empty target; a file is no source.
    EXPECT_TRUE(success(FileSystemController::CopyDirMessage,
                        obj({{"source", dir + "/src/empty"}, {"target", dir + "/e2/x"}})));
    // Both e2 and x were missing, so the parents of the target are made too.
    EXPECT_TRUE(fs::is_directory(dir + "/e2/x"));
    EXPECT_FALSE(success(FileSystemController::CopyDirMessage,
                         obj({{"source", dir + "/src/top.txt"}, {"target", dir + "/f"}})));
    EXPECT_FALSE(fs::exists(dir + "/f"));

    // Never into itself or below itself: nothing is created.
    for (const std::string &inside : {dir + "/src", dir + "/src/sub/copy", dir + "/src/new"}) {
        // The three targets are the source itself, a new folder below an existing subfolder, and a
        // new direct child. Copying into any of them would add entries to the tree while it is
        // being read.
        EXPECT_FALSE(success(FileSystemController::CopyDirMessage,
                             obj({{"source", dir + "/src"}, {"target", inside}})))
                << inside;
    }
    // Neither target appeared, so the check comes before the target folder is created.
    EXPECT_FALSE(fs::exists(dir + "/src/new"));
    EXPECT_FALSE(fs::exists(dir + "/src/sub/copy"));
}

// Files written below the work folder (scratch files, written without a data sync) and
// elsewhere behave the same: whole contents, modes kept, no temporary file left behind, a
// failed write changes nothing. A link in the work folder is followed to where it leads.
TEST_F(FileSystemControllerTest, ScratchAndOtherFilesAreWrittenAlike)
{
    // Set before the first message, so that the paths below it count as lying in the work folder.
    files.workOverride = dir + "/work";
    fs::create_directories(dir + "/outside");
    fs::create_directories(files.workOverride);
    fs::create_directory_symlink(dir + "/outside", files.workOverride + "/link");
    writeFile(dir + "/src/run.sh", "#!/bin/sh\n");
    // Mode 0740, which differs from what a newly written file would usually get. A copy that
    // dropped the mode would show.
    fs::permissions(dir + "/src/run.sh", fs::perms::owner_all | fs::perms::group_read);
    // Large enough that a copy which stopped after one small block would fail the comparison
    // further down.
    writeFile(dir + "/src/sub/page.html", std::string(200000, 'p'));
    const std::string withNul("a\0b", 3);
    // Three places: outside the work folder, inside it, and inside it by path but outside by way
    // of the link. Each must give the same results.
    for (const std::string &folder :
         {dir + "/plain", files.workOverride + "/editor", files.workOverride + "/link"}) {
        SCOPED_TRACE(folder);
        const std::string page = folder + "/canvas/index.html";
        // ASSERT, because fs::permissions below throws when the file is missing.
        ASSERT_TRUE(success(FileSystemController::SetFileContentsMessage,
                            obj({{"path", page}, {"content", withNul}})));
        EXPECT_EQ(readFile(page), withNul);
        // Narrowed between the two writes. The second write must leave this mode in place, even if
        // it replaces the file by a new one and does not write into the old.
        fs::permissions(page, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_TRUE(success(FileSystemController::SetFileContentsMessage,
                            obj({{"path", page}, {"content", "second"}})));
        EXPECT_EQ(readFile(page), "second");
        EXPECT_EQ(fs::status(page).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        // A folder in the way: nothing written, nothing left.
        fs::create_directories(folder + "/canvas/taken");
        EXPECT_FALSE(success(FileSystemController::SetFileContentsMessage,
                             obj({{"path", folder + "/canvas/taken"}, {"content", "x"}})));
        EXPECT_TRUE(fs::is_directory(folder + "/canvas/taken"));

        EXPECT_TRUE(
                success(FileSystemController::CopyFileMessage,
                        obj({{"source", dir + "/src/run.sh"}, {"target", folder + "/run.sh"}})));
        EXPECT_EQ(readFile(folder + "/run.sh"), "#!/bin/sh\n");
        EXPECT_EQ(fs::status(folder + "/run.sh").permissions(),
                  fs::perms::owner_all | fs::perms::group_read);
        EXPECT_TRUE(success(FileSystemController::CopyDirMessage,
                            obj({{"source", dir + "/src"}, {"target", folder + "/tree"}})));
        EXPECT_EQ(readFile(folder + "/tree/sub/page.html"), std::string(200000, 'p'));
        EXPECT_FALSE(success(FileSystemController::CopyFileMessage,
                             obj({{"source", dir + "/src/missing"}, {"target", folder + "/m"}})));

        // Listed after the good writes and the failed one, so a temporary file left by either
        // would show up as a further name.
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder + "/canvas"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        // The inner parentheses are needed: the macro would take the comma between the two names
        // as the start of another argument.
        EXPECT_EQ(names, (std::vector<std::string> {"index.html", "taken"}));
    }
    // The link led outside the work folder: the files are there.
    EXPECT_EQ(readFile(dir + "/outside/canvas/index.html"), "second");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileSystemControllerTest, ListsFolderEntriesWithoutRecursion)
{
    writeFile(dir + "/l/a", "a");
    writeFile(dir + "/l/b", "b");
    writeFile(dir + "/l/c/inner", "i");
    // Sorts the paths, since a folder's entries come in no fixed order. Without that the
    // comparisons would depend on the file system.
    auto listing = [&](const Json::Value &request) {
        std::vector<std::string> out;
        const Json::Value paths =
                answer(FileSystemController::GetDirListingMessage, request)["paths"];
        for (const Json::Value &p : paths)
            out.push_back(p.asString());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(listing(obj({{"path", dir + "/l"}})),
              (std::vector<std::string> {dir + "/l/a", dir + "/l/b"}));
    // The folder c is listed but not c/inner, and the returned paths no longer contain the "/./"
    // of the request.
    EXPECT_EQ(listing(obj({{"path", dir + "/./l"}, {"include_folders", true}})),
              (std::vector<std::string> {dir + "/l/a", dir + "/l/b", dir + "/l/c"}));
    // A missing folder, and below it a plain file, give the same answer as an empty folder. A
    // caller that has to tell them apart must ask with FileExists or CheckIsDir first.
    EXPECT_EQ(send(FileSystemController::GetDirListingMessage, obj({{"path", dir + "/none"}})),
              "{\"paths\":[]}\n");
    EXPECT_EQ(send(FileSystemController::GetDirListingMessage, obj({{"path", dir + "/l/a"}})),
              "{\"paths\":[]}\n");
}

TEST_F(FileSystemControllerTest, RecursiveRemoveRefusesDangerousPaths)
{
    const std::string home = TestEnvironment::home();
    writeFile(dir + "/outside/keep.txt", "k");
    // An empty path, a relative one, three spellings of the root, the home folder with and without
    // a slash, its parent, and an ordinary folder outside the work folder, named directly and
    // through "..". Each exists or could resolve to something real, so a missing target is not
    // what makes these fail.
    const std::string refused[] = {"",
                                   "relative/path",
                                   "/",
                                   "//",
                                   "/./",
                                   home,
                                   home + "/",
                                   fs::path(home).parent_path().string(),
                                   dir + "/outside",
                                   dir + "/outside/../outside"};
    for (const std::string &path : refused) {
        log.lines.clear();
        EXPECT_FALSE(success(FileSystemController::RemoveDirMessage, obj({{"path", path}})))
                << path;
        ASSERT_EQ(log.lines.size(), 1u) << path;
        // Only the start of the message is matched, which leaves the rest of the line free to
        // change.
        EXPECT_NE(log.lines[0].find("RemoveDir refused"), std::string::npos);
    }
    EXPECT_EQ(readFile(dir + "/outside/keep.txt"), "k");
    EXPECT_TRUE(fs::exists(home));

    // Inside the work folder and "_exported" folders are removed; a missing one is fine.
    const std::string work = workFolder();
    writeFile(work + "/preview/index.html", "p");
    writeFile(dir + "/Proj_exported/index.html", "e");
    EXPECT_TRUE(
            success(FileSystemController::RemoveDirMessage, obj({{"path", work + "/preview"}})));
    // As with RemoveFile, removing what does not exist succeeds, but only because the path lies
    // where removal is allowed.
    EXPECT_TRUE(
            success(FileSystemController::RemoveDirMessage, obj({{"path", work + "/./never"}})));
    EXPECT_TRUE(success(FileSystemController::RemoveDirMessage,
                        obj({{"path", dir + "/Proj_exported"}})));
    EXPECT_FALSE(fs::exists(work + "/preview"));
    EXPECT_FALSE(fs::exists(dir + "/Proj_exported"));

    // A link in the work folder to a folder outside: nothing behind it is removed.
    fs::create_directories(work);
    fs::create_symlink(dir + "/outside", work + "/link");
    log.lines.clear();
    // By its text this path lies in the work folder, but its parent is a link that leads outside.
    // The check must resolve links in the parent before it decides.
    EXPECT_FALSE(success(FileSystemController::RemoveDirMessage,
                         obj({{"path", work + "/link/keep.txt"}})));
    EXPECT_EQ(log.lines.size(), 1u);
    // This one also begins with the work folder's text and leaves it through "..", so comparing
    // the beginning of the path is not enough.
    EXPECT_FALSE(success(FileSystemController::RemoveDirMessage,
                         obj({{"path", work + "/../elsewhere"}})));
    // Naming the link itself is allowed: the link lies in the work folder, and removing it must
    // not go on into the folder it leads to.
    EXPECT_TRUE(success(FileSystemController::RemoveDirMessage, obj({{"path", work + "/link"}})));
    // symlink_status looks at the link itself. Plain exists() would follow it and would also say
    // false for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work + "/link")));
    EXPECT_EQ(readFile(dir + "/outside/keep.txt"), "k");
}

TEST_F(FileSystemControllerTest, CleanTempFolderRemovesOnlyThisProcessWorkFolder)
{
    const std::string work = workFolder();
    // No work folder yet: nothing happens.
    EXPECT_EQ(route(FileSystemController::CleanTempFolderMessage, ""), "");
    writeFile(work + "/editor/email/index.html", "x");
    writeFile(work + "/Fast Start.pwt", "z");
    EXPECT_EQ(route(FileSystemController::CleanTempFolderMessage, ""), "");
    // The work folder itself goes, not just its contents, so later code has to create it again
    // before using it.
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(log.lines.empty());

    // A work folder resolved anywhere else is not removed.
    files.workOverride = dir + "/other";
    // The override now names a real folder with content, so a file would be lost if the controller
    // trusted the platform path alone. It must instead recognise the folder as the one for this
    // process.
    writeFile(dir + "/other/f", "f");
    EXPECT_EQ(route(FileSystemController::CleanTempFolderMessage, ""), "");
    EXPECT_TRUE(fs::exists(dir + "/other/f"));
    ASSERT_EQ(log.lines.size(), 1u);
    // The message's own answer is empty whether it cleans or refuses, so only the log tells the
    // two apart.
    EXPECT_NE(log.lines[0].find("CleanTempFolder refused"), std::string::npos);
}

TEST_F(FileSystemControllerTest, OpenFileWithAnApplicationNeedsAnExistingFile)
{
    writeFile(dir + "/page.html", "<p/>");
    // With an "app" key the request ends in LaunchFileWithApp, and the recorded entry shows the
    // path arriving there without its "/./".
    EXPECT_TRUE(success(FileSystemController::OpenFileMessage,
                        obj({{"path", dir + "/./page.html"}, {"app", "browser.desktop"}})));
    EXPECT_EQ(files.launched, std::vector<std::string> {"browser.desktop|" + dir + "/page.html"});
    // A folder exists but is no file, so it is refused like a missing path, each with one log
    // line.
    for (const std::string &bad : {dir + "/missing.html", dir}) {
        log.lines.clear();
        EXPECT_FALSE(success(FileSystemController::OpenFileMessage,
                             obj({{"path", bad}, {"app", "browser.desktop"}})))
                << bad;
        EXPECT_EQ(log.lines.size(), 1u);
    }
    // Still only the launch from the first request: the refused ones ended before the platform
    // hook.
    EXPECT_EQ(files.launched.size(), 1u);
}

TEST_F(FileSystemControllerTest, OpenUrlRefusesOtherSchemes)
{
    // URLs with other schemes, a bare path with no scheme, and an empty text. Only refusals are
    // tried, so the test opens nothing on the machine it runs on.
    for (const char *url :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/y", "smb://h/s", "/bin/sh", ""}) {
        log.lines.clear();
        EXPECT_FALSE(success(FileSystemController::OpenURLMessage, obj({{"url", url}}))) << url;
        ASSERT_EQ(log.lines.size(), 1u) << url;
        EXPECT_NE(log.lines[0].find("OpenURL refused"), std::string::npos);
    }
}

TEST_F(FileSystemControllerTest, PacksAndUnpacksProjectArchives)
{
    writeFile(dir + "/stage/project.json", "{}\n");
    // The length 7 covers the six written bytes and the literal's closing NUL. The comparison
    // after unpacking uses the same length; both must change together.
    writeFile(dir + "/stage/resources/img one.png", std::string("\x89PNG\0\x01", 7));
    const std::string archive = dir + "/out/My Project.pwt";
    fs::create_directories(dir + "/out");
    EXPECT_TRUE(success(FileSystemController::ZipFolderMessage,
                        obj({{"zipfile", archive}, {"path", dir + "/./stage"}})));
    // The quotes are needed because the archive's name contains a space. The sort makes the
    // listing independent of the order in which the entries were packed.
    std::string listing = TestEnvironment::capture("unzip -Z1 '" + archive + "' | sort");
    // The entry names are relative to the packed folder, with no leading "stage/", and carry no
    // trace of the "/./" in the request.
    EXPECT_EQ(listing, "project.json\nresources/img one.png\n");

    // The target folder does not exist yet, so unpacking has to create it and the subfolder for
    // the image.
    EXPECT_TRUE(success(FileSystemController::UnZipToFolderMessage,
                        obj({{"zipfile", archive}, {"path", dir + "/unpacked"}})));
    EXPECT_EQ(readFile(dir + "/unpacked/project.json"), "{}\n");
    EXPECT_EQ(readFile(dir + "/unpacked/resources/img one.png"), std::string("\x89PNG\0\x01", 7));

    // An archive whose entry leaves the target is refused and writes nothing outside.
    const std::string hostile = dir + "/hostile.pwt";
    // Python's zipfile stores the entry name as given, with its "..". Unpacked into dir/target,
    // ../evil.txt would come out as dir/evil.txt, which is the path checked below.
    ASSERT_EQ(TestEnvironment::run("/usr/bin/python3 -c \"import zipfile,sys; "
                                   "z=zipfile.ZipFile(sys.argv[1],'w'); "
                                   "z.writestr('../evil.txt','x'); z.close()\" '"
                                   + hostile + "'"),
              0);
    EXPECT_FALSE(success(FileSystemController::UnZipToFolderMessage,
                         obj({{"zipfile", hostile}, {"path", dir + "/target"}})));
    EXPECT_FALSE(fs::exists(dir + "/evil.txt"));
    // A missing archive or folder is a plain failure.
    EXPECT_FALSE(success(FileSystemController::UnZipToFolderMessage,
                         obj({{"zipfile", dir + "/none.pwt"}, {"path", dir + "/t2"}})));
    EXPECT_FALSE(success(FileSystemController::ZipFolderMessage,
                         obj({{"zipfile", dir + "/x.pwt"}, {"path", dir + "/nofolder"}})));
    // Unlike a refused RemoveDir, failed packing and unpacking, the refused entry included, is
    // reported only in the answer. A caller that ignores "success" will find no hint in the log.
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
