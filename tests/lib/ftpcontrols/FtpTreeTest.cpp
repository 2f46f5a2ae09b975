// Folder trees through the engine: uploaded and downloaded byte-identical over FTP (pyftpdlib),
// explicit and implicit FTPS (vsftpd) and SFTP (sshd); hostile listings, failed walks, zip
// streams, host keys and certificates.
#include "EngineTestSupport.h"
#include "FtpPeers.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "StreamObject.h"
#include "TestEnvironment.h"
#include "ftpWorkerCmdBase.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
std::string Utf8(const wxString &text)
{
    return std::string(text.utf8_str());
}

wxString W(const std::string &text)
{
    return wxString::FromUTF8(text.c_str());
}

// Relative path -> content of every file, and every folder ("/" at the end).
std::map<std::string, std::string> Snapshot(const std::string &root)
{
    std::map<std::string, std::string> out;
    // The iterator throws when root doesn't exist, so a tree that never arrived fails the test
    // instead of comparing as empty.
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(entry.path(), root).string();
        // The slash gives empty folders an entry of their own and keeps a folder from comparing
        // equal to an empty file of that name.
        if (entry.is_directory())
            out[relative + "/"] = "";
        else
            out[relative] = TestEnvironment::readFile(entry.path().string());
    }
    return out;
}

// A tree of `files` files in nested folders, names with blanks and non-ASCII letters.
int MakeTree(const std::string &root, int files)
{
    // Files go only into the first four folders (i % 4), so the fifth stays empty and shows
    // whether empty folders are carried over too.
    const char *folders[] = {"", "d\xC3\xA9 one", "d\xC3\xA9 one/sub two", "three \xE2\x82\xAC",
                             "three \xE2\x82\xAC/empty"};
    for (const char *folder : folders)
        fs::create_directories(fs::path(root) / folder);
    for (int i = 0; i < files; ++i) {
        // For i = 5 this gives "d\xC3\xA9 one/f 5 \xC3\xBC.bin", for i = 4 "f 4 \xC3\xBC.bin"
        // directly in the root, and for i = 3 "f 3.txt" in the fourth folder.
        std::string name = std::string(folders[i % 4]) + (i % 4 ? "/" : "") + "f "
                + std::to_string(i) + (i % 3 ? " \xC3\xBC.bin" : ".txt");
        // Sizes spread between 0 and 19999 bytes: i = 0 gives an empty file, i = 1 gives 7919
        // bytes and i = 3 gives 23757 % 20000 = 3757.
        std::string content((size_t)((i * 7919) % 20000), '\0');
        // The first byte is i, so neighbouring files differ. As 31 is odd, any 256 bytes in a row
        // hold every byte value once, and a text conversion on the way would show.
        for (size_t k = 0; k < content.size(); ++k)
            content[k] = (char)((k * 31 + (size_t)i) & 0xFF);
        TestEnvironment::writeFile(root + "/" + name, content);
    }
    return files;
}

// Waits until `count` jobs of the recorder are final; answers how many ended other than done.
int WaitJobs(JobRecorder &recorder, size_t count, int seconds, std::vector<std::string> *failures,
             FtpWorkerEngine &engine)
{
    // The lock guards recorder.states; wait_for releases it while waiting, so that the recorder
    // can add states, and holds it again for the loop below.
    std::unique_lock<std::mutex> lock(recorder.mutex);
    // Jobs that a folder job adds later appear in states as they come, so the predicate counts
    // afresh at each wake-up. Jobs with no state yet don't count as final.
    bool all = recorder.changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
        size_t final = 0;
        for (auto &job : recorder.states)
            if (!job.second.empty() && IsFinalState(job.second.back()))
                ++final;
        return final >= count;
    });
    EXPECT_TRUE(all) << "jobs did not end in time";
    int bad = 0;
    for (auto &job : recorder.states) {
        // After a timeout, jobs that are still running count as bad too, so the result can't be 0
        // while a recorded job is unfinished.
        if (job.second.empty() || job.second.back() != ST_DONE) {
            ++bad;
            // The lookup needs the engine alive, which is why callers wait inside the engine's
            // scope. A job without a record still counts as bad but adds no text.
            ftpWorkerMsg *record = engine.GetMsgByNumber(job.first);
            if (record && failures)
                failures->push_back(Utf8(record->remoteName + ": " + record->result));
        }
    }
    return bad;
}

