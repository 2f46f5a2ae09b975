#include "MySettingsHelper.h"

namespace {

std::string &defaultKey()
{
    static std::string key;
    return key;
}

} // namespace

MySettingsHelper::MySettingsHelper()
{
    SetGlobalSettingsKey(defaultKey());
}

MySettingsHelper::~MySettingsHelper()
{
    Done();
}

void MySettingsHelper::UpdateApplicationData() { }

void MySettingsHelper::SetDefaultGlobalSettingsKey(const std::string &key)
{
    defaultKey() = key;
}

bool MySettingsHelper::HasDefaultGlobalSettingsKey()
{
    return !defaultKey().empty();
}
