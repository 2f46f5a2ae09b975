#pragma once

#include "MessageReceiver.h"

#include <string>

class AlertsDelegate;

// Warnings for the user (17100). Any thread may route it: the box always runs on the GUI
// thread, and the caller waits until it has closed.
class AlertsController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        DisplayEditorAlertDialogMessage = 17100,
    };

    AlertsController(AlertsDelegate *dialog, DispatcherManager *dispatcher);
    virtual ~AlertsController() = default;

    virtual std::string DisplayEditorAlertDialog(const std::string &request);

private:
    AlertsDelegate *m_dialog;
};
