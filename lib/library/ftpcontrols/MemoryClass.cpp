#include "MemoryClass.h"

#include "FtpWorkerMessages.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <wx/strconv.h>

namespace {

const uintptr_t kHugePage = 2u << 20;

// A large buffer is asked to be backed by huge pages (where the system leaves that to the
// program): a body of hundreds of megabytes then costs hundreds of page faults, not hundreds of
// thousands. Only whole huge pages inside the buffer are named; the hint changes no contents.
void adviseHugePages(const void *data, size_t bytes)
{
    if (bytes < 4 * kHugePage)
        return;
    const uintptr_t begin = ((uintptr_t)data + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = ((uintptr_t)data + bytes) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

#if wxUSE_UNICODE_WCHAR && wxUSE_STL_BASED_WXSTRING
// A text of `length` characters written by fill(characters) straight into the string's own
// storage: one allocation and one pass, where a conversion through wxString's constructors
// makes the characters in a buffer of their own and copies them again.
template<class Fill> void makeText(wxString &text, size_t length, Fill fill)
{
    text.reserve(length);
    adviseHugePages(text.wc_str(), length * sizeof(wchar_t));
    text.resize(length);
    fill(const_cast<wchar_t *>(text.wc_str()));
}

// The UTF-8 rules of wxWidgets' strict converter (what wxString::FromUTF8 accepts): the lead
// byte gives the length (C0, C1 and F5 to FF lead nothing, nor does a continuation byte), every
// further byte is 10xxxxxx, no sequence is cut off at the end; the character is the value of
// the bits, with no check of its range. NUL is a character like any other.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xC2)
        return 0;
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
}

bool eightAscii(const unsigned char *bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

// The number of characters of bytes as UTF-8; wxCONV_FAILED when they are not UTF-8.
size_t utf8Length(const unsigned char *bytes, size_t size)
{
    size_t count = 0;
    size_t at = 0;
    while (at < size) {
        if (size - at >= 8 && eightAscii(bytes + at)) {
            at += 8;
            count += 8;
            continue;
        }
        const int length = sequenceLength(bytes[at]);
        if (length == 0 || size - at < (size_t)length)
            return wxCONV_FAILED;
        for (int i = 1; i < length; ++i)
            if ((bytes[at + i] & 0xC0) != 0x80)
                return wxCONV_FAILED;
        at += length;
        ++count;
    }
    return count;
}

// The characters of bytes, which utf8Length has found to be UTF-8.
void decodeUtf8(const unsigned char *bytes, size_t size, wchar_t *out)
{
    size_t at = 0;
    while (at < size) {
        if (size - at >= 8 && eightAscii(bytes + at)) {
            for (int i = 0; i < 8; ++i)
                out[i] = bytes[at + i];
            out += 8;
            at += 8;
            continue;
        }
        const unsigned c = bytes[at];
        switch (sequenceLength(c)) {
        case 1:
            *out++ = (wchar_t)c;
            at += 1;
            break;
        case 2:
            *out++ = (wchar_t)(((c & 0x1F) << 6) | (bytes[at + 1] & 0x3F));
            at += 2;
            break;
        case 3:
            *out++ = (wchar_t)(((c & 0x0F) << 12) | ((bytes[at + 1] & 0x3F) << 6)
                               | (bytes[at + 2] & 0x3F));
            at += 3;
            break;
        default:
            *out++ = (wchar_t)(((c & 0x07) << 18) | ((bytes[at + 1] & 0x3F) << 12)
                               | ((bytes[at + 2] & 0x3F) << 6) | (bytes[at + 3] & 0x3F));
            at += 4;
            break;
        }
    }
}
#endif

} // namespace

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

void MemoryClass::reserve(uint64_t bytes)
{
    const uint64_t largest = 1ull << 30;
    if (buffer || bytes == 0 || bytes > largest)
        return;
    buffer = static_cast<char *>(std::malloc(bytes));
    if (!buffer)
        return;
    m_capacity = bytes;
    adviseHugePages(buffer, bytes);
}

void MemoryClass::GetBuffer(wxString *text)
{
    if (!buffer) {
        text->clear();
        return;
    }
#if wxUSE_UNICODE_WCHAR && wxUSE_STL_BASED_WXSTRING
    // The whole count: a NUL byte is a character like any other, not the end. UTF-8 is read
    // by the rules of wxString::FromUTF8, so the same bytes are accepted and give the same
    // characters, in one pass to count and one to write the text.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(buffer);
    const size_t length = utf8Length(bytes, size);
    wxString decoded;
    if (length != wxCONV_FAILED) {
        if (length > 0)
            makeText(decoded, length, [&](wchar_t *out) { decodeUtf8(bytes, size, out); });
        if (job)
            job->options |= FTPOPT_UTF8;
    } else {
        // Not UTF-8: every byte is a Latin-1 character, so nothing is lost.
        makeText(decoded, size, [&](wchar_t *out) {
            for (uint64_t i = 0; i < size; ++i)
                out[i] = bytes[i];
        });
    }
#else
    wxString decoded = wxString::FromUTF8(buffer, size);
    if (!decoded.empty() || size == 0) {
        if (job)
            job->options |= FTPOPT_UTF8;
    } else {
        wxString(buffer, wxConvISO8859_1, size).swap(decoded);
    }
#endif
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
