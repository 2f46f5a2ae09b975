#pragma once

#include "CommTaskerDat_CLOUDBERTH.h"

// Download of one file of the hosted service, to a local folder or into memory.
class CommTaskerDat_GET_CLOUDBERTH : public CommTaskerDat_CLOUDBERTH
{
public:
    using CommTaskerDat_CLOUDBERTH::CommTaskerDat_CLOUDBERTH;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
    wxString GetBatchText() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString &text) override;
};
