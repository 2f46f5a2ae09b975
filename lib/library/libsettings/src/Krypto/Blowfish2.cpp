/*
 * Builds a key-dependent Blowfish cipher and runs it over byte buffers. The constructor mixes the
 * key into the object's own tables, which the const methods afterwards only read. The buffer calls
 * load eight bytes at a time into an SBlock, pass it through the single-block Encrypt or Decrypt
 * as the mode requires, and store the result. The in-place calls forward to the two-buffer ones
 * with the same pointer twice.
 */
#include "Blowfish2.h"

#include <cstdio>
#include <cstring>

namespace {

const size_t kMaxKeyBytes = 56;

// The casts come before the shifts because a byte promotes to signed int, where 0x80 << 24 would
// not fit.
SBlock BytesToBlock(const unsigned char *p)
{
    return SBlock((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3],
                  (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7]);
}

void BlockToBytes(const SBlock &b, unsigned char *p)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(b.m_uil >> (24 - 8 * i));
        p[4 + i] = static_cast<unsigned char>(b.m_uir >> (24 - 8 * i));
    }
}

SBlock Xor(const SBlock &a, const SBlock &b)
{
    return SBlock(a.m_uil ^ b.m_uil, a.m_uir ^ b.m_uir);
}

} // namespace

CBlowFish::CBlowFish(const unsigned char *key, size_t keyLength, const SBlock &chain)
    : m_oChain0(chain)
    , m_oChain(chain)
{
    // The key schedule overwrites its tables, so each object works on a copy of the shared initial
    // ones.
    memcpy(m_auiP, scm_auiInitP, sizeof(m_auiP));
    memcpy(m_auiS, scm_auiInitS, sizeof(m_auiS));
    if (keyLength == 0 || key == nullptr) {
        // No key bytes to mix in: the cipher keeps the initial tables.
        fputs("Incorrect key length", stderr);
        return;
    }
    if (keyLength > kMaxKeyBytes)
        keyLength = kMaxKeyBytes;

    // The key repeats until 72 bytes are used: with a 5-byte key the first word takes bytes 0, 1,
    // 2, 3 and the second 4, 0, 1, 2.
    size_t j = 0;
    for (uint32_t &word : m_auiP) {
        uint32_t data = 0;
        for (int k = 0; k < 4; ++k) {
            data = (data << 8) | key[j];
            j = (j + 1) % keyLength;
        }
        word ^= data;
    }

    // Each result feeds the next call and replaces two table words at once, so later calls already
    // run on changed tables. The order, m_auiP before m_auiS, is part of the cipher.
    SBlock block;
    for (int i = 0; i < 18; i += 2) {
        Encrypt(block);
        m_auiP[i] = block.m_uil;
        m_auiP[i + 1] = block.m_uir;
    }
    for (auto &box : m_auiS) {
        for (int i = 0; i < 256; i += 2) {
            Encrypt(block);
            box[i] = block.m_uil;
            box[i + 1] = block.m_uir;
        }
    }
}

uint32_t CBlowFish::F(uint32_t x) const
{
    return ((m_auiS[0][x >> 24] + m_auiS[1][(x >> 16) & 0xFF]) ^ m_auiS[2][(x >> 8) & 0xFF])
            + m_auiS[3][x & 0xFF];
}

void CBlowFish::Encrypt(SBlock &block) const
{
    uint32_t l = block.m_uil;
    uint32_t r = block.m_uir;
    // Two rounds per pass with the halves exchanging roles, which saves a swap after each round;
    // the crossed assignment after the loop accounts for it.
    for (int i = 0; i < 16; i += 2) {
        l ^= m_auiP[i];
        r ^= F(l);
        r ^= m_auiP[i + 1];
        l ^= F(r);
    }
    block.m_uil = r ^ m_auiP[17];
    block.m_uir = l ^ m_auiP[16];
}

void CBlowFish::Decrypt(SBlock &block) const
{
    uint32_t l = block.m_uil;
    uint32_t r = block.m_uir;
    // The same network with m_auiP read backwards: the loop uses entries 17 down to 2 and leaves 0
    // and 1 for the output.
    for (int i = 17; i > 1; i -= 2) {
        l ^= m_auiP[i];
        r ^= F(l);
        r ^= m_auiP[i - 1];
        l ^= F(r);
    }
    block.m_uil = r ^ m_auiP[0];
    block.m_uir = l ^ m_auiP[1];
}

bool CBlowFish::CheckLength(size_t length)
{
    if (length == 0 || length % 8 != 0) {
        fputs("Incorrect buffer length", stdout);
        return false;
    }
    return true;
}

void CBlowFish::Encrypt(unsigned char *buffer, size_t length, int mode) const
{
    Encrypt(buffer, buffer, length, mode);
}

void CBlowFish::Decrypt(unsigned char *buffer, size_t length, int mode) const
{
    Decrypt(buffer, buffer, length, mode);
}

void CBlowFish::Encrypt(const unsigned char *in, unsigned char *out, size_t length, int mode) const
{
    CheckLength(length);
    // Each call starts again from the same block, so in CBC or CFB a message must go through in
    // one call; two halves would give other bytes than the whole.
    SBlock chain = m_oChain;
    for (size_t pos = 0; pos + 8 <= length; pos += 8) {
        SBlock block = BytesToBlock(in + pos);
        if (mode == CBC) {
            block = Xor(block, chain);
            Encrypt(block);
            chain = block;
        } else if (mode == CFB) {
            SBlock key = chain;
            Encrypt(key);
            block = Xor(block, key);
            chain = block;
        } else {
            Encrypt(block);
        }
        BlockToBytes(block, out + pos);
    }
}

void CBlowFish::Decrypt(const unsigned char *in, unsigned char *out, size_t length, int mode) const
{
    CheckLength(length);
    SBlock chain = m_oChain;
    for (size_t pos = 0; pos + 8 <= length; pos += 8) {
        // The cipher block is kept because it chains into the next one, and with in == out the
        // buffer is overwritten by then.
        SBlock input = BytesToBlock(in + pos);
        SBlock block = input;
        if (mode == CBC) {
            Decrypt(block);
            block = Xor(block, chain);
            chain = input;
        } else if (mode == CFB) {
            SBlock key = chain;
            // CFB runs the cipher forwards in both directions, as it only produces the mask to XOR
            // with.
            Encrypt(key);
            block = Xor(input, key);
            chain = input;
        } else {
            Decrypt(block);
        }
        BlockToBytes(block, out + pos);
    }
}
