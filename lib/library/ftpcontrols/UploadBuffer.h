#pragma once

#include <cstdint>
#include <string>
#include <wx/string.h>

class ftpWorkerMsg;

// The bytes of a buffer upload and libcurl's read position in them.
class UploadBuffer
{
public:
    // UTF-8 with the job's option 0x8000 (false when a non-empty text gives no bytes), else UTF-8
    // up to the first NUL.
    bool setBuffer(const wxString &text, ftpWorkerMsg *job);

    std::string bytes;
    const char *position = nullptr;
    uint64_t left = 0;
    ftpWorkerMsg *job = nullptr;
};
