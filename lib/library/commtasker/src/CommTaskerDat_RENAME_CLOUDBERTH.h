#pragma once

#include "CommTaskerDat_CLOUDBERTH.h"

// Renames or moves one item on the hosted service with one request; the new path is
// normalised as a remote POSIX path against the task's remote folder.
class CommTaskerDat_RENAME_CLOUDBERTH : public CommTaskerDat_CLOUDBERTH
{
public:
    using CommTaskerDat_CLOUDBERTH::CommTaskerDat_CLOUDBERTH;
    ~CommTaskerDat_RENAME_CLOUDBERTH() override = default;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
};
