// The FTP-family services of the command base: quote building, the outcome rule of code 19,
// listings and remote probes against a real FTP server on 127.0.0.1.
#include "EngineTestSupport.h"
#include "FtpCurlInfo.h"
#include "FtpPeers.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "TestEnvironment.h"
#include "ftpWorkerCmdBase.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The user name and password contain @, : and / in percent-encoded form. Left raw, these
// characters would be taken for the separators of the URL.
const char *const kUserPart = "u%40x:p%40ss%3Aw%2Frd@";

// The pyftpdlib peer of tests/peers/ftp_server.py.
class FtpPeer
{
public:
    ~FtpPeer()
    {
        // The test matters beyond tidiness: kill with -1 would signal every process this user may
        // signal. Waiting afterwards reaps the child, so no zombie is left.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Starts the server with its standard output on a pipe and blocks until it prints "PORT n",
    // which tells both the port and that the start got that far. If Python or the script cannot
    // run, the pipe ends without that line and the answer is false.
    bool start(const std::string &root)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        std::string script = TestEnvironment::sourceDir() + "/tests/peers/ftp_server.py";
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execl("/usr/bin/python3", "python3", script.c_str(), "--root", root.c_str(),
                  (char *)nullptr);
            // Reached only when execl fails. _exit leaves without running the parent's exit
            // handlers or flushing its copied output buffers a second time.
            _exit(127);
        }
        // The parent must drop its write end before reading. Otherwise the pipe would stay open
        // after a failed child, and fgets would wait forever.
        close(fds[1]);
        FILE *out = fdopen(fds[0], "r");
        char line[128] = {0};
        bool ok = fgets(line, sizeof line, out) && sscanf(line, "PORT %d", &m_port) == 1;
        fclose(out);
        return ok;
    }

    // The path is appended as given, without escaping, so tests can pass blanks and UTF-8 bytes
    // raw.
    std::string url(const std::string &path = "/") const
    {
        return "ftp://" + std::string(kUserPart) + "127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// Exposes the protected outcome state so the code-19 rule can be driven directly.
class ProbeCommand : public ftpWorkerCmdBase
{
public:
    using ftpWorkerCmdBase::ftpWorkerCmdBase;
    // Plays the end of a transfer without running one: it stores the result code and, unless
    // replyCode is 0, one server reply, then lets GetFeedback derive the job's state and result
    // text.
    void Finish(int code, int replyCode, const wxString &reply)
    {
        m_result = code;
        if (replyCode)
            m_replies[replyCode] = reply;
        GetFeedback();
    }
    int Result() const { return m_result; }
    wxString SftpPath() const { return m_sftpPath; }
    // Quote to add in BuildQuoteCommand. While it is empty, this class adds no quote.
    wxString BadQuote;
    void BuildQuoteCommand() override
    {
        if (!BadQuote.empty())
            AddQuote(BadQuote);
    }
};

// OpenSSH's sshd on 127.0.0.1 with a temporary host key; the test user logs in with a key in
// the test's HOME (libcurl's default key files).
class SshPeer
{
public:
    ~SshPeer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Creates three key pairs: the server's host key, a second key that the server never uses and
    // that stands for a changed host key, and the user's login key, whose public half becomes
    // authorized_keys. HOME must be set, as its value goes straight into a string.
    bool start(const std::string &dir)
    {
        std::string home = getenv("HOME");
        if (TestEnvironment::run("mkdir -p /run/sshd '" + home + "/.ssh' && cd '" + dir
                                 + "' && ssh-keygen -q -t ed25519 -N '' -f hostkey && ssh-keygen "
                                   "-q -t ed25519 -N '' -f otherkey && ssh-keygen -q -t rsa -b "
                                   "2048 -m PEM -N '' -f '"
                                 + home + "/.ssh/id_rsa' && cp '" + home
                                 + "/.ssh/id_rsa.pub' authorized_keys")
            != 0)
            return false;
        // sshd does not report a port as the FTP peer does, so a free one is chosen first and
        // written into the configuration.
        m_port = FtpPeers::FreePort();
        // StrictModes is off because sshd would otherwise refuse the key file if the folders above
        // it had loose permissions. ssh-rsa is added because recent OpenSSH releases no longer
        // accept it by default, and the login key is an RSA key.
        TestEnvironment::writeFile(dir + "/sshd_config",
                                   "ListenAddress 127.0.0.1\nPort " + std::to_string(m_port)
                                           + "\nHostKey " + dir + "/hostkey\nPidFile " + dir
                                           + "/sshd.pid\nAuthorizedKeysFile " + dir
                                           + "/authorized_keys\nStrictModes no\nUsePAM no\n"
                                             "PasswordAuthentication no\nPermitRootLogin yes\n"
                                             "PubkeyAcceptedAlgorithms +ssh-rsa\n"
                                             "Subsystem sftp internal-sftp\n");
        std::string config = dir + "/sshd_config";
        m_pid = fork();
        if (m_pid == 0) {
            // -D keeps sshd in the foreground, so m_pid stays the process that the destructor has
            // to stop. The first argument is the full path because sshd starts itself again and
            // insists on an absolute path for that.
            execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", config.c_str(),
                  (char *)nullptr);
            _exit(127);
        }
        // Ready once it accepts a connection.
        return FtpPeers::WaitAccepts(m_port, 5);
    }

    std::string knownHostsLine(const std::string &keyFile) const
    {
        std::string key = TestEnvironment::readFile(keyFile);
        // A public key file holds "type data comment". Cutting at the second blank leaves type and
        // data, which is what a known_hosts line needs after the host.
        key = key.substr(0, key.find(' ', key.find(' ') + 1));
        // Brackets and port are the known_hosts form for a server that is not on port 22.
        return "[127.0.0.1]:" + std::to_string(m_port) + " " + key + "\n";
    }
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// Builds a job that no engine owns: the caller holds it, and its number is always 1. It starts as
// a queued download; tests that need another task type or state change it afterwards.
std::unique_ptr<ftpWorkerMsg> MakeJob(const std::string &url, EFtpWorkerProtocols protocol,
                                      uint32_t options = FTPOPT_PASSIVE)
{
    auto job = std::make_unique<ftpWorkerMsg>(1, nullptr, (FtpOptionFlags)options);
    job->remoteUrl = wxString::FromUTF8(url.c_str());
    job->protocol = protocol;
    job->taskType = TT_GET;
    job->setState(ST_QUEUED);
    return job;
}

std::string Utf8(const wxString &text)
{
    return std::string(text.utf8_str());
}

// A folder with a plain file, a name with blanks and non-ASCII letters, a dot-file and folders.
std::string MakeTree()
{
    std::string root = TestEnvironment::makeTempDir("ftproot");
    // Six bytes long, which the probe test expects as the remote size.
    TestEnvironment::writeFile(root + "/plain.txt", "hello!");
    TestEnvironment::writeFile(root + "/a b \xC3\xA9.txt", "x");
    TestEnvironment::writeFile(root + "/.hidden", "h");
    TestEnvironment::run("mkdir -p '" + root + "/sub' '" + root + "/d\xC3\xA9 x'");
    TestEnvironment::writeFile(root + "/d\xC3\xA9 x/inner.txt", "inner");
    return root;
}

} // namespace

