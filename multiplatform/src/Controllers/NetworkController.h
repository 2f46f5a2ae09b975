#pragma once

#include "MessageReceiver.h"

// The application's door to the hosted service: starts and applies the account look-up of the
// log-in, uploads an e-mail's images, cancels a transfer and owns the task queue that runs them.
class NetworkController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        CloudberthStartGetAccountInfoMessage = 12100,
        ApplyCloudberthAccountInfoMessage = 12101,
        ErrorCloudberthAccountInfoMessage = 12102,
        UploadToCloudberthMessage = 12103,
        CancelTransferMessage = 12107,
        IsConnectedMessage = 12108,
    };
};
