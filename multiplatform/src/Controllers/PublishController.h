#pragma once

#include "MessageReceiver.h"

// Publishes an e-mail: uploads the images it uses to the user's hosted web address while the
// transfer dialog shows the progress, has the e-mail HTML rewritten to point at them and ends
// the road with the success dialog, the SMTP send or a failure offering Retry.
class PublishController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        StartUploadMessage = 23100,
        CancelUploadMessage = 23101,
        RefreshUploadUIMessage = 23102,
        SuccessUploadUIMessage = 23103,
        ErrorUploadUIMessage = 23104,
        FinishedProgressUIMessage = 23105,
        CheckSuccessNeedToBeShownMessage = 23106,
    };
};
