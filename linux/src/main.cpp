#include "AppConfig.h"
#include "AppResources.h"
#include "LinuxApplication.h"
#include "MainWindowLinuxDelegate.h"
#include "MySettingsHelper.h"

#if __has_include("SmtpClient.h")
#include "SmtpClient.h"
#define PW_HAS_SMTP_CLIENT 1
#endif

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
#ifdef PW_HAS_SMTP_CLIENT
    const std::string caBundle = config.value("tls.ca_bundle");
    if (!caBundle.empty())
        SmtpClient::setDefaultCaBundle(QString::fromStdString(caBundle));
#endif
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

    // The read-only settings file is read once, here; components take its values from it.
    if (!applyConfiguration(AppConfig::instance()))
        return 1;

    auto *window = new MainWindowLinuxDelegate(app.arguments(), nullptr);
    app.setMainWindow(window);
    window->show();
    const int exitCode = app.exec();

    delete window;
    return exitCode;
}
