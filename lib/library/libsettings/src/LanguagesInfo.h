#pragma once

#include "LanguageInfo.h"
#include "SettsBase.h"

#include <list>
#include <map>
#include <string>

// The code editor's languages, shared by all applications ("TEditorLangs").
class LanguagesInfo : public SettsBase
{
public:
    LanguagesInfo();
    ~LanguagesInfo() override;

    static int GetSettingsType() { return 3; }

    void ReadFromDB();
    // Updates the existing rows only, each under its map key.
    void WriteToDB();
    std::map<int, LanguageInfo> GetLanguagesInfoMap();
    void SetLanguagesInfoMap(const std::map<int, LanguageInfo> &languages);
    bool GetLanguageInfo(int languageId, LanguageInfo &language);
    int GetLangId(const std::string &name);
    int GetLangIdByExtension(const std::string &fileName);
    bool GetLanguagesNames(std::list<std::string> &names);
    bool GetLanguageExtensions(std::list<std::string> &extensions);

private:
    bool m_loaded;
    std::map<int, LanguageInfo> m_languages;
};
