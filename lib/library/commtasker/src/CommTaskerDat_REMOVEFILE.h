#pragma once

#include "CommTaskerDat.h"

// Deletes one remote file with one engine job; reports one "del" result when it worked.
class CommTaskerDat_REMOVEFILE : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;
    ~CommTaskerDat_REMOVEFILE() override = default;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
};
