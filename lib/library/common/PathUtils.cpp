/*
 * Cleans paths and decides whether a name or folder stays within a given root. The checks are
 * lexical: cleanPath() brings both sides to one absolute form and isInside() compares them as
 * strings. joinInside() and isRemovableFolder() build on these two, while the name checks look
 * only at the bytes of the name.
 */
#include "PathUtils.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace PathUtils {

std::string cleanPath(const std::string &path)
{
    // Empty stays empty; otherwise it would turn into the current folder.
    if (path.empty())
        return std::string();
    std::error_code ec;
    fs::path p = fs::path(path);
    if (p.is_relative())
        p = fs::current_path(ec) / p;
    std::string out = p.lexically_normal().string();
    // Normalising "/x/a/b/.." leaves "/x/a/", so the slash is removed here; the size test keeps
    // the root "/" whole.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

bool isInside(const std::string &folder, const std::string &path)
{
    if (folder.empty() || path.empty())
        return false;
    const std::string base = cleanPath(folder);
    const std::string target = cleanPath(path);
    if (target == base)
        return true;
    // The added slash keeps "/data/abc" from counting as inside "/data/ab". The root already ends
    // in one, and "//" would match no cleaned path.
    const std::string prefix = base == "/" ? base : base + "/";
    return target.compare(0, prefix.size(), prefix) == 0;
}

bool isSafeRelativeName(const std::string &name, size_t maxLength)
{
    if (name.empty() || name.size() > maxLength || name[0] == '/')
        return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == '\\' || c == 0x7F)
            return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        // Only a whole component equal to ".." is refused: "a/../b" fails at its second component,
        // while "..a" passes.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

std::string asciiLower(const std::string &text)
{
    std::string out = text;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string pageFileName(const std::string &pageName)
{
    if (pageName.empty() || pageName == "." || pageName == "..")
        return std::string();
    for (unsigned char c : pageName) {
        if (c < 0x20 || c == '/' || c == '\\')
            return std::string();
    }
    // Page names that differ only in ASCII case get the same file name: "Home" and "home" both
    // give "home.html".
    return asciiLower(pageName) + ".html";
}

std::string joinInside(const std::string &folder, const std::string &name)
{
    if (folder.empty() || !isSafeRelativeName(name, 4096))
        return std::string();
    std::string joined = folder + "/" + name;
    // Returns the joined text as built, not its cleaned form, so a relative folder gives a
    // relative result.
    return isInside(folder, joined) ? joined : std::string();
}

std::string folderNameOf(const std::string &projectName, const std::string &fallback)
{
    if (projectName.empty() || projectName == "." || projectName == ".."
        || projectName.find('/') != std::string::npos
        || projectName.find('\0') != std::string::npos)
        return fallback;
    return projectName;
}

bool isRemovableFolder(const std::string &folder, const std::string &root)
{
    if (folder.empty() || root.empty())
        return false;
    const std::string target = cleanPath(folder);
    const char *home = std::getenv("HOME");
    // With HOME unset or empty the home comparison is skipped, and the root checks below decide
    // alone.
    if (target == "/" || (home && *home && target == cleanPath(home)))
        return false;
    return target != cleanPath(root) && isInside(root, target);
}

} // namespace PathUtils
