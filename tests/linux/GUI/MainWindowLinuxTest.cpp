/*
 * Checks what the main window makes of its start arguments and of a file-open event, and where it
 * places the editor view. Tests build a real window through makeWindow, which then puts a Recorder
 * in place of two project controllers on the window's own dispatcher. A request to open or create
 * a project therefore ends as an entry in a list that the test reads.
 */
#include "AppController.h"
#include "AppResources.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MainWindowLinuxDelegate.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "NewProjectController.h"
#include "TestEnvironment.h"
#include "WebBrowserLinuxDelegate.h"

#include <QApplication>
#include <QFileOpenEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Records what reaches a neighbouring controller that is not under test.
class Recorder : public MessageReceiver
{
public:
    Recorder(DispatcherManager *dispatcher, int code)
        : MessageReceiver(dispatcher)
        , m_code(code)
    {
        // The receiver that holds this code is taken off first, so messages for it end here.
        dispatcher->DeAttachReceiver(code);
        dispatcher->AttachReceiver(code, this);
    }
    ~Recorder() { m_dispatcher->DeAttachReceiver(m_code); }
    // The text is left as it came, so a sender that looks for a reply finds its own request.
    void TreatMessage(int type, std::string &text) override { received.emplace_back(type, text); }

    std::vector<std::pair<int, std::string>> received;

private:
    int m_code;
};

class MainWindowLinuxTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AppResources::init(); }

    // The fixture owns the window, so the recorders always go before the dispatcher does.
    MainWindowLinuxDelegate *makeWindow(QStringList arguments)
    {
        // Assigning a new window straight away would destroy the old dispatcher while the old
        // recorders still point to it.
        TearDown();
        m_window = std::make_unique<MainWindowLinuxDelegate>(arguments);
        app = std::make_unique<Recorder>(m_window->dispatcher(), MessageCodes::AppController);
        newProject = std::make_unique<Recorder>(m_window->dispatcher(),
                                                MessageCodes::NewProjectController);
        return m_window.get();
    }

    // Safe to call more than once, as resetting an empty pointer does nothing: makeWindow and the
    // case loop call it, and the test framework calls it again at the end.
    void TearDown() override
    {
        app.reset();
        newProject.reset();
        m_window.reset();
    }

    std::unique_ptr<Recorder> app, newProject;
    std::unique_ptr<MainWindowLinuxDelegate> m_window;
};

TEST_F(MainWindowLinuxTest, DeferredStartOpensAnExistingFileOrStartsANewProject)
{
    const std::string existing = TestEnvironment::makeTempDir("open") + "/My Project.pwt";
    TestEnvironment::writeFile(existing, "PK");
    struct Case
    {
        QStringList arguments;
        int expectedType;
    };
    // Argument 0 is the program name and argument 1 the file. The second path in the first case
    // must have no effect, so one request with the first path is expected.
    const Case cases[] = {
            {{"postwright", QString::fromStdString(existing), "/ignored/second.pwt"},
             AppController::OpenFinderProjectActionMessage},
            {{"postwright", "/no/such/file.pwt"}, NewProjectController::NewProjectApplyMessage},
            {{"postwright"}, NewProjectController::NewProjectApplyMessage},
    };
    for (const Case &c : cases) {
        auto window = makeWindow(c.arguments);
        window->openFileDefered();
        if (c.expectedType == AppController::OpenFinderProjectActionMessage) {
            ASSERT_EQ(app->received.size(), 1u);
            EXPECT_EQ(app->received[0].first, AppController::OpenFinderProjectActionMessage);
            const Json::Value request = JsonHelper::readObject(app->received[0].second);
            EXPECT_EQ(JsonHelper::getString(request, "path"), existing);
            EXPECT_TRUE(JsonHelper::getBool(request, "external"));
            EXPECT_TRUE(newProject->received.empty());
        } else {
            EXPECT_TRUE(app->received.empty());
            ASSERT_EQ(newProject->received.size(), 1u);
            EXPECT_EQ(newProject->received[0].first, NewProjectController::NewProjectApplyMessage);
            EXPECT_EQ(newProject->received[0].second, "");
        }
        TearDown();
    }
}

TEST_F(MainWindowLinuxTest, FileOpenEventOpensOnlyAnExistingFileAndIsPassedOn)
{
    auto window = makeWindow({"postwright"});
    const std::string existing = TestEnvironment::makeTempDir("event") + "/a.pwt";
    TestEnvironment::writeFile(existing, "PK");

    QFileOpenEvent missing(QString("/no/such/file.pwt"));
    // False from an event filter tells Qt to go on delivering the event, which is expected whether
    // or not the file exists.
    EXPECT_FALSE(window->eventFilter(qApp, &missing));
    EXPECT_TRUE(app->received.empty());

    QFileOpenEvent present(QString::fromStdString(existing));
    EXPECT_FALSE(window->eventFilter(qApp, &present));
    ASSERT_EQ(app->received.size(), 1u);
    EXPECT_EQ(app->received[0].first, AppController::OpenFinderProjectActionMessage);
}

TEST_F(MainWindowLinuxTest, EditorViewFillsTheCentralArea)
{
    auto window = makeWindow({"postwright"});
    ASSERT_NE(window->editorView(), nullptr);
    EXPECT_EQ(window->editorView()->parentWidget(), window->form().centralWidget);
    // The layout answers -1 for a widget it does not hold, so 0 or more proves that the view was
    // laid out there.
    EXPECT_GE(window->form().gridLayout->indexOf(window->editorView()), 0);
}

} // namespace
