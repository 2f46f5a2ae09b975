#pragma once

#include "LanguageStyles.h"
#include "SettsBase.h"

#include <map>

// The style slots of each language, read per language on its first request.
class LanguagesStyles : public SettsBase
{
public:
    LanguagesStyles();
    ~LanguagesStyles() override;

    static int GetSettingsType() { return 5; }

    // The language's 128 slots and count 128; null and 0 when its read failed.
    const SStyleSlot *GetLanguageStyles(int languageId, unsigned long &count);
    bool GetLanguageStyles(int languageId, LanguageStyles &styles);
    // Reads the language again, replacing its cached entry.
    bool ReadLanguageStyleFromDB(int languageId);

private:
    std::map<int, LanguageStyles> m_styles;
};
