#pragma once

#include "CommTaskerDat.h"

// Changes the permissions of one remote item (the operation text holds the octal mode).
class CommTaskerDat_CHMOD : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;
    ~CommTaskerDat_CHMOD() override = default;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
};