// Keeps what a zip download hands over, for comparison afterwards. The mutex covers calls from
// several worker threads; the test reads the members without it, but only once the engine is gone.
class RecordingStream : public StreamObject
{
public:
    void AppendData(const wxString &name, char *data, unsigned long size) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copies by size, so zero bytes survive and data needn't outlive the call. A second call
        // with the same name replaces the content instead of appending.
        files[Utf8(name)] = std::string(data, size);
    }
    void AppendFolder(const wxString &name) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        folders.push_back(Utf8(name));
    }
    std::mutex mutex;
    std::map<std::string, std::string> files;
    std::vector<std::string> folders;
};

// The assertion leaves only this function: the test is marked as failed but continues after the
// call. Clear the log capture first, or lines from earlier tests are searched as well.
void NoCredentialInLogs(const std::string &password)
{
    for (const std::string &line : LogCapture::Lines())
        ASSERT_EQ(line.find(password), std::string::npos) << line;
}

// Uploads `local` as folder "tree" into `folderUrl`, then downloads it again into a new folder;
// `remoteRoot` is where the server keeps "tree".
void RoundTrip(EFtpWorkerProtocols protocol, const std::string &folderUrl,
               const std::string &remoteRoot, int files, const std::string &ca, uint32_t extra = 0)
{
    // The local tree is the reference for both comparisons, so the download is checked against the
    // source and not merely against what the server stored.
    std::string local = TestEnvironment::makeTempDir("tree");
    MakeTree(local, files);
    const uint32_t options = FTPOPT_PASSIVE | extra;
    {
        // The scope ends the engine and its workers before the stored tree is read.
        FtpWorkerEngine engine;
        engine.SetCaBundle(W(ca));
        engine.SetMaxThreadNumber(4);
        engine.SetThreadNumber(1, 4);
        JobRecorder recorder;
        ftpWorkerMsg *up = recorder.NewJob(engine, TT_PUTFOLDER, W(folderUrl), 1, options);
        up->protocol = protocol;
        up->setRemoteUrl(W(folderUrl));
        up->localPath = W(local);
        up->remoteName = "tree";
        engine.AddJob(up);
        std::vector<std::string> failures;
        // One job for the folder plus one for each file: 30 files make 31 jobs. Waiting for the
        // folder job alone could compare a tree that is still being filled.
        EXPECT_EQ(WaitJobs(recorder, (size_t)files + 1, 120, &failures, engine), 0)
                << (failures.empty() ? "" : failures.front());
    }
    EXPECT_TRUE(Snapshot(local) == Snapshot(remoteRoot + "/tree")) << "upload differs";

    std::string back = TestEnvironment::makeTempDir("back");
    {
        // A new engine and recorder start the count at zero again; with the first recorder the
        // finished upload jobs would satisfy the wait at once.
        FtpWorkerEngine engine;
        engine.SetCaBundle(W(ca));
        engine.SetMaxThreadNumber(4);
        engine.SetThreadNumber(1, 4);
        JobRecorder recorder;
        ftpWorkerMsg *down = recorder.NewJob(engine, TT_GETFOLDER, W(folderUrl), 1, options);
        down->protocol = protocol;
        down->setRemoteUrl(W(folderUrl));
        // Only the parent folder exists at this point, so the download has to create "tree"
        // itself.
        down->localPath = W(back + "/tree");
        down->remoteName = "tree";
        engine.AddJob(down);
        std::vector<std::string> failures;
        EXPECT_EQ(WaitJobs(recorder, (size_t)files + 1, 120, &failures, engine), 0)
                << (failures.empty() ? "" : failures.front());
    }
    EXPECT_TRUE(Snapshot(local) == Snapshot(back + "/tree")) << "download differs";
}
} // namespace

