#include "ExtraSettings.h"

ExtraSettings::ExtraSettings()
    : m_loaded(false)
{ }

ExtraSettings::~ExtraSettings() = default;

void ExtraSettings::ReadFromDB()
{
    m_loaded = true;
}
