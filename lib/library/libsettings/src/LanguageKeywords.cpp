/*
 * Keeps one language's keyword sets and its auto-completion tree of keys, parameters and values in
 * maps that mirror database tables. The readers fill the maps, and the public getters answer from
 * memory alone. A lookup takes the key's id from m_keys, uses it to find the parameter's id in
 * m_params, and with both ids finds the list in m_values. Edits change the table first and the
 * matching map only once the statement has succeeded, so a failed write leaves that entry as it
 * was.
 */
#include "LanguageKeywords.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <algorithm>

namespace {
// kSets ties a language and set number to an IDKey, and kWords lists the words under that IDKey.
const char *const kSets = "TEditorKeywords";
const char *const kWords = "TEditorKeywordsValues";
const char *const kKeys = "TEditorAutoKeywords";
const char *const kParams = "TEditorAutoParameters";
const char *const kValues = "TEditorAutoValues";

bool contains(const std::list<std::string> &items, const std::string &item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}
} // namespace

// With id -1 and no database ReadFromDB declines to run, so the maps stay empty.
LanguageKeywords::LanguageKeywords()
    : LanguageKeywords(-1, nullptr)
{ }

LanguageKeywords::LanguageKeywords(int languageId, SharedSettsDB *db)
    : m_languageId(languageId)
    , m_db(db)
    , m_loaded(false)
{ }

// True only for the call that completes the load; a repeated call returns false, so ask IsLoaded
// for the state. The chain stops at the first reader that fails and m_loaded stays false. A later
// call then starts over without doubling entries, because each reader clears its map first.
bool LanguageKeywords::ReadFromDB()
{
    if (m_loaded || !m_db || m_languageId == -1)
        return false;
    m_loaded = ReadKeywordsFromDB() && ReadAutoCompKeysFromDB() && ReadAutoCompParamsFromDB()
            && ReadAutoCompValuesFromDB();
    return m_loaded;
}

