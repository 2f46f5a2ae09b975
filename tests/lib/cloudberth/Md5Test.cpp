/*
 * Checks the MD5 functions by comparing the digests they give for memory, for single bytes fed in
 * turn and for files. Hex digests a whole buffer and serves as the reference for the other ways,
 * after the known cases have pinned it. The md5sum command gives a second opinion from outside the
 * library.
 */
#include "R2AMd5.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <string>

namespace {
// The 16 digest bytes become 32 hex digits, and the 33rd character is for the closing zero.
std::string Hex(const std::string &bytes)
{
    unsigned char digest[16];
    char text[33];
    md5_buffer((const unsigned char *)bytes.data(), bytes.size(), digest);
    return md5_digest_string(digest, text);
}

TEST(Md5Test, Rfc1321SuiteHolds)
{
    const std::pair<const char *, const char *> cases[] = {
            {"", "d41d8cd98f00b204e9800998ecf8427e"},
            {"a", "0cc175b9c0f1b6a831c399e269772661"},
            {"abc", "900150983cd24fb0d6963f7d28e17f72"},
            {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
            {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
            {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
             "d174ab98d277d9f5a5611c2c9f419d9f"},
            {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
             "0",
             "57edf4a22be3c955ac49da2e2107b67a"}};
    for (const auto &c : cases)
        EXPECT_EQ(Hex(c.first), c.second) << c.first;
}

TEST(Md5Test, PiecesFilesAndBlockEdgesGiveTheSameDigest)
{
    std::string dir = TestEnvironment::makeTempDir("md5");
    // MD5 works on 64-byte blocks and appends at least one padding byte and an 8-byte length. So
    // 55 bytes still fit one block while 56 need a second; the other sizes lie around multiples of
    // 64 or span many blocks.
    for (size_t size : {0, 55, 56, 63, 64, 1023, 1024, 1025, 5000}) {
        std::string data(size, '\0');
        // The pattern runs 3, 10, 17 and so on, and reaches a zero byte at index 219, so code that
        // stopped at a zero would show up.
        for (size_t i = 0; i < size; ++i)
            data[i] = (char)(i * 7 + 3);
        MD5Context context;
        md5_init(&context);
        for (char c : data)
            md5_update(&context, (const unsigned char *)&c, 1);
        unsigned char digest[16];
        char text[33];
        md5_final(&context, digest);
        EXPECT_EQ(md5_digest_string(digest, text), Hex(data)) << size;
        std::string path = dir + "/f" + std::to_string(size);
        TestEnvironment::writeFile(path, data);
        ASSERT_EQ(md5_filename(path.c_str(), digest), 0);
        EXPECT_EQ(md5_digest_string(digest, text), Hex(data)) << size;
        // md5sum prints the digest first, so the leading 32 characters are all that is compared.
        std::string sum = TestEnvironment::capture("md5sum '" + path + "'");
        EXPECT_EQ(sum.substr(0, 32), Hex(data)) << size;
    }
}

TEST(Md5Test, VerifyIsExactAndMissingFilesFail)
{
    std::string dir = TestEnvironment::makeTempDir("md5v");
    std::string path = dir + "/abc";
    TestEnvironment::writeFile(path, "abc");
    EXPECT_EQ(md5_verify_filename(path.c_str(), "900150983cd24fb0d6963f7d28e17f72"), 0);
    // The expected digest is compared as text, so upper-case digits give 7, the test failure,
    // although the value is the same.
    EXPECT_EQ(md5_verify_filename(path.c_str(), "900150983CD24FB0D6963F7D28E17F72"), 7);
    unsigned char digest[16];
    EXPECT_EQ(md5_filename((dir + "/none").c_str(), digest), 2);
    EXPECT_STREQ(md5_message(7), "md5:007:Test Failure.");
    // A number without a message gives the text for code 000 instead.
    EXPECT_STREQ(md5_message(9), "md5:000:Invalid Message Code.");
}
} // namespace
