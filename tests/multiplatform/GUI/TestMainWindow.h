/*
 * Lets tests construct a main window that opens no settings or preferences window: the three
 * overridden hooks do nothing, and the rest of its behaviour comes from MainWindowDelegate.
 */
#pragma once

#include "DispatcherManager.h"
#include "MainWindowDelegate.h"
#include "MessageReceiver.h"
#include "RecordingReceiver.h"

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
