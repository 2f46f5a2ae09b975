/*
 * Carries one proxy's settings and joins them into an address, encoding the credentials on the
 * way.
 */
#include "ProxyInfo.h"

#include "TransferUrl.h"

namespace {
std::string encodeCredential(const std::string &text)
{
    const wxString encoded = TransferUrl::EncodeCredential(wxString::FromUTF8(text));
    return std::string(encoded.utf8_str());
}
} // namespace

// IDProxy is left alone, so changing a stored proxy does not turn it into a new one.
void ProxyInfo::SetProxy(const std::string &name, const std::string &url, const std::string &user,
                         const std::string &password, int port)
{
    ProxyName = name;
    ProxyUrl = url;
    ProxyUser = user;
    ProxyPass = password;
    ProxyPort = port;
}

int ProxyInfo::GetProxy(std::string &name, std::string &url, std::string &user,
                        std::string &password, int &port) const
{
    name = ProxyName;
    url = ProxyUrl;
    user = ProxyUser;
    password = ProxyPass;
    port = ProxyPort;
    return ProxyPort;
}

// The user-info part is percent-encoded so that a ":", "@" or "/" in a credential cannot
// change where the address points.
std::string ProxyInfo::GetProxyURL(bool withCredentials) const
{
    const std::string hostPort = ProxyUrl + ":" + std::to_string(ProxyPort) + "/";
    // Without a user name the password is left out too.
    if (!withCredentials || ProxyUser.empty())
        return hostPort;
    // User "a@b" and password "p:q" with "h" and port 80 give "a%40b:p%3Aq@h:80/".
    return encodeCredential(ProxyUser) + ":" + encodeCredential(ProxyPass) + "@" + hostPort;
}
