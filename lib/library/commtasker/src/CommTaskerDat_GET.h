#pragma once

#include "CommTaskerDat.h"

// Download of one remote file to a local file, or into memory when no local path is given.
class CommTaskerDat_GET : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
    wxString GetBatchText() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString &text) override;
};
