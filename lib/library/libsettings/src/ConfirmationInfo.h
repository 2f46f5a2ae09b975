#pragma once

#include "FtpWorkerTypes.h"

#include <string>

// One remembered confirmation answer of a file-transfer client ("TConfirmations").
class ConfirmationInfo
{
public:
    void Set(const std::string &target, ConfirmType type)
    {
        Target = target;
        Type = type;
    }

    std::string Target;
    ConfirmType Type = CT_NONE;
    int IDConfirmation = -1;
};
