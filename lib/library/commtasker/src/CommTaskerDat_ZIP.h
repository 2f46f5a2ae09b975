#pragma once

#include "CommTaskerDat.h"

class MyStreamObject;

// Downloads remote files and folders straight into one local ZIP archive: one engine job per
// list entry, all writing into the task's archive writer.
//
// The writer outlives the task while engine jobs still hold it (a cancelled job may still be
// running): it is closed at once and freed once no job uses it any more.
class CommTaskerDat_ZIP : public CommTaskerDat
{
public:
    using CommTaskerDat::CommTaskerDat;
    ~CommTaskerDat_ZIP() override;

    int DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy) override;
    bool IsOk() override;
    int HandleCompletedJobMsg() override;
    int HandleQueuedFtpJobMsg() override;
    int HandleStartedFtpJobMsg() override;
    wxString GetBatchText() override;
    bool GetDisplayName(unsigned long job, wxString &text) override;

    void ReleaseZip();
    // Frees closed writers of this engine that no job uses any more.
    static void SweepRetired(FtpWorkerEngine *engine);
    // Closed writers still waiting for their jobs to leave the engine.
    static size_t RetiredCount();

private:
    MyStreamObject *m_zip = nullptr;
};
