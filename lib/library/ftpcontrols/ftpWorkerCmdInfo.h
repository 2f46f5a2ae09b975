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
    // The size the server reports for `name` in the job's folder (SIZE on FTP, a stat on
    // SFTP); -1 when it gives none.
    int64_t SizeOf(const wxString &name);
    int State() const { return m_state; }

private:
    void GetInfoDirect();
    void GetInfoFromListing();
    // One request on the name without a body: libcurl's TYPE I and SIZE (FTP), or its stat
    // with the time (`time`, SFTP).
    CURLcode Probe(const wxString &name, bool time, int64_t *size, int64_t *seconds);
    // FTP: one body-less request on the folder whose pre-quote command is `verb name`; the
    // replies are captured.
    CURLcode Ask(const wxString &verb, const wxString &name);
    // Size of the temporary-name file; -1 when absent.
    int64_t TempSize();
    // MDTM of the job's name in seconds since 1970; -1 when refused or unreadable.
    int64_t AskTime();

    bool m_update = false;
    int64_t *m_sizeTarget = nullptr;
    int64_t m_tempSize = 0;
    wxDateTime *m_timeTarget = nullptr;
    int m_state = 0;
};
