/*
 * Turns the two splash messages into calls on one window, which is supplied from outside and may
 * be null: a request then shows nothing, and the answer is an empty string either way.
 */
#include "SplashController.h"

#include "JsonHelper.h"
#include "SplashDelegate.h"

namespace {
const int kDefaultInterval = 2000;
} // namespace

SplashController::SplashController(SplashDelegate *window, DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_window(window)
{
    AddHandler(SplashController::ShowSplashModeMessage, &SplashController::ShowSplashMode);
    AddHandler(SplashController::ShowAboutModeMessage, &SplashController::ShowAboutMode);
}

std::string SplashController::ShowSplashMode(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    // A request without an "interval" gets kDefaultInterval, 2000.
    const int interval = JsonHelper::getInt(req, "interval", kDefaultInterval);
    if (m_window)
        m_window->showSplashMode(interval);
    return std::string();
}

std::string SplashController::ShowAboutMode(const std::string &)
{
    if (m_window)
        m_window->showAboutMode();
    return std::string();
}
