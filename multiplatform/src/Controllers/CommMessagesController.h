#pragma once

#include "MessageReceiver.h"

// Owns the timed progress texts shown in the transfer dialog while an e-mail is published,
// exported or sent: picks the script of a run, walks through it and starts the next stage
// when the run has succeeded.
class CommMessagesController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        InitCommunicationMessagesMessage = 45100,
        StartCommunicationMessage = 45101,
        StopCommunicationMessage = 45102,
        SuccessCommunicationMessage = 45103,
        ShowEndSuccessMessage = 45104,
        ShowEndErrorMessage = 45105,
        GetNextCommMessageMessage = 45106,
        PrintCommMessageMessage = 45107,
        IsLastCommMessageMessage = 45108,
    };
};
