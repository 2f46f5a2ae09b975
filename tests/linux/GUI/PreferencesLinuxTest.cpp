/*
 * Runs the real Preferences window and its controller against a dispatcher whose other receivers
 * mostly give canned answers and write down what they are asked. A showing starts with
 * SetPreferencesMessage, which makes the controller query the store and fill the form; OK then
 * sends four setters, while Cancel sends none. The tests click the widgets and compare the
 * recorded lines, so the wording and order of the requests count too. The file-system controller
 * is the real one, so the log file's path and presence are real as well.
 */
#include "AlertsController.h"
#include "AppResources.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "PreferencesController.h"
#include "PreferencesDialogController.h"
#include "PreferencesLinuxDelegate.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Answers each getter with a canned text and writes down every request: "type request".
class Recorder : public MessageReceiver
{
public:
    Recorder(DispatcherManager *d, std::map<int, std::string> answers)
        : MessageReceiver(d)
    {
        for (const auto &answer : answers) {
            const int type = answer.first;
            const std::string reply = answer.second;
            // The type and reply are captured by value because the answers map is gone once the
            // constructor ends. The handler also keeps a pointer to this recorder, which therefore
            // has to stay where it is.
            AddHandler(type, [this, type, reply](const std::string &request) {
                lines.push_back(std::to_string(type) + " " + request);
                return reply;
            });
        }
        // Debug messages are handed back without being written down, so the logger's lines hold
        // errors alone.
        AddHandler(LoggerController::LogDebugMessagesMessage,
                   [](const std::string &request) { return request; });
    }
    // Picks the store's four setter requests out of the lines, in order of arrival. The search is
    // tied to position 0 and the code ends in a space, so a number inside a request or a longer
    // code does not match.
    Strings setters() const
    {
        Strings out;
        for (const std::string &line : lines)
            for (const char *type : {"20101 ", "20113 ", "20116 ", "20136 "})
                if (line.rfind(type, 0) == 0)
                    out.push_back(line);
        return out;
    }
    Strings lines;
};

// The real file-system controller with the 13100 requests written down.
class Files : public FileSystemLinuxController
{
public:
    using FileSystemLinuxController::FileSystemLinuxController;
    // Notes the request before the real controller handles it, so it is on record whatever the
    // outcome.
    std::string OpenFile(const std::string &request) override
    {
        opened.push_back(request);
        return FileSystemLinuxController::OpenFile(request);
    }
    Strings opened;
};

// The full line expected from the alerts recorder: code, space, request and closing line break. It
// is compared as a whole, so a change in the wording or the order of the keys fails the tests.
const char kNotice[] = "17100 {\"message\":\"You need to reopen the application to apply the "
                       "changes.\",\"okButton\":\"OK\"}\n";

class PreferencesLinuxTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AppResources::init(); }

    // Declared first, so it is built before the members that take its address and destroyed after
    // them. For the same reason the dialog stands before its controller.
    DispatcherManager dispatcher;
    Recorder logger {&dispatcher, {{LoggerController::LogErrorMessagesMessage, ""}}};
    Recorder alerts {&dispatcher, {{AlertsController::DisplayEditorAlertDialogMessage, "{}"}}};
    // The setters answer "{}" and change nothing here: the getters give the same values at each
    // showing, whatever OK has sent before.
    Recorder store {&dispatcher,
                    {{PreferencesController::SetLogLevelSettingMessage, "{}"},
                     {PreferencesController::GetLogLevelSettingMessage, "{\"level\":19203}\n"},
                     {PreferencesController::SetShowSaveMessageAlertMessage, "{}"},
                     {PreferencesController::GetShowSaveMessageAlertMessage,
                      "{\"show_save_alert\":true}\n"},
                     {PreferencesController::GetDontShowAlertMessage, "{\"show\":false}\n"},
                     {PreferencesController::SetDontShowAlertMessage, "{}"},
                     {PreferencesController::SetShowStartupWizardMessage, "{}"},
                     {PreferencesController::GetShowStartupWizardMessage, "{\"show\":true}\n"}}};
    Files files {&dispatcher};
    PreferencesLinuxDelegate dialog {&dispatcher};
    PreferencesDialogController controller {&dialog, &dispatcher};

    void SetUp() override
    {
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &logger);
        dispatcher.AttachReceiver(MessageCodes::AlertsController, &alerts);
        dispatcher.AttachReceiver(MessageCodes::PreferencesController, &store);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::PreferencesDialogController, &controller);
    }
    // Asks the real file-system controller for the path. The request text is replaced by the
    // reply, from which "path" is read.
    std::string logFile()
    {
        std::string text = "{\"path_id\":13206}";
        dispatcher.RouteMessage(FileSystemController::PathToMessage, text);
        return JsonHelper::getString(JsonHelper::readObject(text), "path");
    }
    // What the Preferences action does: fill, then show.
    void showPreferences()
    {
        std::string text;
        dispatcher.RouteMessage(PreferencesDialogController::SetPreferencesMessage, text);
        EXPECT_EQ(text, "");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    Ui_DialogPreferences &ui() { return dialog.form(); }
};

