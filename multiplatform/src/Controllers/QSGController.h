#pragma once

#include "MessageReceiver.h"

#include <string>

// Opens the quick-start guide, an article of the maker's help site, in the default browser.
// The address is a setting of postwright.conf.
class QSGController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        OpenQSGMessage = 30100,
    };

    explicit QSGController(DispatcherManager *dispatcher);
    virtual std::string OpenQSG(const std::string &request);

    void SetGuideUrl(const std::string &url) { m_guideUrl = url; }
    const std::string &GuideUrl() const { return m_guideUrl; }

private:
    std::string m_guideUrl;
};
