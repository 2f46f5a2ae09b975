/*
 * Fills a language's style slots from its table rows, each row going to the slot that its
 * StyleIndex names. The owner must set m_db and m_languageId first, because with the constructor's
 * values ReadFromDB returns false.
 */
#include "LanguageStyles.h"

#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <string>

namespace {
const char *const kTable = "TEditorStyles";
}

LanguageStyles::LanguageStyles()
    : m_loaded(false)
    , m_languageId(-1)
    , m_db(nullptr)
{ }

// A row whose style number has no slot is skipped with one log line.
bool LanguageStyles::ReadFromDB()
{
    if (m_loaded || !m_db || m_languageId == -1)
        return false;
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s WHERE %s=%d", kTable, "IDLang", m_languageId);
    if (!m_db->ExecQuery(kTable, static_cast<const char *>(sql))) {
        m_db->FinalizeQuery();
        return false;
    }
    while (!m_db->EndOfQuery()) {
        const int index = m_db->GetIntFieldQuery("StyleIndex", 0);
        // m_slots has a fixed size, so the number is checked before it is used as an index: 127 is
        // the last one stored, 128 is logged and the loop goes on.
        if (index < 0 || index >= kSlotCount) {
            m_db->SendToLog("Style row of language " + std::to_string(m_languageId)
                            + " skipped: style number " + std::to_string(index)
                            + " is outside 0-127\n");
        } else {
            SStyleSlot &slot = m_slots[index];
            slot.IDType = m_db->GetIntFieldQuery("IDType", 0);
            slot.Words = m_db->GetIntFieldQuery("Words", 0);
            slot.Description = m_db->GetStringFieldQuery("Description", "");
        }
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    // Set even when no row was found, so a language without styles is not queried again.
    m_loaded = true;
    return true;
}
