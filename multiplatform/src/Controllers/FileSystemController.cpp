/*
 * Carries out file requests for the rest of the program: JSON text comes in with a message, the
 * work runs through Boost.Filesystem, Qt or plain POSIX calls, and JSON text goes back. Handlers
 * that check for a required field answer with an empty string when it is missing, while a failed
 * operation gets an object saying so. Two helpers judge a path by where it really lies, links
 * resolved: scratchPath picks the quicker unsynced writing for files of the work folder, and
 * mayRemoveRecursively decides what RemoveDir may delete. CopyDir and CleanTempFolder call
 * handlers of this class directly, with requests they build themselves.
 */
#include "FileSystemController.h"

#include "JsonHelper.h"
#include "PathUtils.h"
#include "ZipUtils.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <boost/filesystem.hpp>
#include <boost/regex.hpp>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace bfs = boost::filesystem;

namespace {

// Nine characters. isInvalidFileNameChar passes that length as a plain number, so adding a
// character here means raising the number there.
const char kInvalidFileNameChars[] = "\\/:*?\"<>|";

std::string successAnswer(bool success)
{
    Json::Value answer(Json::objectValue);
    answer["success"] = success;
    return JsonHelper::WriteJsonToString(answer);
}

std::string pathAnswer(const std::string &path)
{
    Json::Value answer(Json::objectValue);
    answer["path"] = path;
    return JsonHelper::WriteJsonToString(answer);
}

// Works on single bytes. The listed characters are all ASCII, and each byte of a multi-byte UTF-8
// character is 0x80 or above, so accented letters pass through whole.
bool isInvalidFileNameChar(char c)
{
    return c != '\0' && std::char_traits<char>::find(kInvalidFileNameChars, 9, c) != nullptr;
}

// Everything from the last "." on cut; a name without "." stays whole.
std::string withoutExtension(const std::string &name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The canonical path, or the empty text when it cannot be resolved (missing entry).
std::string canonicalOrEmpty(const std::string &path)
{
    // The error_code overload keeps a missing entry from throwing. Two different missing paths
    // both give the empty text and so compare equal, which CopyFile relies on to refuse them.
    boost::system::error_code ec;
    bfs::path resolved = bfs::canonical(path, ec);
    return ec ? std::string() : resolved.string();
}

// Follows links, so a link to a folder counts as a folder. A missing entry or any other error
// reads as "no directory" rather than as a failure of its own.
bool isDirectory(const std::string &path)
{
    boost::system::error_code ec;
    return bfs::is_directory(path, ec) && !ec;
}

const size_t kCopyChunk = 64 * 1024;

bool writeAll(int fd, const char *data, size_t size)
{
    // write may take fewer bytes than asked: of 100 bytes it may store 60, and the next round then
    // starts at byte 60 with 40 left. A signal that interrupts the call before anything is stored
    // just repeats it; a result of 0 ends the loop as a failure, since repeating it might go on
    // forever.
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// The bytes of the regular file from copied to to (created with from's mode, or truncated),
// without the data sync boost's copy_file ends with: for scratch copies only.
bool copyWithoutSync(const std::string &from, const std::string &to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // The check runs on the open descriptor, not on the path, so it describes the very file that
    // is read below. Folders and devices are turned away before the target is created or
    // truncated.
    struct stat info;
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    // The mode counts only when the file is created here, and the umask is taken off it. An
    // existing target keeps its own mode and loses its old content at once, so a copy that fails
    // later does not bring that content back.
    const int out =
            ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[kCopyChunk];
    while (ok) {
        // A result of 0 is the end of the file and the one way to leave the loop with success. A
        // negative result is an error, except for EINTR, which just repeats the read.
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = writeAll(out, buffer, static_cast<size_t>(got));
    }
    // close stands first in the condition so that the descriptor is released even after a failed
    // copy. Its result counts as well, because some file systems report a write error only at this
    // point.
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

// content written to a new file beside path and renamed over it, without a data sync: for
// scratch files. A failed write leaves the old file (or none) and no temporary file. An
// existing file's mode is kept; a new one gets the usual mode less the umask.
bool replaceWithoutSync(const std::string &path, const std::string &content)
{
    // Shared by all calls in the process and atomic, so two threads writing the same path get
    // different temporary names.
    static std::atomic<unsigned> serial {0};
    struct stat existing;
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    std::string temp;
    int fd = -1;
    // O_EXCL makes open fail with EEXIST when the name is taken, for example by a leftover file,
    // and the next serial is tried, up to 100 times. For "/c/77/a.html" in process 77 the first
    // name is "/c/77/a.html.pw77-0". Any other error ends the call, since a new name would not
    // cure it.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = path + ".pw" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, content.data(), content.size());
    // The rename puts a new file in the place of the old one, so the old permissions must be set
    // on the new file beforehand or they would be lost.
    if (ok && exists)
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    ok = ::close(fd) == 0 && ok;
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // swaps the file in one step: a reader finds either the old text or the new one. The file is
    // closed before this, so that a late write error still prevents the swap.
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace

FileSystemController::FileSystemController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
{
    // Pointers to virtual members: a subclass's override is what runs.
    AddHandler(FileSystemController::OpenFileMessage, &FileSystemController::OpenFile);
    AddHandler(FileSystemController::OpenURLMessage, &FileSystemController::OpenURL);
    AddHandler(FileSystemController::PathToMessage, &FileSystemController::PathTo);
    AddHandler(FileSystemController::FileExistsMessage, &FileSystemController::FileExists);
    AddHandler(FileSystemController::CopyFileMessage, &FileSystemController::CopyFile);
    AddHandler(FileSystemController::CopyDirMessage, &FileSystemController::CopyDir);
    AddHandler(FileSystemController::RemoveDirMessage, &FileSystemController::RemoveDir);
    AddHandler(FileSystemController::RemoveFileMessage, &FileSystemController::RemoveFile);
    AddHandler(FileSystemController::RenamePathMessage, &FileSystemController::RenamePath);
    AddHandler(FileSystemController::DeleteLastPathComponentMessage,
               &FileSystemController::DeleteLastPathComponent);
    AddHandler(FileSystemController::GetLastPathComponentMessage,
               &FileSystemController::GetLastPathComponent);
    AddHandler(FileSystemController::CreateDirectoryMessage,
               &FileSystemController::CreateDirectory);
    AddHandler(FileSystemController::GetFileContentsMessage,
               &FileSystemController::GetFileContents);
    AddHandler(FileSystemController::SetFileContentsMessage,
               &FileSystemController::SetFileContents);
    AddHandler(FileSystemController::UnZipToFolderMessage, &FileSystemController::UnZipToFolder);
    AddHandler(FileSystemController::ZipFolderMessage, &FileSystemController::ZipFolder);
    AddHandler(FileSystemController::GetDirListingMessage, &FileSystemController::GetDirListing);
    AddHandler(FileSystemController::NormalizeFilePathMessage,
               &FileSystemController::NormalizeFilePath);
    AddHandler(FileSystemController::ClearNotValidCharsInFileNameMessage,
               &FileSystemController::ClearNotValidCharsInFileName);
    AddHandler(FileSystemController::CheckFileNameHasNoValidCharsMessage,
               &FileSystemController::CheckFileNameHasNoValidChars);
    AddHandler(FileSystemController::CheckIsDirMessage, &FileSystemController::CheckIsDir);
    AddHandler(FileSystemController::CleanTempFolderMessage,
               &FileSystemController::CleanTempFolder);
}

FileSystemController::~FileSystemController() = default;

// Replaces "/./" by "/", so "a/./b" becomes "a/b". A leading "./" and ".." parts are left as they
// are. This is a pure text change; the disk is not consulted.
std::string FileSystemController::normalize_path(const std::string &path)
{
    static const boost::regex dotSegment("/\\./");
    return boost::regex_replace(path, dotSegment, "/");
}

std::string FileSystemController::osPath(const std::string &path)
{
    return PathUtils::cleanPath(path);
}

// Gives the resolved path when it lies strictly below the work folder, and the empty text
// otherwise. Callers use the emptiness as the test; SetFileContents also writes to the returned
// path. An unusable work folder, empty or "/", makes nothing scratch, as with "/" every path would
// seem to lie inside.
std::string FileSystemController::scratchPath(const std::string &path)
{
    const std::string work = osPath(GetNativePath(FileSystemController::WorkFolderPath));
    if (work.empty() || work == "/")
        return std::string();
    // Where it really lies: a linked folder on the way may lead out of the work folder.
    boost::system::error_code ec;
    const bfs::path realWork = bfs::weakly_canonical(work, ec);
    if (ec)
        return std::string();
    // weakly_canonical resolves the part that exists and appends the rest, so a file yet to be
    // created can be judged too. With the work folder "/c/77" and "/c/77/a" linked to "/srv", the
    // path "/c/77/a/x.html" resolves to "/srv/x.html" and is no scratch file.
    const bfs::path real = bfs::weakly_canonical(path, ec);
    if (ec || real == realWork || !PathUtils::isInside(realWork.string(), real.string()))
        return std::string();
    return real.string();
}

// Overwrites an existing target in both branches and reports failure through the result instead of
// throwing. The caller decides on scratch, so CopyDir can settle it once for a whole folder level.
bool FileSystemController::copyOneFile(const std::string &from, const std::string &to, bool scratch)
{
    // The work folder is rebuilt on every start and removed at the end: its copies need no
    // data sync. Everything else keeps boost's synced copy.
    if (scratch)
        return copyWithoutSync(from, to);
    boost::system::error_code ec;
    bfs::copy_file(from, to, bfs::copy_options::overwrite_existing, ec);
    return !ec;
}

std::string FileSystemController::OpenFile(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "OpenFile");
        return std::string();
    }
    const std::string app = JsonHelper::getString(req, "app");
    const std::string path = osPath(JsonHelper::getString(req, "path"));
    if (app.empty()) {
        // Only ever a local file: the desktop picks the default application for it.
        const QUrl url = QUrl::fromLocalFile(QString::fromUtf8(path.c_str()));
        return successAnswer(!path.empty() && QDesktopServices::openUrl(url));
    }
    // With a named application the path must be an existing regular file, links followed, before
    // anything is launched. Without one, the answer is simply what the desktop call reports.
    boost::system::error_code ec;
    if (!bfs::is_regular_file(path, ec) || ec) {
        LogError("OpenFile refused: \"" + path + "\" is not an existing file");
        return successAnswer(false);
    }
    return successAnswer(LaunchFileWithApp(app, path));
}

std::string FileSystemController::OpenURL(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "url")) {
        LogMissing("\"url\"", "OpenURL");
        return std::string();
    }
    const QUrl url(QString::fromUtf8(JsonHelper::getString(req, "url").c_str()),
                   QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // Only web pages and mail: any other scheme could start an arbitrary handler.
    if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto")) {
        // Only the scheme goes into the log; the rest of the address stays out of it.
        LogError("OpenURL refused an address with the scheme \"" + scheme.toStdString() + "\"");
        return successAnswer(false);
    }
    return successAnswer(QDesktopServices::openUrl(url));
}

std::string FileSystemController::PathTo(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasInt(req, "path_id")) {
        LogMissing("\"path_id\"", "PathTo");
        return std::string();
    }
    const int id = JsonHelper::getInt(req, "path_id");
    // The id comes from the request, so its range is checked before the cast to EPaths. An id
    // outside these two bounds gets an empty path as its answer; a new id must lie between them to
    // be served.
    if (id < FileSystemController::AppResourcesPath || id > FileSystemController::ListsFilePath)
        return pathAnswer(std::string());
    return pathAnswer(GetNativePath(static_cast<FileSystemController::EPaths>(id)));
}

