#include "MediaWarmUp.h"

#include <dlfcn.h>

MediaWarmUp::MediaWarmUp()
{
    // Looked up in what is loaded rather than linked: a QtWebKit built without GStreamer
    // leaves nothing to do.
    using Init = int (*)(int *, char ***, void **);
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "gst_init_check"));
    if (init)
        m_thread = std::thread([init] { init(nullptr, nullptr, nullptr); });
}

MediaWarmUp::~MediaWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}
