#pragma once

#include "CommTaskerDat_CLOUDBERTH.h"

// Upload of a list of local files and folders as one run of the hosted-storage client.
class CommTaskerDat_PUTFILES_CLOUDBERTH : public CommTaskerDat_CLOUDBERTH
{
public:
    using CommTaskerDat_CLOUDBERTH::CommTaskerDat_CLOUDBERTH;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString &text) override;
};
