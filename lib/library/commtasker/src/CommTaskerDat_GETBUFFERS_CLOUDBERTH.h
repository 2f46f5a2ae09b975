#pragma once

#include "CommTaskerDat_GETFILES_CLOUDBERTH.h"

// Download of a list of files of the hosted service into memory.
class CommTaskerDat_GETBUFFERS_CLOUDBERTH : public CommTaskerDat_GETFILES_CLOUDBERTH
{
public:
    using CommTaskerDat_GETFILES_CLOUDBERTH::CommTaskerDat_GETFILES_CLOUDBERTH;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
};
