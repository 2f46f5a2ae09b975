/*
 * Declares the in-memory form of one language's keyword and auto-completion tables. An owner
 * passes a language id and a database, calls ReadFromDB once, and then queries or edits by text.
 * Edits need the parent in place: a key before its parameters, a parameter before its values. The
 * bool getters report whether an entry was found, while Add and Remove methods also return true
 * when there was nothing to change.
 */
#pragma once

#include <list>
#include <map>
#include <string>

class SharedSettsDB;

// One keyword set of a language: its number and its words in read order.
struct SKeywords
{
    // The set's KeyIndex, the same number that keys m_keywords.
    int index = 0;
    std::list<std::string> words;
};

// One auto-completion key; id -1 means not stored.
struct SAutoKeyword
{
    int id = 0;
    bool selfClosed = false;
};

// The keyword sets and auto-completion data of one language, read once and written through.
// Texts compare byte-wise.
class LanguageKeywords
{
public:
    LanguageKeywords();
    LanguageKeywords(int languageId, SharedSettsDB *db);

    // Checks the database pointer, the language id and the loaded flag before running the four
    // readers below, which do not check them themselves.
    bool ReadFromDB();
    bool ReadKeywordsFromDB();
    bool ReadAutoCompKeysFromDB();
    bool ReadAutoCompParamsFromDB();
    bool ReadAutoCompValuesFromDB();

    bool GetKeyWordsList(int set, std::list<std::string> &out) const;
    bool GetKeyWords(int set, std::string &out) const;
    bool AddKeyWord(int set, const std::string &word);
    bool RemoveKeyWord(int set, const std::string &word);

    bool GetAutoCompKeysList(std::list<std::string> &out) const;
    bool GetAutoCompKeys(std::string &out) const;
    bool AddAutoCompKey(const std::string &key, bool selfClosed);
    int GetAutoKeyId(const std::string &key) const;
    bool IsTagSelfClosed(const std::string &key, bool &out) const;
    bool RemoveAutoCompKey(const std::string &key);

    bool GetAutoCompParamsList(const std::string &key, std::list<std::string> &out) const;
    bool GetAutoCompParams(const std::string &key, std::string &out) const;
    bool AddAutoCompParam(const std::string &key, const std::string &param);
    int GetAutoParamId(int keyId, const std::string &param) const;
    bool RemoveAutoCompParam(const std::string &key, const std::string &param);
    bool RemoveAutoCompParamsOfKey(const std::string &key);

    bool GetAutoCompValuesList(const std::string &key, const std::string &param,
                               std::list<std::string> &out) const;
    bool GetAutoCompValues(const std::string &key, const std::string &param,
                           std::string &out) const;
    bool AddAutoCompValue(const std::string &key, const std::string &param,
                          const std::string &value);
    bool RemoveAutoCompValue(const std::string &key, const std::string &param,
                             const std::string &value);
    bool RemoveAutoCompValuesOfParam(const std::string &key, const std::string &param);
    bool RemoveAutoCompValuesOfKey(const std::string &key);

    bool IsLoaded() const { return m_loaded; }

private:
    int StoredKeyId(const std::string &key) const; // -1 when absent or not stored
    int KeywordSetRowId(int set) const;
    const std::list<std::string> *ValueList(const std::string &key, const std::string &param) const;
    static std::string Joined(const std::list<std::string> &items);

    int m_languageId;
    SharedSettsDB *m_db; // not owned
    // Set only when all four readers have succeeded.
    bool m_loaded;
    // By set number; a set that had no words when read has no entry.
    std::map<int, SKeywords> m_keywords;
    // By key text; the id found here opens the next two maps.
    std::map<std::string, SAutoKeyword> m_keys;
    // Key id, then parameter text, to parameter id.
    std::map<int, std::map<std::string, int>> m_params;
    // Key id, then parameter id, to the list of values.
    std::map<int, std::map<int, std::list<std::string>>> m_values;
};
