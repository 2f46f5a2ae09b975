#include "ZipUtils.h"

#include "JsonHelper.h"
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
#include <zlib.h>

namespace bfs = boost::filesystem;

namespace {

constexpr size_t kNameBufferSize = 512;
// Read and write unit of packing and unpacking: large enough that system calls cost little
// next to deflating, small enough to stay in the processor's caches.
constexpr size_t kChunkSize = 256 * 1024;
// General purpose bit 11: the entry's name is UTF-8.
constexpr uLong kUtf8NameFlag = 1u << 11;
// "Version made by": a Unix system (upper byte), format 2.0. Other tools then take a flagged
// UTF-8 name as written, where for an MS-DOS entry some still read it through a DOS code page.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;
// Plain files readable by all, writable by their owner (the Unix mode in the upper half of
// the external attributes of a Unix entry).
constexpr uLong kFileAttributes = (S_IFREG | 0644u) << 16;

bool isPlainAscii(const std::string &name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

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
bool staysInside(const std::string &root, const std::string &target)
{
    boost::system::error_code ec;
    const bfs::path resolved = bfs::weakly_canonical(target, ec);
    if (ec)
        return false;
    return PathUtils::isInside(root, resolved.string());
}

// write(2) of the whole range, resumed after interruptions and short writes.
bool writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// read(2) into the buffer, resumed after interruptions; -1 on error, 0 at the end.
ssize_t readSome(int fd, char *data, size_t length)
{
    for (;;) {
        const ssize_t read = ::read(fd, data, length);
        if (read >= 0 || errno != EINTR)
            return read;
    }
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

// Raw deflate as minizip makes it for an entry (level 6, 32 KB window, memory level 8), but one
// state for all entries of a pack: reset per entry instead of made and freed, so packing many
// files does not take and give back its window and hash tables (about 270 KB) for each. The
// entry goes into the archive as raw deflated data with its check value and size, as minizip
// would have written them.
class ZipUtils::Deflater
{
public:
    Deflater()
    {
        m_ready = deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                               Z_DEFAULT_STRATEGY)
                == Z_OK;
    }
    ~Deflater()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    bool ready() const { return m_ready; }

    // A new entry. Its header is written once deflate has told text from binary in the first
    // block (the header's internal attribute says which, as minizip sets it from its own
    // deflate); what comes out before that waits here.
    bool start(void *handle, const std::string &name, const zip_fileinfo &info, int zip64)
    {
        m_handle = handle;
        m_name = name;
        m_info = info;
        m_zip64 = zip64;
        m_opened = false;
        m_staged.clear();
        m_crc = crc32(0L, Z_NULL, 0);
        m_size = 0;
        return deflateReset(&m_stream) == Z_OK;
    }

    bool add(const char *data, size_t length)
    {
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(data), static_cast<uInt>(length));
        m_size += length;
        return deflateAll(data, length, false);
    }

    // Ends the entry: with ok, the rest deflated and the entry closed with its check value and
    // size; without, an opened entry is closed so that the archive can be closed.
    bool finish(bool ok)
    {
        if (ok)
            ok = deflateAll(nullptr, 0, true) && open();
        if (!m_opened)
            return false;
        return zipCloseFileInZipRaw64(m_handle, m_size, m_crc) == ZIP_OK && ok;
    }

private:
    bool deflateAll(const char *data, size_t length, bool last)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_stream.avail_in = static_cast<uInt>(length);
        for (;;) {
            m_stream.next_out = m_output;
            m_stream.avail_out = sizeof m_output;
            const int status = deflate(&m_stream, last ? Z_FINISH : Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return false;
            if (!put(m_output, static_cast<unsigned>(sizeof m_output - m_stream.avail_out)))
                return false;
            if (last ? status == Z_STREAM_END : m_stream.avail_out != 0)
                return true;
        }
    }

    bool put(const Bytef *data, unsigned length)
    {
        if (!m_opened && m_stream.data_type == Z_UNKNOWN) {
            m_staged.insert(m_staged.end(), data, data + length);
            return true;
        }
        if (!open())
            return false;
        return length == 0 || zipWriteInFileInZip(m_handle, data, length) == ZIP_OK;
    }

    bool open()
    {
        if (m_opened)
            return true;
        m_info.internal_fa = m_stream.data_type == Z_TEXT ? Z_TEXT : 0;
        m_info.external_fa = kFileAttributes;
        // A plain ASCII name reads the same in any code page and stays unflagged. A name that
        // is not UTF-8 (a legacy code page's, as another tool wrote it) keeps its bytes unflagged
        // too: flagged, readers that decode it as UTF-8 refuse the archive or show it garbled.
        const uLong flags = isPlainAscii(m_name) || !JsonHelper::isUtf8(m_name) ? 0 : kUtf8NameFlag;
        if (zipOpenNewFileInZip4_64(m_handle, m_name.c_str(), &m_info, nullptr, 0, nullptr, 0,
                                    nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, flags, m_zip64)
            != ZIP_OK)
            return false;
        m_opened = true;
        const bool written = m_staged.empty()
                || zipWriteInFileInZip(m_handle, m_staged.data(),
                                       static_cast<unsigned>(m_staged.size()))
                        == ZIP_OK;
        m_staged.clear();
        return written;
    }

    z_stream m_stream = {};
    bool m_ready = false;
    Bytef m_output[64 * 1024];
    // The current entry.
    void *m_handle = nullptr;
    std::string m_name;
    zip_fileinfo m_info = {};
    int m_zip64 = 0;
    bool m_opened = false;
    std::vector<Bytef> m_staged;
    uLong m_crc = 0;
    uint64_t m_size = 0;
};

ZipUtils::ZipUtils() = default;

ZipUtils::~ZipUtils() = default;

bool ZipUtils::ZipFolder(void *archivePath, const std::string &folder)
{
    if (!archivePath)
        return false;
    return ZipSources(static_cast<const char *>(archivePath), {Source(folder, std::string())});
}

bool ZipUtils::ZipSources(const std::string &archivePath, const std::vector<Source> &sources)
{
    const std::string &target = archivePath;
    const std::string temporary = createTemporaryBeside(target);
    if (temporary.empty())
        return false;
    m_entryNames.clear();
    m_deflater = std::make_unique<Deflater>();
    bool ok = false;
    zipFile handle =
            m_deflater->ready() ? zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE) : nullptr;
    if (handle) {
        ok = true;
        for (const Source &source : sources) {
            if (!ZipSource(handle, source)) {
                ok = false;
                break;
            }
        }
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
    m_deflater.reset();
    return ok;
}

bool ZipUtils::ZipSource(void *handle, const Source &source)
{
    const std::string &entryName = source.second;
    if (!entryName.empty() && !isSafeEntryName(entryName))
        return false;
    std::string name = entryName;
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    boost::system::error_code ec;
    if (bfs::is_directory(source.first, ec))
        return ZipFileInternal(handle, source.first, name);
    return !name.empty() && ZipOneFile(handle, source.first, name);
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
        // The kind comes with the folder listing; only links cost a look at their target.
        const bfs::file_status linkStatus = it->symlink_status(ec);
        const bool link = bfs::is_symlink(linkStatus);
        const bfs::file_status status = link ? bfs::status(path, ec) : linkStatus;
        if (bfs::is_directory(status)) {
            // A link to a folder could form a cycle or pull in files from anywhere.
            if (link)
                continue;
            if (!ZipFileInternal(handle, path.string(), entryName))
                return false;
            continue;
        }
        if (!ZipOneFile(handle, path.string(), entryName))
            return false;
    }
    return !ec;
}

