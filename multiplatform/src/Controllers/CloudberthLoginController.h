#pragma once

#include "MessageReceiver.h"

// Holds the hosted-service log-in state of the running program, mirrors it in the project
// settings window (user and web addresses, or the log-in frame) and answers whether anybody is
// logged in.
class CloudberthLoginController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        RefreshCloudberthAccountMessage = 16100,
        NoneCloudberthAccountMessage = 16101,
        GetCloudberthTypeAccountMessage = 16102,
        CheckCreateSlugMessage = 16103,
    };
};
