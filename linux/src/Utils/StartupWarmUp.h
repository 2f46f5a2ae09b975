#pragma once

#include <thread>

// Libraries the editor view needs, initialised on a thread of their own while the main window
// is built, so that the GUI thread finds them ready:
// - Qt's network configuration manager (its bearer plugins), which the editor page's network
//   access manager brings up when it is made, as soon as the view is; Qt initialises it from
//   any thread and hands it to the GUI thread.
// - The media framework (GStreamer, which QtWebKit brings along). Its first initialisation
//   reads, and on a first start builds, the plugin registry; the editor page's load would
//   otherwise wait for it. The registry is built in this process, without GStreamer's forked
//   plugin scanner (its own API for applications that choose so): the plugins found are
//   loaded here to be read, as the scanner would load them. QtWebKit's own initialisation
//   later finds it done (it is thread-safe and runs once).
// The network manager comes first: the view needs it before the page loads. The destructor
// waits for the thread.
class StartupWarmUp
{
public:
    StartupWarmUp();
    ~StartupWarmUp();

    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

private:
    std::thread m_thread;
};
