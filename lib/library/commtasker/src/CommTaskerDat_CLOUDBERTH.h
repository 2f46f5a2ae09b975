#pragma once

#include "CommTaskerDat.h"

#include <wx/datetime.h>

class Rudi2Vez;

// Base of every task on the hosted service: the client runs the work and reports through
// the queue's callbacks; this turns the reports into counts, results and the end state.
class CommTaskerDat_CLOUDBERTH : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;

    int CancelTransfer(unsigned long job) override;
    bool IsCloudberth() override { return true; }
    int HandleCompletedJobMsg() override;
    int HandleQueuedFtpJobMsg() override;
    int HandleProgressFtpJobMsg() override;
    int GetActiveJobCount() override;
    int GetFinishedJobCount() override;
    int GetTotalJobCount() override;
    void RegisterJobNumber(unsigned long job) override;
    double GetTaskSpeed() override;
    wxString GetFailMessage() override;
    void UpdateMyStats(int kind) override;
    void UpdateFileListEntry(JobReadyInfo *info);

    // The path of a result made relative to the task's remote folder.
    static wxString RelativePath(const wxString &remoteFolder, const wxString &path);

protected:
    Rudi2Vez *Client();
    // The queue's client when it is signed in and free for a run; otherwise null, with the
    // reason as result text and fail text (severity 2) and error code -5.
    Rudi2Vez *ReadyClient(CommTasker *tasker);

    time_t m_startTime = 0;
    int m_finishedItems = 0;
};