std::string FileSystemController::FileExists(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "FileExists");
        return std::string();
    }
    boost::system::error_code ec;
    // Links are followed, so a link whose target is gone counts as not existing. An error is
    // answered the same way, as "exists": false.
    const bool exists = bfs::exists(osPath(normalize_path(JsonHelper::getString(req, "path"))), ec);
    Json::Value answer(Json::objectValue);
    answer["exists"] = exists && !ec;
    return JsonHelper::WriteJsonToString(answer);
}

// Copies a single file, replacing an existing target. The missing parent folders of the target are
// created before the two paths are compared, so they stay behind even if the copy is then refused
// or fails.
std::string FileSystemController::CopyFile(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "source") || !JsonHelper::hasString(req, "target")) {
        LogMissing("\"source\" or \"target\"", "CopyFile");
        return std::string();
    }
    const std::string source = osPath(normalize_path(JsonHelper::getString(req, "source")));
    const std::string target = osPath(normalize_path(JsonHelper::getString(req, "target")));
    boost::system::error_code ec;
    const bfs::path parent = bfs::path(target).parent_path();
    if (!isDirectory(parent.string())) {
        bfs::create_directories(parent, ec);
        if (ec)
            return successAnswer(false);
    }
    // The same file under two names (or two missing files) is never copied onto itself.
    if (canonicalOrEmpty(source) == canonicalOrEmpty(target))
        return successAnswer(false);
    // An older target left in place after a failed copy is no success.
    return successAnswer(copyOneFile(source, target, !scratchPath(target).empty()));
}

