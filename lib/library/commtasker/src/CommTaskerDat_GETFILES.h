#pragma once

#include "CommTaskerDat.h"

// Download of a list of remote files and folders into a local folder, one job each.
class CommTaskerDat_GETFILES : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
    int HandleQueuedFtpJobMsg() override;
    int HandleProgressFtpJobMsg() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString &text) override;

protected:
    // Builds and queues one job per entry (into memory when `buffers`); 0 on a refused entry.
    int QueueEntries(CommTasker *tasker, ServerInfo *server, const wxString &proxy, bool buffers);
    // Refuses the entry: the text as result and fail text, state 6, its job not queued.
    int Refuse(const wxString &text);
    // The local file of a file entry, or empty when it would leave the local folder.
    wxString LocalPathOf(const FtpFileInfo &entry);
    // The local target of a folder entry: the local folder and the folder's name.
    wxString LocalFolderOf(const FtpFileInfo &entry);
};
