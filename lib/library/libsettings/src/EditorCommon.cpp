/*
 * Holds the editor switches of one configuration as named text values and maps them to the fields
 * of SEditorCommonInfo. Reads load the rows once into m_settings; setters change that map first
 * and write it out only when a value really changed. WriteToDB relies on each entry's stored mark
 * to choose between update and insert. The rows belong to the pair of application id and
 * configuration id, so both appear in the SQL conditions.
 */
#include "EditorCommon.h"

#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

namespace {
const char *const kTable = "TEditorConfig";

// The switches in record order with their defaults.
struct SwitchSpec
{
    const char *key;
    bool def;
    // A pointer to a member lets one loop read or write any switch of the structure.
    bool SEditorCommonInfo::*field;
};

// GetAllCommon and SetAllCommon both run over this table, so a switch without a line here is
// neither filled in nor saved by them.
const SwitchSpec kSwitches[] = {
        {"syntaxEnable", true, &SEditorCommonInfo::syntaxEnable},
        {"foldEnable", true, &SEditorCommonInfo::foldEnable},
        {"indentEnable", true, &SEditorCommonInfo::indentEnable},
        {"overTypeInitial", false, &SEditorCommonInfo::overTypeInitial},
        {"readOnlyInitial", false, &SEditorCommonInfo::readOnlyInitial},
        {"wrapModeInitial", false, &SEditorCommonInfo::wrapModeInitial},
        {"displayEOLEnable", false, &SEditorCommonInfo::displayEOLEnable},
        {"indentGuideEnable", false, &SEditorCommonInfo::indentGuideEnable},
        {"lineNumberEnable", true, &SEditorCommonInfo::lineNumberEnable},
        {"longLineOnEnable", false, &SEditorCommonInfo::longLineOnEnable},
        {"whiteSpaceEnable", false, &SEditorCommonInfo::whiteSpaceEnable},
        {"dndEnable", false, &SEditorCommonInfo::dndEnable},
        {"autoCompQuotes", true, &SEditorCommonInfo::autoCompQuotes},
        {"autoCompCloseTags", true, &SEditorCommonInfo::autoCompCloseTags},
        {"autoCompEnable", true, &SEditorCommonInfo::autoCompEnable},
        {"multipleAutoCompEnable", true, &SEditorCommonInfo::multipleAutoCompEnable},
        {"wrapSelectionWithQuotes", true, &SEditorCommonInfo::wrapSelectionWithQuotes},
        {"editOpeningAndClosingTag", true, &SEditorCommonInfo::editOpeningAndClosingTag},
};
} // namespace

EditorCommon::EditorCommon(int editorConfigId)
    : m_loaded(false)
    , m_editorConfigId(editorConfigId)
{ }

// The base is built afresh rather than copied from the other object. The values come along, but
// m_loaded is false, so the copy reads the table itself once it has a connection, and rows found
// there replace the copied values.
EditorCommon::EditorCommon(const EditorCommon &other)
    : SettsBase()
    , m_loaded(false)
    , m_editorConfigId(other.m_editorConfigId)
    , m_settings(other.m_settings)
{ }

EditorCommon::~EditorCommon() = default;

void EditorCommon::ReadFromDB()
{
    if (m_loaded || !m_db)
        return;
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s WHERE %s=%d AND %s=%d", kTable, "IDApp", m_appId, "IDEditorCommon",
               m_editorConfigId);
    if (!m_db->ExecQuery(kTable, static_cast<const char *>(sql))) {
        // The query is closed on the failure path too, as it belongs to the connection and not to
        // this object.
        m_db->FinalizeQuery();
        return;
    }
    while (!m_db->EndOfQuery()) {
        SEditorSetting &setting = m_settings[m_db->GetStringFieldQuery("ECName", "")];
        setting.value = m_db->GetStringFieldQuery("ECValue", "");
        setting.format = m_db->GetIntFieldQuery("ECFormat", 0);
        // Marks the entry as having a row, which makes WriteToDB update it.
        setting.stored = true;
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    m_loaded = true;
}

// Every cached switch is written; a row counts as stored only once its insert succeeded.
bool EditorCommon::WriteToDB()
{
    if (!m_db)
        return false;
    // One transaction spans the whole map, so the rows are committed together.
    m_db->BeginTransaction();
    for (auto &entry : m_settings) {
        SEditorSetting &setting = entry.second;
        SqlWrapBuffer sql;
        // A switch set for the first time is inserted; once that has succeeded, the next write
        // updates the same row.
        if (setting.stored) {
            sql.format("UPDATE %s SET %s=%Q, %s=%d WHERE %s=%Q AND %s=%d AND %s=%d;", kTable,
                       "ECValue", setting.value.c_str(), "ECFormat", setting.format, "ECName",
                       entry.first.c_str(), "IDApp", m_appId, "IDEditorCommon", m_editorConfigId);
            m_db->ExecDML(sql);
        } else {
            sql.format("INSERT INTO %s (%s, %s, %s, %s, %s) VALUES ( %d, %d, %Q, %Q, %d );", kTable,
                       "IDEditorCommon", "IDApp", "ECName", "ECValue", "ECFormat", m_editorConfigId,
                       m_appId, entry.first.c_str(), setting.value.c_str(), setting.format);
            setting.stored = m_db->ExecDML(sql);
        }
    }
    return m_db->CommitTransaction();
}

bool EditorCommon::GetBoolValue(const char *key, bool def)
{
    ReadFromDB();
    auto it = m_settings.find(key);
    // The default stands in only for a missing entry. An entry with any text other than "1" reads
    // as false, even where the default is true.
    if (it == m_settings.end())
        return def;
    return it->second.value == "1";
}

bool EditorCommon::SetBoolValueByKey(const char *key, bool value)
{
    ReadFromDB();
    SEditorSetting &setting = m_settings[key];
    // The comparison is on the text, so a stored "yes" set to false becomes "0" and counts as a
    // change.
    const std::string before = setting.value;
    setting.value = value ? "1" : "0";
    return setting.value != before;
}

bool EditorCommon::SetValue(const char *key, bool value)
{
    // False therefore also means that the value was already the same, not just that writing
    // failed.
    if (!SetBoolValueByKey(key, value))
        return false;
    return WriteToDB();
}

SEditorCommonInfo EditorCommon::GetAllCommon()
{
    ReadFromDB();
    SEditorCommonInfo info;
    for (const SwitchSpec &spec : kSwitches)
        info.*spec.field = GetBoolValue(spec.key, spec.def);
    return info;
}

bool EditorCommon::SetAllCommon(const SEditorCommonInfo &info)
{
    ReadFromDB();
    bool changed = false;
    // The setter stands left of || so that it runs for every switch; the other way round, the
    // first change would keep the remaining ones from being set.
    for (const SwitchSpec &spec : kSwitches)
        changed = SetBoolValueByKey(spec.key, info.*spec.field) || changed;
    // All changes go out in a single write, and false is also the answer when nothing changed.
    return changed ? WriteToDB() : false;
}