// Copies the content of source into target, merging with what is already there: files of the same
// name are overwritten, others stay. Subfolders are handled by calling this method again with a
// request of the same form, so the checks below run anew at each level.
std::string FileSystemController::CopyDir(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "source") || !JsonHelper::hasString(req, "target")) {
        LogMissing("\"source\" or \"target\"", "CopyDir");
        return std::string();
    }
    // Only the presence of the member counts, not its value. The recursive call below sets it
    // because its paths are built from ones that have already been normalized.
    const bool normalized = JsonHelper::has(req, "normalized");
    std::string source = JsonHelper::getString(req, "source");
    std::string target = JsonHelper::getString(req, "target");
    if (!normalized) {
        source = normalize_path(source);
        target = normalize_path(target);
    }
    source = osPath(source);
    target = osPath(target);
    if (!isDirectory(source))
        return successAnswer(false);

    // A folder copied into itself or below itself would never end: refused before anything
    // is created.
    boost::system::error_code ec;
    // Both ends are resolved before the comparison, so a detour through a link is noticed. The
    // source exists at this point, but the target may not, hence weakly_canonical for it. Source
    // "/w/a" with target "/w/a/b" is refused: the new "b" would itself turn up as an entry to
    // copy.
    const std::string realSource = canonicalOrEmpty(source);
    const bfs::path realTarget = bfs::weakly_canonical(target, ec);
    if (ec || PathUtils::isInside(realSource, realTarget.string()))
        return successAnswer(false);

    // symlink_status looks at the link itself, so a link at the target counts as existing even if
    // it points nowhere, and no folder is created in its place.
    const bfs::file_status targetStatus = bfs::symlink_status(target, ec);
    if (!bfs::exists(targetStatus)) {
        // Asking for the status of a missing entry can leave an error in ec. That is the expected
        // case here and must not be mistaken for a failure to create the folder.
        ec.clear();
        bfs::create_directories(target, ec);
        if (ec)
            return successAnswer(false);
    }

    // Judged by the resolved target once per level and used for all files in it. A subfolder
    // decides for itself in its own call, so a linked one that leads out of the work folder gets
    // the synced copy.
    const bool scratch = !scratchPath(realTarget.string()).empty();
    bfs::directory_iterator it(source, ec);
    for (; !ec && it != bfs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string from = source + "/" + name;
        const std::string to = target + "/" + name;
        // A link to a folder counts as a folder here, so its content is copied rather than the
        // link.
        if (isDirectory(from)) {
            Json::Value sub(Json::objectValue);
            sub["source"] = from;
            sub["target"] = to;
            sub["normalized"] = true;
            const Json::Value answer =
                    JsonHelper::readObject(CopyDir(JsonHelper::WriteJsonToString(sub)));
            if (!JsonHelper::getBool(answer, "success"))
                return successAnswer(false);
            continue;
        }
        // The first failure ends the whole copy, also from within a subfolder, as the answer above
        // is passed upwards. Files copied until then stay in the target.
        if (!copyOneFile(from, to, scratch))
            return successAnswer(false);
    }
    return successAnswer(!ec);
}

