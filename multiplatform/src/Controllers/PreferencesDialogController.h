#pragma once

#include "MessageReceiver.h"

#include <string>

class PreferencesDelegate;

// Message types of the preferences dialog controller (21000).
namespace PreferencesDialogMessage {
enum : int {
    SetPreferences = 21100,
    SetPreferencesUI = 21101,
    GetPreferences = 21102,
    GetPreferencesUI = 21103,
    ChangeLogLevelPreferences = 21104,
    OpenLogFilePreferences = 21105,
};
} // namespace PreferencesDialogMessage

// Fills the Preferences window from the preference store (20000), reads it back and stores
// it, shows the restart notice and opens the log file. The window is not owned.
class PreferencesDialogController : public MessageReceiver
{
public:
    PreferencesDialogController(PreferencesDelegate *dialog, DispatcherManager *dispatcher);
    virtual ~PreferencesDialogController();

    virtual std::string SetPreferences(const std::string &request);
    virtual std::string SetPreferencesUI(const std::string &request);
    virtual std::string GetPreferences(const std::string &request);
    virtual std::string GetPreferencesUI(const std::string &request);
    virtual std::string ChangeLogLevelPreferences(const std::string &request);
    virtual std::string OpenLogFilePreferences(const std::string &request);

private:
    // 13102 for the log file's path id: the answer text {"path"}.
    std::string logFilePathAnswer();

    PreferencesDelegate *m_dialog;
    bool m_noticeShown = false;
};
