#pragma once

#include "MessageReceiver.h"

#include <string>

class AlertsDelegate;

// Message types of the alert controller (17000).
namespace AlertsMessage {
enum : int {
    DisplayEditorAlertDialog = 17100,
};
} // namespace AlertsMessage

// Warnings for the user (17100). Any thread may route it: the box always runs on the GUI
// thread, and the caller waits until it has closed.
class AlertsController : public MessageReceiver
{
public:
    AlertsController(AlertsDelegate *dialog, DispatcherManager *dispatcher);
    virtual ~AlertsController() = default;

    virtual std::string DisplayEditorAlertDialog(const std::string &request);

private:
    AlertsDelegate *m_dialog;
};
