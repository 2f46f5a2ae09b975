#pragma once

#include "CommTaskerDat.h"

// Makes one remote folder with one engine job; an existing folder ends it with a warning.
class CommTaskerDat_PUTNEWDIR : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;
    ~CommTaskerDat_PUTNEWDIR() override = default;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
};
