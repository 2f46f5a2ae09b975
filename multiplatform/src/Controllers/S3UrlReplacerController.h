#pragma once

#include "MessageReceiver.h"

#include <string>

class S3UrlReplacerDelegate;

// Replaces hosted-storage addresses in exported HTML by the targets they redirect to.
class S3UrlReplacerController : public MessageReceiver
{
public:
    enum MessageType {
        ReplaceS3UrlsMessage = 47100,
    };

    S3UrlReplacerController(S3UrlReplacerDelegate *delegate, DispatcherManager *dispatcher);

    std::string ReplaceS3Urls(const std::string &request);

private:
    S3UrlReplacerDelegate *m_delegate;
    bool m_busy = false;
};
