#pragma once

#include "ftpWorkerCmdBase.h"

// Task type 19: the listing of the job's remote folder as text, into the job's result text or
// a caller's text (nested runs of the folder walks, refreshes and information runs).
class ftpWorkerCmdRdir : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdRdir(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBase(curlInfo)
    { }
    ~ftpWorkerCmdRdir() override { CleanUp(); }

    // Extra arguments of the listing command and where the listing goes (null: the result text).
    void SetListing(const wxString &extraArgs, wxString *output)
    {
        m_extraArgs = extraArgs;
        m_output = output;
    }
    bool Exec() override;

private:
    wxString m_extraArgs;
    wxString *m_output = nullptr;
};
