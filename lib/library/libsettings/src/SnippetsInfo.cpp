/*
 * Keeps a per-language list of code snippets in memory in front of two tables, one for built-in
 * snippets and one for the user's. Reads fill a language's list on first use, built-in rows first.
 * Changes go to the cached list and then to the user table; built-in rows are never written. The
 * integer id ties a cached user snippet to its row, and a negative id means the snippet has no row
 * yet. Without a database the class works on the lists alone.
 */
#include "SnippetsInfo.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <list>

namespace {
const char *const kBuiltIn = "TSnippets";
const char *const kUser = "TUserSnippets";

// The order must match the field lists of the callers: IDLang, Label, Description, Value,
// CursorPos. Callers that also write IDSnippet push it to the front of both lists.
std::list<std::string> userValues(int languageId, const SnippetInfo &s)
{
    return {IntToStr(languageId), s.Label, s.Description, s.Value, IntToStr(s.CursorPos)};
}
} // namespace

SnippetsInfo::SnippetsInfo() = default;

SnippetsInfo::~SnippetsInfo() = default;

// Appends to out instead of replacing it, so two calls in a row build the combined list. A failed
// query returns false before any row is added.
bool SnippetsInfo::ReadTable(const char *table, int languageId, bool user,
                             std::vector<SnippetInfo> &out)
{
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s WHERE %s=%d ORDER BY lower(%s)", table, "IDLang", languageId,
               "Label");
    if (!m_db->ExecQuery(table, static_cast<const char *>(sql))) {
        m_db->FinalizeQuery();
        return false;
    }
    while (!m_db->EndOfQuery()) {
        SnippetInfo snippet;
        snippet.IDSnippet = m_db->GetIntFieldQuery("IDSnippet", 0);
        snippet.IDLang = languageId;
        snippet.Label = m_db->GetStringFieldQuery("Label", "");
        snippet.Description = m_db->GetStringFieldQuery("Description", "");
        snippet.Value = m_db->GetStringFieldQuery("Value", "");
        // Only user rows have their cursor position read; a built-in snippet keeps the default of
        // -1.
        if (user)
            snippet.CursorPos = m_db->GetIntFieldQuery("CursorPos", -1);
        snippet.User = user;
        out.push_back(snippet);
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    return true;
}

// The language is marked read only when both tables were read, so a failed read is retried.
void SnippetsInfo::ReadFromDB(int languageId)
{
    // Always reads again, even when the language is already loaded. The list is emptied first
    // because ReadTable appends.
    Language &language = m_languages[languageId];
    language.snippets.clear();
    language.loaded = false;
    if (!m_db)
        return;
    if (!ReadTable(kBuiltIn, languageId, false, language.snippets))
        return;
    language.loaded = ReadTable(kUser, languageId, true, language.snippets);
}

// The language's list, read first when it has not been read yet: a change made before the
// first read can then never drop the stored snippets.
SnippetsInfo::Language &SnippetsInfo::Loaded(int languageId)
{
    Language &language = m_languages[languageId];
    if (!language.loaded)
        ReadFromDB(languageId);
    return language;
}

// The User flag is tested along with the id because built-in and user ids come from separate
// tables: a built-in 3 must not be taken for the user's 3. The pointer leads into the vector, so
// adding or erasing an element invalidates it.
SnippetInfo *SnippetsInfo::FindUser(std::vector<SnippetInfo> &list, int id)
{
    for (SnippetInfo &snippet : list) {
        if (snippet.User && snippet.IDSnippet == id)
            return &snippet;
    }
    return nullptr;
}

bool SnippetsInfo::GetSnippets(int languageId, std::vector<SnippetInfo> &out)
{
    out = Loaded(languageId).snippets;
    return !out.empty();
}

// Answers without loading the language. An empty cached list proves nothing, since it may not have
// been read, so the rows are counted; a failed count falls back to 0.
bool SnippetsInfo::HasSnippets(int languageId)
{
    auto it = m_languages.find(languageId);
    if (it != m_languages.end() && !it->second.snippets.empty())
        return true;
    if (!m_db)
        return false;
    for (const char *table : {kBuiltIn, kUser}) {
        SqlWrapBuffer sql;
        sql.format("SELECT COUNT(*) FROM %s WHERE %s=%d", table, "IDLang", languageId);
        if (m_db->ExecScalar(static_cast<const char *>(sql), 0) > 0)
            return true;
    }
    return false;
}

// The new snippet goes to the end whatever its label, and the sorted place comes with the next
// read. A built-in snippet is refused with -1.
int SnippetsInfo::AddSnippet(int languageId, SnippetInfo &snippet)
{
    if (!snippet.User)
        return -1;
    std::vector<SnippetInfo> &list = Loaded(languageId).snippets;
    list.push_back(snippet);
    // Passing list.back() puts the new row id into the cached entry, where EditSnippet and
    // DeleteSnippet look for it; the caller's snippet keeps its old id.
    AddSnippetToDB(languageId, list.back());
    return static_cast<int>(list.size()) - 1;
}

