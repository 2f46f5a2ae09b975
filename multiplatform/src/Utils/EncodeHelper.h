#pragma once

#include <string>

// Text encodings used by the application: URL percent-encoding, Base64, Blowfish-ECB
// deciphering of the stored editor scripts, and escaping of regular-expression characters.
namespace EncodeHelper {

// Keeps A-Z, a-z, 0-9, '-', '.', '_' and '~'; every other byte becomes "%XX" (upper case).
std::string encodeUrlChars(const std::string &text);

// The inverse for an address read as the browser reads it: each "%XX" (two hex digits) becomes
// its byte; any other text, a "%" without two hex digits too, stays as it is.
std::string decodeUrlChars(const std::string &text);

// Base64 without line breaks to bytes.
std::string decodeBase64(const std::string &text);
// Bytes to Base64 without line breaks.
std::string encodeBase64(const std::string &bytes);

// Deciphers whole 8-byte blocks with Blowfish-ECB, the key text's bytes as key (at most 72
// are used), and returns the first length bytes.
std::string decryptBlowfish(const std::string &data, const std::string &key,
                            const unsigned long &length);
// The inverse: zero-pads to whole blocks and enciphers with Blowfish-ECB.
std::string encryptBlowfish(const std::string &plain, const std::string &key);

// A backslash before each of ^ . $ | ( ) [ ] * + ? / and backslash.
std::string regex_escape(const std::string &text);

} // namespace EncodeHelper
