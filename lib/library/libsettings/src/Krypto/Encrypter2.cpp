/*
 * Turns text into Base64 cipher text and back by joining CBlowFish with the b64 functions. An
 * empty string key leaves the object without a cipher, and both directions then return an empty
 * string. Encrypt pads, enciphers and encodes; DeEncrypt takes the steps in reverse and ends the
 * text at the first pad byte.
 */
#include "Encrypter2.h"

#include "../b64/b64.h"
#include "Blowfish2.h"

#include <vector>

namespace {
const unsigned char kPad = 0x03;
}

CEncrypter2::CEncrypter2(const std::string &key)
    : m_key(key)
{
    if (!key.empty())
        m_cipher = std::make_unique<CBlowFish>(reinterpret_cast<const unsigned char *>(key.data()),
                                               key.size());
}

CEncrypter2::CEncrypter2(const unsigned char *key, size_t length)
    : m_key(reinterpret_cast<const char *>(key), length)
    , m_cipher(std::make_unique<CBlowFish>(key, length))
{ }

// Defined here because unique_ptr needs the complete CBlowFish, which the header only
// forward-declares.
CEncrypter2::~CEncrypter2() = default;

std::string CEncrypter2::Encrypt(const std::string &text) const
{
    if (!m_cipher || text.empty())
        return std::string();
    // Always 1 to 8 pad bytes, so the cipher text never ends on a text byte.
    size_t padded = text.size() + 8 - text.size() % 8;
    // A 3-byte text fills 8 bytes, an 8-byte text 16.
    std::vector<unsigned char> buffer(padded, kPad);
    std::copy(text.begin(), text.end(), buffer.begin());
    m_cipher->Encrypt(buffer.data(), buffer.size(), CBlowFish::CFB);

    // The call without a destination gives the room to reserve, the second call the final length.
    std::string out(b64_encode(buffer.data(), buffer.size(), nullptr, 0), '\0');
    out.resize(b64_encode(buffer.data(), buffer.size(), &out[0], out.size()));
    return out;
}

std::string CEncrypter2::DeEncrypt(const std::string &cipherText) const
{
    if (!m_cipher || cipherText.empty())
        return std::string();
    size_t reserve = b64_decode(cipherText.data(), cipherText.size(), nullptr, 0);
    std::vector<unsigned char> buffer(reserve + 8);
    size_t decoded = b64_decode(cipherText.data(), cipherText.size(), buffer.data(), reserve);
    if (decoded == 0)
        return std::string();
    // Rounds up to whole blocks, 13 bytes to 16 for example; the 8 spare bytes in the buffer make
    // room for this.
    size_t padded = (decoded + 7) / 8 * 8;
    std::fill(buffer.begin() + decoded, buffer.begin() + padded, kPad);
    m_cipher->Decrypt(buffer.data(), padded, CBlowFish::CFB);

    size_t length = decoded - 1;
    // The first 0x03 ends the text wherever it stands, so a text must not contain that byte
    // itself.
    for (size_t i = 0; i < decoded; ++i) {
        if (buffer[i] == kPad) {
            length = i;
            break;
        }
    }
    return std::string(reinterpret_cast<const char *>(buffer.data()), length);
}
