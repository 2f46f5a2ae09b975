#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <string>

class PreferencesDelegate;

// Fills the Preferences window from the preference store (20000), reads it back and stores
// it, shows the restart notice and opens the log file. The window is not owned.
class PreferencesDialogController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        SetPreferencesMessage = 21100,
        SetPreferencesUIMessage = 21101,
        GetPreferencesMessage = 21102,
        GetPreferencesUIMessage = 21103,
        ChangeLogLevelPreferencesMessage = 21104,
        OpenLogFilePreferencesMessage = 21105,
    };

    PreferencesDialogController(LazyDialog<PreferencesDelegate> dialog,
                                DispatcherManager *dispatcher);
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

    LazyDialog<PreferencesDelegate> m_dialog;
    bool m_noticeShown = false;
};
