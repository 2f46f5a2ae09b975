#pragma once

#include "AppConfig.h"
#include "AppResources.h"
#include "GuiTestSupport.h"
#include "MainWindowLinuxDelegate.h"
#include "MySettingsHelper.h"
#include "SplashDelegate.h"
#include "WebBrowserLinuxDelegate.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWebFrame>
#include <QWebPage>
#include <gtest/gtest.h>

#include <memory>

// The whole Linux main window, started as the program starts it: SetUp shows it and waits
// for its editor page; the test's own SetUp goes on from there.
class LinuxMainWindowFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        AppResources::init();
        MySettingsHelper::SetDefaultGlobalSettingsKey(AppConfig::instance().globalSettingsKey());
    }

    void SetUp() override
    {
        window = std::make_unique<MainWindowLinuxDelegate>(QStringList {"postwright"});
        window->resize(1200, 760);
        window->show();
        ASSERT_TRUE(GuiTestSupport::waitFor(
                [this] { return js("window.__pwt && __pwt.ready === true").toBool(); }));
    }

    void TearDown() override { window.reset(); }

    void closeSplash()
    {
        for (SplashDelegate *splash : window->findChildren<SplashDelegate *>())
            splash->close();
    }

    QVariant js(const QString &script)
    {
        return window->editorView()->page()->mainFrame()->evaluateJavaScript(script);
    }

    std::unique_ptr<MainWindowLinuxDelegate> window;
};
