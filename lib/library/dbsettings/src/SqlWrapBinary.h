#pragma once

#include <cstddef>

// Byte data carried inside SQL text: encodes bytes as a zero-terminated text free of NUL and
// single-quote bytes (so it can stand inside a string literal) and decodes it back.
class SqlWrapBinary
{
public:
    SqlWrapBinary();
    ~SqlWrapBinary();
    SqlWrapBinary(const SqlWrapBinary &) = delete;
    SqlWrapBinary &operator=(const SqlWrapBinary &) = delete;

    void setBinary(const unsigned char *bytes, int count);
    void setEncoded(const unsigned char *text);

    const unsigned char *getEncoded();
    const unsigned char *getBinary();
    int getBinaryLength();

    void clear();

    // The codec itself. encode writes into out (room for count*257/254 + 3 bytes) and returns
    // the text length without its terminating zero; decode returns the byte count, or -1 for a
    // malformed text. decode may work in place (in == out).
    static int encode(const unsigned char *in, int count, unsigned char *out);
    static int decode(const unsigned char *in, unsigned char *out);

private:
    unsigned char *allocBuffer(size_t size);

    unsigned char *m_buffer;
    int m_binaryLength;
    size_t m_bufferSize;
    int m_encodedLength;
    bool m_holdsEncoded;
};
