#pragma once

#include "CommTaskerDat.h"

// Renames or moves one remote item: old path = remote folder + local name, new path = the
// remote name.
class CommTaskerDat_RENAME : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;
    ~CommTaskerDat_RENAME() override = default;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
    // Fills a rename result from the old and the new path: "chg" with the new name when both
    // lie in the same folder, else "del" with the old folder; the item is the old name.
    static void FillMoveResult(JobReadyInfo *info, const wxString &oldPath,
                               const wxString &newPath);
};
