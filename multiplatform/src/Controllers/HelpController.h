#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <string>

class HelpDelegate;

// Help notes for the user (31100). Like alerts, they may be routed from any thread.
class HelpController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        DisplayHelpDialogMessage = 31100,
    };

    HelpController(LazyDialog<HelpDelegate> dialog, DispatcherManager *dispatcher);
    virtual ~HelpController() = default;

    virtual std::string DisplayHelpDialog(const std::string &request);

private:
    LazyDialog<HelpDelegate> m_dialog;
};
