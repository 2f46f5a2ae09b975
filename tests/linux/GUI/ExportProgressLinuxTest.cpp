// The main window attaches the export controller and the progress texts, whose scripts the
// start-up chain has built by the time the window exists.
#include "AppResources.h"
#include "CommMessagesController.h"
#include "DispatcherManager.h"
#include "ExportController.h"
#include "JsonHelper.h"
#include "MainWindowLinuxDelegate.h"
#include "MessageCodes.h"
#include "RecordingReceiver.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

// Drives one real main window purely through its dispatcher: it checks that both receivers are
// attached, then runs a progress sequence of start, next text and stop, and last asks about an
// export folder.
TEST(ExportProgressLinuxTest, TheWindowAnswersExportAndProgressMessages)
{
    AppResources::init();
    MainWindowLinuxDelegate window({"postwright"});
    DispatcherManager *d = window.dispatcher();
    EXPECT_TRUE(d->HasReceiver(MessageCodes::ExportController));
    EXPECT_TRUE(d->HasReceiver(MessageCodes::CommMessagesController));
    {
        // The block destroys this receiver before the export question, while the window whose
        // dispatcher it was given still exists.
        RecordingReceiver dialog(d, MessageCodes::PublishController);
        EXPECT_EQ(d->Ask(CommMessagesController::StartCommunicationMessage,
                         "{\"need_success\":false}"),
                  "null\n");
        // Only the message field is compared, so other fields in the reply cannot break the check.
        EXPECT_EQ(JsonHelper::getString(JsonHelper::readObject(d->Ask(
                                                CommMessagesController::GetNextCommMessageMessage)),
                                        "message"),
                  "Connecting to Brightfen");
        d->Ask(CommMessagesController::StopCommunicationMessage);
    }
    const std::string folder = TestEnvironment::makeTempDir("chosen");
    // The folder was just made and nothing was exported into it, so its mere presence must not
    // count as an export.
    EXPECT_EQ(d->Ask(ExportController::CheckExportExistsMessage, JsonHelper::pathText(folder)),
              "{\"exists\":false}\n");
}