// The work folder this process should have: the cache location plus the process id, for example
// "/home/u/.cache/app/4242" for process 4242. The empty text means that no absolute cache location
// is known, and CleanTempFolder then removes nothing.
std::string FileSystemController::expectedWorkFolder() const
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        return std::string();
    const QString folder =
            QDir::cleanPath(cache + "/" + QString::number(QCoreApplication::applicationPid()));
    return folder.toUtf8().toStdString();
}

// The gate in front of RemoveDir. A path must be absolute and be neither the root, the home folder
// nor a folder above it; after that it needs one of two grounds, lying in the work folder or
// having a name that ends in "_exported". The checks use the cleaned path, the same form that
// RemoveDir then deletes.
bool FileSystemController::mayRemoveRecursively(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return false;
    const std::string clean = osPath(path);
    if (clean == "/")
        return false;
    // Neither the home folder nor any folder holding it.
    const std::string home = osPath(QDir::homePath().toUtf8().toStdString());
    if (PathUtils::isInside(clean, home))
        return false;

    // A work folder of "/" is left out because every absolute path would lie inside it, which
    // would open the whole disk to removal.
    const std::string work = osPath(GetNativePath(FileSystemController::WorkFolderPath));
    if (!work.empty() && work != "/" && PathUtils::isInside(work, clean)) {
        // Also where it really lies: a linked folder on the way must not lead outside. The
        // last component itself is removed as a link, never followed.
        boost::system::error_code ec;
        // Resolving only the parent keeps a link in last place under its own name. With "/c/77/d"
        // linked to "/srv", the path "/c/77/d" stays inside the work folder "/c/77", but
        // "/c/77/d/x" becomes "/srv/x" and is left to the name rule below.
        const bfs::path parent = bfs::weakly_canonical(bfs::path(clean).parent_path(), ec);
        const bfs::path realWork = bfs::weakly_canonical(work, ec);
        if (!ec
            && PathUtils::isInside(realWork.string(),
                                   (parent / bfs::path(clean).filename()).string()))
            return true;
    }
    // Export folders chosen by the user: "<chosen>/<project>_exported".
    static const std::string exported = "_exported";
    const std::string name = bfs::path(clean).filename().string();
    // The length is compared first, since compare throws when its start lies past the end.
    // "news_exported" has 13 characters and the suffix 9, so the comparison starts at 4. A name
    // that is just "_exported" is accepted too.
    return name.size() >= exported.size()
            && name.compare(name.size() - exported.size(), exported.size(), exported) == 0;
}

