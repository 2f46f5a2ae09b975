#pragma once

#include <memory>
#include <string>

class CBlowFish;

// The settings library's text cipher: the text padded with 0x03 bytes, Blowfish in CFB mode
// from an all-zero block, then Base64 without line breaks. The form is fixed by stored data.
class CEncrypter2
{
public:
    explicit CEncrypter2(const std::string &key);
    CEncrypter2(const unsigned char *key, size_t length);
    ~CEncrypter2();
    CEncrypter2(const CEncrypter2 &) = delete;
    CEncrypter2 &operator=(const CEncrypter2 &) = delete;

    std::string Encrypt(const std::string &text) const;
    std::string DeEncrypt(const std::string &cipherText) const;

    const std::string &GetKey() const { return m_key; }

private:
    std::string m_key;
    std::unique_ptr<CBlowFish> m_cipher;
};
