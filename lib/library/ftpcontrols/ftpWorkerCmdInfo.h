#pragma once

#include "ftpWorkerCmdBase.h"

#include <cstdint>

// Task type 8: whether the job's remote name exists in its remote folder and, when the server
// tells, its size and modification time; asks the server directly and falls back to a listing.
// Answers (the state): 1 the check failed, 2 absent, 3 exists, 4 exists with size and time.
class ftpWorkerCmdInfo : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdInfo(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBase(curlInfo)
    { }
    ~ftpWorkerCmdInfo() override { CleanUp(); }

    int GetInfo(bool update, int64_t *size, wxDateTime *time);
    int ExistsFolder();
    bool Exec() override;
    int State() const { return m_state; }

private:
    void GetInfoDirect();
    void GetInfoFromListing();
    // One request on the name without a body: libcurl's MDTM (with `time`), TYPE I and SIZE.
    CURLcode Probe(const wxString &name, bool time, int64_t *size, int64_t *seconds);

    bool m_update = false;
    int64_t *m_sizeTarget = nullptr;
    int64_t m_tempSize = 0;
    wxDateTime *m_timeTarget = nullptr;
    int m_state = 0;
};
