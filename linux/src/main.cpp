#include "AppConfig.h"
#include "AppResources.h"
#include "LinuxApplication.h"
#include "MainWindowLinuxDelegate.h"
#include "MySettingsHelper.h"
#include "QtTraceHostHooks.h"
#include "SmtpClient.h"
#include "StartupWarmUp.h"

#include <cstdio>

namespace {

// Hands the read-only settings file's values to the libraries before anything uses them.
// False when a value the program cannot run without is missing.
bool applyConfiguration(const AppConfig &config)
{
    const std::string key = config.globalSettingsKey();
    if (key.empty()) {
        // The key itself is never written anywhere; only where it should have come from.
        std::fprintf(stderr,
                     "Postwright: the settings file %s has no [SettingsLibrary] "
                     "GlobalSettingsKey entry.\n",
                     AppConfig::defaultPath().c_str());
        return false;
    }
    MySettingsHelper::SetDefaultGlobalSettingsKey(key);
    const std::string caBundle = config.value("tls.ca_bundle");
    if (!caBundle.empty())
        SmtpClient::setDefaultCaBundle(QString::fromStdString(caBundle));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName("Brightfen Software");
    QCoreApplication::setOrganizationDomain(PW_ORGANIZATION_DOMAIN);
    QCoreApplication::setApplicationName("Postwright");

    LinuxApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    AppResources::init();

    // The tracing library's message boxes, key states, screen data and log window are
    // answered by Qt on this thread; the hooks outlive the main window.
    QtTraceHostHooks traceHooks;
    TraceHostHooks::Install(&traceHooks);

    // The read-only settings file is read once, here; components take its values from it.
    if (!applyConfiguration(AppConfig::instance()))
        return 1;
    // Runs beside the window's construction; the editor page waits for it only if need be.
    StartupWarmUp warmUp;

    auto *window = new MainWindowLinuxDelegate(app.arguments(), nullptr);
    app.setMainWindow(window);
    window->show();
    const int exitCode = app.run();

    delete window;
    return exitCode;
}
