#pragma once

#include "MessageReceiver.h"

// Controller of the project settings window: moves the project's campaign and sending settings
// between the project and the window, restores the project's hosted-account log-in, opens the
// window on a chosen page and runs the check that precedes every export as e-mail and send.
class SettingsController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        GetSettingsMessage = 18100,
        GetSettingsUIMessage = 18101,
        SetSettingsMessage = 18102,
        SetSettingsUIMessage = 18103,
        ShowSettingsWindowMessage = 18104,
        CheckSettingsMessage = 18106,
    };

    // Pages of the window, the "view" of ShowSettingsWindowMessage.
    enum ESettingsViews {
        GeneralView = 18200,
        EmailView = 18201,
        ProfilesView = 18202,
        ListsView = 18203,
    };
};
