#pragma once

#include "DispatcherManager.h"
#include "MainWindowDelegate.h"
#include "MessageReceiver.h"

#include <string>
#include <utility>
#include <vector>

// The platform-neutral main window with empty platform hooks.
class TestMainWindow : public MainWindowDelegate
{
public:
    explicit TestMainWindow(QStringList arguments = {"postwright"})
        : MainWindowDelegate(std::move(arguments))
    { }
    void showSettingsWindow() override { }
    void showPreferencesWindow() override { }

protected:
    void uiCustomizations() override { }
};

// Stands in under the code of a neighbouring controller: records what it receives and
// answers a canned text per message type (the request unchanged when none is set).
class RecordingReceiver : public MessageReceiver
{
public:
    RecordingReceiver(DispatcherManager *dispatcher, int code)
        : MessageReceiver(dispatcher)
        , m_code(code)
    {
        dispatcher->DeAttachReceiver(code);
        dispatcher->AttachReceiver(code, this);
    }
    ~RecordingReceiver() { m_dispatcher->DeAttachReceiver(m_code); }

    void TreatMessage(int type, std::string &text) override
    {
        received.emplace_back(type, text);
        auto answer = answers.find(type);
        if (answer != answers.end())
            text = answer->second;
    }

    std::vector<std::pair<int, std::string>> received;
    std::map<int, std::string> answers;

private:
    int m_code;
};
