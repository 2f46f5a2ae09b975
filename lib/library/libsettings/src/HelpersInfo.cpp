/*
 * Reads helper rows one language at a time and caches them in a map per language, keyed by
 * Identifier. GetHelpers loads a language on its first request, while HasHelpers can answer with a
 * count and leaves the cache unfilled.
 */
#include "HelpersInfo.h"

#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

namespace {
const char *const kTable = "THelpers";
}

HelpersInfo::HelpersInfo() = default;

HelpersInfo::~HelpersInfo() = default;

void HelpersInfo::ReadFromDB(int languageId)
{
    if (!m_db)
        return;
    // Creates the language's entry even if no row follows, so GetHelpers does not query again for
    // a language without helpers.
    std::map<int, HelperInfo> &entries = m_helpers[languageId];
    entries.clear();
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s WHERE %s=%d", kTable, "IDLang", languageId);
    if (!m_db->ExecQuery(kTable, static_cast<const char *>(sql))) {
        m_db->FinalizeQuery();
        return;
    }
    while (!m_db->EndOfQuery()) {
        HelperInfo helper;
        helper.IDHelper = m_db->GetIntFieldQuery("IDHelper", 0);
        helper.Identifier = m_db->GetIntFieldQuery("Identifier", 0);
        helper.Label = m_db->GetStringFieldQuery("Label", "");
        helper.Description = m_db->GetStringFieldQuery("Description", "");
        helper.IDLang = languageId;
        entries[helper.Identifier] = helper;
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
}

bool HelpersInfo::GetHelpers(int languageId, std::map<int, HelperInfo> &helpers)
{
    if (m_helpers.find(languageId) == m_helpers.end())
        ReadFromDB(languageId);
    // Copies the map, so the caller's changes do not reach the cache.
    helpers = m_helpers[languageId];
    return !helpers.empty();
}

bool HelpersInfo::HasHelpers(int languageId)
{
    auto it = m_helpers.find(languageId);
    if (it != m_helpers.end() && !it->second.empty())
        return true;
    if (!m_db)
        return false;
    SqlWrapBuffer sql;
    // Counting avoids loading the label and description texts just to learn whether there are any
    // rows.
    sql.format("SELECT COUNT(*) FROM %s WHERE %s=%d", kTable, "IDLang", languageId);
    return m_db->ExecScalar(static_cast<const char *>(sql), 0) > 0;
}
