/*
 * Finds free page names and strips characters that file names can't hold. The uniqueness check
 * covers pages and their direct variations as one shared set of names, and generateName repeats it
 * for each candidate.
 */
#include "PageNames.h"

#include "JsonHelper.h"
#include "PathUtils.h"

#include <cstring>

namespace {
const char kInvalidNameChars[] = "\\/:*?\"<>|";
const char kBlankPageName[] = "Blank";
} // namespace

namespace PageNames {

bool checkNameExists(const Json::Value &project, const std::string &name)
{
    const std::string wanted = PathUtils::asciiLower(name);
    for (const Json::Value &page : JsonHelper::getArray(project, "pages")) {
        if (PathUtils::asciiLower(JsonHelper::getString(page, "name")) == wanted)
            return true;
        for (const Json::Value &variation : JsonHelper::getArray(page, "pages")) {
            if (PathUtils::asciiLower(JsonHelper::getString(variation, "name")) == wanted)
                return true;
        }
    }
    return false;
}

std::string generateName(const Json::Value &project, const std::string &base)
{
    std::string candidate = base;
    // Counts on until a name is free: the tree is finite, so one always is.
    for (unsigned long k = 1; checkNameExists(project, candidate); ++k)
        candidate = base + "_" + std::to_string(k);
    return candidate;
}

std::string cleanPageName(const std::string &name)
{
    std::string cleaned;
    for (unsigned char c : name) {
        // The unsigned type matters: bytes of UTF-8 letters are 0x80 and above and are kept, while
        // as signed values they would fall below 0x20. That first test also catches a zero byte,
        // which strchr would match as the terminator.
        if (c < 0x20 || c == 0x7f || std::strchr(kInvalidNameChars, c))
            continue;
        cleaned.push_back(static_cast<char>(c));
    }
    return cleaned;
}

std::string safePageName(const std::string &name)
{
    const std::string cleaned = cleanPageName(name);
    // The derived file name decides whether anything usable is left, but the cleaned name is what
    // gets returned.
    return PathUtils::pageFileName(cleaned).empty() ? std::string(kBlankPageName) : cleaned;
}

} // namespace PageNames
