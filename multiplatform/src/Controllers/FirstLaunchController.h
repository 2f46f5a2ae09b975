#pragma once

#include "MessageReceiver.h"

#include <string>

// Decides when the editor page shows its start-up wizard: once both the page has loaded
// (sender 1) and the splash has closed (sender 2), if the preference allows it, or whenever
// the menu forces it.
class FirstLaunchController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        ShowWizardMessage = 40100,
        CheckLoginWizardDialogMessage = 40101,
        FailLoginWizardDialogMessage = 40102,
        CloseWizardDialogMessage = 40103,
    };

    enum Sender { PageLoaded = 1, SplashClosed = 2 };

    explicit FirstLaunchController(DispatcherManager *dispatcher);
    virtual ~FirstLaunchController() = default;

    virtual std::string ShowWizard(const std::string &request);
    virtual std::string CheckLoginWizardDialog(const std::string &request);
    virtual std::string FailLoginWizardDialog(const std::string &request);
    virtual std::string CloseWizardDialog(const std::string &request);

private:
    void callPage(int method);

    int m_senderBits = 0;
};
