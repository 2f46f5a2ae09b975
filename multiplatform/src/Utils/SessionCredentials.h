#pragma once

#include <mutex>
#include <string>

// The hosted-account password of this run: kept in memory after a successful log-in when the
// settings database does not keep it (remember-credentials off), read by the uploads, the
// settings check and the settings window, and dropped at log-out. One holder is shared by all
// of them; safe to use from any thread.
class SessionCredentials
{
public:
    // Keeps the password of user for the rest of the run (replacing any other account's).
    void remember(const std::string &user, const std::string &password);
    // The kept password when it is user's; else empty (also for an empty user).
    std::string password(const std::string &user) const;
    // The account whose password is kept; empty when none.
    std::string user() const;
    // Log-out: nothing is kept any more.
    void forget();

private:
    mutable std::mutex m_mutex;
    std::string m_user;
    std::string m_password;
};
