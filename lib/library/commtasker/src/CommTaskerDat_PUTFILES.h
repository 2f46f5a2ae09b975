#pragma once

#include "CommTaskerDat.h"

// Upload of a list of local files and folders through the transfer engine, one job each.
class CommTaskerDat_PUTFILES : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
    int HandleProgressFtpJobMsg() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString &text) override;
};
