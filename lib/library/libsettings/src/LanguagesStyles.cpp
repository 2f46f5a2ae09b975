/*
 * Keeps one block of style slots per language and reads it on the first lookup. The pointer
 * overload exposes the cached slots themselves, while the other one builds on it and copies the
 * whole entry out.
 */
#include "LanguagesStyles.h"

LanguagesStyles::LanguagesStyles() = default;

LanguagesStyles::~LanguagesStyles() = default;

bool LanguagesStyles::ReadLanguageStyleFromDB(int languageId)
{
    LanguageStyles styles;
    styles.m_languageId = languageId;
    styles.m_db = m_db;
    const bool ok = styles.ReadFromDB();
    // Stored even after a failed read, so later lookups find the entry and do not query again.
    m_styles[languageId] = styles;
    return ok;
}

const SStyleSlot *LanguagesStyles::GetLanguageStyles(int languageId, unsigned long &count)
{
    count = 0;
    auto it = m_styles.find(languageId);
    if (it == m_styles.end()) {
        if (!ReadLanguageStyleFromDB(languageId))
            return nullptr;
        it = m_styles.find(languageId);
    }
    if (!it->second.m_loaded)
        return nullptr;
    count = LanguageStyles::kSlotCount;
    return it->second.m_slots;
}

bool LanguagesStyles::GetLanguageStyles(int languageId, LanguageStyles &styles)
{
    unsigned long count = 0;
    if (!GetLanguageStyles(languageId, count))
        return false;
    styles = m_styles[languageId];
    return true;
}