TEST(ftpcontrols_Quotes, BuildQuoteTable)
{
    struct Row
    {
        const char *verb;
        std::vector<wxString> args;
        bool sftp;
        const char *expected;
    };
    // FTP quotes join the arguments with blanks and leave them unquoted. SFTP quotes put each
    // argument in double quotes with a backslash before every quote and backslash, so /q"uote\d
    // becomes "/q\"uote\\d". A carriage return, line feed or null character in an argument gives
    // an empty result, as does a verb that is empty or contains a blank: a line break would
    // otherwise start a second command.
    const Row rows[] = {
            {"DELE", {"plain.txt"}, false, "DELE plain.txt"},
            {"DELE", {"a b.txt"}, false, "DELE a b.txt"},
            {"RNFR", {"x"}, false, "RNFR x"},
            {"SITE", {"CHMOD", "644", "f"}, false, "SITE CHMOD 644 f"},
            {"rm", {"/home/u/a b.txt"}, true, "rm \"/home/u/a b.txt\""},
            {"rename", {"/a", "/b c"}, true, "rename \"/a\" \"/b c\""},
            {"chmod", {"644", "/x"}, true, "chmod \"644\" \"/x\""},
            {"rm", {"/q\"uote\\d"}, true, "rm \"/q\\\"uote\\\\d\""},
            {"DELE", {"a\r\nDELE b"}, false, ""},
            {"DELE", {"a\nb"}, false, ""},
            {"rm", {"a\rb"}, true, ""},
            {"DELE", {wxString("a") + wxUniChar(0) + "b"}, false, ""},
            {"DE LE", {"a"}, false, ""},
            {"", {"a"}, false, ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Utf8(ftpWorkerCmdBase::BuildQuote(row.verb, row.args, row.sftp)), row.expected)
                << row.verb;
    EXPECT_EQ(Utf8(ftpWorkerCmdBase::BuildQuote("rm", {wxString::FromUTF8("/\xC3\xA9 z")}, true)),
              "rm \"/\xC3\xA9 z\"");
}

TEST(ftpcontrols_Quotes, SftpPathsAndHomeReplies)
{
    EXPECT_EQ(Utf8(ftpWorkerCmdBase::SftpPathOf("sftp://u:p@h:22/~/web/")), "/~/web/");
    // Only an @ before the path separates the login, so the one in the folder name stays. Percent
    // codes are decoded, and a URL without a path means "/".
    EXPECT_EQ(Utf8(ftpWorkerCmdBase::SftpPathOf("sftp://u:p@h/srv/a@b/")), "/srv/a@b/");
    EXPECT_EQ(Utf8(ftpWorkerCmdBase::SftpPathOf("sftp://h/x%20y/")), "/x y/");
    EXPECT_EQ(Utf8(ftpWorkerCmdBase::SftpPathOf("sftp://h")), "/");
    // The folder is taken from between the quotes and loses its leading and trailing slash. A
    // reply without quotes gives an empty text.
    EXPECT_EQ(Utf8(ftpWorkerCmdBase::HomeFromPwdReply("\"/home/u/\" is current directory.\n")),
              "home/u");
    EXPECT_EQ(Utf8(ftpWorkerCmdBase::HomeFromPwdReply("\"/home/u\" is current directory.")),
              "home/u");
    EXPECT_EQ(Utf8(ftpWorkerCmdBase::HomeFromPwdReply("no quotes")), "");
}

TEST(ftpcontrols_Quotes, LineBreakInQuoteFailsTheJobWithCode3)
{
    FtpCurlInfo holder(nullptr);
    auto job = MakeJob("ftp://127.0.0.1:1/", PROT_FTP);
    ProbeCommand cmd(&holder);
    cmd.BadQuote = "DELE a\r\nRMD b";
    // Init still succeeds with the bad quote set; the refusal shows in Exec, before any server is
    // needed.
    ASSERT_TRUE(cmd.Init(job.get(), nullptr, nullptr, std::string()));
    EXPECT_FALSE(cmd.Exec());
    EXPECT_EQ(cmd.Result(), 3);
    // Exec leaves only the result code. GetFeedback turns it into the failed state and the
    // message.
    cmd.GetFeedback();
    EXPECT_EQ(job->getState(), ST_FAILED);
    EXPECT_EQ(Utf8(job->result), "The URL is not properly formatted. [3]");
}

TEST(ftpcontrols_Outcome, Code19SkipsDotFilesOnly)
{
    struct Row
    {
        const char *url;
        uint32_t options;
        int replyCode;
        const char *reply;
        int state;
        const char *resultStart;
    };
    // Code 19 is libcurl's CURLE_FTP_COULDNT_RETR_FILE. The same code and missing reply skip
    // .htaccess but fail plain.txt, so the name alone decides there. A 550 reply to a listing with
    // hidden files gets a message of its own.
    const Row rows[] = {
            {"ftp://h/dir/.htaccess", 0, 0, "", ST_SKIPPED, "Received an abnormal reply"},
            {"ftp://h/dir/plain.txt", 0, 0, "", ST_FAILED, "Received an abnormal reply"},
            {"ftp://h/dir/", FTPOPT_HIDDEN, 550, "LIST -a: unknown option", ST_FAILED,
             "Server does not recognize the command to list hidden files."},
    };
    for (const Row &row : rows) {
        FtpCurlInfo holder(nullptr);
        auto job = MakeJob(row.url, PROT_FTP, FTPOPT_PASSIVE | row.options);
        ProbeCommand cmd(&holder);
        ASSERT_TRUE(cmd.Init(job.get(), nullptr, nullptr, std::string()));
        cmd.Finish(19, row.replyCode, row.reply);
        EXPECT_EQ(job->getState(), row.state) << row.url;
        EXPECT_TRUE(job->result.StartsWith(row.resultStart)) << Utf8(job->result);
    }
}

class ftpcontrols_NestedRuns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Install();
        root = MakeTree();
        // The tree must exist before the server starts on it. A failed ASSERT here keeps the test
        // body from running.
        ASSERT_TRUE(peer.start(root));
    }
    std::string root;
    FtpPeer peer;
    FtpCurlInfo holder {nullptr};
};

