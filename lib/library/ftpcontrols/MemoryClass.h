#pragma once

#include <cstdint>
#include <wx/string.h>

class ftpWorkerMsg;

// Growable receive buffer of a job: the bytes exactly as they arrived (any value, NUL
// included), always followed by one NUL after data arrived. A caller that wants the bytes reads
// `buffer` and `size`; text is made only when asked for with GetBuffer.
class MemoryClass
{
public:
    explicit MemoryClass(ftpWorkerMsg *owner = nullptr);
    ~MemoryClass();
    MemoryClass(const MemoryClass &) = delete;
    MemoryClass &operator=(const MemoryClass &) = delete;

    // Grows the buffer to `newSize` bytes; null (buffer unchanged) when memory runs out.
    char *myAlloc(uint64_t newSize);
    // Before any data: room for `bytes` bytes (the length an answer announced) taken at once,
    // so a large body is neither moved nor grown page by page. Nothing happens for a length
    // beyond 1 GiB or when memory runs out: the buffer then grows as data arrives.
    void reserve(uint64_t bytes);
    // Hands all `size` bytes over as text (UTF-8, which marks the job's texts as UTF-8, else
    // ISO-8859-1) straight into *text, and frees them.
    void GetBuffer(wxString *text);
    void Free();

    char *buffer = nullptr;
    uint64_t size = 0;
    ftpWorkerMsg *job = nullptr;

private:
    // Allocated bytes; grows geometrically so a large download is not copied per chunk.
    uint64_t m_capacity = 0;
};
