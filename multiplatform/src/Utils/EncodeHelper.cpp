/*
 * Converts text and bytes between plain, URL, Base64 and Blowfish forms, and escapes text for use
 * in a regular expression. The two Blowfish directions share makeKey and runBlocks, and differ in
 * mode and in how they fit the data to 8-byte blocks.
 */
#include "EncodeHelper.h"

#include <boost/regex.hpp>
#include <openssl/bio.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <algorithm>
#include <vector>

namespace EncodeHelper {

std::string encodeUrlChars(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // A signed char would make bytes from 0x80 up negative and index outside hex. A space, 0x20,
    // becomes hex[2] and hex[0]: "%20".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string decodeUrlChars(const std::string &text)
{
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The bounds test comes first, so "%4" at the end is copied as text. "%41" gives 4 * 16 +
        // 1 = 65, "A".
        const int high = text[i] == '%' && i + 2 < text.size() ? digit(text[i + 1]) : -1;
        const int low = high >= 0 ? digit(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string decodeBase64(const std::string &text)
{
    if (text.empty())
        return std::string();
    BIO *b64 = BIO_new(BIO_f_base64());
    BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
    // The memory BIO reads text in place, so text must outlive it; BIO_free_all frees both chained
    // BIOs.
    BIO *mem = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    BIO_push(b64, mem);
    std::string out;
    std::vector<char> buf(4096);
    int n;
    // Zero or a negative result ends the loop, so malformed input yields what was read before it,
    // without an error.
    while ((n = BIO_read(b64, buf.data(), static_cast<int>(buf.size()))) > 0)
        out.append(buf.data(), static_cast<size_t>(n));
    BIO_free_all(b64);
    return out;
}

std::string encodeBase64(const std::string &bytes)
{
    if (bytes.empty())
        return std::string();
    // EVP_EncodeBlock also writes a terminating zero, hence the + 1. Five bytes need 4 * 2 + 1 =
    // 9; it returns 8 and resize drops the zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                            reinterpret_cast<const unsigned char *>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

namespace {
BF_KEY makeKey(const std::string &key)
{
    BF_KEY schedule;
    const int len = static_cast<int>(std::min<size_t>(key.size(), 72));
    BF_set_key(&schedule, len, reinterpret_cast<const unsigned char *>(key.data()));
    return schedule;
}

std::string runBlocks(const std::string &data, const BF_KEY &schedule, int mode)
{
    std::string out(data.size(), '\0');
    for (size_t i = 0; i + 8 <= data.size(); i += 8)
        BF_ecb_encrypt(reinterpret_cast<const unsigned char *>(data.data() + i),
                       reinterpret_cast<unsigned char *>(out.data() + i), &schedule, mode);
    return out;
}
} // namespace

std::string decryptBlowfish(const std::string &data, const std::string &key,
                            const unsigned long &length)
{
    BF_KEY schedule = makeKey(key);
    // A partial last block is dropped: 20 bytes give 16. Padding is not marked in the data, so the
    // caller's length must cut it off.
    std::string whole = data.substr(0, data.size() - data.size() % 8);
    std::string plain = runBlocks(whole, schedule, BF_DECRYPT);
    return plain.substr(0, std::min<size_t>(length, plain.size()));
}

std::string encryptBlowfish(const std::string &plain, const std::string &key)
{
    BF_KEY schedule = makeKey(key);
    std::string padded = plain;
    // 13 bytes grow to 16, while 16 stay 16 and empty text stays empty.
    padded.resize((plain.size() + 7) / 8 * 8, '\0');
    return runBlocks(padded, schedule, BF_ENCRYPT);
}

std::string regex_escape(const std::string &text)
{
    static const boost::regex re_boostRegexEscape("[\\^\\.\\$\\|\\(\\)\\[\\]\\*\\+\\?\\/\\\\]");
    // In sed format the doubled backslash gives one, & the whole match and \1 nothing, as the
    // pattern has no group: "a.b" becomes "a\.b".
    return boost::regex_replace(text, re_boostRegexEscape, "\\\\\\1&",
                                boost::match_default | boost::format_sed);
}

} // namespace EncodeHelper
