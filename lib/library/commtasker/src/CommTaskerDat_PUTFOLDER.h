#pragma once

#include "CommTaskerDat.h"

// Uploads one local folder with its content into the remote folder.
class CommTaskerDat_PUTFOLDER : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;
    ~CommTaskerDat_PUTFOLDER() override = default;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
};
