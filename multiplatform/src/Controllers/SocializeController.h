#pragma once

#include "MessageReceiver.h"

#include <string>

class SocialNotificationsDelegate;

// Message types of the sharing controller (35000).
namespace SocializeMessage {
enum : int {
    IsInternetConnection = 35100,
    ShowSocializeDialog = 35101,
};
} // namespace SocializeMessage

// The sharing and feature-request page of the maker's web site in a dialog, after a check
// that the computer has a network connection. The site is a setting of postwright.conf.
class SocializeController : public MessageReceiver
{
public:
    SocializeController(SocialNotificationsDelegate *dialog, DispatcherManager *dispatcher);
    virtual ~SocializeController() = default;

    virtual std::string IsInternetConnection(const std::string &request);
    virtual std::string ShowSocializeDialog(const std::string &request);
    // Shows the dialog with the address; true when it was shown.
    virtual bool ShowDialog(const std::string &address);

    // Scheme and host of the maker's web site, without a trailing slash.
    void SetSiteUrl(const std::string &url) { m_siteUrl = url; }
    const std::string &SiteUrl() const { return m_siteUrl; }
    // The sharing page's address for a request ("#share", "#feature").
    std::string SharingAddress(const std::string &request) const;

private:
    SocialNotificationsDelegate *m_dialog;
    std::string m_siteUrl;
};
