#pragma once

#include "CommTaskerDat_CLOUDBERTH.h"

// Listing of a hosted folder, and the account look-up (empty folder, no account).
class CommTaskerDat_RDIR_CLOUDBERTH : public CommTaskerDat_CLOUDBERTH
{
public:
    using CommTaskerDat_CLOUDBERTH::CommTaskerDat_CLOUDBERTH;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override { return CommTaskerDat::IsOk(); }
    int HandleCompletedJobMsg() override;
    void ParseDirListing(ftpWorkerMsg *job) override;

private:
    void FallBackToAccount(Rudi2Vez *client);
};
