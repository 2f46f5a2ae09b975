#pragma once

#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <vector>

// Real FTP, FTPS and SFTP servers on 127.0.0.1 for the transfer command tests, each started on
// a port chosen at run time and ended by its process id.
namespace FtpPeers {

int FreePort();
bool WaitAccepts(int port, int seconds = 10);
// Credentials for a URL's user part.
std::string UserPart(const std::string &user, const std::string &password);

// tests/peers/ftp_fault_peer.py serving `root` for u@x / p@ss:w/rd, with the given fault
// switches; every received command lands in its log.
class PyFtp
{
public:
    ~PyFtp();
    bool start(const std::string &root, const std::vector<std::string> &switches = {});
    std::string url(const std::string &path = "/") const;
    std::vector<std::string> commands() const;
    void clearCommands() const;
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_log;
};

// A throw-away local account (useradd -m), removed with its home by the destructor.
class LocalUser
{
public:
    ~LocalUser();
    bool create();
    const std::string &name() const { return m_name; }
    const std::string &password() const { return m_password; }
    const std::string &home() const { return m_home; }

private:
    std::string m_name;
    std::string m_password = "p@ss:w/rd9";
    std::string m_home;
};

// Tests against servers that log in a throw-away local account (root only; skipped otherwise):
// the account and a temporary folder for the server's files.
class LocalServerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    LocalUser user;
    std::string dir;
};

// A self-signed certificate for 127.0.0.1 and localhost (cert.pem, key.pem in `dir`).
bool MakeCertificate(const std::string &dir, const std::string &name = "cert");

// vsftpd with TLS (explicit, or implicit with `implicit`), capped at TLS 1.2, for `user`.
class Vsftpd
{
public:
    ~Vsftpd();
    // `extraConfig`: more vsftpd.conf lines (e.g. "local_max_rate=...\n").
    bool start(const std::string &dir, const LocalUser &user, bool implicit,
               const std::string &extraConfig = std::string());
    // Folder URL below the user's home (path relative to it).
    std::string url(const LocalUser &user, const std::string &path = "") const;
    std::string caFile() const { return m_dir + "/cert.pem"; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_implicit = false;
    std::string m_dir;
};

// OpenSSH's sshd with password log-in and a temporary Ed25519 host key; knownHosts() is a
// known_hosts file holding that key.
class Sshd
{
public:
    ~Sshd();
    bool start(const std::string &dir);
    std::string url(const LocalUser &user, const std::string &absolutePath) const;
    std::string knownHosts() const { return m_dir + "/known_hosts"; }
    std::string otherKnownHosts() const { return m_dir + "/other_known_hosts"; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_dir;
};

} // namespace FtpPeers
