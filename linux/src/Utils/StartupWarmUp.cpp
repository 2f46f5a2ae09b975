#include "StartupWarmUp.h"

#include <QNetworkAccessManager>
#include <dlfcn.h>

namespace {

// Brings up Qt's network configuration manager, shared by every network access manager.
void warmUpNetwork()
{
    QNetworkAccessManager manager;
}

// Initialises GStreamer when QtWebKit came with it. Looked up in what is loaded rather than
// linked: a QtWebKit built without GStreamer leaves nothing to do.
void warmUpMedia()
{
    using Init = int (*)(int *, char ***, void **);
    using SetFork = void (*)(int);
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "gst_init_check"));
    const auto setFork =
            reinterpret_cast<SetFork>(dlsym(RTLD_DEFAULT, "gst_registry_fork_set_enabled"));
    if (!init)
        return;
    // A registry to build (a first start, changed plugins) is built here rather than by a
    // scanner process forked from this one: forking the program while the window is built
    // stalls the GUI thread for longer than the scan itself takes.
    if (setFork)
        setFork(0);
    init(nullptr, nullptr, nullptr);
}

} // namespace

StartupWarmUp::StartupWarmUp()
    : m_thread([] {
        warmUpNetwork();
        warmUpMedia();
    })
{ }

StartupWarmUp::~StartupWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}
