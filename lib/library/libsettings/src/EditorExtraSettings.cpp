/*
 * Loads a whole table of style rows into a two-level map, language id first and setting name
 * second, and writes the map back row by row. The getters call ReadFromDB, which does nothing once
 * a load has succeeded, so the first getter pays for the query. SetEdExtraMap replaces the cache
 * and then saves it. All database work needs m_db; without it the getters answer from whatever the
 * map holds.
 */
#include "EditorExtraSettings.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <list>

namespace {
const char *const kTable = "TEditorExtraSetts";
}

EditorExtraSettings::EditorExtraSettings()
    : m_loaded(false)
{ }

EditorExtraSettings::~EditorExtraSettings() = default;

void EditorExtraSettings::ReadFromDB()
{
    // The flag is set only after a complete read, so a failed query is tried again by the next
    // getter.
    if (m_loaded || !m_db)
        return;
    // Cleared before the query, so a reload drops entries whose rows have gone; a failed query
    // therefore leaves the map empty.
    m_settings.clear();
    const std::string sql = std::string("SELECT * FROM ") + kTable;
    if (!m_db->ExecQuery(kTable, sql.c_str())) {
        m_db->FinalizeQuery();
        return;
    }
    while (!m_db->EndOfQuery()) {
        EdExtraSett setting;
        setting.IDLang = m_db->GetIntFieldQuery("IDLang", 0);
        setting.SettName = m_db->GetStringFieldQuery("SettName", "");
        setting.DisplayName = m_db->GetStringFieldQuery("DisplayName", "");
        setting.Foreground = m_db->GetIntFieldQuery("Foreground", 0);
        setting.Background = m_db->GetIntFieldQuery("Background", 0);
        setting.Fontname = m_db->GetStringFieldQuery("Fontname", "");
        setting.Fontsize = m_db->GetIntFieldQuery("Fontsize", 0);
        setting.Fontstyle = m_db->GetIntFieldQuery("Fontstyle", 0);
        // Two rows with the same language and name share one entry, and the later row wins.
        m_settings[setting.IDLang][setting.SettName] = setting;
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    m_loaded = true;
}

void EditorExtraSettings::WriteToDB()
{
    if (!m_db || m_settings.empty())
        return;
    const std::list<std::string> fields {"IDLang",     "SettName", "DisplayName", "Foreground",
                                         "Background", "Fontname", "Fontsize",    "Fontstyle"};
    // One transaction around the loop commits the updates together instead of one by one.
    m_db->BeginTransaction();
    for (const auto &language : m_settings) {
        for (const auto &entry : language.second) {
            const EdExtraSett &s = entry.second;
            // Must follow the order of the fields list, since the two are matched by position.
            const std::list<std::string> values {IntToStr(s.IDLang),     s.SettName,
                                                 s.DisplayName,          IntToStr(s.Foreground),
                                                 IntToStr(s.Background), s.Fontname,
                                                 IntToStr(s.Fontsize),   IntToStr(s.Fontstyle)};
            SqlWrapBuffer condition;
            // Language and name together pick the row. %Q is SQLite's quoting format: a name such
            // as it's becomes 'it''s', so a quote cannot end the text early.
            condition.format("%s=%d AND %s=%Q", "IDLang", s.IDLang, "SettName", s.SettName.c_str());
            m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition));
        }
    }
    m_db->CommitTransaction();
}

bool EditorExtraSettings::ReloadDB()
{
    m_loaded = false;
    ReadFromDB();
    return m_loaded;
}

EditorExtraSettings::Map EditorExtraSettings::GetEdExtraMap()
{
    ReadFromDB();
    return m_settings;
}

void EditorExtraSettings::SetEdExtraMap(const Map &settings)
{
    m_settings = settings;
    WriteToDB();
}

bool EditorExtraSettings::GetEdExtraSett(int languageId, const std::string &settingName,
                                         EdExtraSett &setting)
{
    ReadFromDB();
    auto language = m_settings.find(languageId);
    if (language == m_settings.end())
        return false;
    auto it = language->second.find(settingName);
    if (it == language->second.end())
        return false;
    // The caller's setting is written only on a match; on false it keeps its old content.
    setting = it->second;
    return true;
}
