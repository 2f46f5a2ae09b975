// Saves a picture of the create-location dialog into the folder given as the first argument.
// Run under xvfb-run.
#include "../Controllers/DialogTestSupport.h"

#include "AppResources.h"
#include "CreateSlugDelegate.h"
#include "ErrorLog.h"
#include "MessageCodes.h"
#include "TestEnvironment.h"

#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: create_slug_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    TestEnvironment::isolate();
    QApplication app(argc, argv);
    AppResources::init();
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    DispatcherManager dispatcher;
    ErrorLog log(&dispatcher);
    dispatcher.AttachReceiver(MessageCodes::LoggerController, &log);
    bool ok = true;
    {
        CreateSlugDelegate dialog(&dispatcher, nullptr);
        dialog.show();
        ok &= saveScreenshot(&dialog, out + "/create-location-dialog.png");
        dialog.hide();
    }
    dispatcher.DeAttachReceiver(MessageCodes::LoggerController);
    return ok ? 0 : 1;
}
