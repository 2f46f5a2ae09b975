#pragma once

#include "CommTaskerDat.h"

#include <wx/datetime.h>

class Rudi2Vez;
struct SSyncData;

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
    // reason as fail text (severity 2), as result text when `setResultText`, and error
    // code -5.
    Rudi2Vez *ReadyClient(CommTasker *tasker, bool setResultText = true);
    // Starts `run` for the task's account and id; gives the client's answer. A refusal is
    // kept as error code and as fail text of `severity`.
    int StartRun(Rudi2Vez *client, SSyncData &run, COMMTAS_RESCODE severity);
    // The queue's client for a single request of the task (owner recorded); may be null.
    Rudi2Vez *RequestClient(CommTasker *tasker);
    // 1 when the client took the request; otherwise keeps its refusal (error code -4, fail
    // text of `severity`) and gives 0.
    int RequestTaken(int result, COMMTAS_RESCODE severity = 3);
    // Whether the answer to a single request is an error: the queue records one as a
    // failure text of severity 3.
    bool AnswerRefused() const { return m_jobDataCode == 4 || m_severity >= 3; }

    time_t m_startTime = 0;
    int m_finishedItems = 0;
};
