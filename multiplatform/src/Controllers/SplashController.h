#pragma once

#include "MessageReceiver.h"

#include <string>

class SplashDelegate;

// Shows the one splash/About window in either mode.
class SplashController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        ShowSplashModeMessage = 36100,
        ShowAboutModeMessage = 36101,
    };

    SplashController(SplashDelegate *window, DispatcherManager *dispatcher);
    virtual ~SplashController() = default;

    virtual std::string ShowSplashMode(const std::string &request);
    virtual std::string ShowAboutMode(const std::string &request);

private:
    SplashDelegate *m_window;
};
