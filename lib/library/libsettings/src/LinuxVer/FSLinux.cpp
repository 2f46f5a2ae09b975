/*
 * Implements file checks, copying, folder creation and text loading for Linux. Paths that reach
 * the disk are normalised by Clean first, while ExpandTilde and DeleteLastPathComponent only edit
 * text. The other methods take "~" as an ordinary name, so a path has to be expanded before it is
 * passed to them. Loaded text comes out as UTF-8: a byte order mark picks the decoder, and
 * unmarked bytes are kept if they are valid UTF-8 or else read as Latin-1.
 */
#include "FSLinux.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Resolves "." and ".." by text alone, without following links: "a/b/../c" becomes "a/c".
fs::path Clean(const std::string &path)
{
    return fs::path(path).lexically_normal();
}

// Surrogates and values past 0x10FFFF have no UTF-8 form, so they become U+FFFD. The lead byte
// tells the length and each further byte carries six bits: 0x20AC gives E2 82 AC.
void AppendUtf8(std::string &out, uint32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(const std::string &s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid; the test also keeps s[i + k] in
        // range.
        if (i + extra >= s.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char n = s[i + k];
            if ((n & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (n & 0x3F);
        }
        // The smallest code point for each count of extra bytes, used to reject overlong forms: C0
        // 80 decodes to 0, which is below 0x80.
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string FromUtf16(const std::string &bytes, size_t start, bool bigEndian)
{
    std::string out;
    auto unit = [&](size_t i) -> uint32_t {
        unsigned char a = bytes[i], b = bytes[i + 1];
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    // Stops before an incomplete unit, so an odd last byte is dropped.
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        // A high and a low surrogate join into one code point: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. One without its partner goes on to AppendUtf8 and becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u);
    }
    return out;
}

std::string FromUtf32(const std::string &bytes, size_t start, bool bigEndian)
{
    std::string out;
    for (size_t i = start; i + 3 < bytes.size(); i += 4) {
        uint32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
            // Takes the most significant byte first in both orders: for little-endian, k = 0 reads
            // byte 3.
            unsigned char b = bytes[i + (bigEndian ? k : 3 - k)];
            cp = (cp << 8) | b;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// A Latin-1 byte equals its code point, so this conversion accepts any input: E9 becomes C3 A9.
std::string FromLatin1(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes)
        AppendUtf8(out, c);
    return out;
}

// The length is passed in because the UTF-32 marks contain zero bytes, which would end a C string
// early.
bool StartsWith(const std::string &s, const char *prefix, size_t n)
{
    return s.size() >= n && s.compare(0, n, prefix, n) == 0;
}

// An empty name means the current user, for whom a non-empty HOME wins over the password database.
// The result is empty when no folder is known.
std::string HomeOf(const std::string &user)
{
    if (user.empty()) {
        const char *home = getenv("HOME");
        if (home && *home)
            return home;
        struct passwd *pw = getpwuid(getuid());
        return pw && pw->pw_dir ? pw->pw_dir : "";
    }
    struct passwd *pw = getpwnam(user.c_str());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

} // namespace

bool FSLinux::FileExists(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(Clean(path), ec);
}

int FSLinux::FileSize(const std::string &path)
{
    struct stat st;
    if (path.empty() || stat(Clean(path).c_str(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_size);
}

bool FSLinux::CopyFile(const std::string &source, const std::string &destination)
{
    fs::path from = Clean(source);
    fs::path to = Clean(destination);
    std::error_code ec;
    // Never replace: an existing item (or a dangling link) at the destination stays.
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found)
        return false;
    if (fs::is_directory(from, ec)) {
        fs::copy(from, to, fs::copy_options::recursive, ec);
        return !ec;
    }
    return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
}

bool FSLinux::ExpandTilde(std::string &path)
{
    if (path.empty() || path[0] != '~')
        return true;
    size_t slash = path.find('/');
    // "~bob/x" has its slash at 4 and gives "bob"; "~/x" and "~" give an empty name.
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home = HomeOf(user);
    // An unknown user leaves the path unchanged, and the result is still true.
    if (!home.empty())
        path = home + (slash == std::string::npos ? std::string() : path.substr(slash));
    return true;
}

// Works on text only: "/a//b/" gives "/a", both "/a" and "/" give "/", and a bare name gives an
// empty text.
std::string FSLinux::DeleteLastPathComponent(const std::string &path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    p.resize(slash);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

bool FSLinux::CreateDirectory(const std::string &path)
{
    if (path.empty())
        return false;
    fs::path dir = Clean(path);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // create_directories returns false for a folder that already exists, so the answer comes from
    // this test instead.
    return fs::is_directory(dir, ec);
}

bool FSLinux::GetFileContents(const std::string &path, std::string &text)
{
    std::ifstream in(Clean(path), std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;

    // The four-byte marks are tested first: FF FE 00 00 also begins with FF FE, so the UTF-16 test
    // would otherwise claim a little-endian UTF-32 file.
    if (StartsWith(bytes, "\x00\x00\xFE\xFF", 4))
        text = FromUtf32(bytes, 4, true);
    else if (StartsWith(bytes, "\xFF\xFE\x00\x00", 4))
        text = FromUtf32(bytes, 4, false);
    else if (StartsWith(bytes, "\xEF\xBB\xBF", 3))
        text = bytes.substr(3);
    else if (StartsWith(bytes, "\xFE\xFF", 2))
        text = FromUtf16(bytes, 2, true);
    else if (StartsWith(bytes, "\xFF\xFE", 2))
        text = FromUtf16(bytes, 2, false);
    else if (IsValidUtf8(bytes))
        text = bytes;
    else
        text = FromLatin1(bytes);
    return true;
}
