// Saves pictures of every page of the project settings window (Linux form) into the folder
// given as the first argument: the general page logged out, logged in and offering the image
// link update, the e-mail page (also as the send check opens it), the e-mail page without
// servers (also telling that stored servers could not be read), the profiles and the lists
// page. Run under xvfb-run.
#include "../Controllers/SettingsTestSupport.h"

#include <QDir>

#include <cstdio>

using namespace SettingsTest;

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: settings_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    TestEnvironment::isolate();
    QApplication::setOrganizationName("Brightfen Software");
    QApplication::setApplicationName("Postwright");
    QApplication app(argc, argv);
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    bool ok = true;

    World w;
    Ui_SettingsForm &ui = w.window.form();
    Json::Value project(Json::objectValue);
    project["layout_name"] = "Spring offers";
    w.setProject(project);
    w.page.answer(WebBrowserController::SendMessageMessage,
                  R"({"footers":{"classic":{"name":"Classic"},"modern":{"name":"Modern"}},)"
                  R"("type":"classic"})");

    // General page, nobody logged in.
    w.openFromMenu();
    w.window.loadGeneralPage();
    ok &= saveScreenshot(&w.window, out + "/settings-general.png");

    // Logged in, with two web addresses.
    w.setLoggedIn(true);
    w.window.setLoggedUser("ann@brightfen.test");
    w.window.resetCloudberthData();
    w.window.addSlug("https://spring.brightfen.test", "spring");
    w.window.addSlug("https://summer.brightfen.test", "summer");
    w.window.setSlugId("summer");
    w.window.form().pushButtonRefreshAccount->hide();
    w.window.loadCloudberthLoggedFrame();
    w.window.updateSlugsData();
    ok &= saveScreenshot(&w.window, out + "/settings-general-logged-in.png");

    // The check found images while nobody is logged in.
    w.setLoggedIn(false);
    w.setImagesInUse(true, false);
    w.window.setShowLogged(false);
    w.window.loadGeneralPage();
    w.window.showWindow(SettingsDelegate::ImagesNeedLogin);
    ok &= saveScreenshot(&w.window, out + "/settings-general-image-links.png");
    w.window.showWindow(0);

    // E-mail page without servers.
    ui.actionEmail->trigger();
    ok &= saveScreenshot(&w.window, out + "/settings-email-empty.png");

    // Stored servers that could not be read at the last start, told on the e-mail page.
    w.window.hide();
    w.ask(PreferencesController::SetEmailServersInfoMessage, "\x07\x11 deciphered noise");
    w.ask(EmailServersController::InitEmailServersMessage);
    w.openFromMenu();
    ui.actionEmail->trigger();
    ok &= saveScreenshot(&w.window, out + "/settings-email-kept-aside.png");
    w.window.hide();

    // E-mail page with servers, lists and recipients.
    w.addServer("newsletters", "Brightfen News <news@brightfen.test>");
    w.addServer("support", "Brightfen Support <support@brightfen.test>");
    const int approvers = w.addList("Approvers", {"carl@brightfen.test", "dora@brightfen.test"});
    w.addList("Proofreaders", {"eve@brightfen.test", "frank@brightfen.test"});
    w.addList("Layout testers", {"gina@brightfen.test"});
    Json::Value email(Json::objectValue);
    email["type"] = "list";
    email["list"] = approvers;
    email["to"] = "";
    email["from"] = "";
    email["subject"] = "Spring offers are here";
    project["email"] = email;
    w.setProject(project);
    w.openFromMenu();
    ui.actionEmail->trigger();
    ok &= saveScreenshot(&w.window, out + "/settings-email.png");

    // As the send check opens it for a gap in the sending settings.
    w.window.showWindow(SettingsDelegate::MissingEmailSettings);
    ok &= saveScreenshot(&w.window, out + "/settings-email-check.png");
    w.window.showWindow(0);

    // Profiles and lists.
    ui.actionProfiles->trigger();
    ok &= saveScreenshot(&w.window, out + "/settings-profiles.png");
    ui.actionLists->trigger();
    ok &= saveScreenshot(&w.window, out + "/settings-lists.png");

    w.window.hide();
    return ok ? 0 : 1;
}
