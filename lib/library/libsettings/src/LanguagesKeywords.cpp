/*
 * Loads keyword sets one language at a time and caches them as heap objects that the map owns.
 * Lookups go through the cache and read the database on a miss, so the pointers handed out belong
 * to this object: they die when the map is cleared or the same language is read again.
 */
#include "LanguagesKeywords.h"

#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

LanguagesKeywords::LanguagesKeywords() = default;

LanguagesKeywords::~LanguagesKeywords()
{
    ClearLanguageKeywordsMap();
}

void LanguagesKeywords::ClearLanguageKeywordsMap()
{
    for (auto &entry : m_languages)
        delete entry.second;
    m_languages.clear();
}

bool LanguagesKeywords::ReadLanguageKeywordsFromDB(int languageId)
{
    auto *language = new LanguageKeywords(languageId, m_db);
    const bool ok = language->ReadFromDB();
    if (!ok) {
        delete language;
        language = nullptr;
    }
    // Frees the entry of an earlier read. For a new id the lookup inserts null, which delete
    // accepts.
    delete m_languages[languageId];
    m_languages[languageId] = language;
    return ok;
}

LanguageKeywords *LanguagesKeywords::GetLanguageKeywords(int languageId)
{
    if (m_languages.find(languageId) == m_languages.end())
        ReadLanguageKeywordsFromDB(languageId);
    return m_languages[languageId];
}

LanguageKeywords *LanguagesKeywords::GetEditableLanguageKeywords(int languageId)
{
    return GetLanguageKeywords(languageId);
}

// A language without a cache entry is looked up by a count in the database, which leaves the cache
// unfilled.
bool LanguagesKeywords::HasKeywords(int languageId) const
{
    auto it = m_languages.find(languageId);
    if (it != m_languages.end()) {
        std::list<std::string> words;
        return it->second && it->second->GetKeyWordsList(0, words) && !words.empty();
    }
    if (!m_db)
        return false;
    SqlWrapBuffer sql;
    sql.format("SELECT COUNT(DISTINCT %s) FROM %s JOIN %s on %s.%s = %s.%s WHERE %s=%d", "KeyIndex",
               "TEditorKeywords", "TEditorKeywordsValues", "TEditorKeywords", "IDKey",
               "TEditorKeywordsValues", "IDKey", "IDLang", languageId);
    return m_db->ExecScalar(static_cast<const char *>(sql), 0) > 0;
}
