#pragma once

#include "MessageReceiver.h"

#include <functional>
#include <string>

class SocialNotificationsDelegate;

// The sharing and feature-request page of the maker's web site in a dialog, after a check
// that the computer has a network connection. The site is a setting of postwright.conf.
class SocializeController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        IsInternetConnectionMessage = 35100,
        ShowSocializeDialogMessage = 35101,
    };

    SocializeController(SocialNotificationsDelegate *dialog, DispatcherManager *dispatcher);
    // The dialog (and its web view) is built by makeDialog when it is first shown.
    SocializeController(std::function<SocialNotificationsDelegate *()> makeDialog,
                        DispatcherManager *dispatcher);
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
    // The dialog, built on first use when a builder was given; null when there is none.
    SocialNotificationsDelegate *dialog();

    SocialNotificationsDelegate *m_dialog;
    std::function<SocialNotificationsDelegate *()> m_makeDialog;
    std::string m_siteUrl;
};
