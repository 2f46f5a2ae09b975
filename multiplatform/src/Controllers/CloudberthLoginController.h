#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <functional>
#include <string>

class CreateSlugDelegate;
class SettingsDelegate;

// Holds the hosted-service log-in state of the running program, mirrors it in the project
// settings window (user and web addresses, or the log-in frame) and answers whether anybody is
// logged in.
class CloudberthLoginController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        RefreshCloudberthAccountMessage = 16100,
        NoneCloudberthAccountMessage = 16101,
        GetCloudberthTypeAccountMessage = 16102,
        CheckCreateSlugMessage = 16103,
    };

    // The account state of nobody logged in; any other state means logged in.
    static const char *const kNoAccount;

    // Either window may be null: the state is kept all the same. A settings window not built
    // yet is not built for the mirror: it shows the state when it is built.
    CloudberthLoginController(LazyDialog<SettingsDelegate> settings,
                              LazyDialog<CreateSlugDelegate> createSlug,
                              DispatcherManager *dispatcher);
    ~CloudberthLoginController() override = default;

    // Run at every log-out, after the window shows it (the network controller forgets the
    // password it keeps for the run).
    void SetLogOutHook(std::function<void()> hook) { m_logOutHook = std::move(hook); }

    virtual std::string RefreshCloudberthAccount(const std::string &request);
    virtual std::string NoneCloudberthAccount(const std::string &request);
    virtual std::string GetCloudberthTypeAccount(const std::string &request);
    virtual std::string CheckCreateSlug(const std::string &request);
    virtual void ReloadData(const std::string &email);
    virtual void AddSlug(const std::string &slug, const std::string &siteUrl);
    virtual void UpdateSlugSelected();

    const std::string &AccountState() const { return m_state; }

private:
    // Hands the state to the window: the refresh button shows only while logged out.
    void ShowAccountState();
    bool WindowShowsAccountPage() const;

    std::string m_state;
    LazyDialog<SettingsDelegate> m_settings;
    LazyDialog<CreateSlugDelegate> m_createSlug;
    std::function<void()> m_logOutHook;
};
