/*
 * Holds the table of editor languages in a map by language id and answers lookups by id, name and
 * file name. The lookups call ReadFromDB first, so the table is loaded on first use and later
 * calls work from memory. SetLanguagesInfoMap replaces the map and writes it back in one
 * transaction. The file name and extension lookups both split FilePattern at its semicolons.
 */
#include "LanguagesInfo.h"

#include "IntToStr.h"
#include "LinuxVer/UtilFuncs.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <vector>

namespace {
const char *const kTable = "TEditorLangs";

// "*.c;*.h" gives two patterns and "a;;b" gives "a", "" and "b"; a trailing semicolon adds
// nothing. Blanks are kept, so in "*.c; *.h" the second pattern starts with a space.
std::vector<std::string> splitPatterns(const std::string &text)
{
    std::vector<std::string> patterns;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        patterns.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}

bool sameText(const std::string &a, const std::string &b)
{
    return Utf8CaseInsensitiveCompare(a.c_str(), b.c_str()) == 0;
}
} // namespace

LanguagesInfo::LanguagesInfo()
    : m_loaded(false)
{ }

LanguagesInfo::~LanguagesInfo() = default;

void LanguagesInfo::ReadFromDB()
{
    if (m_loaded || !m_db)
        return;
    m_languages.clear();
    const std::string sql = std::string("SELECT * FROM ") + kTable;
    if (!m_db->ExecQuery(kTable, sql.c_str())) {
        // m_loaded stays false on this path, so the next lookup tries the query again.
        m_db->FinalizeQuery();
        return;
    }
    while (!m_db->EndOfQuery()) {
        LanguageInfo language;
        language.IDLang = m_db->GetIntFieldQuery("IDLang", 0);
        language.LangName = m_db->GetStringFieldQuery("LangName", "");
        language.Lexer = m_db->GetIntFieldQuery("Lexer", 0);
        language.FilePattern = m_db->GetStringFieldQuery("FilePattern", "");
        language.Folds = m_db->GetIntFieldQuery("Folds", 0);
        language.StyleBits = m_db->GetIntFieldQuery("StyleBits", 0);
        language.DisplayPos = m_db->GetIntFieldQuery("DisplayPos", -1);
        language.ShortName = m_db->GetStringFieldQuery("ShortName", "");
        // The map is keyed by the row's own id, so of two rows with the same id the later one
        // remains.
        m_languages[language.IDLang] = language;
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    m_loaded = true;
}

void LanguagesInfo::WriteToDB()
{
    if (!m_db || m_languages.empty())
        return;
    const std::list<std::string> fields {"IDLang", "LangName",  "Lexer",      "FilePattern",
                                         "Folds",  "StyleBits", "DisplayPos", "ShortName"};
    m_db->BeginTransaction();
    for (const auto &entry : m_languages) {
        const LanguageInfo &l = entry.second;
        const std::list<std::string> values {IntToStr(l.IDLang),     l.LangName,
                                             IntToStr(l.Lexer),      l.FilePattern,
                                             IntToStr(l.Folds),      IntToStr(l.StyleBits),
                                             IntToStr(l.DisplayPos), l.ShortName};
        SqlWrapBuffer condition;
        // The map key selects the row while the IDLang column takes the struct's own id, so the
        // two must agree.
        condition.format("%s=%d", "IDLang", entry.first);
        m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition));
    }
    m_db->CommitTransaction();
}

// Returns a copy; changes to it reach the table only through SetLanguagesInfoMap.
std::map<int, LanguageInfo> LanguagesInfo::GetLanguagesInfoMap()
{
    ReadFromDB();
    return m_languages;
}

// An empty map clears the memory but writes nothing, and languages missing from the new map are
// not deleted from the table.
void LanguagesInfo::SetLanguagesInfoMap(const std::map<int, LanguageInfo> &languages)
{
    m_languages = languages;
    WriteToDB();
}

bool LanguagesInfo::GetLanguageInfo(int languageId, LanguageInfo &language)
{
    ReadFromDB();
    auto it = m_languages.find(languageId);
    if (it == m_languages.end())
        return false;
    language = it->second;
    return true;
}

// Names must match byte for byte, unlike file patterns, which go through sameText. If two
// languages share a name the lowest id wins, as the map is walked in id order.
int LanguagesInfo::GetLangId(const std::string &name)
{
    ReadFromDB();
    for (const auto &entry : m_languages) {
        if (entry.second.LangName == name)
            return entry.first;
    }
    return -1;
}

// An exact pattern of any language wins over every catch-all; among exact matches the lowest
// language id wins, among catch-alls the highest.
int LanguagesInfo::GetLangIdByExtension(const std::string &fileName)
{
    ReadFromDB();
    if (m_languages.empty())
        return -1;
    // Only the last dot counts: "a.tar.gz" is tried as itself, as "a.tar.*" and as "*.gz". A name
    // without a dot, such as "Makefile", is tried as itself, as "Makefile.*" and as "*.".
    const size_t dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot + 1);
    const std::string stemPattern = stem + ".*";
    const std::string extensionPattern = "*." + extension;
    int catchAll = -1;
    for (const auto &entry : m_languages) {
        for (const std::string &pattern : splitPatterns(entry.second.FilePattern)) {
            // Tested before the exact forms, because a name like ".profile" has an empty stem and
            // so the stem pattern ".*", which would otherwise make a catch-all count as exact.
            if (sameText(pattern, "*.*") || sameText(pattern, ".*")) {
                catchAll = entry.first;
                continue;
            }
            if (sameText(pattern, fileName) || sameText(pattern, stemPattern)
                || sameText(pattern, extensionPattern))
                return entry.first;
        }
    }
    return catchAll;
}

// Names without a fixed place come first in id order, followed by the placed ones in rising
// DisplayPos.
bool LanguagesInfo::GetLanguagesNames(std::list<std::string> &names)
{
    ReadFromDB();
    names.clear();
    // A position holds one name: of two languages with the same DisplayPos, the one with the
    // higher id is listed.
    std::map<int, std::string> placed;
    for (const auto &entry : m_languages) {
        if (entry.second.DisplayPos < 0)
            names.push_back(entry.second.LangName);
        else
            placed[entry.second.DisplayPos] = entry.second.LangName;
    }
    for (const auto &entry : placed)
        names.push_back(entry.second);
    return true;
}

bool LanguagesInfo::GetLanguageExtensions(std::list<std::string> &extensions)
{
    ReadFromDB();
    extensions.clear();
    for (const auto &entry : m_languages) {
        for (const std::string &pattern : splitPatterns(entry.second.FilePattern)) {
            // Patterns with a wildcard after the dot, such as "*.*" or "makefile.*", name no
            // extension. Of the rest, "*.cpp" gives "cpp" and a pattern without a dot is passed on
            // whole. Duplicates across languages are kept.
            if (pattern.find(".*") != std::string::npos)
                continue;
            const size_t dot = pattern.rfind('.');
            extensions.push_back(dot == std::string::npos ? pattern : pattern.substr(dot + 1));
        }
    }
    return true;
}
