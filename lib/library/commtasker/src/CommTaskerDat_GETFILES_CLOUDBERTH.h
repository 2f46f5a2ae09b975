#pragma once

#include "CommTaskerDat_CLOUDBERTH.h"

// Download of a list of files and folders of the hosted service as one run of the client.
class CommTaskerDat_GETFILES_CLOUDBERTH : public CommTaskerDat_CLOUDBERTH
{
public:
    using CommTaskerDat_CLOUDBERTH::CommTaskerDat_CLOUDBERTH;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString &text) override;

    // The run's list: {"files":[...]} built by hand, names escaped as JSON strings; an
    // entry's raw-data flag asks for its buffer unconverted.
    static wxString BuildList(const FileInfoList &entries, bool buffers);

protected:
    int StartDownload(CommTasker *tasker, bool buffers);
    void AddResultOf(JobReadyInfo *info);
};
