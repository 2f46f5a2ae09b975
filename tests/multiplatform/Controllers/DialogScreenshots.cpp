// Saves pictures of the splash, the About window, the page manager and an alert box into the folder
// given as the first argument. Run under xvfb-run so real fonts and an X server draw them.
#include "AlertsController.h"
#include "AlertsDelegate.h"
#include "AppResources.h"
#include "CustomMessageBox.h"
#include "DialogTestSupport.h"
#include "FirstLaunchController.h"
#include "MessageCodes.h"
#include "MultipageDelegate.h"
#include "PagesTreeWidget.h"
#include "PreferencesController.h"
#include "SplashController.h"
#include "SplashDelegate.h"

#include <QCheckBox>
#include <QDir>
#include <QMainWindow>
#include <QTreeWidgetItem>

#include <cstdio>

// Sets up the receivers first, then shows each window by message or directly and grabs it. Returns
// 2 without a folder argument, 1 when a picture could not be saved and 0 otherwise; results are
// joined with &=, so a failed picture does not keep the later ones from being taken.
int main(int argc, char **argv)
{
    QApplication::setOrganizationName("Brightfen Software");
    QApplication::setApplicationName("Postwright");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dialog_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    AppResources::init();
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    DispatcherManager dispatcher;
    QMainWindow mainWindow;
    mainWindow.resize(1000, 700);
    mainWindow.show();
    SplashDelegate window(&dispatcher, &mainWindow);
    SplashController splash(&window, &dispatcher);
    AlertsDelegate alertBox(&dispatcher);
    AlertsController alerts(&alertBox, &dispatcher);
    RecordingReceiver others(&dispatcher, {{FirstLaunchController::ShowWizardMessage, ""}});
    RecordingReceiver prefs(&dispatcher,
                            {{PreferencesController::GetDontShowAlertMessage, "{\"show\":true}\n"},
                             {PreferencesController::SetDontShowAlertMessage, "{}"}});
    // The receivers are attached before the first RouteMessage, because both the controllers under
    // test and the canned answers are reached through these codes.
    dispatcher.AttachReceiver(MessageCodes::SplashController, &splash);
    dispatcher.AttachReceiver(MessageCodes::AlertsController, &alerts);
    dispatcher.AttachReceiver(MessageCodes::FirstLaunchController, &others);
    dispatcher.AttachReceiver(MessageCodes::PreferencesController, &prefs);

    bool ok = true;
    std::string text = "{\"interval\":600000}";
    dispatcher.RouteMessage(SplashController::ShowSplashModeMessage, text);
    ok &= saveScreenshot(&window, out + "/splash.png");
    text = "{}";
    dispatcher.RouteMessage(SplashController::ShowAboutModeMessage, text);
    ok &= saveScreenshot(&window, out + "/about.png");
    window.close();

    MultipageDelegate pageManager(&dispatcher, &mainWindow);
    // The tree widget given as parent owns the item, and the item owns its child, so neither is
    // deleted here.
    auto *page = new QTreeWidgetItem(pageManager.pagesTree(), {QStringLiteral("Email")});
    new QTreeWidgetItem(page, {QStringLiteral("Email Variation")});
    pageManager.pagesTree()->expandAll();
    pageManager.show();
    ok &= saveScreenshot(&pageManager, out + "/page-manager.png");
    pageManager.close();

    // This must be armed before the alert is routed: the box runs its own event loop, and the 10
    // ms timer of whenModal is what gets control inside that loop. Clicking Ok ends the loop and
    // lets RouteMessage return. The captures by reference hold because main is still waiting in
    // that call.
    whenModal([&](QWidget *w) {
        ok &= saveScreenshot(w, out + "/alert.png");
        if (auto *box = qobject_cast<CustomMessageBox *>(w))
            box->button(QMessageBox::Ok)->click();
    });
    text = "{\"message\":\"The page name \\\"Spring Sale\\\" is already used in this project. "
           "Please choose another name.\",\"okButton\":\"OK\",\"helpButton\":\"Help\","
           "\"helpURL\":\"https://www.brightfen.com/postwright/support\","
           "\"dontShowCode\":\"page-name-used\"}";
    dispatcher.RouteMessage(AlertsController::DisplayEditorAlertDialogMessage, text);
    return ok ? 0 : 1;
}
