#pragma once

#include "LanguageKeywords.h"
#include "SettsBase.h"

#include <map>

// The keyword sets and auto-completion data of each language, read per language on its first
// request. A language whose read failed holds a null entry until the map is cleared.
class LanguagesKeywords : public SettsBase
{
public:
    LanguagesKeywords();
    ~LanguagesKeywords() override;

    static int GetSettingsType() { return 4; }

    LanguageKeywords *GetLanguageKeywords(int languageId);
    LanguageKeywords *GetEditableLanguageKeywords(int languageId);
    bool ReadLanguageKeywordsFromDB(int languageId);
    bool HasKeywords(int languageId) const;
    void ClearLanguageKeywordsMap();

private:
    std::map<int, LanguageKeywords *> m_languages;
};
