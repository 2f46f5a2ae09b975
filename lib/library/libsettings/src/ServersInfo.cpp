#include "ServersInfo.h"

ServersInfo::ServersInfo()
    : m_loaded(false)
{ }

ServersInfo::~ServersInfo() = default;

void ServersInfo::ReadFromDB()
{
    m_loaded = true;
}
