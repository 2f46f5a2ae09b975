/*
 * Checks the Qt side of the trace hooks, both by direct calls and through the TraceSystem
 * singleton that uses them for its log text, its message box and its log window. The fixture
 * installs the hooks before the singleton is used and releases the singleton afterwards. The font
 * tests start this same program again for a single test under a private fontconfig file and judge
 * it by its output, so that test's name and the lines it prints must stay in step with them.
 */
#include "QtTraceHostHooks.h"
#include "TraceSystem.h"
#include "TraceSystemLogTarget.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>
#include <wx/init.h>
#include <wx/log.h>

namespace {

// Takes the expected screen values straight from Qt, so the tests hold on whatever screen they
// run.
class QtTraceHostHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wxInitialize());
        TraceHostHooks::Install(&hooks);
        path = TestEnvironment::makeTempDir("hooks") + "/log.txt";
        QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_NE(nullptr, screen);
        screenSize = screen->geometry().size();
        depth = screen->depth();
    }
    void TearDown() override
    {
        // Releases the trace system while wxWidgets is still initialised and the hooks member
        // still exists; the next test then starts with a new instance.
        TraceSystem::ReleaseInstance();
        wxUninitialize();
    }

    QtTraceHostHooks hooks;
    std::string path;
    QSize screenSize;
    int depth = 0;
};

} // namespace

TEST_F(QtTraceHostHooksTest, ScreenAndKeysComeFromQt)
{
    EXPECT_EQ(&hooks, TraceHostHooks::Get());
    // Starts from values no screen has, so a hook that leaves its arguments untouched is noticed.
    int width = -1;
    int height = -1;
    hooks.GetDisplaySize(width, height);
    EXPECT_EQ(screenSize, QSize(width, height));
    EXPECT_EQ(depth, hooks.GetDisplayDepth());
    for (int key : {306, 307, 308})
        EXPECT_FALSE(hooks.IsKeyDown(key));
    // Another thread gets the values last seen on the GUI thread.
    int otherWidth = -1, otherHeight = -1, otherDepth = -1;
    // The GUI thread is blocked in join meanwhile, so the hooks have to answer from stored values;
    // a call that waited for the GUI thread would never return.
    std::thread([&] {
        hooks.GetDisplaySize(otherWidth, otherHeight);
        otherDepth = hooks.GetDisplayDepth();
    }).join();
    EXPECT_EQ(screenSize, QSize(otherWidth, otherHeight));
    EXPECT_EQ(depth, otherDepth);

    TraceSystem::GetInstance()->Init(false, nullptr, "Postwright", path, true, true, false, false);
    // Writes out pending log messages before the file is read below.
    wxLog::FlushActive();
    // For a screen of 800 by 600 at depth 24 this is "Screen resolution is 800x600@24".
    const std::string expected = QString("Screen resolution is %1x%2@%3")
                                         .arg(screenSize.width())
                                         .arg(screenSize.height())
                                         .arg(depth)
                                         .toStdString();
    EXPECT_NE(std::string::npos, TestEnvironment::readFile(path).find(expected));
}

TEST_F(QtTraceHostHooksTest, PathBoxIsAQtMessageBox)
{
    QString shown;
    QString title;
    QTimer closer;
    // The box is modal and opens inside Init, which does not return while it is open. The timer
    // therefore has to be running beforehand, and it closes the box from within the box's own
    // event loop.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            title = box->windowTitle();
            box->accept();
        }
    });
    closer.start(20);
    // The seventh argument is true here and false in the other tests; it is what brings up the
    // box.
    TraceSystem::GetInstance()->Init(false, nullptr, "Postwright", path, true, true, true, false);
    closer.stop();
    EXPECT_EQ(QString::fromStdString("Saving log file at: " + path + "\nRemember this location."),
              shown);
    EXPECT_EQ("Saving log", title);
}

TEST_F(QtTraceHostHooksTest, LogWindowIsFixedPitchAndFedByQueuedCalls)
{
    TraceSystem *ts = TraceSystem::GetInstance();
    // With true as the first argument there is a log window target, which the rest of the test
    // needs.
    ts->Init(true, nullptr, "Postwright", path, true, true, false, false);
    CTraceSystemLogTarget *target = ts->GetLogWindowTarget();
    ASSERT_NE(nullptr, target);
    target->BuildLogWindow(nullptr);
    QPlainTextEdit *window = hooks.logWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(" log", window->windowTitle());
    // Read by LogWindowIsFixedPitchWithEveryFontSet, which runs this test under pinned fonts.
    std::cout << "monospace is: " << QFontInfo(QFont("monospace")).family().toStdString()
              << "\nlog window font: " << QFontInfo(window->font()).family().toStdString()
              << std::endl;
    EXPECT_TRUE(QFontInfo(window->font()).fixedPitch());
    // For a screen of 800 by 600 the width is 720 and the height 120, so the top is 600 - 24 - 120
    // = 456: a gap of 24 at the left and at the bottom.
    const int w = int(0.9 * screenSize.width());
    const int h = int(0.2 * screenSize.height());
    EXPECT_EQ(QRect(24, screenSize.height() - 24 - h, w, h), window->geometry());

    target->AddMessage(" 3: first line\n");
    // The text arrives by a queued call, so the event loop has to run before it can be seen; a
    // direct check could come too early.
    EXPECT_TRUE(
            QTest::qWaitFor([&] { return window->toPlainText().contains("first line"); }, 30000));
    // Rebuilt from another thread: the new window keeps the text.
    std::thread([&] { target->BuildLogWindow(nullptr); }).join();
    // The old pointer is only compared and not used any more, as its window has been replaced.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hooks.logWindow() != window; }, 30000));
    target->AddMessage(" 3: second line\n");
    // Compares the whole text, so a line lost, doubled or out of order in the rebuilt window
    // fails.
    EXPECT_TRUE(QTest::qWaitFor(
            [&] { return hooks.logWindow()->toPlainText() == " 3: first line\n 3: second line\n"; },
            30000))
            << hooks.logWindow()->toPlainText().toStdString();
}

