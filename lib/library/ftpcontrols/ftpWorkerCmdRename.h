#pragma once

#include "ftpWorkerCmdBase.h"

// Task type 14: renames or moves a remote file; the source path travels in the job's local
// path, the target in its remote name.
class ftpWorkerCmdRename : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdRename(FtpCurlInfo *curlInfo)
        : ftpWorkerCmdBase(curlInfo)
    { }
    ~ftpWorkerCmdRename() override { CleanUp(); }

    bool Exec() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;

    // The FTP target argument: "/" put in front of a relative path with folders.
    static wxString FtpTarget(const wxString &target);
    // An SFTP path: the first "~" replaced by the home folder, made absolute.
    static wxString SftpTarget(const wxString &path, const wxString &home);

private:
    void LogQuotes(const wxString &remove, const wxString &from, const wxString &to);
    bool FindHome();
};
