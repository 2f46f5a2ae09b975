#pragma once

#include <string>

// One proxy server of the file-transfer clients ("TProxies").
class ProxyInfo
{
public:
    void SetProxy(const std::string &name, const std::string &url, const std::string &user,
                  const std::string &password, int port);
    int GetProxy(std::string &name, std::string &url, std::string &user, std::string &password,
                 int &port) const;
    // "url:port/", or with credentials "user:password@url:port/" (both percent-encoded).
    std::string GetProxyURL(bool withCredentials) const;

    std::string ProxyName;
    std::string ProxyUrl;
    std::string ProxyUser;
    std::string ProxyPass;
    int ProxyPort = 0;
    int IDProxy = -1; // negative: not stored yet
};
