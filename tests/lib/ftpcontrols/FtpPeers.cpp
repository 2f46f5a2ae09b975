/*
 * Runs real servers as child processes on loopback for the transfer tests and ends them again.
 * Each server's start prepares its files, forks, execs the binary and returns true once the server
 * is reachable: vsftpd and sshd are probed on a port picked beforehand, while the Python peer
 * picks its own and reports it through a pipe. The child's process id stays in the object, whose
 * destructor hands it to Stop. The URLs are built from the stored port and the encoded login, so
 * they are of use only after a successful start.
 */
#include "FtpPeers.h"

#include "TestEnvironment.h"
#include "TransferUrl.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace FtpPeers {

namespace {
// Sends SIGTERM, polls 100 times at 20 ms (about 2 seconds), then forces the end with SIGKILL.
// Both ways reap the child, so no zombie stays, and set pid to -1, so a second call does nothing.
void Stop(pid_t &pid)
{
    // kill() with 0 would signal the test's own process group, and with -1 every process it may
    // signal, so a server that never started must stop here.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// In a forked child: runs argv, or ends the child with 127.
[[noreturn]] void ExecArgv(const std::vector<std::string> &argv)
{
    // The pointers borrow the strings in argv, which therefore has to outlive the execv call;
    // execv also needs the closing null pointer.
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be flushed a second time in the child.
    _exit(127);
}

// Returns the child's pid to the parent. A failed fork gives -1, which Stop ignores.
pid_t Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env = {})
{
    pid_t pid = fork();
    if (pid == 0) {
        // putenv keeps the pointer instead of copying; env stays alive in the child until the
        // exec. The parent's own environment is untouched.
        for (const std::string &pair : env)
            putenv(const_cast<char *>(pair.c_str()));
        ExecArgv(argv);
    }
    return pid;
}
} // namespace

// Binds to port 0, which makes the kernel choose an unused port, and reads the choice back with
// getsockname. The socket is closed before returning so that the server can bind the port itself.
int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr *)&address, sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, (sockaddr *)&address, &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Makes 20 attempts per second of the limit, 50 ms apart: the default of 10 seconds gives 200.
// Each attempt takes a new socket, because a socket whose connect failed can't be portably reused.
// The server sees the successful probe as a client that leaves at once.
bool WaitAccepts(int port, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bool ok = connect(fd, (sockaddr *)&address, sizeof address) == 0;
        close(fd);
        if (ok)
            return true;
        usleep(50000);
    }
    return false;
}

// Both parts are encoded one by one, before the separators are added: a password such as p@ss:w/rd
// holds @, : and /, which would otherwise split the URL in the wrong places.
std::string UserPart(const std::string &user, const std::string &password)
{
    return std::string(TransferUrl::EncodeCredential(wxString::FromUTF8(user.c_str())).utf8_str())
            + ":"
            + std::string(
                    TransferUrl::EncodeCredential(wxString::FromUTF8(password.c_str())).utf8_str())
            + "@";
}

// ---- pyftpdlib ----

PyFtp::~PyFtp()
{
    Stop(m_pid);
}

// Blocks until the peer prints its first line. On false a child may still run; m_pid keeps it for
// the destructor.
bool PyFtp::start(const std::string &root, const std::vector<std::string> &switches)
{
    m_log = TestEnvironment::makeTempDir("ftplog") + "/commands.log";
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::string script = TestEnvironment::sourceDir() + "/tests/peers/ftp_fault_peer.py";
    std::vector<std::string> argv = {"/usr/bin/python3", script, "--root", root, "--log", m_log};
    argv.insert(argv.end(), switches.begin(), switches.end());
    m_pid = fork();
    if (m_pid == 0) {
        // The peer's stdout becomes the pipe, and its stderr is dropped so that it doesn't mix
        // with the test output.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        ExecArgv(argv);
    }
    // The parent has to drop its write end: otherwise a peer that dies before printing would never
    // cause an end of file, and fgets would hang.
    close(fds[1]);
    FILE *out = fdopen(fds[0], "r");
    char line[128] = {0};
    // A line "PORT 40123" sets m_port to 40123; an end of file or other text makes the start fail.
    bool ok = fgets(line, sizeof line, out) && sscanf(line, "PORT %d", &m_port) == 1;
    fclose(out);
    return ok;
}

