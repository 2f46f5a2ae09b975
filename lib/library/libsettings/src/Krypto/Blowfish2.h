#pragma once

#include <cstddef>
#include <cstdint>

// One 64-bit Blowfish block: bytes 0-3 form the left half, 4-7 the right, big-endian.
struct SBlock
{
    SBlock(uint32_t left = 0, uint32_t right = 0)
        : m_uil(left)
        , m_uir(right)
    { }

    uint32_t m_uil;
    uint32_t m_uir;
};

// The Blowfish block cipher (16 rounds, keys of 1 to 56 bytes) with ECB, CBC and 64-bit CFB
// over byte buffers. The chaining block is fixed at construction; every buffer call chains
// from its own copy of it.
class CBlowFish
{
public:
    enum { ECB = 0, CBC = 1, CFB = 2 };

    CBlowFish(const unsigned char *key, size_t keyLength, const SBlock &chain = SBlock());

    void Encrypt(SBlock &block) const;
    void Decrypt(SBlock &block) const;

    void Encrypt(unsigned char *buffer, size_t length, int mode = ECB) const;
    void Decrypt(unsigned char *buffer, size_t length, int mode = ECB) const;
    void Encrypt(const unsigned char *in, unsigned char *out, size_t length, int mode = ECB) const;
    void Decrypt(const unsigned char *in, unsigned char *out, size_t length, int mode = ECB) const;

    static const uint32_t scm_auiInitP[18];
    static const uint32_t scm_auiInitS[4][256];

private:
    uint32_t F(uint32_t x) const;
    static bool CheckLength(size_t length);

    SBlock m_oChain0;
    SBlock m_oChain;
    uint32_t m_auiP[18];
    uint32_t m_auiS[4][256];
};
