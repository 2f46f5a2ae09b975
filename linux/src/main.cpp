#include "AppConfig.h"
#include "AppResources.h"
#include "LinuxApplication.h"
#include "MainWindowLinuxDelegate.h"

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName("Brightfen Software");
    QCoreApplication::setOrganizationDomain(PW_ORGANIZATION_DOMAIN);
    QCoreApplication::setApplicationName("Postwright");

    LinuxApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    AppResources::init();

    // The read-only settings file is read once, here; components take its values from it.
    AppConfig::instance();

    auto *window = new MainWindowLinuxDelegate(app.arguments(), nullptr);
    app.setMainWindow(window);
    window->show();
    const int exitCode = app.exec();

    delete window;
    return exitCode;
}
