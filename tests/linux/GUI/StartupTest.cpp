#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::string program()
{
    return TestEnvironment::binaryDir() + "/bin/postwright";
}

// True once the process has its own SIGTERM handler (bit 15 of SigCgt in /proc/<pid>/status).
bool handlesSigterm(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return mask & (1ull << (SIGTERM - 1));
        }
    }
    return false;
}

// True when the process has a library whose file name starts with name mapped.
bool hasLibrary(pid_t pid, const std::string &name)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0)
            return true;
    }
    return false;
}

// Bounded wait for the child to end; -1 when it is still running.
int waitForExit(pid_t pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

class StartupTest : public ::testing::TestWithParam<int>
{
};

TEST_P(StartupTest, RunsAndEndsInOrderOnSignalRemovingTheWorkFolder)
{
    ASSERT_TRUE(QFileInfo(QString::fromStdString(program())).isExecutable()) << program();
    const int signal = GetParam();

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program().c_str(), "postwright", static_cast<char *>(nullptr));
        _exit(127);
    }

    // Started: the signal handlers are in place and the process stays up.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!handlesSigterm(pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(handlesSigterm(pid));
    std::this_thread::sleep_for(1500ms);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended on its own";

    // The per-process work folder is made by the program: the new-project flow copies the
    // editor into it.
    const QString cache = QString::fromLocal8Bit(getenv("XDG_CACHE_HOME"));
    const QString work = cache + "/Brightfen Software/Postwright/" + QString::number(pid);
    const QString editorPage = work + "/editor/email/index.html";
    const auto copied = std::chrono::steady_clock::now() + 60s;
    while (!QFileInfo::exists(editorPage) && std::chrono::steady_clock::now() < copied)
        std::this_thread::sleep_for(50ms);
    if (!QFileInfo::exists(editorPage)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "no editor page in the work folder: " << editorPage.toStdString();
    }

    // The transfer library is loaded by the first transfer, not by start-up.
    EXPECT_TRUE(hasLibrary(pid, "libQt5WebKit.so"));
    EXPECT_FALSE(hasLibrary(pid, "libcurl.so"));

    ASSERT_EQ(kill(pid, signal), 0);
    status = waitForExit(pid, 60s);
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the program did not end";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(QFileInfo::exists(work));
    // The cache folder itself stays.
    EXPECT_TRUE(QFileInfo::exists(cache));
}

// A copy of the program and its share folder (bin/ and share/) in a new folder, returned.
std::string copyLayout()
{
    const std::string layout = TestEnvironment::makeTempDir("layout");
    EXPECT_EQ(TestEnvironment::run("mkdir -p '" + layout + "/bin' '" + layout + "/share' && cp '"
                                   + program() + "' '" + layout + "/bin/' && cp -r '"
                                   + TestEnvironment::shareDir() + "' '" + layout + "/share/'"),
              0);
    return layout;
}

// A settings database the program cannot use makes the start-up alert open while the main
// window is built. One signal while it is open ends the program in order: the lists are
// written and the work folder is removed.
TEST(StartupSettingsAlert, OneSignalEndsTheProgramWhileTheAlertIsOpen)
{
    enum Settings { Unreadable, NoSeedBesideTheProgram };
    const struct
    {
        Settings settings;
        int signal;
    } cases[] = {
            {Unreadable, SIGTERM},
            {NoSeedBesideTheProgram, SIGTERM},
            {Unreadable, SIGINT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.settings == Unreadable ? "unreadable" : "no seed") + ", signal "
                     + std::to_string(c.signal));
        const std::string data = TestEnvironment::makeTempDir("data");
        const std::string cache = TestEnvironment::makeTempDir("cache");
        std::string binary = program();
        if (c.settings == Unreadable) {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data + "/Brightfen Software/Common")));
            std::string garbage;
            for (int n = 0; n < 200; ++n)
                garbage += "not a settings database\n";
            TestEnvironment::writeFile(data + "/Brightfen Software/Common/SharedSettings.bfs",
                                       garbage);
        } else {
            const std::string layout = copyLayout();
            binary = layout + "/bin/postwright";
            ASSERT_EQ(std::remove((layout + "/share/postwright/SharedSettings.bfs").c_str()), 0);
        }

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_DATA_HOME", QString::fromStdString(data));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString(cache));
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(binary), QStringList());
        ASSERT_TRUE(process.waitForStarted(30000));

        // The alert opens right after the program says on standard error why.
        QByteArray told;
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!told.contains("could not be opened") && std::chrono::steady_clock::now() < end) {
            process.waitForReadyRead(100);
            told += process.readAllStandardError();
        }
        ASSERT_TRUE(told.contains("could not be opened")) << told.toStdString();
        std::this_thread::sleep_for(1s);
        ASSERT_EQ(process.state(), QProcess::Running);

        const auto pid = pid_t(process.processId());
        ASSERT_EQ(kill(pid, c.signal), 0);
        const bool ended = process.waitForFinished(10000);
        if (!ended) {
            process.kill();
            process.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << "still running 10 s after one signal";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(cache)
                                       + "/Brightfen Software/Postwright/" + QString::number(pid)));
        EXPECT_TRUE(QFileInfo::exists(
                QString::fromStdString(data + "/Brightfen Software/Postwright/lists.data")));
    }
}

// A copy of the build layout whose settings file has no global settings key: the program
// stops before building its window, says what is missing, and writes no key.
TEST(StartupConfiguration, MissingGlobalSettingsKeyEndsWithAMessage)
{
    const std::string layout = copyLayout();
    const std::string conf = layout + "/share/postwright/postwright.conf";
    const std::string original = TestEnvironment::readFile(conf);
    ASSERT_EQ(TestEnvironment::run("sed -i '/^GlobalSettingsKey=/d' '" + conf + "'"), 0);

    const std::string output = TestEnvironment::capture("QT_QPA_PLATFORM=offscreen '" + layout
                                                        + "/bin/postwright' 2>&1; echo \"rc=$?\"");
    EXPECT_NE(output.find("GlobalSettingsKey"), std::string::npos) << output;
    EXPECT_NE(output.find("rc=1"), std::string::npos) << output;
    // Nothing of the other keys of the file leaks either.
    const std::string marker = "sJqueryUI=";
    const size_t at = original.find(marker);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(output.find(original.substr(at + marker.size(), 96)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, StartupTest, ::testing::Values(SIGTERM, SIGINT));

} // namespace