std::string FileSystemController::RemoveDir(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "RemoveDir");
        return std::string();
    }
    const std::string path = normalize_path(JsonHelper::getString(req, "path"));
    if (!mayRemoveRecursively(path)) {
        LogError("RemoveDir refused to remove \"" + path + "\"");
        return successAnswer(false);
    }
    boost::system::error_code ec;
    // A folder that does not exist gives no error and so counts as removed. The exports depend on
    // this: they clear their folder without asking first whether it is there.
    bfs::remove_all(osPath(path), ec);
    return successAnswer(!ec);
}

std::string FileSystemController::RemoveFile(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "RemoveFile");
        return std::string();
    }
    boost::system::error_code ec;
    // A missing file is no error and answers success. An empty folder would be removed as well,
    // whereas one with content gives an error.
    bfs::remove(osPath(normalize_path(JsonHelper::getString(req, "path"))), ec);
    return successAnswer(!ec);
}

std::string FileSystemController::RenamePath(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "source") || !JsonHelper::hasString(req, "target")) {
        LogMissing("\"source\" or \"target\"", "RenamePath");
        return std::string();
    }
    boost::system::error_code ec;
    // An existing file at the target is replaced. The call does not copy, so a move to another
    // file system fails and leaves the source where it was.
    bfs::rename(osPath(normalize_path(JsonHelper::getString(req, "source"))),
                osPath(normalize_path(JsonHelper::getString(req, "target"))), ec);
    // Only the rename's own result counts: an entry already at the target is no success.
    return successAnswer(!ec);
}

std::string FileSystemController::DeleteLastPathComponent(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "DeleteLastPathComponent");
        return std::string();
    }
    // Works on the text alone, so the path need not exist: "/a/b/c.txt" gives "/a/b", and a bare
    // "c.txt" gives the empty text.
    return pathAnswer(bfs::path(JsonHelper::getString(req, "path")).parent_path().string());
}

std::string FileSystemController::GetLastPathComponent(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "GetLastPathComponent");
        return std::string();
    }
    std::string name = bfs::path(JsonHelper::getString(req, "path")).filename().string();
    // Only the last extension goes: "site.tar.gz" becomes "site.tar". A name whose only dot comes
    // first, such as ".profile", becomes empty.
    if (JsonHelper::getBool(req, "withoutFileExtension"))
        name = withoutExtension(name);
    return pathAnswer(name);
}

std::string FileSystemController::CreateDirectory(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "CreateDirectory");
        return std::string();
    }
    const std::string path = osPath(normalize_path(JsonHelper::getString(req, "path")));
    // An existing folder must be answered here, because create_directories returns false when it
    // had nothing to create and the last line would take that for a failure.
    if (isDirectory(path))
        return successAnswer(true);
    boost::system::error_code ec;
    const bool created = bfs::create_directories(path, ec);
    return successAnswer(created && !ec);
}

