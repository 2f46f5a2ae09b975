#pragma once

#include "MessageReceiver.h"

#include <string>

class SplashDelegate;

// Message types of the splash controller (36000).
namespace SplashMessage {
enum : int {
    ShowSplashMode = 36100,
    ShowAboutMode = 36101,
};
} // namespace SplashMessage

// Shows the one splash/About window in either mode.
class SplashController : public MessageReceiver
{
public:
    SplashController(SplashDelegate *window, DispatcherManager *dispatcher);
    virtual ~SplashController() = default;

    virtual std::string ShowSplashMode(const std::string &request);
    virtual std::string ShowAboutMode(const std::string &request);

private:
    SplashDelegate *m_window;
};