TEST_F(ftpcontrols_NestedRuns, ListingHoldsEveryNameAndNoCredential)
{
    // The captured lines are shared by the whole process, so those of earlier tests are dropped
    // first.
    LogCapture::Clear();
    auto job = MakeJob(peer.url("/"), PROT_FTP);
    ftpWorkerCmdBase cmd(&holder);
    wxString listing;
    EXPECT_FALSE(cmd.GetDirListing(&listing, "")); // not initialised yet
    ASSERT_TRUE(cmd.Init(job.get(), nullptr, nullptr, std::string()));
    ASSERT_TRUE(cmd.GetDirListing(&listing, ""));
    std::string text = Utf8(listing);
    EXPECT_NE(text.find("plain.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("a b \xC3\xA9.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("sub"), std::string::npos) << text;

    // A folder with a blank and a non-ASCII letter, into the job's result text.
    auto inner = MakeJob(peer.url("/d\xC3\xA9 x"), PROT_FTP);
    ftpWorkerCmdBase second(&holder);
    ASSERT_TRUE(second.Init(inner.get(), nullptr, nullptr, std::string()));
    // With no target string, the listing goes into the job's result.
    ASSERT_TRUE(second.GetDirListing(nullptr, ""));
    EXPECT_NE(Utf8(inner->result).find("inner.txt"), std::string::npos);

    // Extra arguments with a line break never reach the server.
    EXPECT_FALSE(cmd.GetDirListing(&listing, "-a\r\nDELE plain.txt"));
    // The file still being there shows that the second line, a DELE, was not carried out.
    EXPECT_EQ(access((root + "/plain.txt").c_str(), F_OK), 0);

    for (const std::string &line : LogCapture::Lines())
        EXPECT_EQ(line.find("p@ss"), std::string::npos) << line;
}

TEST_F(ftpcontrols_NestedRuns, HttpJobsHaveNoListingOrProbe)
{
    auto job = MakeJob("http://127.0.0.1:1/", PROT_HTTP);
    ftpWorkerCmdBase cmd(&holder);
    ASSERT_TRUE(cmd.Init(job.get(), nullptr, nullptr, std::string()));
    wxString listing;
    EXPECT_FALSE(cmd.GetDirListing(&listing, ""));
    // 0 means that no probe was made, in contrast to the outcomes 1, 2 and 4 of the FTP jobs.
    EXPECT_EQ(cmd.RemoteFileInfo(false), 0);
}

TEST_F(ftpcontrols_NestedRuns, RemoteFileInfoTable)
{
    struct Row
    {
        const char *name;
        int expected;
    };
    // 4 is a file that exists, 2 one that is absent, and 1 a name that is refused because it holds
    // a slash or a line break. "sub/../x" is refused although it would stay inside the folder.
    const Row rows[] = {
            {"plain.txt", 4},    {"a b \xC3\xA9.txt", 4}, {"absent.txt", 2},
            {"../plain.txt", 1}, {"sub/../x", 1},         {"bad\nname", 1},
    };
    for (const Row &row : rows) {
        // Each row gets a new job, so size, time and conflict cannot be left over from the row
        // before.
        auto job = MakeJob(peer.url("/"), PROT_FTP);
        job->remoteName = wxString::FromUTF8(row.name);
        ftpWorkerCmdBase cmd(&holder);
        ASSERT_TRUE(cmd.Init(job.get(), nullptr, nullptr, std::string()));
        EXPECT_EQ(cmd.RemoteFileInfo(true), row.expected) << row.name;
        if (row.expected == 4 && std::string(row.name) == "plain.txt") {
            EXPECT_EQ(job->remoteSize, 6u);
        }
        // For a refused name only the return value is checked, not the conflict field.
        if (row.expected >= 2) {
            EXPECT_EQ(job->conflict, row.expected);
        }
        if (row.expected == 4) {
            EXPECT_TRUE(job->remoteTime.IsValid());
        }
    }
}

TEST_F(ftpcontrols_NestedRuns, CancelledUploadLeavesNoPartialFile)
{
    struct Row
    {
        bool tempNames;
        TaskType type;
        EFtpWorkerProtocols protocol;
        bool targetKept;
        bool tempKept;
    };
    // Without temporary names the target itself is the partial file and is removed. With them the
    // ".#bf#" file is removed and the target, which may be an older complete file, stays. An HTTP
    // job removes neither.
    const Row rows[] = {
            {false, TT_PUT, PROT_FTP, false, true},
            {true, TT_PUTBUF, PROT_FTP, true, false},
            {false, TT_PUT, PROT_HTTP, true, true},
    };
    std::string folder = root + "/d\xC3\xA9 x";
    for (const Row &row : rows) {
        // Both files are written again for each row, since the row before may have removed one of
        // them.
        TestEnvironment::writeFile(folder + "/up load.bin", "part");
        TestEnvironment::writeFile(folder + "/.#bf#up load.bin", "part");
        // Hides the fixture's holder, so the temporary-name setting lasts for one row only.
        FtpCurlInfo holder(nullptr);
        holder.m_tempNameUpload = row.tempNames;
        auto job = MakeJob(peer.url("/d\xC3\xA9 x/"), row.protocol);
        job->taskType = row.type;
        job->remoteName = wxString::FromUTF8("up load.bin");
        ProbeCommand cmd(&holder);
        ASSERT_TRUE(cmd.Init(job.get(), nullptr, nullptr, std::string()));
        // Set before the outcome is worked out, as when a user cancels during a transfer. libcurl
        // then returns the aborted-by-callback code, and the job must stay cancelled instead of
        // becoming failed.
        job->setState(ST_CANCELLED);
        cmd.Finish(CURLE_ABORTED_BY_CALLBACK, 0, "");
        EXPECT_EQ(job->getState(), ST_CANCELLED);
        EXPECT_EQ(access((folder + "/up load.bin").c_str(), F_OK) == 0, row.targetKept);
        EXPECT_EQ(access((folder + "/.#bf#up load.bin").c_str(), F_OK) == 0, row.tempKept);
    }
}

TEST(ftpcontrols_Sftp, HostKeysHomeFolderListingAndProbe)
{
    if (geteuid() != 0 || access("/usr/sbin/sshd", X_OK) != 0)
        GTEST_SKIP() << "sshd needs root here";
    std::string dir = TestEnvironment::makeTempDir("sshd");
    SshPeer peer;
    ASSERT_TRUE(peer.start(dir));
    std::string user = getpwuid(geteuid())->pw_name;
    // sshd takes the login folder from the password database, so the expected path comes from
    // there and not from HOME.
    std::string home = getpwuid(geteuid())->pw_dir;
    std::string base = "sftp://" + user + "@127.0.0.1:" + std::to_string(peer.port());
    std::string root = MakeTree();

    // Unknown and changed host keys: the job fails with 60 before anything is sent.
    for (const std::string &known : {std::string(), peer.knownHostsLine(dir + "/otherkey.pub")}) {
        // The first pass writes an empty file, so the host is unknown. The second lists the right
        // host and port with the key the server does not use, so the host key seems to have
        // changed.
        TestEnvironment::writeFile(dir + "/known_hosts", known);
        ftpWorkerCmdBase::SetKnownHostsFile(wxString::FromUTF8((dir + "/known_hosts").c_str()));
        FtpCurlInfo holder(nullptr);
        auto job = MakeJob(base + "/~/", PROT_SFTP);
        ProbeCommand cmd(&holder);
        // For this SFTP address Init already contacts the server, so the refused key shows here
        // and not in Exec.
        EXPECT_FALSE(cmd.Init(job.get(), nullptr, nullptr, std::string()));
        EXPECT_EQ(cmd.Result(), CURLE_PEER_FAILED_VERIFICATION);
        EXPECT_EQ(job->getState(), ST_FAILED);
    }

    TestEnvironment::writeFile(dir + "/known_hosts", peer.knownHostsLine(dir + "/hostkey.pub"));
    // A static setting that applies to all commands, so it has to be in place before Init
    // connects.
    ftpWorkerCmdBase::SetKnownHostsFile(wxString::FromUTF8((dir + "/known_hosts").c_str()));
    FtpCurlInfo holder(nullptr);
    auto job = MakeJob(base + "/~/web/", PROT_SFTP);
    ProbeCommand cmd(&holder);
    ASSERT_TRUE(cmd.Init(job.get(), nullptr, nullptr, std::string()));
    std::string expectedHome = home;
    while (expectedHome.size() > 1 && expectedHome.back() == '/')
        expectedHome.pop_back();
    // "/~/web/" is resolved against the login folder: with a home of /root it becomes /root/web/.
    EXPECT_EQ(Utf8(cmd.SftpPath()), expectedHome + "/web/");

    // No "~" here: root is an absolute path, so the URL names the folder from the server's top.
    auto folder = MakeJob(base + root + "/", PROT_SFTP);
    ProbeCommand lister(&holder);
    ASSERT_TRUE(lister.Init(folder.get(), nullptr, nullptr, std::string()));
    wxString listing;
    ASSERT_TRUE(lister.GetDirListing(&listing, ""));
    EXPECT_NE(Utf8(listing).find("a b \xC3\xA9.txt"), std::string::npos) << Utf8(listing);

    const std::pair<const char *, int> probes[] = {
            {"plain.txt", 4}, {"a b \xC3\xA9.txt", 4}, {"absent.txt", 2}, {"../plain.txt", 1}};
    for (const auto &probe : probes) {
        // The name is changed on the same initialised command, so each probe must read it anew
        // from the job. The outcomes are numbered as in the FTP table.
        folder->remoteName = wxString::FromUTF8(probe.first);
        EXPECT_EQ(lister.RemoteFileInfo(false), probe.second) << probe.first;
    }
}
