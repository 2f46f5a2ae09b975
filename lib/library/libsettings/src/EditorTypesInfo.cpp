/*
 * Caches a table of token styles in a map keyed by TypeIndex and writes changes back as updates of
 * single rows. Getters load the table through ReadFromDB on first use and then answer with copies
 * from the map. Both the full save and the list setter go through WriteTypeInfoToDB, so the column
 * list for writing stands in one place. The setters change the cache first and the database
 * second.
 */
#include "EditorTypesInfo.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

namespace {
const char *const kTable = "TEditorTypes";
}

EditorTypesInfo::EditorTypesInfo()
    : m_loaded(false)
{ }

EditorTypesInfo::~EditorTypesInfo() = default;

void EditorTypesInfo::ReadFromDB()
{
    // Makes repeated calls cheap: after one successful load the table is not queried again until
    // ReloadDB resets the flag.
    if (m_loaded || !m_db)
        return;
    m_types.clear();
    const std::string sql = std::string("SELECT * FROM ") + kTable;
    if (!m_db->ExecQuery(kTable, sql.c_str())) {
        m_db->FinalizeQuery();
        return;
    }
    while (!m_db->EndOfQuery()) {
        EditorTypeInfo type;
        type.TypeIndex = m_db->GetIntFieldQuery("TypeIndex", 0);
        type.TypeName = m_db->GetStringFieldQuery("TypeName", "");
        type.Foreground = m_db->GetIntFieldQuery("Foreground", 0);
        type.Background = m_db->GetIntFieldQuery("Background", 0);
        type.Fontname = m_db->GetStringFieldQuery("Fontname", "");
        type.Fontsize = m_db->GetIntFieldQuery("Fontsize", 0);
        type.FontStyle = m_db->GetIntFieldQuery("FontStyle", 0);
        type.LetterCase = m_db->GetIntFieldQuery("LetterCase", 0);
        type.IDLang = m_db->GetIntFieldQuery("IDLang", 0);
        // TypeIndex alone is the key, without the language, so it has to be unique across
        // languages; a second row with the same index would replace the first.
        m_types[type.TypeIndex] = type;
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    // Reached only when the query succeeded, which is what lets ReloadDB return this flag as its
    // result.
    m_loaded = true;
}

void EditorTypesInfo::WriteTypeInfoToDB(EditorTypeInfo &type)
{
    if (!m_db)
        return;
    const std::list<std::string> fields {"IDApp",      "TypeIndex", "TypeName", "Foreground",
                                         "Background", "Fontname",  "Fontsize", "FontStyle",
                                         "LetterCase", "IDLang"};
    // Same order as the fields above. IDApp is always written as -1 rather than m_appId, because
    // these rows belong to no single application.
    const std::list<std::string> values {"-1",
                                         IntToStr(type.TypeIndex),
                                         type.TypeName,
                                         IntToStr(type.Foreground),
                                         IntToStr(type.Background),
                                         type.Fontname,
                                         IntToStr(type.Fontsize),
                                         IntToStr(type.FontStyle),
                                         IntToStr(type.LetterCase),
                                         IntToStr(type.IDLang)};
    SqlWrapBuffer condition;
    // The row is found by TypeIndex only, the same key the map uses; for index 12 the condition
    // reads TypeIndex=12.
    condition.format("%s=%d", "TypeIndex", type.TypeIndex);
    m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition));
}

void EditorTypesInfo::WriteToDB()
{
    if (!m_db || m_types.empty())
        return;
    // Groups the updates of the whole map into one commit.
    m_db->BeginTransaction();
    for (auto &entry : m_types)
        WriteTypeInfoToDB(entry.second);
    m_db->CommitTransaction();
}

bool EditorTypesInfo::ReloadDB()
{
    // Without this reset ReadFromDB would return at once and the old cache would stay.
    m_loaded = false;
    ReadFromDB();
    return m_loaded;
}

std::map<int, EditorTypeInfo> EditorTypesInfo::GetEditorTypesInfoMap()
{
    ReadFromDB();
    return m_types;
}

void EditorTypesInfo::SetEditorTypesInfoMap(const std::map<int, EditorTypeInfo> &types)
{
    m_types = types;
    WriteToDB();
}

bool EditorTypesInfo::GetEditorTypeInfo(int typeIndex, EditorTypeInfo &type)
{
    ReadFromDB();
    auto it = m_types.find(typeIndex);
    if (it == m_types.end())
        return false;
    type = it->second;
    return true;
}

// Scans the whole map, since it is not indexed by language. The caller's list is emptied first and
// filled in ascending TypeIndex order; false means that no type has this language.
bool EditorTypesInfo::GetEditorTypeInfoByLang(int languageId, std::list<EditorTypeInfo> &types)
{
    ReadFromDB();
    types.clear();
    for (const auto &entry : m_types) {
        if (entry.second.IDLang == languageId)
            types.push_back(entry.second);
    }
    return !types.empty();
}

// Merges the given types into the cache and updates their rows one at a time, without a
// surrounding transaction. Types not in the list stay as they are.
void EditorTypesInfo::SetEditorTypeInfoList(std::list<EditorTypeInfo> &types)
{
    for (EditorTypeInfo &type : types) {
        m_types[type.TypeIndex] = type;
        WriteTypeInfoToDB(type);
    }
}
