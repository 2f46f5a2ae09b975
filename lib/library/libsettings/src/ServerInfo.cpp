/*
 * Sets the defaults of a new server record, whose id of -1 marks it as not yet stored, and handles
 * its switch bit and password choice.
 */
#include "ServerInfo.h"

ServerInfo::ServerInfo()
    : IDServer(-1)
    , ServerName("Enter a nickname for this server")
    , Protocol(0)
    , port(21)
    , connections(1)
    , comment("Insert a comment about the server here")
    , IDProxy(-1)
    , PassiveMode(false)
    , ModDateSet(false)
    , ModDateGet(false)
    , ForeignServer(false)
    , IDApp(-1)
    , CurlSwitches(0)
{ }

void ServerInfo::SetInsecureSwitch(bool on)
{
    // Other bits survive: 6 becomes 7 when on, 6 again when off.
    if (on)
        CurlSwitches |= 1;
    else
        CurlSwitches &= ~1;
}

bool ServerInfo::GetInsecureSwitch() const
{
    return (CurlSwitches & 1) != 0;
}

const std::string &ServerInfo::EffectivePass() const
{
    return ServerPass.empty() ? FallbackPass : ServerPass;
}