std::string FileSystemController::GetFileContents(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    const std::string path = osPath(normalize_path(JsonHelper::getString(req, "path")));
    Json::Value answer(Json::objectValue);
    // The answer starts out as a failure with empty content, and each early return below sends it
    // in that state. The flag's key is spelled "sucess" in this handler, so a reader has to ask
    // for exactly that.
    answer["content"] = "";
    answer["sucess"] = false;
    boost::system::error_code ec;
    const bfs::file_status status = bfs::status(path, ec);
    // A folder or an unreadable file is a failure, not an empty success.
    if (ec || !bfs::is_regular_file(status))
        return JsonHelper::WriteJsonToString(answer);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return JsonHelper::WriteJsonToString(answer);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named content. Binary mode above keeps the bytes as they are, so the
    // UTF-8 check sees the real content.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return JsonHelper::WriteJsonToString(answer);
    // The content travels inside a JSON string, which carries only UTF-8 unchanged: other
    // bytes would reach the reader as different text. Such a file is reported instead, so
    // that its reader keeps it as it is.
    if (!JsonHelper::isUtf8(content)) {
        // Tells this case apart from a missing or unreadable file, which gives the same empty
        // content and false flag but lacks this member.
        answer["invalid_utf8"] = true;
        return JsonHelper::WriteJsonToString(answer);
    }
    answer["content"] = content;
    answer["sucess"] = true;
    return JsonHelper::WriteJsonToString(answer);
}

std::string FileSystemController::SetFileContents(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path") || !JsonHelper::hasString(req, "content")) {
        LogMissing("\"path\" or \"content\"", "SetFileContents");
        return std::string();
    }
    const std::string path = osPath(normalize_path(JsonHelper::getString(req, "path")));
    const std::string content = JsonHelper::getString(req, "content");
    boost::system::error_code ec;
    // The folder has to exist before either way of writing, because both put their temporary file
    // beside the final one.
    const bfs::path parent = bfs::path(path).parent_path();
    bool parentReady = true;
    if (!isDirectory(parent.string())) {
        bfs::create_directories(parent, ec);
        parentReady = !ec;
    }
    if (!parentReady)
        return successAnswer(false);
    // Every step checked, and the whole text written, NUL bytes included: a temporary file
    // renamed over the old one, so a failed write never leaves a half-written file. Scratch
    // files of the work folder skip the data sync.
    const std::string scratch = scratchPath(path);
    // The resolved path is written, not the requested one. If the last component is a link within
    // the work folder, the rename therefore replaces the file it points to and the link survives.
    if (!scratch.empty())
        return successAnswer(replaceWithoutSync(scratch, content));
    // QSaveFile collects the data in a temporary file, and the old file stays untouched until
    // commit succeeds. That makes the result of commit, not that of write, the final word on
    // success.
    QSaveFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly))
        return successAnswer(false);
    const qint64 written = out.write(content.data(), static_cast<qint64>(content.size()));
    if (written != static_cast<qint64>(content.size())) {
        // After cancelWriting, commit discards the temporary file instead of putting it in place,
        // so a short write leaves the old file as it was.
        out.cancelWriting();
        out.commit();
        return successAnswer(false);
    }
    return successAnswer(out.commit());
}

std::string FileSystemController::UnZipToFolder(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "zipfile") || !JsonHelper::hasString(req, "path")) {
        LogMissing("\"zipfile\" or \"path\"", "UnZipToFolder");
        return std::string();
    }
    // Not const, because UnZipFolder is handed a pointer to the first character. The emptiness
    // tests come first in the condition below, so the archive code is not entered with an empty
    // name; ZipFolder follows the same pattern.
    std::string zipfile = osPath(normalize_path(JsonHelper::getString(req, "zipfile")));
    const std::string folder = osPath(normalize_path(JsonHelper::getString(req, "path")));
    ZipUtils zip;
    return successAnswer(!zipfile.empty() && !folder.empty()
                         && zip.UnZipFolder(&zipfile[0], folder));
}

std::string FileSystemController::ZipFolder(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "zipfile") || !JsonHelper::hasString(req, "path")) {
        LogMissing("\"zipfile\" or \"path\"", "ZipFolder");
        return std::string();
    }
    std::string zipfile = osPath(normalize_path(JsonHelper::getString(req, "zipfile")));
    const std::string folder = osPath(normalize_path(JsonHelper::getString(req, "path")));
    ZipUtils zip;
    return successAnswer(!zipfile.empty() && !folder.empty() && zip.ZipFolder(&zipfile[0], folder));
}