std::string PyFtp::url(const std::string &path) const
{
    return "ftp://" + UserPart("u@x", "p@ss:w/rd") + "127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> PyFtp::commands() const
{
    return TestEnvironment::splitLines(TestEnvironment::readFile(m_log));
}

void PyFtp::clearCommands() const
{
    TestEnvironment::writeFile(m_log, "");
}

// ---- local account ----

LocalUser::~LocalUser()
{
    if (m_name.empty())
        return;
    // Retries for about 5 seconds, as userdel can fail while the account files are locked.
    for (int i = 0; i < 50; ++i) {
        if (TestEnvironment::run("userdel -r -f " + m_name + " >/dev/null 2>&1") == 0)
            break;
        usleep(100000);
    }
}

bool LocalUser::create()
{
    // The process id in the name keeps test processes that run side by side from sharing an
    // account.
    m_name = "pwt" + std::to_string(getpid());
    m_home = "/home/" + m_name;
    // Account files are locked while another test adds or removes its own account.
    for (int i = 0; i < 100; ++i) {
        if (TestEnvironment::run("useradd -m -s /bin/bash -d " + m_home + " " + m_name
                                 + " >/dev/null 2>&1")
            == 0) {
            for (int j = 0; j < 100; ++j) {
                if (TestEnvironment::run("echo '" + m_name + ":" + m_password
                                         + "' | chpasswd >/dev/null 2>&1")
                    == 0)
                    return true;
                usleep(100000);
            }
            // m_name stays set here: the account exists without its password, and the destructor
            // still has to remove it.
            return false;
        }
        usleep(100000);
    }
    // No account was made, so the name is cleared to keep the destructor from running userdel.
    m_name.clear();
    return false;
}

bool MakeCertificate(const std::string &dir, const std::string &name)
{
    return TestEnvironment::run("cd '" + dir
                                + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout " + name
                                + "-key.pem -out " + name
                                + ".pem -days 2 -subj /CN=127.0.0.1 -addext "
                                  "'subjectAltName=IP:127.0.0.1,DNS:localhost' >/dev/null 2>&1")
            == 0;
}

// ---- vsftpd ----

Vsftpd::~Vsftpd()
{
    Stop(m_pid);
}

bool Vsftpd::start(const std::string &dir, const LocalUser &user, bool implicit,
                   const std::string &extraConfig)
{
    m_dir = dir;
    m_implicit = implicit;
    if (!MakeCertificate(dir) || TestEnvironment::run("mkdir -p '" + dir + "/empty'") != 0)
        return false;
    // vsftpd 3.0.3 fails uploads over TLS 1.3 itself: this server speaks at most TLS 1.2.
    TestEnvironment::writeFile(dir + "/openssl.cnf",
                               "openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\n"
                               "system_default = tls\n[tls]\nMaxProtocol = TLSv1.2\n");
    m_port = FreePort();
    // background=NO keeps the listener in the forked process, so m_pid is the process to stop.
    // extraConfig is appended as it is and has to bring its own line ends.
    std::string config = "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port="
            + std::to_string(m_port)
            + "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
              "chmod_enable=YES\nlocal_umask=022\nseccomp_sandbox=NO\nisolate=NO\n"
              "isolate_network=NO\npam_service_name=vsftpd\nsecure_chroot_dir="
            + dir + "/empty\nxferlog_enable=NO\nvsftpd_log_file=" + dir
            + "/vsftpd.log\nconnect_from_port_20=NO\nmax_per_ip=0\nmax_clients=0\n"
              "ssl_enable=YES\nrsa_cert_file="
            + dir + "/cert.pem\nrsa_private_key_file=" + dir
            + "/cert-key.pem\nrequire_ssl_reuse=NO\nssl_ciphers=HIGH\n"
              "force_local_data_ssl=YES\nforce_local_logins_ssl=YES\n"
            + (implicit ? "implicit_ssl=YES\n" : "") + extraConfig;
    TestEnvironment::writeFile(dir + "/vsftpd.conf", config);
    m_pid = Spawn({"/usr/sbin/vsftpd", dir + "/vsftpd.conf"},
                  {"OPENSSL_CONF=" + dir + "/openssl.cnf"});
    return WaitAccepts(m_port);
}

std::string Vsftpd::url(const LocalUser &user, const std::string &path) const
{
    // Paths of vsftpd URLs start in the user's home folder.
    return std::string(m_implicit ? "ftps://" : "ftp://") + UserPart(user.name(), user.password())
            + "127.0.0.1:" + std::to_string(m_port) + "/" + path;
}

// ---- sshd ----

Sshd::~Sshd()
{
    Stop(m_pid);
}

bool Sshd::start(const std::string &dir)
{
    m_dir = dir;
    // Two host keys are made but only hostkey goes into the configuration; otherkey gives tests a
    // known_hosts entry that doesn't match the server.
    if (TestEnvironment::run("mkdir -p /run/sshd && cd '" + dir
                             + "' && ssh-keygen -q -t ed25519 -N '' -f hostkey && ssh-keygen -q -t "
                               "ed25519 -N '' -f otherkey")
        != 0)
        return false;
    m_port = FreePort();
    TestEnvironment::writeFile(dir + "/sshd_config",
                               "ListenAddress 127.0.0.1\nPort " + std::to_string(m_port)
                                       + "\nHostKey " + dir + "/hostkey\nPidFile " + dir
                                       + "/sshd.pid\nPasswordAuthentication yes\n"
                                         "KbdInteractiveAuthentication no\nUsePAM yes\n"
                                         "PubkeyAuthentication no\nStrictModes no\n"
                                         "MaxStartups 100\nSubsystem sftp internal-sftp\n");
    auto keyOf = [&](const std::string &file) {
        std::string key = TestEnvironment::readFile(dir + "/" + file);
        key = key.substr(0, key.find(' ', key.find(' ') + 1));
        return "[127.0.0.1]:" + std::to_string(m_port) + " " + key + "\n";
    };
    TestEnvironment::writeFile(knownHosts(), keyOf("hostkey.pub"));
    TestEnvironment::writeFile(otherKnownHosts(), keyOf("otherkey.pub"));
    // -D keeps sshd in the foreground, so m_pid remains the listening process.
    m_pid = Spawn({"/usr/sbin/sshd", "-D", "-e", "-f", dir + "/sshd_config"});
    return WaitAccepts(m_port);
}

std::string Sshd::url(const LocalUser &user, const std::string &absolutePath) const
{
    return "sftp://" + UserPart(user.name(), user.password())
            + "127.0.0.1:" + std::to_string(m_port) + absolutePath;
}

void LocalServerTest::SetUp()
{
    // A skip or a failed assertion in SetUp keeps the test body from running, so tests can rely on
    // both the account and dir.
    if (geteuid() != 0)
        GTEST_SKIP() << "local accounts need root";
    ASSERT_TRUE(user.create());
    dir = TestEnvironment::makeTempDir("peer");
}

} // namespace FtpPeers
