#pragma once

#include "SettsBase.h"

// The transfer and SMTP server records ("TServers").
class ServersInfo : public SettsBase
{
public:
    ServersInfo();
    ~ServersInfo() override;

    static int GetSettingsType() { return 7; }

    void ReadFromDB();

private:
    bool m_loaded;
};
