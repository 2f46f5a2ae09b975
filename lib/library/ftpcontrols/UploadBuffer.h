#pragma once

#include <cstdint>
#include <string>
#include <wx/string.h>

class ftpWorkerMsg;

// The bytes of a buffer upload and libcurl's read position in them.
class UploadBuffer
{
public:
    // The whole text as UTF-8 (NUL characters included), whether or not the job has option
    // 0x8000; false, with no bytes, when a non-empty text gives no bytes.
    bool setBuffer(const wxString &text, ftpWorkerMsg *job);

    std::string bytes;
    const char *position = nullptr;
    uint64_t left = 0;
    ftpWorkerMsg *job = nullptr;
};
