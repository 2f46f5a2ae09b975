#pragma once

#include "MessageReceiver.h"

#include <string>

class HelpDelegate;

// Message types of the help controller (31000).
namespace HelpMessage {
enum : int {
    DisplayHelpDialog = 31100,
};
} // namespace HelpMessage

// Help notes for the user (31100). Like alerts, they may be routed from any thread.
class HelpController : public MessageReceiver
{
public:
    HelpController(HelpDelegate *dialog, DispatcherManager *dispatcher);
    virtual ~HelpController() = default;

    virtual std::string DisplayHelpDialog(const std::string &request);

private:
    HelpDelegate *m_dialog;
};