std::string FileSystemController::GetDirListing(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogError("Missing \"path\" on GetDirListing");
        return std::string();
    }
    const bool includeFolders = JsonHelper::getBool(req, "include_folders");
    // Two forms are kept: folder is used on the disk, while path goes in front of the listed
    // names, so callers get entries in nearly the spelling they sent. "/w/./img" holding "a.png"
    // is listed as "/w/img/a.png".
    const std::string path = normalize_path(JsonHelper::getString(req, "path"));
    const std::string folder = osPath(path);
    Json::Value answer(Json::objectValue);
    answer["paths"] = Json::Value(Json::arrayValue);
    if (!isDirectory(folder))
        return JsonHelper::WriteJsonToString(answer);
    boost::system::error_code ec;
    // Entries listed before an error stay in the answer.
    bfs::directory_iterator it(folder, ec);
    for (; !ec && it != bfs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Without "include_folders" the subfolders are left out, linked ones included. The listing
        // covers one level; nothing below a subfolder is visited.
        if (!includeFolders && isDirectory(folder + "/" + name))
            continue;
        answer["paths"].append(path + "/" + name);
    }
    return JsonHelper::WriteJsonToString(answer);
}

std::string FileSystemController::NormalizeFilePath(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "NormalizeFilePath");
        return std::string();
    }
    // Replaces the extension or adds one, purely on the text: both "/d/letter.html" and
    // "/d/letter" give "/d/letter.pwt".
    const bfs::path path(JsonHelper::getString(req, "path"));
    return pathAnswer(path.parent_path().string() + "/" + withoutExtension(path.filename().string())
                      + ".pwt");
}

std::string FileSystemController::ClearNotValidCharsInFileName(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "fileName")) {
        LogMissing("\"fileName\"", "ClearNotValidCharsInFileName");
        return std::string();
    }
    std::string name = JsonHelper::getString(req, "fileName");
    // remove_if only moves the kept characters forward, and erase then cuts off the rest.
    // "a:b?.html" becomes "ab.html"; a name made up of such characters alone becomes empty, which
    // the caller has to expect.
    name.erase(std::remove_if(name.begin(), name.end(), isInvalidFileNameChar), name.end());
    Json::Value answer(Json::objectValue);
    answer["fileName"] = name;
    return JsonHelper::WriteJsonToString(answer);
}

std::string FileSystemController::CheckFileNameHasNoValidChars(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "fileName")) {
        LogMissing("\"fileName\"", "CheckFileNameHasNoValidChars");
        return std::string();
    }
    const std::string name = JsonHelper::getString(req, "fileName");
    Json::Value answer(Json::objectValue);
    // True means that at least one forbidden character was found: "a:b" gives true, "ab" gives
    // false. An empty name also gives false.
    answer["result"] = std::any_of(name.begin(), name.end(), isInvalidFileNameChar);
    return JsonHelper::WriteJsonToString(answer);
}

std::string FileSystemController::CheckIsDir(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(req, "path")) {
        LogMissing("\"path\"", "CheckIsDir");
        return std::string();
    }
    // The verdict travels as "success", so false can mean a file, a missing entry or an error
    // alike.
    return successAnswer(isDirectory(osPath(normalize_path(JsonHelper::getString(req, "path")))));
}

// Clears the work folder at the end of its use. The configured folder must equal the one worked
// out from the cache location and process id, so a wrong setting leads to a log entry and not to a
// deletion.
std::string FileSystemController::CleanTempFolder(const std::string &)
{
    const std::string work = GetNativePath(FileSystemController::WorkFolderPath);
    const std::string expected = expectedWorkFolder();
    // Only this process's own work folder in the cache location is ever removed here.
    if (work.empty() || expected.empty() || osPath(work) != expected) {
        LogError("CleanTempFolder refused to remove \"" + work + "\"");
        return std::string();
    }
    Json::Value req(Json::objectValue);
    req["path"] = expected;
    // Goes through the handler, so the checks of mayRemoveRecursively apply here as well. Its
    // answer is not passed on: the caller gets an empty string whether or not the removal worked.
    RemoveDir(JsonHelper::WriteJsonToString(req));
    return std::string();
}
