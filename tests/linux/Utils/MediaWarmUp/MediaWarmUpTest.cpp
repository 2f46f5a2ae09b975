#include "MediaWarmUp.h"

#include <QWebSettings>
#include <dlfcn.h>
#include <gtest/gtest.h>

// The media framework QtWebKit brings is initialised by the warm-up, without forking the
// program, which waits for it when it ends; a second warm-up finds it done.
TEST(MediaWarmUp, InitialisesTheMediaFrameworkQtWebKitUsesAndWaitsForIt)
{
    // Something of QtWebKit's, so that the program links it as the application does.
    QWebSettings::globalSettings();
    using Query = int (*)();
    const auto initialised = reinterpret_cast<Query>(dlsym(RTLD_DEFAULT, "gst_is_initialized"));
    if (!initialised)
        GTEST_SKIP() << "this QtWebKit comes without GStreamer";
    ASSERT_FALSE(initialised());
    {
        MediaWarmUp warmUp;
    }
    EXPECT_TRUE(initialised());
    // The registry was read or built without forking a scanner from this process.
    const auto forks = reinterpret_cast<Query>(dlsym(RTLD_DEFAULT, "gst_registry_fork_is_enabled"));
    ASSERT_TRUE(forks);
    EXPECT_FALSE(forks());
    {
        MediaWarmUp again;
    }
    EXPECT_TRUE(initialised());
}
