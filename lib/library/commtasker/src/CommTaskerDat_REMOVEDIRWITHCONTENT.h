#pragma once

#include "CommTaskerDat.h"

// Removes one remote folder with everything in it (one engine job that walks the tree).
class CommTaskerDat_REMOVEDIRWITHCONTENT : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;
    ~CommTaskerDat_REMOVEDIRWITHCONTENT() override = default;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
    int HandleProgressFtpJobMsg() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString &text) override;
    bool GetDisplayDetails(unsigned long job, wxString &text) override;
    void UpdateMyStats(int kind) override;
};
