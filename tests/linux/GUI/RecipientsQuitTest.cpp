/*
 * Runs the built program twice as a child process and compares the data files it leaves behind
 * after a signal ends it. The ProgramRun constructor does a whole run, so a finished object
 * already holds the outcome in ready and ended. Both runs share one data folder, and the second
 * reads what the first and the test wrote there, so their order matters.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace {

// The built program, started in the test's temporary HOME, ended by a signal once the
// new-project flow has copied the editor into its work folder.
struct ProgramRun
{
    explicit ProgramRun(int signal)
    {
        process.setProgram(
                QString::fromStdString(TestEnvironment::binaryDir() + "/bin/postwright"));
        process.start();
        if (!process.waitForStarted(30000))
            return;
        // The folder name contains the child's process id, so the path can only be built after the
        // start succeeded.
        const QString page = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/"
                + QString::number(process.processId()) + "/editor/email/index.html";
        // At most 1200 waits of 50 ms, about a minute.
        for (int i = 0; i < 1200 && !QFileInfo::exists(page); ++i)
            QThread::msleep(50);
        ready = QFileInfo::exists(page);
        QThread::msleep(500);
        ::kill(pid_t(process.processId()), ready ? signal : SIGKILL);
        // A normal exit with code 0 is required, so a program killed outright by the signal counts
        // as not ended.
        ended = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
                && process.exitCode() == 0;
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    QProcess process;
    bool ready = false;
    bool ended = false;
};

std::string dataFile(const char *name)
{
    // The ".." steps from this process's own data folder to its sibling; cleanPath resolves it in
    // the text alone.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                           + "/../Postwright/" + name)
            .toStdString();
}

TEST(RecipientsQuitTest, SignalsWriteTheDataFilesThatTheNextRunReads)
{
    ProgramRun first(SIGTERM);
    ASSERT_TRUE(first.ready) << first.process.readAllStandardError().toStdString();
    ASSERT_TRUE(first.ended);
    EXPECT_EQ(TestEnvironment::readFile(dataFile("lists.data")),
              "{\"counter\":1,\"headers\":[2,4,3],\"lists\":[{\"description\":\"This is an "
              "example of list.\",\"id\":1,\"name\":\"Default List\",\"profiles\":[1]}]}\n");
    const std::string profiles = TestEnvironment::readFile(dataFile("profiles.data"));
    EXPECT_NE(profiles.find("\"name\":\"John\""), std::string::npos) << profiles;

    // A hand-edited file with a repeated and an unknown member, read by the next run and
    // written back compact at its end.
    TestEnvironment::writeFile(dataFile("lists.data"),
                               "{\n \"counter\": 5,\n \"lists\": [{\"id\": 5, \"name\": \"Hand\","
                               " \"profiles\": [1, 1, 99]}]\n}\n");
    ProgramRun second(SIGINT);
    ASSERT_TRUE(second.ready);
    ASSERT_TRUE(second.ended);
    EXPECT_EQ(TestEnvironment::readFile(dataFile("lists.data")),
              "{\"counter\":5,\"lists\":[{\"id\":5,\"name\":\"Hand\",\"profiles\":[1]}]}\n");
    EXPECT_EQ(TestEnvironment::readFile(dataFile("profiles.data")), profiles);
}

} // namespace
