#pragma once

#include "SettingsHelper.h"

#include <string>

// Postwright's owner of the settings database. The application's stored data needs no
// update between versions, so the update hook does nothing.
class MySettingsHelper : public SettingsHelper
{
public:
    MySettingsHelper();
    ~MySettingsHelper() override;

    void UpdateApplicationData() override;

    // The key of the enciphered global settings (postwright.conf, [SettingsLibrary]), set once
    // at start-up and handed to every helper made afterwards. Never logged.
    static void SetDefaultGlobalSettingsKey(const std::string &key);
    static bool HasDefaultGlobalSettingsKey();
};
