#pragma once

#include "SProgramData.h"
#include "SettsBase.h"

#include <map>
#include <string>

// This application's own name/value settings ("TExtraSettings"), one row per name under the
// application id. Loaded once on first use; every change is written through at once.
class ExtraSettings : public SettsBase
{
public:
    ExtraSettings();
    ~ExtraSettings() override;

    static int GetSettingsType() { return 2; }

    void ReadFromDB();
    // Loads again; entries whose rows have gone stay cached.
    bool ReloadDB();
    const std::map<std::string, SProgramData> &GetProgramSettings();

    void SetProgramSetting(const std::string &name, const std::string &value, EDataType format);
    void SetProgramSetting(const std::string &name, int value);
    // Only format 0 (integer) values are answered; def otherwise.
    int GetProgramSettingAsInt(const std::string &name, int def);
    // Only format 2 (text) values are answered; def itself otherwise.
    const std::string &GetProgramSettingAsString(const std::string &name, const std::string &def);

    // The new row's id, or -1.
    int InsertSettingInDb(const std::string &name, const std::string &value, EDataType format);
    void UpdateSettingInDb(int rowId, const std::string &name, const std::string &value,
                           EDataType format);

private:
    bool m_read;
    std::map<std::string, SProgramData> m_settings;
};
