#include "FirstLaunchController.h"
#include "AppConfig.h"
#include "CloudberthLoginController.h"
#include "DialogTestSupport.h"
#include "FileSystemController.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "QSGController.h"
#include "WebBrowserController.h"

#include <gtest/gtest.h>

namespace {

class FirstLaunchTest : public ::testing::Test
{
protected:
    void attach(bool preferenceShows)
    {
        prefs = std::make_unique<RecordingReceiver>(
                &dispatcher,
                std::map<int, std::string> {
                        {PreferencesController::GetShowStartupWizardMessage,
                         preferenceShows ? "{\"show\":true}\n" : "{\"show\":false}\n"}});
        dispatcher.AttachReceiver(MessageCodes::FirstLaunchController, &controller);
        dispatcher.AttachReceiver(MessageCodes::PreferencesController, prefs.get());
        dispatcher.AttachReceiver(MessageCodes::WebBrowserController, &page);
        dispatcher.AttachReceiver(MessageCodes::CloudberthLoginController, &login);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
    }
    // Returns the reply. RouteMessage works in place, so the request is copied first.
    std::string route(int code, int type, const std::string &request)
    {
        std::string text = request;
        dispatcher.RouteMessage(code, type, text);
        return text;
    }
    // Counts only requests whose text is exactly method 14250. Methods 14251 and 14252 travel as
    // the same SendMessageMessage, so counting all requests would mix them in.
    int wizardShows() const
    {
        int n = 0;
        for (const std::string &r : page.requests(WebBrowserController::SendMessageMessage))
            n += r == "{\"method\":14250}\n";
        return n;
    }

