/*
 * Sets up and takes down the peer and its queue; the tasker is dropped before the peer, so it does
 * not outlive the server its tasks talk to.
 */
#include "FtpTaskFixture.h"

#include "TestEnvironment.h"

void FtpTaskTest::SetUp()
{
    root = TestEnvironment::makeTempDir("ftproot");
    TestEnvironment::writeFile(root + "/one.txt", "1");
    TestEnvironment::writeFile(root + "/sub/two.txt", "22");
    TestEnvironment::writeFile(root + "/sub/deeper/three.txt", "333");
    ASSERT_TRUE(Restart({}));
}

bool FtpTaskTest::Restart(const std::vector<std::string> &switches)
{
    tasker.reset();
    ftp.reset(new FtpPeers::PyFtp);
    // On failure the tasker stays null, so callers must check the result.
    if (!ftp->start(root, switches))
        return false;
    tasker.reset(new TestTasker);
    tasker->UseFtpPeer(ftp->port());
    return true;
}

void FtpTaskTest::TearDown()
{
    tasker.reset();
    ftp.reset();
}
