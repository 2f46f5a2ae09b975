#include "MemoryClass.h"

#include "FtpWorkerMessages.h"

#include <cstdlib>

MemoryClass::MemoryClass(ftpWorkerMsg *owner)
    : job(owner)
{ }

MemoryClass::~MemoryClass()
{
    Free();
}

char *MemoryClass::myAlloc(uint64_t newSize)
{
    if (buffer && newSize <= m_capacity)
        return buffer;
    uint64_t capacity = newSize;
    if (buffer && m_capacity * 2 > capacity)
        capacity = m_capacity * 2;
    void *grown = buffer ? std::realloc(buffer, capacity) : std::malloc(capacity);
    if (!grown)
        return nullptr;
    buffer = static_cast<char *>(grown);
    m_capacity = capacity;
    return buffer;
}

void MemoryClass::GetBuffer(wxString *text)
{
    if (!buffer) {
        text->clear();
        return;
    }
    // The whole count: a NUL byte is a character like any other, not the end. The text is
    // made once and swapped in (wxString has no move).
    wxString decoded = wxString::FromUTF8(buffer, size);
    if (!decoded.empty() || size == 0) {
        if (job)
            job->options |= FTPOPT_UTF8;
    } else {
        // Not UTF-8: every byte is a Latin-1 character, so nothing is lost.
        wxString(buffer, wxConvISO8859_1, size).swap(decoded);
    }
    text->swap(decoded);
    Free();
}

void MemoryClass::Free()
{
    std::free(buffer);
    buffer = nullptr;
    size = 0;
    m_capacity = 0;
}