TEST(ftpcontrols_Tree, PlainFtpTreeBothWays)
{
    std::string root = TestEnvironment::makeTempDir("ftproot");
    FtpPeers::PyFtp peer;
    ASSERT_TRUE(peer.start(root));
    LogCapture::Clear();
    // The peer serves root itself, so the uploaded tree appears as root + "/tree", where RoundTrip
    // looks for it.
    RoundTrip(PROT_FTP, peer.url("/"), root, 30, "");
    NoCredentialInLogs("p@ss:w/rd");
}

class ftpcontrols_Servers : public FtpPeers::LocalServerTest
{
};

TEST_F(ftpcontrols_Servers, ExplicitFtpsTree)
{
    FtpPeers::Vsftpd server;
    ASSERT_TRUE(server.start(dir, user, false));
    LogCapture::Clear();
    RoundTrip(PROT_FTPS_EXPLICIT_TLS, server.url(user), user.home(), 40, server.caFile());
    NoCredentialInLogs(user.password());
}

TEST_F(ftpcontrols_Servers, ImplicitFtpsTree)
{
    FtpPeers::Vsftpd server;
    ASSERT_TRUE(server.start(dir, user, true));
    RoundTrip(PROT_FTPS_IMPLICIT, server.url(user), user.home(), 40, server.caFile());
}

TEST_F(ftpcontrols_Servers, SftpTreeInTheHomeFolder)
{
    FtpPeers::Sshd server;
    ASSERT_TRUE(server.start(dir));
    // The known hosts file is set on the class and not on an engine, so it has to be in place
    // before the jobs run and stays set for later tests.
    ftpWorkerCmdBase::SetKnownHostsFile(W(server.knownHosts()));
    LogCapture::Clear();
    RoundTrip(PROT_SFTP, server.url(user, "/~/"), user.home(), 80, "");
    NoCredentialInLogs(user.password());
}

TEST_F(ftpcontrols_Servers, UnknownHostKeysAndUntrustedCertificatesAreRefused)
{
    FtpPeers::Sshd ssh;
    ASSERT_TRUE(ssh.start(dir + ""));
    // Each server gets its own folder, so their configuration, certificate and key files stay
    // apart.
    std::string tlsDir = TestEnvironment::makeTempDir("tls");
    FtpPeers::Vsftpd ftps;
    ASSERT_TRUE(ftps.start(tlsDir, user, false));
    // Has the same subject and address entries as the server's certificate but another key, so
    // trust is the only thing that can fail.
    ASSERT_TRUE(FtpPeers::MakeCertificate(tlsDir, "stranger"));
    TestEnvironment::writeFile(user.home() + "/x.txt", "x");

    struct Row
    {
        EFtpWorkerProtocols protocol;
        std::string url;
        std::string knownHosts;
        std::string ca;
        bool ok;
    };
    // The rows cover a wrong host key, a known hosts file that doesn't exist, the right host key,
    // a foreign CA and the right CA. The accepted rows show that server, login and file work, so
    // the refusals must come from the key or certificate.
    const Row rows[] = {
            {PROT_SFTP, ssh.url(user, "/~/"), ssh.otherKnownHosts(), "", false},
            {PROT_SFTP, ssh.url(user, "/~/"), dir + "/none", "", false},
            {PROT_SFTP, ssh.url(user, "/~/"), ssh.knownHosts(), "", true},
            {PROT_FTPS_EXPLICIT_TLS, ftps.url(user), "", tlsDir + "/stranger.pem", false},
            {PROT_FTPS_EXPLICIT_TLS, ftps.url(user), "", ftps.caFile(), true},
    };
    for (const Row &row : rows) {
        ftpWorkerCmdBase::SetKnownHostsFile(W(row.knownHosts));
        FtpWorkerEngine engine;
        engine.SetCaBundle(W(row.ca));
        JobRecorder recorder;
        ftpWorkerMsg *job = recorder.NewJob(engine, TT_GETBUF, W(row.url), -1, FTPOPT_PASSIVE);
        job->protocol = row.protocol;
        job->remoteName = "x.txt";
        engine.AddJob(job);
        ASSERT_TRUE(recorder.WaitFinal({job->jobNumber}, 60));
        EXPECT_EQ(recorder.Last(job->jobNumber), row.ok ? ST_DONE : ST_FAILED) << row.url;
        if (row.ok) {
            // TT_GETBUF returns the file's content in result, so no localPath is set.
            EXPECT_EQ(Utf8(job->result), "x");
        } else {
            // Only these two codes pass as a refusal; a job that fails for another reason is
            // reported with its code.
            EXPECT_TRUE(job->errorCode.load() == 60 || job->errorCode.load() == 77)
                    << job->errorCode.load();
        }
    }
}

