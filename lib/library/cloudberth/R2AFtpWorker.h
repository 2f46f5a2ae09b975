#pragma once

#include "FtpWorkerEngine.h"

// The transfer engine a client creates for itself when none was handed in.
class R2AFtpWorker : public FtpWorkerEngine
{
public:
    explicit R2AFtpWorker(void (*callback)(uint32_t, void *));
    ~R2AFtpWorker() override;
};
