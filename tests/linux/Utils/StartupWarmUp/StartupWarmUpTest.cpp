#include "StartupWarmUp.h"

#include "TestEnvironment.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QWebSettings>
#include <dlfcn.h>
#include <gtest/gtest.h>

// The warm-up initialises the media framework QtWebKit brings, without forking the program,
// and waits for it when it ends; a second warm-up finds it done.
TEST(StartupWarmUp, InitialisesTheMediaFrameworkWithoutForkingAndWaitsForIt)
{
    // Something of QtWebKit's, so that the program links it as the application does.
    QWebSettings::globalSettings();
    using Query = int (*)();
    const auto initialised = reinterpret_cast<Query>(dlsym(RTLD_DEFAULT, "gst_is_initialized"));
    if (!initialised)
        GTEST_SKIP() << "this QtWebKit comes without GStreamer";
    ASSERT_FALSE(initialised());
    {
        StartupWarmUp warmUp;
    }
    EXPECT_TRUE(initialised());
    const auto forks = reinterpret_cast<Query>(dlsym(RTLD_DEFAULT, "gst_registry_fork_is_enabled"));
    ASSERT_TRUE(forks);
    EXPECT_FALSE(forks());
    {
        StartupWarmUp again;
    }
    EXPECT_TRUE(initialised());
}

// The network configuration manager it brought up on its thread serves the network access
// managers of the GUI thread afterwards: they stay accessible and fetch.
TEST(StartupWarmUp, NetworkManagersMadeAfterwardsFetch)
{
    {
        StartupWarmUp warmUp;
    }
    const std::string path = TestEnvironment::makeTempDir("warm") + "/page.html";
    TestEnvironment::writeFile(path, "<p>hello</p>");

    QNetworkAccessManager manager;
    QNetworkReply *reply =
            manager.get(QNetworkRequest(QUrl::fromLocalFile(QString::fromStdString(path))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll().toStdString(), "<p>hello</p>");
    delete reply;
}
