#pragma once

#include "MessageReceiver.h"

#include <string>

// Reports the hosted-service images the editor page uses, in the shape of the resources
// controller's own in-use answers.
class BrightfenResourcesController : public MessageReceiver
{
public:
    enum MessageType {
        CheckBrightfenResourcesInUseMessage = 46100,
        GetBrightfenResourcesInUseMessage = 46101,
    };

    explicit BrightfenResourcesController(DispatcherManager *dispatcher);

    std::string CheckBrightfenResourcesInUse(const std::string &request);
    std::string GetBrightfenResourcesInUse(const std::string &request);
};
