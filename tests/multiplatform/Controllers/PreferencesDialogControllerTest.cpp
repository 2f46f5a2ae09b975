/*
 * Drives the preferences controller by routing numbered messages through a dispatcher, then looks
 * at the widgets of the dialog it was given. The fixture attaches two recorders at the logger and
 * alerts codes, so a test sees what was changed, answered and reported. Requests and answers are
 * JSON text, partly compared literally, so key order and the trailing newline matter.
 */
#include "PreferencesDialogController.h"

#include "AlertsController.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "PreferencesDelegate.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The platform-neutral window with nothing to adjust.
class PlainPreferences : public PreferencesDelegate
{
public:
    using PreferencesDelegate::PreferencesDelegate;

protected:
    void uiCustomizations() override { }
};

// Writes down what reaches a controller code: "type request".
class Recorder : public MessageReceiver
{
public:
    // All listed types append to one list, so it keeps the order of arrival. Debug log messages
    // are answered but not written down, so a test can expect an empty list while they flow. The
    // handlers capture this, so a recorder must stay where it was built.
    Recorder(DispatcherManager *d, std::vector<int> types)
        : MessageReceiver(d)
    {
        for (int type : types)
            AddHandler(type, [this, type](const std::string &request) {
                lines.push_back(std::to_string(type) + " " + request);
                return std::string("{}");
            });
        AddHandler(LoggerController::LogDebugMessagesMessage,
                   [](const std::string &request) { return request; });
    }
    Strings lines;
};

struct PreferencesDialogControllerTest : ::testing::Test
{
    // Members are built top to bottom and destroyed in reverse. The dispatcher stays first because
    // everything below is given its address, and the dialog must precede the controller that uses
    // it.
    DispatcherManager dispatcher;
    Recorder logger {&dispatcher, {LoggerController::LogErrorMessagesMessage}};
    Recorder alerts {&dispatcher, {AlertsController::DisplayEditorAlertDialogMessage}};
    PlainPreferences dialog {&dispatcher};
    PreferencesDialogController controller {&dialog, &dispatcher};

    void SetUp() override
    {
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
        dispatcher.AttachReceiver(MessageCodes::AlertsController, &alerts);
        dispatcher.AttachReceiver(MessageCodes::PreferencesDialogController, &controller);
    }
    // The answer replaces the request in the same string, hence the local copy. An empty result
    // means there was no answer.
    std::string route(int type, const std::string &request = "")
    {
        std::string text = request;
        dispatcher.RouteMessage(MessageCodes::PreferencesDialogController, type, text);
        return text;
    }
    Ui_DialogPreferences &ui() { return dialog.form(); }
};

TEST_F(PreferencesDialogControllerTest, LogLevelsTickTheLogBoxAndReadBackAsDebugOrOff)
{
    // Only LevelOff clears the box; the other rows, even 0, tick it. The box holds just two
    // states, so LevelFatal goes in and LevelDebug comes back.
    const std::pair<int, bool> rows[] = {{LoggerController::LevelOff, false},
                                         {LoggerController::LevelFatal, true},
                                         {LoggerController::LevelWarning, true},
                                         {LoggerController::LevelDebug, true},
                                         {0, true}};
    for (const auto &row : rows) {
        const std::string state = "{\"level\":" + std::to_string(row.first)
                + ",\"log_exist\":true,\"show_save_alert\":false,"
                  "\"show_hidden_alert\":true,\"show_startup_wizard\":false}";
        EXPECT_EQ(route(PreferencesDialogController::SetPreferencesUIMessage, state), state);
        EXPECT_EQ(ui().enableLogFileCheckBox->isChecked(), row.second) << row.first;
        EXPECT_TRUE(ui().openLogButton->isEnabled());
        EXPECT_FALSE(ui().showSaveMessageCheckbox->isChecked());
        EXPECT_TRUE(ui().showHideMessage->isChecked());
        EXPECT_FALSE(ui().checkBoxStartupWizard->isChecked());
        // The key "keep" is no preference: it shows that the answer is merged into the request.
        const Json::Value read = JsonHelper::readObject(
                route(PreferencesDialogController::GetPreferencesUIMessage, "{\"keep\":1}"));
        EXPECT_EQ(JsonHelper::getInt(read, "level"),
                  row.second ? LoggerController::LevelDebug : LoggerController::LevelOff);
        EXPECT_EQ(JsonHelper::getInt(read, "keep"), 1);
        EXPECT_FALSE(JsonHelper::getBool(read, "show_save_alert", true));
        EXPECT_TRUE(JsonHelper::getBool(read, "show_hidden_alert"));
    }
    // An empty request is filled from the widgets alone. The last row left the box ticked, so the
    // level is that of LevelDebug.
    EXPECT_EQ(route(PreferencesDialogController::GetPreferencesUIMessage),
              "{\"level\":19205,\"show_hidden_alert\":true,"
              "\"show_save_alert\":false,\"show_startup_wizard\":false}\n");
    EXPECT_TRUE(logger.lines.empty());
}

TEST_F(PreferencesDialogControllerTest, AStateWithoutLevelLeavesTheWidgetsAlone)
{
    // Ticked beforehand, so that applying the false in the request would show.
    ui().showSaveMessageCheckbox->setChecked(true);
    EXPECT_EQ(route(PreferencesDialogController::SetPreferencesUIMessage,
                    "{\"show_save_alert\":false}"),
              "");
    EXPECT_TRUE(ui().showSaveMessageCheckbox->isChecked());
    EXPECT_EQ(
            logger.lines,
            Strings {"19106 {\"message\":\"Missing \\\"level\\\" param on SetPreferencesUI\"}\n"});
}

TEST_F(PreferencesDialogControllerTest, TheRestartNoticeShowsOncePerOwner)
{
    const std::string notice = "17100 {\"message\":\"You need to reopen the application to apply "
                               "the changes.\",\"okButton\":\"OK\"}\n";
    EXPECT_EQ(route(PreferencesDialogController::ChangeLogLevelPreferencesMessage), "");
    EXPECT_EQ(route(PreferencesDialogController::ChangeLogLevelPreferencesMessage), "");
    EXPECT_EQ(alerts.lines, Strings {notice});
    // The window keeps its own flag.
    dialog.logClicked(true);
    dialog.logClicked(false);
    EXPECT_EQ(alerts.lines, (Strings {notice, notice}));
}

} // namespace
