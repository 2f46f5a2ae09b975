/*
 * Converts between raw bytes and a text that can stand in an SQL literal, holding whichever form
 * is current in one heap buffer. The setters replace the buffer, and the getters convert it on
 * demand, with m_holdsEncoded telling which form it has. A pointer from a getter is therefore good
 * only until the object is next converted, set or cleared. The text starts with an offset that was
 * subtracted from each byte to keep escapes rare.
 */
#include "SqlWrapBinary.h"

#include "SqlWrapException.h"

#include <cstdlib>
#include <cstring>

namespace {

const unsigned char kEscape = 0x01;
const unsigned char kQuote = 0x27;

void throwNoMemory()
{
    throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Cannot allocate memory");
}

// The offset whose use leaves the fewest bytes needing an escape.
unsigned char bestOffset(const unsigned char *in, int count)
{
    int counts[256] = {0};
    for (int i = 0; i < count; ++i)
        ++counts[in[i]];
    int best = count;
    int offset = 0;
    for (int i = 1; i < 256 && best > 0; ++i) {
        // The offset is itself written as the first character, so it must not be a quote; 0 is
        // left out because it would end the text.
        if (i == kQuote)
            continue;
        // Subtracting i turns exactly the bytes i, i+1 and i+0x27 (modulo 256) into 0, 1 and the
        // quote. Each byte counts towards three offsets, so among the 254 candidates one always
        // scores below a nonzero count, and the result is never 0.
        int sum = counts[i] + counts[(i + 1) & 0xff] + counts[(i + kQuote) & 0xff];
        if (sum < best) {
            best = sum;
            offset = i;
        }
    }
    return static_cast<unsigned char>(offset);
}

} // namespace

SqlWrapBinary::SqlWrapBinary()
    : m_buffer(nullptr)
    , m_binaryLength(0)
    , m_bufferSize(0)
    , m_encodedLength(0)
    , m_holdsEncoded(false)
{ }

SqlWrapBinary::~SqlWrapBinary()
{
    clear();
}

void SqlWrapBinary::clear()
{
    free(m_buffer);
    m_buffer = nullptr;
    m_binaryLength = 0;
    m_bufferSize = 0;
    m_encodedLength = 0;
    m_holdsEncoded = false;
}

unsigned char *SqlWrapBinary::allocBuffer(size_t size)
{
    clear();
    m_buffer = static_cast<unsigned char *>(malloc(size));
    if (!m_buffer)
        throwNoMemory();
    m_bufferSize = size;
    return m_buffer;
}

void SqlWrapBinary::setBinary(const unsigned char *bytes, int count)
{
    if (count < 0)
        count = 0;
    // Room for the encoded form, so that encoding can reuse this buffer.
    allocBuffer(static_cast<size_t>(count) * 257 / 254 + 3);
    // The source must not lie in this object's own buffer, which allocBuffer has just freed.
    if (count > 0)
        memcpy(m_buffer, bytes, static_cast<size_t>(count));
    m_binaryLength = count;
    m_holdsEncoded = false;
}

void SqlWrapBinary::setEncoded(const unsigned char *text)
{
    size_t length = strlen(reinterpret_cast<const char *>(text));
    allocBuffer(length + 1);
    memcpy(m_buffer, text, length + 1);
    m_encodedLength = static_cast<int>(length);
    m_holdsEncoded = true;
}

const unsigned char *SqlWrapBinary::getEncoded()
{
    if (!m_holdsEncoded) {
        // Encoding an object with no data still works: the buffer gets 3 bytes and the text is
        // "x".
        if (!m_buffer)
            setBinary(nullptr, 0);
        // Escapes make the output overtake the input, so encoding needs a separate source. The
        // extra byte keeps the request above zero for empty data.
        unsigned char *copy = static_cast<unsigned char *>(malloc(m_binaryLength + 1));
        if (!copy)
            throwNoMemory();
        if (m_binaryLength > 0)
            memcpy(copy, m_buffer, static_cast<size_t>(m_binaryLength));
        m_encodedLength = encode(copy, m_binaryLength, m_buffer);
        free(copy);
        m_holdsEncoded = true;
    }
    return m_buffer;
}

const unsigned char *SqlWrapBinary::getBinary()
{
    // An object never filled, or cleared, returns null here.
    if (m_holdsEncoded) {
        // Decoding never grows the data, so it runs in place.
        m_binaryLength = decode(m_buffer, m_buffer);
        if (m_binaryLength == -1)
            throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Cannot decode binary");
        m_holdsEncoded = false;
    }
    return m_buffer;
}

int SqlWrapBinary::getBinaryLength()
{
    // Decodes first, since the length is known only then; it can throw just as getBinary does.
    getBinary();
    return m_binaryLength;
}

int SqlWrapBinary::encode(const unsigned char *in, int count, unsigned char *out)
{
    if (count <= 0) {
        out[0] = 'x';
        out[1] = 0;
        return 1;
    }
    unsigned char offset = bestOffset(in, count);
    out[0] = offset;
    int j = 1;
    for (int i = 0; i < count; ++i) {
        // The single byte 0x41 gets offset 1 and is stored as 0x01 0x40; decoding adds the 1 back.
        // Both directions wrap modulo 256.
        unsigned char c = static_cast<unsigned char>(in[i] - offset);
        if (c == 0 || c == 1 || c == kQuote) {
            out[j++] = kEscape;
            out[j++] = c == 0 ? 0x01 : c == 1 ? 0x02 : 0x03;
        } else {
            out[j++] = c;
        }
    }
    out[j] = 0;
    return j;
}

int SqlWrapBinary::decode(const unsigned char *in, unsigned char *out)
{
    // Read before the loop, because decoding in place overwrites the first byte.
    unsigned char offset = in[0];
    if (offset == 0)
        return 0;
    int i = 1;
    int j = 0;
    int c;
    while ((c = in[i++]) != 0) {
        if (c == kEscape) {
            // A terminator right after an escape falls through to -1, so the loop never reads past
            // the end of the text.
            c = in[i++];
            if (c == 0x01)
                c = 0;
            else if (c == 0x02)
                c = 1;
            else if (c == 0x03)
                c = kQuote;
            else
                return -1;
        }
        out[j++] = static_cast<unsigned char>(c + offset);
    }
    return j;
}
