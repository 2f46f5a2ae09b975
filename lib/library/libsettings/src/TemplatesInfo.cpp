/*
 * Caches the code templates of one application and writes each change through to the table. Every
 * public operation first calls ReadFromDB, which does its work once. Saving and deleting change
 * the database first and the cache only after that succeeded, so a failed statement leaves the
 * cached list as it was.
 */
#include "TemplatesInfo.h"

#include "IntToStr.h"
#include "SqlWrapBuffer.h"

#include <list>

namespace {
const char *const kTable = "TTemplates";
}

TemplatesInfo::TemplatesInfo()
    : m_loaded(false)
{ }

TemplatesInfo::~TemplatesInfo() = default;

void TemplatesInfo::ReadFromDB()
{
    // Once loaded, further calls return here and keep the cache. After a failed query m_loaded
    // stays false, so the next call tries again.
    if (m_loaded || !m_db)
        return;
    m_templates.clear();
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s WHERE %s=%d", kTable, "IDAPP", m_appId);
    if (!m_db->ExecQuery(kTable, static_cast<const char *>(sql))) {
        m_db->FinalizeQuery();
        return;
    }
    while (!m_db->EndOfQuery()) {
        TemplateInfo entry;
        entry.IDTemplate = m_db->GetIntFieldQuery("IDTemplate", 0);
        entry.CodeType = static_cast<EDataType>(m_db->GetIntFieldQuery("CodeType", 0));
        entry.Description = m_db->GetStringFieldQuery("Description", "");
        entry.TemplateName = m_db->GetStringFieldQuery("TemplateName", "");
        entry.Code = m_db->GetStringFieldQuery("Code", "");
        m_templates.push_back(entry);
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    m_loaded = true;
}

// The reference is to the cache itself, so a later save or delete shows through it and may
// invalidate iterators and element pointers taken from it.
const std::vector<TemplateInfo> &TemplatesInfo::GetTemplatesInfo()
{
    ReadFromDB();
    return m_templates;
}

TemplateInfo TemplatesInfo::GetTemplateInfoById(int id)
{
    ReadFromDB();
    for (const TemplateInfo &entry : m_templates) {
        if (entry.IDTemplate == id)
            return entry;
    }
    // An unknown id gives a default entry, recognisable by IDTemplate -1.
    return TemplateInfo();
}

// The id decides between update and insert: a new TemplateInfo carries -1, matches no stored row
// and is inserted.
int TemplatesInfo::SaveTemplateInfo(TemplateInfo &entry)
{
    ReadFromDB();
    if (!m_db)
        return -1;
    const std::list<std::string> fields {"IDAPP", "TemplateName", "Description", "Code",
                                         "CodeType"};
    const std::list<std::string> values {IntToStr(m_appId), entry.TemplateName, entry.Description,
                                         entry.Code, IntToStr(static_cast<int>(entry.CodeType))};
    for (TemplateInfo &cached : m_templates) {
        if (cached.IDTemplate != entry.IDTemplate)
            continue;
        SqlWrapBuffer condition;
        condition.format("%s=%d", "IDTemplate", cached.IDTemplate);
        if (!m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition)))
            return -1;
        cached.Set(entry.TemplateName, entry.Description, entry.Code, entry.CodeType);
        return cached.IDTemplate;
    }
    if (!m_db->InsertIntoTable(kTable, fields, values))
        return -1;
    // The row id goes into the caller's entry before the copy is cached, so saving either one
    // again updates the same row.
    entry.IDTemplate = m_db->LastRowId();
    m_templates.push_back(entry);
    return entry.IDTemplate;
}

bool TemplatesInfo::DeleteTemplateInfo(int id)
{
    ReadFromDB();
    if (!m_db)
        return false;
    for (auto it = m_templates.begin(); it != m_templates.end(); ++it) {
        if (it->IDTemplate != id)
            continue;
        SqlWrapBuffer sql;
        sql.format("DELETE FROM %s WHERE %s=%d", kTable, "IDTemplate", id);
        if (!m_db->ExecDML(sql))
            return false;
        // Erasing invalidates the iterator, so the loop must end here.
        m_templates.erase(it);
        return true;
    }
    return false;
}
