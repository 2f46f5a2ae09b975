#pragma once

#include "MessageReceiver.h"

#include <string>
#include <vector>

class DispatcherManager;

// The logger's place under 19000 for tests: keeps the message of every 19106 report and
// passes the dispatcher's trace lines by. The test attaches it.
class ErrorLog : public MessageReceiver
{
public:
    explicit ErrorLog(DispatcherManager *dispatcher);

    // All lines, each followed by a line break.
    std::string all() const;

    std::vector<std::string> lines;
};
