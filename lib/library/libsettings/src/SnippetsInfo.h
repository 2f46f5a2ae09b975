#pragma once

#include "SettsBase.h"
#include "SnippetInfo.h"

#include <map>
#include <vector>

// The code snippets of each language: built-in ones (read only), then the user's own, each
// group by lower-case label. A language is read on its first use.
class SnippetsInfo : public SettsBase
{
public:
    SnippetsInfo();
    ~SnippetsInfo() override;

    static int GetSettingsType() { return 8; }

    bool GetSnippets(int languageId, std::vector<SnippetInfo> &out);
    bool HasSnippets(int languageId);
    void ReadFromDB(int languageId);
    // Index of the snippet in the language's list, or -1.
    int AddSnippet(int languageId, SnippetInfo &snippet);
    int EditSnippet(int languageId, SnippetInfo &snippet);
    void DeleteSnippet(int languageId, int snippetId);
    void SetSnippetsArray(int languageId, const std::vector<SnippetInfo> &list);
    // Makes the stored user snippets of the language equal to the cached ones.
    void WriteToDB(int languageId);
    void AddSnippetToDB(int languageId, SnippetInfo &snippet);
    void UpdateSnippetInDB(SnippetInfo &snippet);
    void DeleteSnippetFromDB(int snippetId);

private:
    struct Language
    {
        bool loaded = false;
        std::vector<SnippetInfo> snippets;
    };

    Language &Loaded(int languageId);
    bool ReadTable(const char *table, int languageId, bool user, std::vector<SnippetInfo> &out);
    std::vector<int> StoredIds(int languageId);
    static SnippetInfo *FindUser(std::vector<SnippetInfo> &list, int id);

    std::map<int, Language> m_languages;
};