TEST_F(PreferencesLinuxTest, FillsFromTheStoreAndOkStoresWhatTheUserTicked)
{
    // The file has to exist before the window is filled, since the state of the Open Log button
    // depends on it.
    TestEnvironment::writeFile(logFile(), "log\n");
    showPreferences();
    EXPECT_TRUE(ui().buttonsFrame->isVisible());
    EXPECT_TRUE(ui().enableLogFileCheckBox->isChecked());
    EXPECT_TRUE(ui().openLogButton->isEnabled());
    EXPECT_TRUE(ui().showSaveMessageCheckbox->isChecked());
    EXPECT_FALSE(ui().showHideMessage->isChecked());
    EXPECT_TRUE(ui().checkBoxStartupWizard->isChecked());
    // Filling sends four getters and no setter.
    EXPECT_EQ(store.lines,
              (Strings {"20102 ", "20114 ", "20115 {\"dontShowCode\":\"HIDDEN_ALERT\"}\n",
                        "20137 "}));

    // Two boxes are flipped, one on and one off; the other two keep the values they were filled
    // with.
    QTest::mouseClick(ui().showHideMessage, Qt::LeftButton);
    QTest::mouseClick(ui().checkBoxStartupWizard, Qt::LeftButton);
    QTest::mouseClick(ui().okButton, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // The first request carries all four values, the next three one each. A ticked log box is
    // stored as 19205, although the store had answered 19203 when the form was filled.
    EXPECT_EQ(store.setters(),
              (Strings {"20101 {\"level\":19205,\"show_hidden_alert\":true,\"show_save_alert\":"
                        "true,\"show_startup_wizard\":false}\n",
                        "20113 {\"show_save_alert\":true}\n",
                        "20116 {\"dontShowCode\":\"HIDDEN_ALERT\",\"show\":true}\n",
                        "20136 {\"show\":false}\n"}));

    // Unticking the log file stores the level "off"; the notice comes with the first click.
    showPreferences();
    // Drops the lines of the first OK and of both fillings, so the four setters counted below
    // belong to the second OK.
    store.lines.clear();
    QTest::mouseClick(ui().enableLogFileCheckBox, Qt::LeftButton);
    QTest::mouseClick(ui().okButton, Qt::LeftButton);
    ASSERT_EQ(store.setters().size(), 4u);
    // The first 21 characters take in the code, the key and the level with its comma: 6 + 9 + 6.
    EXPECT_EQ(store.setters()[0].substr(0, 21), "20101 {\"level\":19200,");
    // Two rounds of OK but one notice, as the log box was not touched in the first round.
    EXPECT_EQ(alerts.lines, Strings {kNotice});
    EXPECT_TRUE(logger.lines.empty());
}

TEST_F(PreferencesLinuxTest, CancelAndFocusOutStoreNothingAndTheNextShowRefills)
{
    // Removing a file that is not there is no error, so the test does not depend on what ran
    // before it.
    fs::remove(logFile());
    showPreferences();
    EXPECT_FALSE(ui().openLogButton->isEnabled()); // no log file yet
    // Makes a change that would show up in the setters if losing the focus or Cancel stored
    // anything.
    QTest::mouseClick(ui().showSaveMessageCheckbox, Qt::LeftButton);
    EXPECT_FALSE(ui().showSaveMessageCheckbox->isChecked());

    // Another window takes the focus: this window stores nothing.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    // Lets pending window and focus events be handled before Cancel is clicked, so a store caused
    // by them would be recorded.
    QApplication::processEvents();

    QTest::mouseClick(ui().cancelButton, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(store.setters().empty());

    showPreferences();
    // Ticked again because the form is filled anew from the store, which still answers true; the
    // click before Cancel is forgotten.
    EXPECT_TRUE(ui().showSaveMessageCheckbox->isChecked());
    EXPECT_TRUE(store.setters().empty());
}

TEST_F(PreferencesLinuxTest, RestartNoticeOnlyOnTheFirstClickOfTheLogBox)
{
    showPreferences();
    // The box goes off, on and off again, yet one notice is expected.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(ui().enableLogFileCheckBox, Qt::LeftButton);
    EXPECT_EQ(alerts.lines, Strings {kNotice});
    QTest::mouseClick(ui().cancelButton, Qt::LeftButton);
    // Showing the same window again does not bring the notice back: it appears once in the life of
    // the dialog, not once for each showing.
    showPreferences();
    QTest::mouseClick(ui().enableLogFileCheckBox, Qt::LeftButton);
    EXPECT_EQ(alerts.lines, Strings {kNotice});
}

TEST_F(PreferencesLinuxTest, OpenLogOpensOnlyTheLogFileWithTheDefaultApplication)
{
    TestEnvironment::writeFile(logFile(), "log\n");
    showPreferences();
    QTest::mouseClick(ui().openLogButton, Qt::LeftButton);
    // A single request is expected, holding the log file's path and nothing else.
    EXPECT_EQ(files.opened, Strings {"{\"path\":\"" + logFile() + "\"}\n"});
}

// Run under xvfb-run with PW_PREFERENCES_SCREENSHOT=<png> to picture the window.
TEST_F(PreferencesLinuxTest, Screenshot)
{
    const char *target = getenv("PW_PREFERENCES_SCREENSHOT");
    if (!target)
        GTEST_SKIP() << "PW_PREFERENCES_SCREENSHOT not set";
    TestEnvironment::writeFile(logFile(), "log\n");
    showPreferences();
    // Gives the window time to finish painting before it is captured.
    QTest::qWait(200);
    // The picture format follows from the file name's ending, and save returns false if the file
    // can't be written.
    ASSERT_TRUE(dialog.grab().save(QString::fromLocal8Bit(target)));
}

} // namespace