void SnippetsInfo::AddSnippetToDB(int languageId, SnippetInfo &snippet)
{
    if (!snippet.User || !m_db)
        return;
    const std::list<std::string> fields {"IDLang", "Label", "Description", "Value", "CursorPos"};
    if (m_db->InsertIntoTable(kUser, fields, userValues(languageId, snippet)))
        snippet.IDSnippet = m_db->LastRowId();
}

// The index returned counts built-in entries too: with two of them in front, the first user
// snippet gives 2.
int SnippetsInfo::EditSnippet(int languageId, SnippetInfo &snippet)
{
    std::vector<SnippetInfo> &list = Loaded(languageId).snippets;
    SnippetInfo *entry = FindUser(list, snippet.IDSnippet);
    if (!entry)
        return -1;
    *entry = snippet;
    UpdateSnippetInDB(snippet);
    return static_cast<int>(entry - list.data());
}

void SnippetsInfo::UpdateSnippetInDB(SnippetInfo &snippet)
{
    if (!snippet.User || !m_db)
        return;
    const std::list<std::string> fields {"IDSnippet",   "IDLang", "Label",
                                         "Description", "Value",  "CursorPos"};
    std::list<std::string> values = userValues(snippet.IDLang, snippet);
    values.push_front(IntToStr(snippet.IDSnippet));
    SqlWrapBuffer condition;
    condition.format("%s=%d", "IDSnippet", snippet.IDSnippet);
    m_db->UpdateTable(kUser, fields, values, static_cast<const char *>(condition));
}

void SnippetsInfo::DeleteSnippet(int languageId, int snippetId)
{
    std::vector<SnippetInfo> &list = Loaded(languageId).snippets;
    SnippetInfo *entry = FindUser(list, snippetId);
    if (!entry)
        return;
    // Turns the element pointer into an iterator by its offset from the start of the vector.
    list.erase(list.begin() + (entry - list.data()));
    DeleteSnippetFromDB(snippetId);
}

void SnippetsInfo::DeleteSnippetFromDB(int snippetId)
{
    if (!m_db)
        return;
    SqlWrapBuffer sql;
    sql.format("DELETE FROM %s WHERE %s=%d", kUser, "IDSnippet", snippetId);
    m_db->ExecDML(sql);
}

// Marking the language loaded keeps a later first use from reading the tables over the list just
// given.
void SnippetsInfo::SetSnippetsArray(int languageId, const std::vector<SnippetInfo> &list)
{
    Language &language = m_languages[languageId];
    language.snippets = list;
    language.loaded = true;
    WriteToDB(languageId);
}

// Needs a non-null m_db, which WriteToDB checks before calling.
std::vector<int> SnippetsInfo::StoredIds(int languageId)
{
    SqlWrapBuffer sql;
    sql.format("SELECT %s FROM %s WHERE %s=%d", "IDSnippet", kUser, "IDLang", languageId);
    std::vector<int> ids;
    if (m_db->ExecQuery(kUser, static_cast<const char *>(sql))) {
        while (!m_db->EndOfQuery()) {
            ids.push_back(m_db->GetIntFieldQuery("IDSnippet", 0));
            m_db->NextRowQuery();
        }
    }
    m_db->FinalizeQuery();
    return ids;
}

// The stored ids are collected first, so no statement runs under the open cursor.
void SnippetsInfo::WriteToDB(int languageId)
{
    std::vector<SnippetInfo> &list = m_languages[languageId].snippets;
    if (!m_db)
        return;
    // With nothing cached, one DELETE clears the language's rows. A list holding only built-in
    // snippets takes the longer way below, where no stored id finds a match and each row is
    // deleted.
    if (list.empty()) {
        SqlWrapBuffer sql;
        sql.format("DELETE FROM %s WHERE %s=%d", kUser, "IDLang", languageId);
        m_db->ExecDML(sql);
        return;
    }
    m_db->BeginTransaction();
    const std::list<std::string> fields {"IDSnippet",   "IDLang", "Label",
                                         "Description", "Value",  "CursorPos"};
    // With stored ids 4 and 7 and a list holding user snippets 7 and -1, row 4 is deleted, row 7
    // is updated, and the loop after this one inserts the last.
    for (int id : StoredIds(languageId)) {
        SqlWrapBuffer condition;
        condition.format("%s=%d", "IDSnippet", id);
        if (SnippetInfo *snippet = FindUser(list, id)) {
            std::list<std::string> values = userValues(languageId, *snippet);
            values.push_front(IntToStr(id));
            m_db->UpdateTable(kUser, fields, values, static_cast<const char *>(condition));
        } else {
            SqlWrapBuffer remove;
            remove.format("DELETE FROM %s WHERE %s", kUser, static_cast<const char *>(condition));
            m_db->ExecDML(remove);
        }
    }
    // A successful insert replaces the negative id, so the next WriteToDB updates that row instead
    // of inserting it again.
    for (SnippetInfo &snippet : list) {
        if (snippet.User && snippet.IDSnippet < 0)
            AddSnippetToDB(languageId, snippet);
    }
    m_db->CommitTransaction();
}
