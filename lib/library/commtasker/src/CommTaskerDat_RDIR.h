#pragma once

#include "CommTaskerDat.h"

// Listing of a remote folder through the transfer engine (one job).
class CommTaskerDat_RDIR : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override { return CommTaskerDat::IsOk(); }
    int HandleCompletedJobMsg() override;
};
