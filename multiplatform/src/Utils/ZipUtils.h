#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// Packs a folder tree into a ZIP archive and unpacks an archive into a folder (the project
// file format). An object is made for one call and keeps only that call's scratch state.
// Entry names are the file names' bytes: packed as plain files of a Unix system, with the UTF-8
// flag (general purpose bit 11) on names that are well-formed UTF-8 beyond plain ASCII; other
// names (a legacy code page's) keep their bytes unflagged. Unpacked as stored, flag or not.
class ZipUtils
{
public:
    ZipUtils();
    ~ZipUtils();

    // archivePath is a C string. The archive is written to a temporary file beside it and
    // renamed over archivePath only when every file was stored, so a failure leaves an
    // existing archive untouched. Links to folders are skipped.
    bool ZipFolder(void *archivePath, const std::string &folder);

    // One source of an archive, packed from where it lies: (path, entry name). A file is
    // stored as the entry name; a folder's files are stored below it ("" puts them at the top).
    using Source = std::pair<std::string, std::string>;

    // Packs the sources in order into one archive, on the same terms as ZipFolder. An entry
    // name that is not relative or could leave the archive's folder, a file source with an
    // empty name, a missing source and a name met twice end the packing with false.
    bool ZipSources(const std::string &archivePath, const std::vector<Source> &sources);

    // archivePath is a C string. Creates folder with its parents when needed. Entries whose
    // names could leave folder (absolute, "..", empty components, control bytes, 512 bytes
    // or more) end the unpacking with false; nothing is written outside folder. An entry whose
    // data is damaged (check value or size wrong, data unreadable) ends it with false too, and
    // its partly written file is removed; entries before it stay extracted.
    bool UnZipFolder(void *archivePath, const std::string &folder);

private:
    // The deflate state and its output buffer, made once for a whole pack.
    class Deflater;

    bool ZipSource(void *handle, const Source &source);
    bool ZipFileInternal(void *&handle, const std::string &folder, const std::string &relative);
    // One entry from the file at path, read in chunks through the reused buffer.
    bool ZipOneFile(void *handle, const std::string &path, const std::string &entryName);
    // The current entry, unpacked below m_root (folder is the destination as the caller gave it).
    bool UnZipFileInternal(void *&handle, void *unused, const std::string &folder);
    // Creates folder (below m_root) and answers whether it stays inside m_root with every
    // link on disk resolved; each folder is checked once per unpacking.
    bool PrepareFolder(const std::string &folder);
    bool WriteEntryData(void *handle, const std::string &target, uint64_t expectedSize);

    // Packing: the entry names already stored.
    std::unordered_set<std::string> m_entryNames;
    // One buffer for all entries of a call.
    std::vector<char> m_buffer;
    std::unique_ptr<Deflater> m_deflater;
    // Unpacking: the destination with its links resolved, and the folders already checked.
    std::string m_root;
    std::unordered_set<std::string> m_checkedFolders;
};