bool ZipUtils::ZipOneFile(void *handle, const std::string &path, const std::string &entryName)
{
    // Two entries of one name would unpack as whichever comes last.
    if (!m_entryNames.insert(entryName).second)
        return false;
    // Not blocking: a named pipe is refused below instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    m_buffer.resize(kChunkSize);
    const int zip64 = static_cast<uint64_t>(info.st_size) >= 0xffffffffu ? 1 : 0;
    if (!m_deflater->start(handle, entryName, packingTime(), zip64)) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        const ssize_t read = readSome(fd, m_buffer.data(), m_buffer.size());
        if (read <= 0) {
            ok = read == 0;
            break;
        }
        if (!m_deflater->add(m_buffer.data(), static_cast<size_t>(read))) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return m_deflater->finish(ok);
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
    // The destination is resolved once; entries are joined to it as plain text.
    boost::system::error_code ec;
    m_root = bfs::canonical(folder, ec).string();
    if (ec) {
        unzClose(handle);
        return false;
    }
    m_checkedFolders.clear();
    m_checkedFolders.insert(m_root);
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
    (void)folder;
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
    const std::string target = m_root + "/" + name;

    if (name.back() == '/') {
        if (!PrepareFolder(target.substr(0, target.size() - 1))) {
            unzClose(handle);
            return false;
        }
        return true;
    }

    if (unzOpenCurrentFile(handle) != UNZ_OK) {
        unzClose(handle);
        return false;
    }
    const bool ok = PrepareFolder(target.substr(0, target.rfind('/')))
            && WriteEntryData(handle, target, info.uncompressed_size);
    // Closing also compares the check value of the data read whole.
    const bool checked = unzCloseCurrentFile(handle) == UNZ_OK;
    if (!ok || !checked) {
        if (ok)
            ::unlink(target.c_str());
        unzClose(handle);
        return false;
    }
    return true;
}

bool ZipUtils::PrepareFolder(const std::string &folder)
{
    if (m_checkedFolders.count(folder))
        return true;
    // Checked before creating (a planted link must not lead the creation outside) and after.
    if (!staysInside(m_root, folder))
        return false;
    boost::system::error_code ec;
    bfs::create_directories(folder, ec);
    if (ec || !bfs::is_directory(folder, ec) || !staysInside(m_root, folder))
        return false;
    m_checkedFolders.insert(folder);
    return true;
}

// Entries only ever add plain files and folders, so a folder found inside stays inside for the
// rest of the unpacking. The file itself is opened without following a link. On any failure
// the file is removed: a damaged entry leaves nothing half-written behind.
bool ZipUtils::WriteEntryData(void *handle, const std::string &target, uint64_t expectedSize)
{
    const int fd =
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    m_buffer.resize(kChunkSize);
    uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const int read =
                unzReadCurrentFile(handle, m_buffer.data(), static_cast<unsigned>(m_buffer.size()));
        if (read <= 0) {
            ok = read == 0;
            break;
        }
        total += static_cast<uint64_t>(read);
        if (!writeAll(fd, m_buffer.data(), static_cast<size_t>(read))) {
            ok = false;
            break;
        }
    }
    // Data that ends early or runs long is as damaged as a wrong check value.
    ok = ok && total == expectedSize;
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}
