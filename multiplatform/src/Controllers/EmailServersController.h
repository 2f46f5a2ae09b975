#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <json/json.h>
#include <string>

class EmailServersDelegate;

// Keeps the user's outgoing mail servers as one collection in the enciphered global setting,
// hands out provider presets, opens the server dialog and resolves stored server references.
class EmailServersController : public MessageReceiver
{
public:
    enum MessageType {
        InitEmailServersMessage = 39100,
        GetEmailServerMessage = 39101,
        SetEmailServerMessage = 39102,
        RemoveEmailServerMessage = 39103,
        ShowEmailServersDialogMessage = 39104,
        FindEmailServerSettingsMessage = 39105,
    };

    EmailServersController(LazyDialog<EmailServersDelegate> dialog, DispatcherManager *dispatcher);

    virtual std::string InitEmailServers(const std::string &request);
    virtual std::string GetEmailServer(const std::string &request);
    virtual std::string SetEmailServer(const std::string &request);
    virtual std::string RemoveEmailServer(const std::string &request);
    virtual std::string ShowEmailServersDialog(const std::string &request);
    virtual std::string FindEmailServerSettings(const std::string &request);
    virtual Json::Value findEmailServer(int id);

    std::string getEmailConfig(const std::string &type) const;

    // The record that stands for no stored server.
    static Json::Value defaultEmailServer();

private:
    Json::Value &servers();
    void storeServers();
    void raiseCounter();

    LazyDialog<EmailServersDelegate> m_dialog;
    Json::Value m_collection;
};
