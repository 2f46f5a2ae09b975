// Saves a picture of the create-location dialog into the folder given as the first argument.
// Run under xvfb-run.
#include "../Controllers/DialogTestSupport.h"

#include "CreateSlugDelegate.h"
#include "MessageCodes.h"
#include "ScreenshotProgram.h"

int main(int argc, char **argv)
{
    ScreenshotProgram program(argc, argv, "create_slug_screenshots");
    if (!program.started())
        return 2;
    const QString out = program.folder();
    DispatcherManager &dispatcher = program.dispatcher();
    bool ok = true;
    {
        CreateSlugDelegate dialog(&dispatcher, nullptr);
        dialog.show();
        ok &= saveScreenshot(&dialog, out + "/create-location-dialog.png");
        dialog.hide();
    }
    return ok ? 0 : 1;
}
