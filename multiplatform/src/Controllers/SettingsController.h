#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <memory>
#include <string>

namespace Json {
class Value;
}

class SessionCredentials;
class SettingsDelegate;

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

    // The window may be built later, when it is first needed: it is filled from the project
    // then. Until then the project is what the settings are read from.
    SettingsController(LazyDialog<SettingsDelegate> window, DispatcherManager *dispatcher);
    ~SettingsController() override;

    // The password holder of this run; the window's when none is given.
    void setSessionCredentials(std::shared_ptr<SessionCredentials> credentials)
    {
        m_credentials = std::move(credentials);
    }

    virtual std::string SetSettings(const std::string &request);
    virtual std::string SetSettingsUI(const std::string &request);
    virtual std::string GetSettings(const std::string &request);
    virtual std::string GetSettingsUI(const std::string &request);
    virtual std::string ShowSettingsWindow(const std::string &request);
    virtual std::string CheckSettings(const std::string &request);
    virtual void showWindow(int const &flags);
    virtual void setActiveView(int const &view);

    // True when the sending settings have a gap; alerts about the gap it finds (none for a
    // server that is not stored).
    bool checkMissingEmail(const Json::Value &project, const Json::Value &server,
                           const Json::Value &listInfo);

private:
    // The stored password of a hosted account, or the one of this run's successful log-in
    // (kept in the window's shared holder) when the settings database keeps none for it.
    std::string accountPassword(const std::string &email, const std::string &stored) const;
    void alert(const std::string &message);

    LazyDialog<SettingsDelegate> m_window;
    std::shared_ptr<SessionCredentials> m_credentials;
};
