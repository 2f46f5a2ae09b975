/*
 * Pins down the text and cipher helpers by fixed answers and by round trips. The fixed answers
 * hold the exact output format, and the round trips show that each decoder undoes its encoder for
 * bytes beyond ASCII too. The last test looks at when the crypto library enters the process.
 */
#include "EncodeHelper.h"

#include "CryptoLibrary.h"
#include "TestEnvironment.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace EncodeHelper;

TEST(EncodeHelper, UrlEncoding)
{
    EXPECT_EQ(encodeUrlChars("\xC3\xA9 /%"), "%C3%A9%20%2F%25");
    EXPECT_EQ(encodeUrlChars("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(encodeUrlChars("+"), "%2B");
    EXPECT_EQ(encodeUrlChars(""), "");
}

// An address read as the browser reads it: "%XX" is its byte, any other "%" stays.
TEST(EncodeHelper, UrlDecoding)
{
    const std::pair<const char *, const char *> cases[] = {
            {"./Tom%27s%20best%20%26%20100%25%20%231.png", "./Tom's best & 100% #1.png"},
            {"./percent%2520name.png", "./percent%20name.png"},
            {"%C3%a9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
            {"100% off %2", "100% off %2"},
            {"%zz%4", "%zz%4"},
            {"a.png", "a.png"},
            {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeUrlChars(c.first), c.second) << c.first;
    // A name that already holds "%20" must survive: its "%" is encoded as "%25", so one decoding
    // gives "a%20b" back and not a blank.
    for (const std::string name : {"\xC3\xA9 /%", "Tom's best & 100% #1.png", "a%20b"})
        EXPECT_EQ(decodeUrlChars(encodeUrlChars(name)), name);
}

TEST(EncodeHelper, Base64RoundTrip)
{
    EXPECT_EQ(decodeBase64("aGVsbG8gd29ybGQ="), "hello world");
    std::string bytes;
    // Runs through all 256 byte values and then 44 of them again. The encoded text is 400
    // characters, long enough to show line breaks if the encoder put any in.
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>(i);
    EXPECT_EQ(decodeBase64(encodeBase64(bytes)), bytes);
    EXPECT_EQ(encodeBase64(bytes).find('\n'), std::string::npos);
}

TEST(EncodeHelper, BlowfishKnownAnswerAndRoundTrip)
{
    // All-zero key and block.
    std::string zero(8, '\0');
    std::string cipher = encryptBlowfish(zero, zero);
    const unsigned char expected[] = {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78};
    EXPECT_EQ(cipher, std::string(reinterpret_cast<const char *>(expected), 8));
    std::string plain = "var x = 1; // editor script";
    std::string key = "0123456789abcdef";
    std::string enc = encryptBlowfish(plain, key);
    EXPECT_EQ(enc.size() % 8, 0u);
    // The 27-byte text does not fill whole 8-byte blocks, so the caller passes the original size
    // to get exactly the text back.
    EXPECT_EQ(decryptBlowfish(enc, key, plain.size()), plain);
}

TEST(EncodeHelper, RegexEscape)
{
    // Braces and the hyphen come back unescaped, unlike the other special characters here.
    EXPECT_EQ(regex_escape("a.b*c(d)[e]^$|+?/\\{x}-"),
              "a\\.b\\*c\\(d\\)\\[e\\]\\^\\$\\|\\+\\?\\/\\\\{x}-");
}

// OpenSSL's crypto library is not loaded with the program, only by the first call needing it.
// Checked in a fresh process of this program, where no earlier test has called it yet.
TEST(EncodeHelper, OpenSslIsLoadedByTheFirstCallNeedingIt)
{
    // The threadsafe style starts the program anew for the statement, which gives the fresh
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                const auto loaded = [] {
                    return TestEnvironment::isLibraryLoaded("libcrypto.so.3");
                };
                const bool before = loaded();
                const bool decoded = decodeBase64("aGk=") == "hi";
                std::exit(!before && decoded && loaded() && CryptoLibrary::LoadError().empty() ? 0
                                                                                               : 1);
            },
            testing::ExitedWithCode(0), "");
}