TEST(ftpcontrols_Walks, HostileListingNamesStayInsideTheTarget)
{
    std::string root = TestEnvironment::makeTempDir("ftproot");
    TestEnvironment::writeFile(root + "/ok.txt", "fine!");
    std::string listing = TestEnvironment::makeTempDir("listing") + "/listing.txt";
    // Only ok.txt is a plain file name. The others try parent paths, a link, a name with a folder
    // part, a control character and a backslash; the listed size of 5 matches "fine!".
    TestEnvironment::writeFile(listing,
                               "-rw-r--r--   1 u g 5 Jan 01  2020 ../escape.txt\r\n"
                               "-rw-r--r--   1 u g 5 Jan 01  2020 ok.txt\r\n"
                               "drwxr-xr-x   1 u g 0 Jan 01  2020 ..\r\n"
                               "drwxr-xr-x   1 u g 0 Jan 01  2020 ../../up\r\n"
                               "lrwxrwxrwx   1 u g 4 Jan 01  2020 evil -> /etc\r\n"
                               "-rw-r--r--   1 u g 5 Jan 01  2020 sub/x.txt\r\n"
                               "-rw-r--r--   1 u g 5 Jan 01  2020 ctl\x01name\r\n"
                               "-rw-r--r--   1 u g 5 Jan 01  2020 back\\slash\r\n");
    FtpPeers::PyFtp peer;
    ASSERT_TRUE(peer.start(root, {"--listing", listing}));
    std::string base = TestEnvironment::makeTempDir("dl");
    // The target lies two levels below base, so "../escape.txt" would land in base/inner and
    // "../../up" in base itself, both within the snapshot taken below.
    std::string target = base + "/inner/target";
    fs::create_directories(base + "/inner");
    {
        FtpWorkerEngine engine;
        JobRecorder recorder;
        ftpWorkerMsg *job = recorder.NewJob(engine, TT_GETFOLDER, W(peer.url("/")), -1);
        job->protocol = PROT_FTP;
        job->localPath = W(target);
        engine.AddJob(job);
        // Two jobs are expected, the folder and ok.txt, and none may fail: bad names have to be
        // left out without failing the walk.
        EXPECT_EQ(WaitJobs(recorder, 2, 60, nullptr, engine), 0);
    }
    auto snapshot = Snapshot(base);
    std::map<std::string, std::string> expected = {
            {"inner/", ""}, {"inner/target/", ""}, {"inner/target/ok.txt", "fine!"}};
    EXPECT_TRUE(snapshot == expected);
    // Names each unexpected entry, which the comparison of the whole maps can't do.
    for (auto &item : snapshot)
        EXPECT_TRUE(expected.count(item.first)) << item.first;
    EXPECT_FALSE(fs::exists(base + "/escape.txt"));
    EXPECT_FALSE(fs::exists(base + "/up"));
}

