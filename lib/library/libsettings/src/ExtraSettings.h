#pragma once

#include "SettsBase.h"

// This application's own name/value settings ("TExtraSettings").
class ExtraSettings : public SettsBase
{
public:
    ExtraSettings();
    ~ExtraSettings() override;

    static int GetSettingsType() { return 2; }

    void ReadFromDB();

private:
    bool m_loaded;
};
