#include "SessionCredentials.h"

void SessionCredentials::remember(const std::string &user, const std::string &password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_user = user;
    m_password = password;
}

std::string SessionCredentials::password(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (user.empty() || user != m_user)
        return std::string();
    return m_password;
}

std::string SessionCredentials::user() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_user;
}

void SessionCredentials::forget()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_user.clear();
    m_password.clear();
}
