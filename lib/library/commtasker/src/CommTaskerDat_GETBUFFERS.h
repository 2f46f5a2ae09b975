#pragma once

#include "CommTaskerDat_GETFILES.h"

// Download of a list of remote files into memory, one job each.
class CommTaskerDat_GETBUFFERS : public CommTaskerDat_GETFILES
{
public:
    using CommTaskerDat_GETFILES::CommTaskerDat_GETFILES;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
};
