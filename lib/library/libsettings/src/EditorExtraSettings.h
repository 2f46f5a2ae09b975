#pragma once

#include "EdExtraSett.h"
#include "SettsBase.h"

#include <map>
#include <string>

// Named extra style settings per language, shared by all applications ("TEditorExtraSetts").
class EditorExtraSettings : public SettsBase
{
public:
    using Map = std::map<int, std::map<std::string, EdExtraSett>>;

    EditorExtraSettings();
    ~EditorExtraSettings() override;

    static int GetSettingsType() { return 18; }

    void ReadFromDB();
    // Updates the existing rows only.
    void WriteToDB();
    bool ReloadDB();
    Map GetEdExtraMap();
    void SetEdExtraMap(const Map &settings);
    bool GetEdExtraSett(int languageId, const std::string &settingName, EdExtraSett &setting);

private:
    bool m_loaded;
    Map m_settings;
};
