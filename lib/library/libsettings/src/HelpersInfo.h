#pragma once

#include "HelperInfo.h"
#include "SettsBase.h"

#include <map>

// The helper entries of each language by identifier, read per language on first request.
class HelpersInfo : public SettsBase
{
public:
    HelpersInfo();
    ~HelpersInfo() override;

    static int GetSettingsType() { return 9; }

    void ReadFromDB(int languageId);
    bool GetHelpers(int languageId, std::map<int, HelperInfo> &helpers);
    bool HasHelpers(int languageId);

private:
    std::map<int, std::map<int, HelperInfo>> m_helpers;
};