    DispatcherManager dispatcher;
    FirstLaunchController controller {&dispatcher};
    std::unique_ptr<RecordingReceiver> prefs;
    RecordingReceiver page {&dispatcher, {{WebBrowserController::SendMessageMessage, ""}}};
    // By default the account type is "none", the one reply for which the login step is expected to
    // show.
    RecordingReceiver login {&dispatcher,
                             {{CloudberthLoginController::GetCloudberthTypeAccountMessage,
                               "{\"type\":\"none\"}\n"}}};
    RecordingReceiver files {&dispatcher,
                             {{FileSystemController::OpenURLMessage, "{\"success\":true}\n"}}};
};

TEST_F(FirstLaunchTest, WizardShowsOnceBothSendersReportedAndThePreferenceAllows)
{
    struct Case
    {
        bool preference;
        std::vector<std::string> requests;
        // Running totals, not shows per step. It needs one entry per request, since the loop uses
        // the same index for both lists.
        std::vector<int> showsAfterEach;
    };
    // In {"sender":1}, {"sender":2}, {"sender":2} the totals are 0, 1, 2: the first message sets
    // one bit, the second completes the pair, and the third finds both still set and shows the
    // wizard again. The order of the two senders makes no difference. A "force" key shows the
    // wizard even when its value is false, and in the row with "force" true it does so against the
    // preference.
    const Case cases[] = {
            {true, {"{\"sender\":1}"}, {0}},
            {true, {"{\"sender\":1}", "{\"sender\":2}"}, {0, 1}},
            {true, {"{\"sender\":2}", "{\"sender\":1}"}, {0, 1}},
            {false, {"{\"sender\":1}", "{\"sender\":2}"}, {0, 0}},
            // Once both bits are set, every later message asks the preference again.
            {true, {"{\"sender\":1}", "{\"sender\":2}", "{\"sender\":2}"}, {0, 1, 2}},
            // A foreign sender spoils the bits for good; only "force" still shows it.
            {true,
             {"{\"sender\":4}", "{\"sender\":1}", "{\"sender\":2}", "{\"force\":false}"},
             {0, 0, 0, 1}},
            {false, {"{\"force\":true}"}, {1}},
            {true, {"{}", "not json"}, {0, 0}},
    };
    for (const Case &c : cases) {
        // Sender bits build up inside the controller, so a shared one would carry the bits of one
        // row into the next.
        DispatcherManager fresh;
        FirstLaunchController wizard(&fresh);
        RecordingReceiver preferences(
                &fresh,
                {{PreferencesController::GetShowStartupWizardMessage,
                  c.preference ? "{\"show\":true}\n" : "{\"show\":false}\n"}});
        RecordingReceiver editor(&fresh, {{WebBrowserController::SendMessageMessage, ""}});
        fresh.AttachReceiver(MessageCodes::FirstLaunchController, &wizard);
        fresh.AttachReceiver(MessageCodes::PreferencesController, &preferences);
        fresh.AttachReceiver(MessageCodes::WebBrowserController, &editor);
        for (size_t i = 0; i < c.requests.size(); ++i) {
            // Routing overwrites the text with the reply, and the table is const, so each request
            // is sent from a copy.
            std::string text = c.requests[i];
            fresh.RouteMessage(FirstLaunchController::ShowWizardMessage, text);
            EXPECT_EQ(text, "");
            EXPECT_EQ(static_cast<int>(
                              editor.requests(WebBrowserController::SendMessageMessage).size()),
                      c.showsAfterEach[i])
                    << "case " << c.requests[0] << " step " << i;
        }
        // Checks the content of each show once the counts are settled, so no other method number
        // can pass for the wizard.
        for (const std::string &r : editor.requests(WebBrowserController::SendMessageMessage))
            EXPECT_EQ(r, "{\"method\":14250}\n");
    }
}

TEST_F(FirstLaunchTest, PreferenceIsAskedOnlyWhenBothBitsAreSet)
{
    attach(true);
    route(MessageCodes::FirstLaunchController, FirstLaunchController::ShowWizardMessage,
          "{\"sender\":1}");
    // With one sender reported the answer could not matter yet, so the preference store must not
    // have been contacted at all.
    EXPECT_TRUE(prefs->requests(PreferencesController::GetShowStartupWizardMessage).empty());
    route(MessageCodes::FirstLaunchController, FirstLaunchController::ShowWizardMessage,
          "{\"sender\":2}");
    // An ASSERT, because the next check reads element 0.
    ASSERT_EQ(prefs->requests(PreferencesController::GetShowStartupWizardMessage).size(), 1u);
    EXPECT_EQ(prefs->requests(PreferencesController::GetShowStartupWizardMessage)[0], "");
    EXPECT_EQ(wizardShows(), 1);
}

TEST_F(FirstLaunchTest, LoginStepAndWizardPageMethods)
{
    attach(true);
    EXPECT_EQ(route(MessageCodes::FirstLaunchController,
                    FirstLaunchController::CheckLoginWizardDialogMessage, ""),
              "{\"show\":true}\n");
    // Another account type, a reply without a type and an empty reply all have to hide the login
    // step.
    for (const char *loggedIn : {"{\"type\":\"cloudberth\"}\n", "{}", ""}) {
        DispatcherManager fresh;
        FirstLaunchController wizard(&fresh);
        RecordingReceiver account(
                &fresh, {{CloudberthLoginController::GetCloudberthTypeAccountMessage, loggedIn}});
        fresh.AttachReceiver(MessageCodes::FirstLaunchController, &wizard);
        fresh.AttachReceiver(MessageCodes::CloudberthLoginController, &account);
        // A non-empty text shows that the reply replaces the request instead of being added to it.
        std::string text = "ignored";
        fresh.RouteMessage(FirstLaunchController::CheckLoginWizardDialogMessage, text);
        EXPECT_EQ(text, "{\"show\":false}\n") << loggedIn;
    }
    EXPECT_EQ(route(MessageCodes::FirstLaunchController,
                    FirstLaunchController::FailLoginWizardDialogMessage, ""),
              "");
    EXPECT_EQ(route(MessageCodes::FirstLaunchController,
                    FirstLaunchController::CloseWizardDialogMessage, ""),
              "");
    // The recorder keeps the order of arrival: the failure message sent first gives 14252, the
    // close message gives 14251. CheckLoginWizardDialogMessage must send nothing to the page, or
    // there would be more than two calls.
    const auto calls = page.requests(WebBrowserController::SendMessageMessage);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "{\"method\":14252}\n");
    EXPECT_EQ(calls[1], "{\"method\":14251}\n");
}

TEST_F(FirstLaunchTest, QuickStartGuideOpensItsAddress)
{
    QSGController guide(&dispatcher);
    // Until SetGuideUrl is called, the guide uses the address from AppConfig.
    EXPECT_EQ(guide.GuideUrl(), AppConfig::instance().quickStartUrl());
    guide.SetGuideUrl("https://help.example/quick-start");
    attach(true);
    dispatcher.AttachReceiver(MessageCodes::QSGController, &guide);
    EXPECT_EQ(route(MessageCodes::QSGController, QSGController::OpenQSGMessage, ""), "");
    // Opening the guide is handed on to the file-system controller as an OpenURL request. The size
    // is asserted first because element 0 is read next.
    ASSERT_EQ(files.requests(FileSystemController::OpenURLMessage).size(), 1u);
    EXPECT_EQ(files.requests(FileSystemController::OpenURLMessage)[0],
              "{\"url\":\"https://help.example/quick-start\"}\n");
}

} // namespace
