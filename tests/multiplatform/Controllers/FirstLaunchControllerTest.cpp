#include "FirstLaunchController.h"
#include "AppConfig.h"
#include "DialogTestSupport.h"
#include "QSGController.h"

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
                        {20137, preferenceShows ? "{\"show\":true}\n" : "{\"show\":false}\n"}});
        dispatcher.AttachReceiver(40000, &controller);
        dispatcher.AttachReceiver(20000, prefs.get());
        dispatcher.AttachReceiver(14000, &page);
        dispatcher.AttachReceiver(16000, &login);
        dispatcher.AttachReceiver(13000, &files);
    }
    std::string route(int code, int type, const std::string &request)
    {
        std::string text = request;
        dispatcher.RouteMessage(code, type, text);
        return text;
    }
    int wizardShows() const
    {
        int n = 0;
        for (const std::string &r : page.requests(14100))
            n += r == "{\"method\":14250}\n";
        return n;
    }

    DispatcherManager dispatcher;
    FirstLaunchController controller {&dispatcher};
    std::unique_ptr<RecordingReceiver> prefs;
    RecordingReceiver page {&dispatcher, {{14100, ""}}};
    RecordingReceiver login {&dispatcher, {{16102, "{\"type\":\"none\"}\n"}}};
    RecordingReceiver files {&dispatcher, {{13101, "{\"success\":true}\n"}}};
};

TEST_F(FirstLaunchTest, WizardShowsOnceBothSendersReportedAndThePreferenceAllows)
{
    struct Case
    {
        bool preference;
        std::vector<std::string> requests;
        std::vector<int> showsAfterEach;
    };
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
        DispatcherManager fresh;
        FirstLaunchController wizard(&fresh);
        RecordingReceiver preferences(
                &fresh, {{20137, c.preference ? "{\"show\":true}\n" : "{\"show\":false}\n"}});
        RecordingReceiver editor(&fresh, {{14100, ""}});
        fresh.AttachReceiver(40000, &wizard);
        fresh.AttachReceiver(20000, &preferences);
        fresh.AttachReceiver(14000, &editor);
        for (size_t i = 0; i < c.requests.size(); ++i) {
            std::string text = c.requests[i];
            fresh.RouteMessage(40000, 40100, text);
            EXPECT_EQ(text, "");
            EXPECT_EQ(static_cast<int>(editor.requests(14100).size()), c.showsAfterEach[i])
                    << "case " << c.requests[0] << " step " << i;
        }
        for (const std::string &r : editor.requests(14100))
            EXPECT_EQ(r, "{\"method\":14250}\n");
    }
}

TEST_F(FirstLaunchTest, PreferenceIsAskedOnlyWhenBothBitsAreSet)
{
    attach(true);
    route(40000, 40100, "{\"sender\":1}");
    EXPECT_TRUE(prefs->requests(20137).empty());
    route(40000, 40100, "{\"sender\":2}");
    ASSERT_EQ(prefs->requests(20137).size(), 1u);
    EXPECT_EQ(prefs->requests(20137)[0], "");
    EXPECT_EQ(wizardShows(), 1);
}

TEST_F(FirstLaunchTest, LoginStepAndWizardPageMethods)
{
    attach(true);
    EXPECT_EQ(route(40000, 40101, ""), "{\"show\":true}\n");
    for (const char *loggedIn : {"{\"type\":\"cloudberth\"}\n", "{}", ""}) {
        DispatcherManager fresh;
        FirstLaunchController wizard(&fresh);
        RecordingReceiver account(&fresh, {{16102, loggedIn}});
        fresh.AttachReceiver(40000, &wizard);
        fresh.AttachReceiver(16000, &account);
        std::string text = "ignored";
        fresh.RouteMessage(40000, 40101, text);
        EXPECT_EQ(text, "{\"show\":false}\n") << loggedIn;
    }
    EXPECT_EQ(route(40000, 40102, ""), "");
    EXPECT_EQ(route(40000, 40103, ""), "");
    const auto calls = page.requests(14100);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "{\"method\":14252}\n");
    EXPECT_EQ(calls[1], "{\"method\":14251}\n");
}

TEST_F(FirstLaunchTest, QuickStartGuideOpensItsAddress)
{
    QSGController guide(&dispatcher);
    EXPECT_EQ(guide.GuideUrl(), AppConfig::instance().quickStartUrl());
    guide.SetGuideUrl("https://help.example/quick-start");
    attach(true);
    dispatcher.AttachReceiver(30000, &guide);
    EXPECT_EQ(route(30000, 30100, ""), "");
    ASSERT_EQ(files.requests(13101).size(), 1u);
    EXPECT_EQ(files.requests(13101)[0], "{\"url\":\"https://help.example/quick-start\"}\n");
}

} // namespace
