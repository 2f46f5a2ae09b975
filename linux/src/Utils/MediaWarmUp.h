#pragma once

#include <thread>

// The editor view's media framework (GStreamer, which QtWebKit brings along) initialised on a
// thread of its own while the main window is built. Its first initialisation reads, and on a
// first start builds, the plugin registry; the editor page's load would otherwise wait for it
// on the main thread. The registry is built in this process, without GStreamer's forked plugin
// scanner (its own API for applications that choose so): the plugins found are loaded here to
// be read, as the scanner would load them. QtWebKit's own initialisation later finds it done (it is
// thread-safe and runs once). The destructor waits for the thread.
class MediaWarmUp
{
public:
    MediaWarmUp();
    ~MediaWarmUp();

    MediaWarmUp(const MediaWarmUp &) = delete;
    MediaWarmUp &operator=(const MediaWarmUp &) = delete;

private:
    std::thread m_thread;
};