bool LanguageKeywords::ReadKeywordsFromDB()
{
    m_keywords.clear();
    SqlWrapBuffer sql;
    // The join yields rows for words, so a set without words gets no entry in m_keywords and
    // AddKeyWord refuses it. DISTINCT folds a word stored twice under one set number into one.
    sql.format("SELECT DISTINCT %s, %s FROM %s JOIN %s on %s.%s = %s.%s WHERE %s=%d ORDER BY %s,%s "
               "ASC",
               "KeyIndex", "Value", kSets, kWords, kSets, "IDKey", kWords, "IDKey", "IDLang",
               m_languageId, "KeyIndex", "Value");
    if (!m_db->ExecQuery(static_cast<const char *>(sql))) {
        // Each reader closes its query on the failure path as well as after the last row.
        m_db->FinalizeQuery();
        return false;
    }
    while (!m_db->EndOfQuery()) {
        const int index = m_db->GetIntFieldQueryFromTable(kSets, "KeyIndex", 0);
        // The first row of a set creates its entry; later rows with the same number append in the
        // query's sorted order.
        SKeywords &set = m_keywords[index];
        set.index = index;
        set.words.push_back(m_db->GetStringFieldQueryFromTable(kWords, "Value", ""));
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    return true;
}

bool LanguageKeywords::ReadAutoCompKeysFromDB()
{
    m_keys.clear();
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s WHERE %s=%d", kKeys, "IDLang", m_languageId);
    if (!m_db->ExecQuery(kKeys, static_cast<const char *>(sql))) {
        m_db->FinalizeQuery();
        return false;
    }
    while (!m_db->EndOfQuery()) {
        // Rows with equal text share one entry, and the row read last sets its id and flag.
        SAutoKeyword &key = m_keys[m_db->GetStringFieldQuery("AutoKeyValue", "")];
        key.id = m_db->GetIntFieldQuery("IDAutoKey", 0);
        key.selfClosed = m_db->GetIntFieldQuery("SelfClosed", 0) != 0;
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    return true;
}

bool LanguageKeywords::ReadAutoCompParamsFromDB()
{
    m_params.clear();
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s WHERE %s=%d", kParams, "IDLang", m_languageId);
    if (!m_db->ExecQuery(kParams, static_cast<const char *>(sql))) {
        m_db->FinalizeQuery();
        return false;
    }
    while (!m_db->EndOfQuery()) {
        // Filed by key id, then parameter text: a row with key 7, value "href" and parameter 12
        // becomes m_params[7]["href"] = 12.
        m_params[m_db->GetIntFieldQuery("IDAutoKey", 0)][m_db->GetStringFieldQuery("Value", "")] =
                m_db->GetIntFieldQuery("IDAutoParam", 0);
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    return true;
}

bool LanguageKeywords::ReadAutoCompValuesFromDB()
{
    m_values.clear();
    SqlWrapBuffer sql;
    // The sort gives each list its order in memory; a value added later goes to the end until the
    // data is read again.
    sql.format("SELECT * FROM %s WHERE %s=%d ORDER BY %s, %s, %s ASC", kValues, "IDLang",
               m_languageId, "IDAutoKey", "IDParam", "Value");
    if (!m_db->ExecQuery(kValues, static_cast<const char *>(sql))) {
        m_db->FinalizeQuery();
        return false;
    }
    while (!m_db->EndOfQuery()) {
        const int keyId = m_db->GetIntFieldQuery("IDAutoKey", 0);
        const int paramId = m_db->GetIntFieldQuery("IDParam", 0);
        m_values[keyId][paramId].push_back(m_db->GetStringFieldQuery("Value", ""));
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    return true;
}

std::string LanguageKeywords::Joined(const std::list<std::string> &items)
{
    std::string text;
    for (const std::string &item : items) {
        // The address test puts a separator after a leading empty item too, when text is still
        // empty: "" and "a" give " a".
        if (!text.empty() || &item != &items.front())
            text += " ";
        text += item;
    }
    return text;
}

// ---- keyword sets ----

bool LanguageKeywords::GetKeyWordsList(int set, std::list<std::string> &out) const
{
    // Cleared before the lookup, so an unknown set gives an empty list along with false.
    out.clear();
    auto it = m_keywords.find(set);
    if (it == m_keywords.end())
        return false;
    out = it->second.words;
    return true;
}

bool LanguageKeywords::GetKeyWords(int set, std::string &out) const
{
    std::list<std::string> words;
    const bool ok = GetKeyWordsList(set, words);
    out = Joined(words);
    return ok;
}

// The IDKey of a set is not kept in memory, so adding or removing a word asks the table for it.
// The result is -1 without a database, and -1 is also the default handed to ExecScalar.
int LanguageKeywords::KeywordSetRowId(int set) const
{
    SqlWrapBuffer sql;
    sql.format("SELECT %s FROM %s WHERE %s=%d AND %s=%d", "IDKey", kSets, "IDLang", m_languageId,
               "KeyIndex", set);
    return m_db ? m_db->ExecScalar(static_cast<const char *>(sql), -1) : -1;
}

// Only a set already in m_keywords can take a word. A word it already holds counts as success and
// writes nothing.
bool LanguageKeywords::AddKeyWord(int set, const std::string &word)
{
    auto it = m_keywords.find(set);
    if (it == m_keywords.end())
        return false;
    if (contains(it->second.words, word))
        return true;
    const int rowId = KeywordSetRowId(set);
    if (rowId == -1)
        return false;
    if (!m_db->InsertIntoTable(kWords, {"IDKey", "Value"}, {IntToStr(rowId), word}))
        return false;
    it->second.words.push_back(word);
    return true;
}

// A word that is not there counts as removed. The set keeps its entry after losing its last word,
// so AddKeyWord can still fill it.
bool LanguageKeywords::RemoveKeyWord(int set, const std::string &word)
{
    auto it = m_keywords.find(set);
    if (it == m_keywords.end() || !contains(it->second.words, word))
        return true;
    const int rowId = KeywordSetRowId(set);
    if (rowId == -1)
        return true;
    SqlWrapBuffer sql;
    sql.format("DELETE FROM %s WHERE %s=%d AND %s=%Q", kWords, "IDKey", rowId, "Value",
               word.c_str());
    if (!m_db->ExecDML(sql))
        return false;
    it->second.words.remove(word);
    return true;
}

// ---- keys ----

bool LanguageKeywords::GetAutoCompKeysList(std::list<std::string> &out) const
{
    // A language without auto-completion keys offers the words of set 0 instead. Those words have
    // no key id, so the parameter and value getters return false for them.
    if (m_keys.empty())
        return GetKeyWordsList(0, out);
    out.clear();
    for (const auto &entry : m_keys)
        out.push_back(entry.first);
    return true;
}

bool LanguageKeywords::GetAutoCompKeys(std::string &out) const
{
    std::list<std::string> keys;
    const bool ok = GetAutoCompKeysList(keys);
    out = Joined(keys);
    return ok;
}

int LanguageKeywords::GetAutoKeyId(const std::string &key) const
{
    auto it = m_keys.find(key);
    return it == m_keys.end() ? -1 : it->second.id;
}

int LanguageKeywords::StoredKeyId(const std::string &key) const
{
    return GetAutoKeyId(key);
}

// Writes out only when the key is known; on false the caller's value stays as it was.
bool LanguageKeywords::IsTagSelfClosed(const std::string &key, bool &out) const
{
    auto it = m_keys.find(key);
    if (it == m_keys.end())
        return false;
    out = it->second.selfClosed;
    return true;
}

// A key already known returns true unchanged: a different selfClosed argument does not alter its
// flag.
bool LanguageKeywords::AddAutoCompKey(const std::string &key, bool selfClosed)
{
    if (StoredKeyId(key) >= 0)
        return true;
    if (!m_db
        || !m_db->InsertIntoTable(kKeys, {"IDLang", "AutoKeyValue", "SelfClosed"},
                                  {IntToStr(m_languageId), key, selfClosed ? "1" : "0"}))
        return false;
    // LastRowId must directly follow the insert, because it supplies the id under which the key's
    // parameters and values are filed.
    m_keys[key] = SAutoKeyword {m_db->LastRowId(), selfClosed};
    return true;
}

bool LanguageKeywords::RemoveAutoCompKey(const std::string &key)
{
    const int keyId = StoredKeyId(key);
    if (keyId == -1)
        return true;
    // Parameters and values go first, because the helpers find the key's id through m_keys. After
    // the erase below they would find no id, return true and leave the rows behind.
    RemoveAutoCompParamsOfKey(key);
    SqlWrapBuffer sql;
    sql.format("DELETE FROM %s WHERE %s=%d AND %s=%d", kKeys, "IDLang", m_languageId, "IDAutoKey",
               keyId);
    if (!m_db->ExecDML(sql))
        return false;
    m_keys.erase(key);
    return true;
}

// ---- parameters ----

bool LanguageKeywords::GetAutoCompParamsList(const std::string &key,
                                             std::list<std::string> &out) const
{
    // Names come out in the map's byte order, not in the order they were added. A key with no
    // entry in m_params gives false, just like an unknown key.
    out.clear();
    const int keyId = StoredKeyId(key);
    auto it = m_params.find(keyId);
    if (keyId == -1 || it == m_params.end())
        return false;
    for (const auto &entry : it->second)
        out.push_back(entry.first);
    return true;
}

bool LanguageKeywords::GetAutoCompParams(const std::string &key, std::string &out) const
{
    std::list<std::string> params;
    const bool ok = GetAutoCompParamsList(key, params);
    out = Joined(params);
    return ok;
}

// Takes the key's id rather than its text. A parameter name is unique only within its key, so
// "type" may have id 3 under one key and 9 under another.
int LanguageKeywords::GetAutoParamId(int keyId, const std::string &param) const
{
    auto it = m_params.find(keyId);
    if (it == m_params.end())
        return -1;
    auto found = it->second.find(param);
    return found == it->second.end() ? -1 : found->second;
}

// The key must exist first, since its id goes into the new row. A parameter the key already has is
// a success without a second row.
bool LanguageKeywords::AddAutoCompParam(const std::string &key, const std::string &param)
{
    const int keyId = StoredKeyId(key);
    if (keyId == -1)
        return false;
    if (GetAutoParamId(keyId, param) >= 0)
        return true;
    if (!m_db
        || !m_db->InsertIntoTable(kParams, {"IDLang", "IDAutoKey", "Value"},
                                  {IntToStr(m_languageId), IntToStr(keyId), param}))
        return false;
    m_params[keyId][param] = m_db->LastRowId();
    return true;
}

bool LanguageKeywords::RemoveAutoCompParam(const std::string &key, const std::string &param)
{
    const int keyId = StoredKeyId(key);
    const int paramId = keyId == -1 ? -1 : GetAutoParamId(keyId, param);
    if (paramId == -1)
        return true;
    // Values go first, because finding them needs the parameter's id, which leaves m_params below.
    RemoveAutoCompValuesOfParam(key, param);
    SqlWrapBuffer sql;
    sql.format("DELETE FROM %s WHERE %s=%d AND %s=%d AND %s=%d", kParams, "IDLang", m_languageId,
               "IDAutoKey", keyId, "IDAutoParam", paramId);
    if (!m_db->ExecDML(sql))
        return false;
    m_params[keyId].erase(param);
    return true;
}

bool LanguageKeywords::RemoveAutoCompParamsOfKey(const std::string &key)
{
    const int keyId = StoredKeyId(key);
    if (keyId == -1)
        return true;
    // Goes ahead of the parameters so that no value outlives the parameter id it is filed under.
    RemoveAutoCompValuesOfKey(key);
    SqlWrapBuffer sql;
    sql.format("DELETE FROM %s WHERE %s=%d AND %s=%d", kParams, "IDLang", m_languageId, "IDAutoKey",
               keyId);
    if (!m_db->ExecDML(sql))
        return false;
    m_params.erase(keyId);
    return true;
}

// ---- values ----

const std::list<std::string> *LanguageKeywords::ValueList(const std::string &key,
                                                          const std::string &param) const
{
    // The result points into m_values and holds until that entry is erased. Null covers an unknown
    // key, an unknown parameter and a parameter that has no list.
    const int keyId = StoredKeyId(key);
    if (keyId == -1)
        return nullptr;
    auto forKey = m_values.find(keyId);
    const int paramId = GetAutoParamId(keyId, param);
    if (forKey == m_values.end() || paramId == -1)
        return nullptr;
    auto forParam = forKey->second.find(paramId);
    return forParam == forKey->second.end() ? nullptr : &forParam->second;
}

bool LanguageKeywords::GetAutoCompValuesList(const std::string &key, const std::string &param,
                                             std::list<std::string> &out) const
{
    out.clear();
    const std::list<std::string> *values = ValueList(key, param);
    if (!values)
        return false;
    out = *values;
    return true;
}

bool LanguageKeywords::GetAutoCompValues(const std::string &key, const std::string &param,
                                         std::string &out) const
{
    std::list<std::string> values;
    const bool ok = GetAutoCompValuesList(key, param, values);
    out = Joined(values);
    return ok;
}

// Both the key and the parameter must exist, because the row stores their ids. A value already
// listed is a success without a second row.
bool LanguageKeywords::AddAutoCompValue(const std::string &key, const std::string &param,
                                        const std::string &value)
{
    const int keyId = StoredKeyId(key);
    const int paramId = keyId == -1 ? -1 : GetAutoParamId(keyId, param);
    if (paramId == -1)
        return false;
    // Uses find rather than operator[], so that a failed insert leaves no empty list behind for
    // ValueList to return.
    auto forKey = m_values.find(keyId);
    if (forKey != m_values.end()) {
        auto forParam = forKey->second.find(paramId);
        if (forParam != forKey->second.end() && contains(forParam->second, value))
            return true;
    }
    if (!m_db
        || !m_db->InsertIntoTable(
                kValues, {"IDLang", "IDAutoKey", "IDParam", "Value"},
                {IntToStr(m_languageId), IntToStr(keyId), IntToStr(paramId), value}))
        return false;
    // Memory changes only once the row is stored.
    m_values[keyId][paramId].push_back(value);
    return true;
}

// A missing key, parameter or value counts as already removed. The list stays in place even when
// emptied, so GetAutoCompValuesList then returns true with no items.
bool LanguageKeywords::RemoveAutoCompValue(const std::string &key, const std::string &param,
                                           const std::string &value)
{
    const int keyId = StoredKeyId(key);
    const int paramId = keyId == -1 ? -1 : GetAutoParamId(keyId, param);
    if (paramId == -1)
        return true;
    auto forKey = m_values.find(keyId);
    if (forKey == m_values.end())
        return true;
    auto forParam = forKey->second.find(paramId);
    if (forParam == forKey->second.end() || !contains(forParam->second, value))
        return true;
    SqlWrapBuffer sql;
    sql.format("DELETE FROM %s WHERE %s=%d AND %s=%d AND %s=%d AND %s=%Q", kValues, "IDLang",
               m_languageId, "IDAutoKey", keyId, "IDParam", paramId, "Value", value.c_str());
    if (!m_db->ExecDML(sql))
        return false;
    forParam->second.remove(value);
    return true;
}

bool LanguageKeywords::RemoveAutoCompValuesOfParam(const std::string &key, const std::string &param)
{
    const int keyId = StoredKeyId(key);
    const int paramId = keyId == -1 ? -1 : GetAutoParamId(keyId, param);
    if (paramId == -1)
        return true;
    auto forKey = m_values.find(keyId);
    // Without a list in memory there is nothing to drop, and no DELETE is sent.
    if (forKey == m_values.end() || forKey->second.find(paramId) == forKey->second.end())
        return true;
    SqlWrapBuffer sql;
    sql.format("DELETE FROM %s WHERE %s=%d AND %s=%d AND %s=%d", kValues, "IDLang", m_languageId,
               "IDAutoKey", keyId, "IDParam", paramId);
    if (!m_db->ExecDML(sql))
        return false;
    forKey->second.erase(paramId);
    return true;
}

// One statement covers every parameter of the key. Unlike the version for one parameter, it does
// not look in m_values first, so rows that are not in memory go as well.
bool LanguageKeywords::RemoveAutoCompValuesOfKey(const std::string &key)
{
    const int keyId = StoredKeyId(key);
    if (keyId == -1)
        return true;
    SqlWrapBuffer sql;
    sql.format("DELETE FROM %s WHERE %s=%d AND %s=%d", kValues, "IDLang", m_languageId, "IDAutoKey",
               keyId);
    if (!m_db->ExecDML(sql))
        return false;
    m_values.erase(keyId);
    return true;
}
