#pragma once

#include "ftpWorkerCmdBase.h"

// Task type 18: sets the permissions of the job's remote file; the mode text (three or four
// octal digits) travels in the job's local path.
class ftpWorkerCmdChmod : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdChmod(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBase(curlInfo)
    { }
    ~ftpWorkerCmdChmod() override { CleanUp(); }

    bool Exec() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;

    static bool IsModeText(const wxString &mode);

private:
    bool CheckMode();
};
