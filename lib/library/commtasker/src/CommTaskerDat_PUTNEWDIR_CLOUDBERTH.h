#pragma once

#include "CommTaskerDat_CLOUDBERTH.h"

// Makes one folder on the hosted service (parents included) with one request.
class CommTaskerDat_PUTNEWDIR_CLOUDBERTH : public CommTaskerDat_CLOUDBERTH
{
public:
    using CommTaskerDat_CLOUDBERTH::CommTaskerDat_CLOUDBERTH;
    ~CommTaskerDat_PUTNEWDIR_CLOUDBERTH() override = default;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
};
