#include "ZipUtils.h"

#include "PathUtils.h"

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <vector>
#include <zip.h>

namespace bfs = boost::filesystem;

namespace {

constexpr size_t kNameBufferSize = 512;
constexpr size_t kChunkSize = 8192;

zip_fileinfo packingTime()
{
    zip_fileinfo info = {};
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    return info;
}

bool readWholeFile(const std::string &path, std::vector<char> &buffer)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        buffer.resize(static_cast<size_t>(size));
        ok = size == 0 || std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size();
    }
    std::fclose(file);
    return ok;
}

// A new, empty file beside target whose name nobody else uses; created with the usual
// permissions (0666 less the umask) so the finished archive looks like any other file.
std::string createTemporaryBeside(const std::string &target)
{
    std::random_device seed;
    std::mt19937 gen(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = target + ".tmp" + std::to_string(gen() % 1000000000u);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

// Entry names must stay below the destination: relative, no "..", no empty component other
// than the trailing "/" of a folder entry, no control bytes.
bool isSafeEntryName(const std::string &name)
{
    std::string body = name;
    if (!body.empty() && body.back() == '/')
        body.pop_back();
    if (!PathUtils::isSafeRelativeName(body, kNameBufferSize - 1))
        return false;
    return body.find("//") == std::string::npos && body.back() != '/';
}

// The folder that will hold a new entry, with every link already on disk resolved, must lie
// in the destination; a link planted there cannot redirect a write.
bool staysInside(const bfs::path &root, const bfs::path &target)
{
    boost::system::error_code ec;
    const bfs::path resolved = bfs::weakly_canonical(target, ec);
    if (ec)
        return false;
    return PathUtils::isInside(root.string(), resolved.string());
}

bool writeEntryData(unzFile handle, const std::string &target)
{
    const int fd =
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    std::vector<char> chunk(kChunkSize);
    bool ok = true;
    for (;;) {
        const int read = unzReadCurrentFile(handle, chunk.data(), kChunkSize);
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        ssize_t offset = 0;
        while (ok && offset < read) {
            const ssize_t written = ::write(fd, chunk.data() + offset, read - offset);
            if (written < 0 && errno == EINTR)
                continue;
            ok = written > 0;
            offset += written > 0 ? written : 0;
        }
        if (!ok)
            break;
    }
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

// minizip cannot open an archive that holds nothing but its end record (it never looks at
// offset 0), which is what packing an empty folder writes. Such an archive is recognised here
// so that it unpacks like any other.
bool isEmptyArchive(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    unsigned char record[22];
    const bool read = std::fread(record, 1, sizeof record, file) == sizeof record;
    const bool seek = std::fseek(file, 0, SEEK_END) == 0;
    const long size = seek ? std::ftell(file) : -1;
    std::fclose(file);
    if (!read || record[0] != 'P' || record[1] != 'K' || record[2] != 5 || record[3] != 6)
        return false;
    auto field = [&record](int offset) { return record[offset] | (record[offset + 1] << 8); };
    const bool noEntries = field(8) == 0 && field(10) == 0 && field(12) == 0 && field(14) == 0
            && field(16) == 0 && field(18) == 0;
    return noEntries && size == static_cast<long>(sizeof record) + field(20);
}

bool ensureFolder(const std::string &folder)
{
    boost::system::error_code ec;
    if (bfs::is_directory(folder, ec))
        return true;
    bfs::create_directories(folder, ec);
    return !ec && bfs::is_directory(folder, ec);
}

} // namespace

ZipUtils::ZipUtils() = default;

ZipUtils::~ZipUtils() = default;

bool ZipUtils::ZipFolder(void *archivePath, const std::string &folder)
{
    if (!archivePath)
        return false;
    const std::string target = static_cast<const char *>(archivePath);
    const std::string temporary = createTemporaryBeside(target);
    if (temporary.empty())
        return false;
    bool ok = false;
    zipFile handle = zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE);
    if (handle) {
        ok = ZipFileInternal(handle, folder, "");
        // Closed either way so the handle is released; only a full walk counts.
        ok = zipClose(handle, nullptr) == ZIP_OK && ok;
    }
    if (ok) {
        // An archive that is replaced keeps its permissions.
        struct stat existing;
        if (::stat(target.c_str(), &existing) == 0)
            ::chmod(temporary.c_str(), existing.st_mode & 07777);
        ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    }
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

bool ZipUtils::ZipFileInternal(void *&handle, const std::string &folder,
                               const std::string &relative)
{
    boost::system::error_code ec;
    bfs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (const bfs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        const bfs::path path = it->path();
        const std::string name = path.filename().string();
        const std::string entryName = relative.empty() ? name : relative + "/" + name;
        const bfs::file_status linkStatus = bfs::symlink_status(path, ec);
        const bfs::file_status status = bfs::status(path, ec);
        if (bfs::is_directory(status)) {
            // A link to a folder could form a cycle or pull in files from anywhere.
            if (bfs::is_symlink(linkStatus))
                continue;
            if (!ZipFileInternal(handle, path.string(), entryName))
                return false;
            continue;
        }
        const zip_fileinfo info = packingTime();
        std::vector<char> buffer;
        if (!readWholeFile(path.string(), buffer))
            return false;
        const int zip64 = buffer.size() >= 0xffffffffu ? 1 : 0;
        if (zipOpenNewFileInZip64(handle, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, zip64)
            != ZIP_OK)
            return false;
        const bool written =
                zipWriteInFileInZip(handle, buffer.data(), static_cast<unsigned>(buffer.size()))
                == ZIP_OK;
        if (zipCloseFileInZip(handle) != ZIP_OK || !written)
            return false;
    }
    return !ec;
}

bool ZipUtils::UnZipFolder(void *archivePath, const std::string &folder)
{
    if (!archivePath)
        return false;
    const char *path = static_cast<const char *>(archivePath);
    unzFile handle = unzOpen64(path);
    if (!handle)
        return isEmptyArchive(path) && ensureFolder(folder);
    unz_global_info64 global;
    if (unzGetGlobalInfo64(handle, &global) != UNZ_OK) {
        unzClose(handle);
        return false;
    }
    if (!ensureFolder(folder)) {
        unzClose(handle);
        return false;
    }
    if (global.number_entry == 0) {
        unzClose(handle);
        return true;
    }
    if (unzGoToFirstFile(handle) != UNZ_OK) {
        unzClose(handle);
        return false;
    }
    for (;;) {
        if (!UnZipFileInternal(handle, nullptr, folder))
            return false;
        const int next = unzGoToNextFile(handle);
        if (next == UNZ_END_OF_LIST_OF_FILE)
            break;
        if (next != UNZ_OK) {
            unzClose(handle);
            return false;
        }
    }
    unzClose(handle);
    return true;
}

bool ZipUtils::UnZipFileInternal(void *&handle, void *unused, const std::string &folder)
{
    (void)unused;
    char nameBuffer[kNameBufferSize] = {};
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(handle, &info, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr,
                                0)
                != UNZ_OK
        || info.size_filename >= kNameBufferSize) {
        unzClose(handle);
        return false;
    }
    const std::string name(nameBuffer, info.size_filename);
    if (!isSafeEntryName(name)) {
        unzClose(handle);
        return false;
    }
    boost::system::error_code ec;
    const bfs::path root = bfs::canonical(folder, ec);
    if (ec) {
        unzClose(handle);
        return false;
    }
    const bfs::path target = root / name;

    if (name.back() == '/') {
        if (!staysInside(root, target)) {
            unzClose(handle);
            return false;
        }
        bfs::create_directories(target, ec);
        if (ec || !bfs::is_directory(target, ec)) {
            unzClose(handle);
            return false;
        }
        return true;
    }

    if (unzOpenCurrentFile(handle) != UNZ_OK) {
        unzClose(handle);
        return false;
    }
    const bfs::path parent = target.parent_path();
    bool ok = staysInside(root, parent);
    if (ok) {
        bfs::create_directories(parent, ec);
        ok = !ec && staysInside(root, parent);
    }
    // The file itself is opened without following a link, so entries are always plain files.
    ok = ok && writeEntryData(handle, target.string());
    // The entry's check value is not tested: closing only releases it.
    unzCloseCurrentFile(handle);
    if (!ok) {
        unzClose(handle);
        return false;
    }
    return true;
}
