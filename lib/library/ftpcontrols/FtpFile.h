#pragma once

#include <cstdio>
#include <wx/string.h>

class ftpWorkerMsg;

// The local file of a command run: opened lazily by the data functions, closed by CleanUp.
class FtpFile
{
public:
    FtpFile() = default;
    ~FtpFile() { Close(); }
    FtpFile(const FtpFile &) = delete;
    FtpFile &operator=(const FtpFile &) = delete;

    bool IsOpened() const { return file != nullptr; }
    bool Open(const char *mode)
    {
        Close();
        file = std::fopen(name.utf8_str(), mode);
        return file != nullptr;
    }
    void Close()
    {
        if (file)
            std::fclose(file);
        file = nullptr;
    }

    wxString name;
    FILE *file = nullptr;
    ftpWorkerMsg *job = nullptr;
};
