// Saves pictures of the list, add-existing-profiles and profile dialogs into the folder given
// as the first argument. Run under xvfb-run so real fonts and an X server draw them.
#include "../Controllers/DialogTestSupport.h"
#include "../Controllers/RecipientsTestSupport.h"

#include "AddExistingProfilesDelegate.h"
#include "AppResources.h"
#include "ListDelegate.h"
#include "ProfileDelegate.h"
#include "ProfilesModel.h"

#include <QDir>
#include <QMainWindow>

#include <cstdio>

using namespace RecipientsTest;

namespace {

// Stores one record built on the default profile data, so fields not passed here keep their
// default values. The store assigns the ids in the order of the calls.
void addProfile(Neighbours &n, const char *name, const char *surname, const char *email,
                const char *app1, const char *title)
{
    Json::Value p = ProfilesController::getDefaultProfileData();
    p["name"] = name;
    p["surname"] = surname;
    p["email"] = email;
    p["app1"] = app1;
    p["title"] = title;
    p["url"] = "https://www.example.com";
    n.askJson(ProfilesController::SetProfileMessage, p);
}

} // namespace

// Exits with 2 when no folder is given, 1 when a picture could not be saved, and 0 when all were.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: recipients_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    // Isolation and the two names come before the application object and before anything looks up
    // a path, because Qt builds its data and settings folders from these names.
    TestEnvironment::isolate();
    QApplication::setOrganizationName("Brightfen Software");
    QApplication::setApplicationName("Postwright");
    QApplication app(argc, argv);
    AppResources::init();
    // The argument arrives in the locale's encoding, hence fromLocal8Bit. The path is made
    // absolute once and used for every picture.
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    Neighbours n;
    QMainWindow mainWindow;
    mainWindow.resize(1000, 760);
    mainWindow.show();
    ProfileDelegate profileDialog(&n.dispatcher, &mainWindow);
    ListDelegate listDialog(&n.dispatcher, &mainWindow);
    auto *addDialog = new AddExistingProfilesDelegate(&n.dispatcher, &listDialog);
    Recipients recipients(n, &profileDialog, &listDialog, addDialog);
    addProfile(n, "Ada", "Lovelace", "ada@example.com", "Thunderbird", "Engineer");
    addProfile(n, "Bob", "Marley", "bob@example.org", "Gmail (mobile)", "Musician");
    addProfile(n, "Chloé", "Dubois", "chloe@example.net", "Apple Mail", "Designer");
    addProfile(n, "Dev", "Patel", "dev@example.com", "Outlook 2013", "Manager");
    // Members 1 to 3 leave at least one of the profiles added above off the list, so the
    // add-existing dialog has something to show.
    n.ask(ListsController::SetListMessage,
          "{\"id\":1,\"name\":\"Spring newsletter\",\"description\":\"Customers who asked for "
          "the seasonal catalogue\",\"profiles\":[1,2,3]}");
    n.defaultList = "{\"id\":1}";

    // The &= keeps an earlier failure and still saves the remaining pictures.
    bool ok = true;
    // The callback runs while the list dialog is open. It queues a second callback, opens the
    // nested dialog with addExistingProfile, which returns once that one is cancelled, and then
    // cancels the list dialog so that the ask below can return.
    whenModal([&](QWidget *list) {
        ok &= saveScreenshot(list, out + "/recipients-list.png");
        whenModal([&](QWidget *add) {
            ok &= saveScreenshot(add, out + "/recipients-add-existing.png");
            addDialog->form().pushButtonCancel->click();
        });
        listDialog.addExistingProfile();
        listDialog.form().pushButtonCancel->click();
    });
    n.ask(ListsController::ShowListDialogMessage, "{\"id\":1}");

    whenModal([&](QWidget *profile) {
        ok &= saveScreenshot(profile, out + "/recipients-profile.png");
        profileDialog.form().pushButtonCancel->click();
    });
    n.ask(ProfilesController::ShowProfilesDialogMessage, "{\"id\":2}");
    return ok ? 0 : 1;
}
