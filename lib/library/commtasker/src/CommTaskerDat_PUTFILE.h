#pragma once

#include "CommTaskerDat.h"

// Upload of one local file, or of the task's result text, to one remote file.
class CommTaskerDat_PUTFILE : public CommTaskerDat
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