TEST(ftpcontrols_Walks, FailedWalksFailTheJobWithoutCredentials)
{
    std::string root = TestEnvironment::makeTempDir("ftproot");
    FtpPeers::PyFtp peer;
    ASSERT_TRUE(peer.start(root));
    LogCapture::Clear();
    FtpWorkerEngine engine;
    JobRecorder recorder;
    ftpWorkerMsg *down = recorder.NewJob(engine, TT_GETFOLDER, W(peer.url("/")), -1);
    down->protocol = PROT_FTP;
    down->remoteName = "missing";
    down->localPath = W(TestEnvironment::makeTempDir("dl") + "/m");
    ftpWorkerMsg *up = recorder.NewJob(engine, TT_PUTFOLDER, W(peer.url("/")), -1);
    up->protocol = PROT_FTP;
    up->remoteName = "up";
    // This folder doesn't exist, so the upload has to fail on its local side, while the download
    // fails on the remote one.
    up->localPath = W(root + "/no-such-local-folder");
    engine.AddJob(down);
    engine.AddJob(up);
    ASSERT_TRUE(recorder.WaitFinal({down->jobNumber, up->jobNumber}, 60));
    EXPECT_EQ(recorder.Last(down->jobNumber), ST_FAILED);
    // rfind with position 0 tests for a prefix, so only the fixed start of the message is pinned.
    EXPECT_TRUE(Utf8(down->result).rfind("Failed to get directory listing of remote folder ", 0)
                == 0)
            << Utf8(down->result);
    // Searches for just the start of the password, which also catches a message that holds only
    // part of it.
    EXPECT_EQ(Utf8(down->result).find("p@ss"), std::string::npos);
    EXPECT_EQ(recorder.Last(up->jobNumber), ST_FAILED);
    EXPECT_NE(Utf8(up->result).find("no-such-local-folder"), std::string::npos);
    NoCredentialInLogs("p@ss:w/rd");
}

TEST(ftpcontrols_Walks, ZipDownloadHandsRelativeNamesToTheStream)
{
    std::string root = TestEnvironment::makeTempDir("ftproot");
    fs::create_directories(root + "/web/img/none");
    TestEnvironment::writeFile(root + "/web/index.html", "<p>hi</p>");
    // The length is given because the content has a zero byte: without it the string would end
    // after 4 of its 6 bytes.
    TestEnvironment::writeFile(root + "/web/img/a b.png", std::string("\x89PNG\0\1", 6));
    FtpPeers::PyFtp peer;
    ASSERT_TRUE(peer.start(root));
    // Declared outside the engine's scope because the job holds a bare pointer to it: the stream
    // has to outlive the workers.
    RecordingStream stream;
    {
        FtpWorkerEngine engine;
        JobRecorder recorder;
        ftpWorkerMsg *zip = recorder.NewJob(engine, TT_GETFOLDERZIP, W(peer.url("/")), -1);
        zip->protocol = PROT_FTP;
        zip->remoteName = "web";
        zip->stream = &stream;
        engine.AddJob(zip);
        // Three jobs: the folder and its two files. The subfolders add none and show up only as
        // AppendFolder calls.
        EXPECT_EQ(WaitJobs(recorder, 3, 60, nullptr, engine), 0);
    }
    // The folders are sorted so that the check doesn't depend on the order in which they were
    // handed over; the files sit in a map, which is ordered already.
    std::sort(stream.folders.begin(), stream.folders.end());
    // Names start with the requested folder "web" and not with a server path, and the empty folder
    // is reported as well.
    EXPECT_EQ(stream.folders, (std::vector<std::string> {"web", "web/img", "web/img/none"}));
    std::map<std::string, std::string> expected = {
            {"web/index.html", "<p>hi</p>"}, {"web/img/a b.png", std::string("\x89PNG\0\1", 6)}};
    EXPECT_TRUE(stream.files == expected);
}