namespace {

// A font set pinned with a private fontconfig file: the font folders it holds, the family
// fontconfig gives for the generic monospace family, and the font file that family needs.
struct FontSet
{
    // Also becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char *name;
    std::vector<std::string> folders;
    const char *monospace;
    // When this file is missing the test is skipped, since fontconfig would pick some other
    // family.
    std::string monospaceFile;
};

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu";
const std::string kNoto = "/usr/share/fonts/truetype/noto";

std::string fontConfig(const FontSet &set, const std::string &cacheDir)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                      "<fontconfig>\n";
    for (const std::string &folder : set.folders)
        xml += "  <dir>" + folder + "</dir>\n";
    // The cache goes to the test's own folder, apart from the user's. The alias binds strongly and
    // stands before the system rules, so that the chosen family comes ahead of theirs for
    // monospace.
    xml += "  <cachedir>" + cacheDir
            + "</cachedir>\n"
              "  <alias binding=\"strong\"><family>monospace</family><prefer><family>"
            + std::string(set.monospace)
            + "</family></prefer></alias>\n"
              "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
              "</fontconfig>\n";
    return xml;
}

// GoogleTest finds this by the namespace of its argument, so it must stay in the same namespace as
// FontSet; without it a failure would print the raw bytes of the struct.
void PrintTo(const FontSet &set, std::ostream *out)
{
    *out << set.name;
}

class LogWindowFontSetTest : public ::testing::TestWithParam<FontSet>
{
};

} // namespace

// The log window test again, in a fresh process of this program whose fonts are pinned (the
// font set is read once, when the application starts): with DejaVu alone, with Noto Sans Mono
// as the generic monospace family (not fixed pitch for Qt), and with a proportional family
// there.
TEST_P(LogWindowFontSetTest, LogWindowIsFixedPitchWithEveryFontSet)
{
    const FontSet &set = GetParam();
    if (!QFileInfo::exists(QString::fromStdString(set.monospaceFile)))
        GTEST_SKIP() << set.monospaceFile << " is not installed";
    const std::string dir = TestEnvironment::makeTempDir("fonts");
    TestEnvironment::writeFile(dir + "/fonts.conf", fontConfig(set, dir + "/cache"));
    // Resolved here because /proc/self in the shell command would mean the process reading it, not
    // this program.
    const std::string self = QFileInfo("/proc/self/exe").canonicalFilePath().toStdString();
    // The filter names one test only, which also keeps the child from starting these font tests
    // again. The shell adds the exit status to the output because the status is checked as text.
    const std::string out = TestEnvironment::capture(
            "FONTCONFIG_FILE='" + dir + "/fonts.conf' '" + self
            + "' --gtest_filter=QtTraceHostHooksTest.LogWindowIsFixedPitchAndFedByQueuedCalls"
              " 2>&1; echo \"exit status $?\"");
    // A filter that matches nothing also ends with status 0, so the count of one passed test is
    // checked as well.
    EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test.")) << out;
    EXPECT_NE(std::string::npos, out.find("exit status 0")) << out;
    // The line break at the end matters: without it "DejaVu Sans" would also match a child that
    // reports "DejaVu Sans Mono".
    EXPECT_NE(std::string::npos, out.find(std::string("monospace is: ") + set.monospace + "\n"))
            << out;
}

INSTANTIATE_TEST_SUITE_P(
        PinnedFonts, LogWindowFontSetTest,
        ::testing::Values(
                FontSet {"DejaVu", {kDejaVu}, "DejaVu Sans Mono", kDejaVu + "/DejaVuSansMono.ttf"},
                FontSet {"NotoSansMono",
                         {kDejaVu, kNoto},
                         "Noto Sans Mono",
                         kNoto + "/NotoSansMono-Regular.ttf"},
                FontSet {"Proportional", {kDejaVu}, "DejaVu Sans", kDejaVu + "/DejaVuSans.ttf"}),
        [](const ::testing::TestParamInfo<FontSet> &info) { return std::string(info.param.name); });
