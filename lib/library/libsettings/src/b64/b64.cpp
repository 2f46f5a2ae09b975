/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time. Encoding can
 * break the text into lines with CR LF, and decoding skips such breaks. With a null dest both
 * directions only return a buffer size, exact for encoding and an upper bound for decoding. The
 * outcome is reported through an optional status code, for which a text can be looked up.
 */
#include "b64.h"

#include <cassert>
#include <cstring>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Gives the characters per line, where 0 means no breaks. A negative lineLen selects 64. The
// length must be a multiple of 4, since the encoder compares it with a count that grows by 4.
int LineLength(unsigned flags, int lineLen)
{
    switch (flags & B64_F_LINE_LEN_MASK) {
    case B64_F_LINE_LEN_USE_PARAM:
        if (lineLen < 0)
            return 64;
        assert(lineLen % 4 == 0);
        return lineLen;
    case B64_F_LINE_LEN_INFINITE:
        return 0;
    case B64_F_LINE_LEN_64:
        return 64;
    case B64_F_LINE_LEN_76:
        return 76;
    default:
        assert(!"invalid line length flag");
        return 0;
    }
}

// Takes one to three bytes; missing ones count as zero and their characters become '='. The single
// byte 77 ('M') gives the indexes 19 and 16, so the result is "TQ==".
void EncodeGroup(const unsigned char *in, size_t count, char *out)
{
    unsigned char group[3] = {0, 0, 0};
    memcpy(group, in, count);
    out[0] = kAlphabet[group[0] >> 2];
    out[1] = kAlphabet[((group[0] & 0x03) << 4) | (group[1] >> 4)];
    out[2] = kAlphabet[((group[1] & 0x0f) << 2) | (group[2] >> 6)];
    out[3] = kAlphabet[group[2] & 0x3f];
    if (count < 3)
        out[3] = '=';
    if (count < 2)
        out[2] = '=';
}

size_t EncodedLength(size_t srcSize, int lineLen)
{
    // Rounds up to whole groups, then adds two characters for each break between lines. For 49
    // bytes at 64 per line: 17 groups make 68 characters on two lines, one break, 70 in all. 48
    // bytes fill one line exactly and get no break.
    size_t total = 4 * ((srcSize + 2) / 3);
    if (lineLen > 0 && total > 0)
        total += 2 * ((total + lineLen - 1) / lineLen - 1);
    return total;
}

} // namespace

size_t b64_encode(const void *src, size_t srcSize, char *dest, size_t destLen)
{
    B64_RC rc;
    return b64_encode2(src, srcSize, dest, destLen, B64_F_LINE_LEN_INFINITE, 0, &rc);
}

// Returns the number of characters written, or 0 when dest is too small. No terminating zero is
// written or counted.
size_t b64_encode2(const void *src, size_t srcSize, char *dest, size_t destLen, unsigned flags,
                   int lineLen, B64_RC *rc)
{
    B64_RC dummy;
    if (!rc)
        rc = &dummy;
    int line = LineLength(flags, lineLen);
    size_t total = EncodedLength(srcSize, line);
    *rc = B64_RC_OK;
    if (!dest)
        return total;
    if (destLen < total) {
        *rc = B64_RC_INSUFFICIENT_BUFFER;
        return 0;
    }

    const unsigned char *in = static_cast<const unsigned char *>(src);
    char *out = dest;
    int onLine = 0;
    for (size_t pos = 0; pos < srcSize; pos += 3) {
        size_t count = srcSize - pos < 3 ? srcSize - pos : 3;
        EncodeGroup(in + pos, count, out);
        out += 4;
        onLine += 4;
        // A break only between lines: never after the last group.
        if (line > 0 && onLine == line && pos + 3 < srcSize) {
            *out++ = '\r';
            *out++ = '\n';
            onLine = 0;
        }
    }
    return total;
}

// With flags 0, characters outside the alphabet are skipped instead of stopping the decoding.
size_t b64_decode(const char *src, size_t srcLen, void *dest, size_t destSize)
{
    B64_RC rc;
    const char *bad;
    return b64_decode2(src, srcLen, dest, destSize, 0, &bad, &rc);
}

size_t b64_decode2(const char *src, size_t srcLen, void *dest, size_t destSize, unsigned flags,
                   const char **badChar, B64_RC *rc)
{
    B64_RC dummyRc;
    const char *dummyBad;
    if (!rc)
        rc = &dummyRc;
    if (!badChar)
        badChar = &dummyBad;
    *rc = B64_RC_OK;
    *badChar = nullptr;

    // Counts every input character, line breaks and padding included, so it can exceed the result:
    // "TQ==" asks for 3 bytes and yields 1. A dest smaller than this is refused even if the
    // decoded bytes would fit.
    size_t reserve = 3 * ((srcLen + 3) / 4);
    if (!dest)
        return reserve;
    if (destSize < reserve) {
        *rc = B64_RC_INSUFFICIENT_BUFFER;
        return 0;
    }

    unsigned char *out = static_cast<unsigned char *>(dest);
    size_t written = 0;
    int group[4];
    int filled = 0;
    int padding = 0;
    for (size_t i = 0; i < srcLen; ++i) {
        char c = src[i];
        int value = AlphabetValue(c);
        if (c == '=') {
            // Padding fills its place in the group as zero bits, and the count decides below how
            // many bytes the group yields.
            value = 0;
            ++padding;
        } else if (value >= 0) {
            padding = 0;
        } else if (c == '\r' || c == '\n') {
            continue;
        } else {
            // Blanks and other foreign characters have separate stop flags. When the matching flag
            // is set, decoding ends with 0 and badChar points at the character.
            bool blank = c == 8 || c == 9 || c == 11 || c == ' ';
            unsigned stopFlag = blank ? B64_F_STOP_ON_BAD_CHAR : B64_F_STOP_ON_UNKNOWN_CHAR;
            if (flags & stopFlag) {
                *rc = B64_RC_DATA_ERROR;
                *badChar = src + i;
                return 0;
            }
            continue;
        }
        group[filled++] = value;
        if (filled < 4)
            continue;
        filled = 0;
        // Four 6-bit values make up to three bytes: "TWE=" has the values 19, 22, 4 and 0 with one
        // padding character, giving 77 and 97 ("Ma"). A padded group ends the decoding, and input
        // after it is not looked at.
        out[written++] = static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4));
        if (padding == 2)
            break;
        out[written++] = static_cast<unsigned char>(((group[1] & 0x0f) << 4) | (group[2] >> 2));
        if (padding == 1)
            break;
        out[written++] = static_cast<unsigned char>(((group[2] & 0x03) << 6) | group[3]);
        if (padding != 0)
            break;
    }
    return written;
}

namespace {
struct ErrorText
{
    B64_RC code;
    const char *text;
};
const ErrorText kErrors[] = {
        {B64_RC_OK, "Operation was successful"},
        {B64_RC_INSUFFICIENT_BUFFER, "The given translation buffer was not of sufficient size"},
        {B64_RC_TRUNCATED_INPUT,
         "The input did not represent a fully formed stream of octet couplings"},
        {B64_RC_DATA_ERROR, "Invalid data"},
};
} // namespace

const char *b64_getErrorString(B64_RC code)
{
    for (const ErrorText &e : kErrors)
        if (e.code == code)
            return e.text;
    // A code without an entry gives an empty string, not null, so b64_getErrorStringLength can
    // measure the result directly.
    return "";
}

size_t b64_getErrorStringLength(B64_RC code)
{
    return strlen(b64_getErrorString(code));
}
