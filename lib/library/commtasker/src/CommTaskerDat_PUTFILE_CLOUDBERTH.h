#pragma once

#include "CommTaskerDat_CLOUDBERTH.h"

// Upload of one local file, or of the task's result text, as one run of the hosted client.
class CommTaskerDat_PUTFILE_CLOUDBERTH : public CommTaskerDat_CLOUDBERTH
{
public:
    using CommTaskerDat_CLOUDBERTH::CommTaskerDat_CLOUDBERTH;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    wxString GetDisplayName(bool full) override;
};
