#pragma once

#include "CommTaskerDat_CLOUDBERTH.h"

// Deletes one file or folder (with its content) on the hosted service: one delete request.
class CommTaskerDat_REMOVEFILE_CLOUDBERTH : public CommTaskerDat_CLOUDBERTH
{
public:
    using CommTaskerDat_CLOUDBERTH::CommTaskerDat_CLOUDBERTH;
    ~CommTaskerDat_REMOVEFILE_CLOUDBERTH() override = default;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
};
