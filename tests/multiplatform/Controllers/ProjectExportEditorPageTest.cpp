#include "GuiTestSupport.h"
#include "PagesTestSupport.h"
#include "TestEnvironment.h"
#include "WebBrowserLinuxController.h"
#include "WebBrowserLinuxDelegate.h"

#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QWidget>

#include <gtest/gtest.h>
#include <memory>

namespace {

using TestEnvironment::readFile;

// The storage-address rewriter with no addresses that redirect: the content comes back.
class EchoRewriter : public MessageReceiver
{
public:
    explicit EchoRewriter(DispatcherManager *dispatcher)
        : MessageReceiver(dispatcher)
    {
        AddHandler(47100, [](const std::string &request) {
            Json::Value answer(Json::objectValue);
            answer["content"] = JsonHelper::getString(JsonHelper::readObject(request), "content");
            return JsonHelper::WriteJsonToString(answer);
        });
    }
};

// Both exports end to end: the real project controller, file services and editor bridge, and
// the stand-in editor page in a real web view rendering the pages.
class ProjectExportEditorPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        work = TestEnvironment::makeTempDir("work");
        ASSERT_TRUE(GuiTestSupport::copyEditorPage(work));
        TestEnvironment::writeFile(work + "/editor/email/canvas/css/fonts.css", "@font-face{}\n");
        files = std::make_unique<TestFileSystem>(&dispatcher, TestEnvironment::shareDir(), work);
        bridge = std::make_unique<WebBrowserLinuxController>(&dispatcher, &parent);
        for (auto pair : std::vector<std::pair<int, MessageReceiver *>> {{10000, &project},
                                                                         {11000, &app},
                                                                         {13000, files.get()},
                                                                         {14000, bridge.get()},
                                                                         {17000, &alerts},
                                                                         {19000, &logger},
                                                                         {20000, &preferences},
                                                                         {22000, &mainWindow},
                                                                         {32000, &pages},
                                                                         {37000, &resources},
                                                                         {40000, &firstLaunch},
                                                                         {46000, &hosted},
                                                                         {47000, &rewriter}})
            dispatcher.AttachReceiver(pair.first, pair.second);

        Json::Value tree = makeTree({{"Welcome", {"Welcome Mobile"}}, {"Offer", {}}}, {0, 0});
        tree["pages"][0]["html"] =
                "<html><head><title>W</title></head><body>\n  <p>Hi</p>\n</body></html>";
        tree["elementsCss"] = "p{background:url(./img/a.png)}";
        tree["gridCss"] = ".grid{}";
        std::string text = JsonHelper::WriteJsonToString(tree);
        dispatcher.RouteMessage(10000, 10101, text);

        std::string load;
        dispatcher.RouteMessage(14000, 14102, load);
        ASSERT_TRUE(waitFor([this] {
            return bridge->view()
                    ->page()
                    ->mainFrame()
                    ->evaluateJavaScript("window.__pwt && window.__pwt.ready === true")
                    .toBool();
        }));
        exportFolder = TestEnvironment::makeTempDir("export") + "/Welcome_exported";
    }

    void TearDown() override
    {
        dispatcher.DeAttachReceiver(14000);
        bridge.reset();
    }

    std::string route(int type, const Json::Value &request)
    {
        std::string text = JsonHelper::WriteJsonToString(request);
        dispatcher.RouteMessage(10000, type, text);
        return text;
    }

    std::string work;
    std::string exportFolder;
    DispatcherManager dispatcher;
    ProjectController project {&dispatcher};
    RecordingReceiver app {&dispatcher, {{11113, ""}}};
    RecordingReceiver alerts {&dispatcher, {{17100, "{}"}}};
    RecordingReceiver logger {&dispatcher,
                              {{19103, ""}, {19104, ""}, {19105, ""}, {19106, ""}, {19107, ""}}};
    RecordingReceiver preferences {&dispatcher, {{20119, ""}}};
    RecordingReceiver mainWindow {&dispatcher, {{22104, ""}, {22105, ""}}};
    RecordingReceiver pages {&dispatcher, {{32100, ""}}};
    RecordingReceiver resources {
            &dispatcher, {{37106, "{\"success\":true}"}, {37117, "{\"resourcesInUse\":[]}"}}};
    RecordingReceiver firstLaunch {&dispatcher, {{40100, ""}, {40101, "{}"}}};
    RecordingReceiver hosted {&dispatcher, {{46101, "{\"resourcesInUse\":[]}"}}};
    EchoRewriter rewriter {&dispatcher};
    std::unique_ptr<TestFileSystem> files;
    QWidget parent;
    std::unique_ptr<WebBrowserLinuxController> bridge;
};

TEST_F(ProjectExportEditorPageTest, ExportsWhatTheEditorPageRenders)
{
    Json::Value request(Json::objectValue);
    request["path"] = exportFolder;
    EXPECT_EQ(route(10109, request), "");
    EXPECT_EQ(logger.messages(), std::vector<std::string>());
    const std::string links =
            " <link rel=\"stylesheet\" href=\"css/divirididoviva/divirididoviva.css\"/>\n  "
            " <link rel=\"stylesheet\" href=\"css/main.css\"/>\n";
    EXPECT_EQ(readFile(exportFolder + "/welcome.html"),
              "<html><head><title>W</title>" + links
                      + "head of Welcome\n</head><body>\n  <p>Hi</p>\n"
                        "foot of Welcome\n</body></html>");
    EXPECT_EQ(readFile(exportFolder + "/welcome mobile.html"),
              "<html><body>Welcome Mobilefoot of Welcome Mobile\n</body></html>");
    EXPECT_EQ(readFile(exportFolder + "/offer.html"),
              "<html><body>Offerfoot of Offer\n</body></html>");
    EXPECT_EQ(readFile(exportFolder + "/css/main.css"), "p{background:url(../img/a.png)}");
    EXPECT_EQ(readFile(exportFolder + "/css/divirididoviva/divirididoviva.css"), ".grid{}");
    EXPECT_EQ(readFile(exportFolder + "/css/fonts.css"), "@font-face{}\n");

    // The current entry is the variation: its finished e-mail HTML is answered.
    request["path"] = exportFolder + "/email";
    request["url"] = "https://storage.example.com/u";
    const Json::Value answer = JsonHelper::readObject(route(10110, request));
    EXPECT_EQ(readFile(exportFolder + "/email/welcome.html"),
              "<html><head><title>W</title>head of Welcome </head><body> <p>Hi</p> foot of Welcome "
              "</body></html>");
    EXPECT_EQ(answer["html"].asString(), readFile(exportFolder + "/email/welcome mobile.html"));
    EXPECT_EQ(answer["html"].asString(),
              "<html><body>Welcome Mobilefoot of Welcome Mobile </body></html>");
    EXPECT_EQ(logger.messages(), std::vector<std::string>());
}

} // namespace
