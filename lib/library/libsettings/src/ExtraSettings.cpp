/*
 * Keeps one application's name/value pairs in a map and mirrors each change to its table row.
 * Reads and writes first pass through ReadFromDB, so the cache is filled before a name is looked
 * up. SetProgramSetting then chooses between insert and update by the cached row id, where -1
 * marks an entry without a row. Values are held as text together with a format, and the typed
 * getters answer only when that format fits.
 */
#include "ExtraSettings.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <list>
#include <sstream>

namespace {
const char *const kTable = "TExtraSettings";
}

ExtraSettings::ExtraSettings()
    : m_read(false)
{ }

ExtraSettings::~ExtraSettings()
{
    m_settings.clear();
}

void ExtraSettings::ReadFromDB()
{
    if (m_read || !m_db)
        return;
    SqlWrapBuffer sql;
    // The filter keeps other applications' rows out of the cache, so the same name may exist once
    // per application.
    sql.format("SELECT * FROM %s WHERE %s=%d", kTable, "IDApp", m_appId);
    if (!m_db->ExecQuery(kTable, static_cast<const char *>(sql))) {
        m_db->FinalizeQuery();
        return;
    }
    while (!m_db->EndOfQuery()) {
        SProgramData data;
        data.value = m_db->GetStringFieldQuery("ESValue", "");
        data.format = static_cast<EDataType>(m_db->GetIntFieldQuery("ESFormat", 0));
        // The row id is kept because later updates address the row by it, not by name.
        data.rowId = m_db->GetIntFieldQuery("IDExtraSettings", 0);
        m_settings[m_db->GetStringFieldQuery("ESName", "")] = data;
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    m_read = true;
}

bool ExtraSettings::ReloadDB()
{
    m_read = false;
    ReadFromDB();
    return m_read;
}

const std::map<std::string, SProgramData> &ExtraSettings::GetProgramSettings()
{
    ReadFromDB();
    return m_settings;
}

void ExtraSettings::SetProgramSetting(const std::string &name, const std::string &value,
                                      EDataType format)
{
    // Load first: otherwise a name already in the table would look new and get a second row.
    ReadFromDB();
    auto it = m_settings.find(name);
    if (it == m_settings.end()) {
        SProgramData data;
        data.value = value;
        data.format = format;
        // On a failed insert this is -1; the value is still cached, so getters see it and a later
        // call tries the insert again.
        data.rowId = InsertSettingInDb(name, value, format);
        m_settings[name] = data;
        return;
    }
    SProgramData &data = it->second;
    // A setting whose row could not be created is inserted again rather than updating
    // "row -1", which would never store it.
    if (data.rowId == -1) {
        data.rowId = InsertSettingInDb(name, value, format);
        data.value = value;
        data.format = format;
        return;
    }
    if (data.value == value)
        return;
    UpdateSettingInDb(data.rowId, name, value, format);
    data.value = value;
    data.format = format;
}

void ExtraSettings::SetProgramSetting(const std::string &name, int value)
{
    // Stored as text with the integer format: 42 becomes "42", which GetProgramSettingAsInt turns
    // back into 42.
    SetProgramSetting(name, IntToStr(value), eDataInteger);
}

int ExtraSettings::GetProgramSettingAsInt(const std::string &name, int def)
{
    ReadFromDB();
    auto it = m_settings.find(name);
    if (it == m_settings.end() || it->second.format != eDataInteger)
        return def;
    std::istringstream stream(it->second.value);
    int value = 0;
    // Fails on empty text, on text not starting with a number and on values too large for int, and
    // def is returned. Trailing text is ignored, so "12px" gives 12.
    if (!(stream >> value))
        return def;
    return value;
}

// The result refers either to the cached entry or to def itself, so a temporary passed as def must
// not be used through the reference after the calling statement ends.
const std::string &ExtraSettings::GetProgramSettingAsString(const std::string &name,
                                                            const std::string &def)
{
    ReadFromDB();
    auto it = m_settings.find(name);
    if (it == m_settings.end() || it->second.format != eDataText)
        return def;
    return it->second.value;
}

int ExtraSettings::InsertSettingInDb(const std::string &name, const std::string &value,
                                     EDataType format)
{
    if (!m_db)
        return -1;
    std::list<std::string> fields {"IDApp", "ESName", "ESValue", "ESFormat"};
    std::list<std::string> values {IntToStr(m_appId), name, value, IntToStr(format)};
    if (!m_db->InsertIntoTable(kTable, fields, values))
        return -1;
    // Must be asked right after the insert, before another insert on this connection changes the
    // last row id.
    return m_db->LastRowId();
}

void ExtraSettings::UpdateSettingInDb(int rowId, const std::string &name, const std::string &value,
                                      EDataType format)
{
    if (!m_db)
        return;
    std::list<std::string> fields {"IDApp", "ESName", "ESValue", "ESFormat"};
    std::list<std::string> values {IntToStr(m_appId), name, value, IntToStr(format)};
    SqlWrapBuffer condition;
    condition.format("%s=%d", "IDExtraSettings", rowId);
    m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition));
}
