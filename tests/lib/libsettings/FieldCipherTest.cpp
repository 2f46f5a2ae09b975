/*
 * Checks CEncrypter2, CBlowFish and the b64 functions against fixed answers and against python3
 * and openssl run as outside programs. For python3, a Reference object first collects jobs as text
 * lines, then run() hands them over together and returns the answer lines. The answers are paired
 * with the test's own results purely by the order in which the jobs were added.
 */
#include "Krypto/Blowfish2.h"
#include "Krypto/Encrypter2.h"
#include "TestEnvironment.h"
#include "b64/b64.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Jobs for the reference script, answered in one run of it.
class Reference
{
public:
    void add(const std::string &action, const std::string &key, const std::string &arg)
    {
        // Hex keeps a key with spaces or zero bytes as one word of the job line. The last argument
        // goes in as given, so the caller must pass it as hex or base64.
        m_jobs += action + " " + hex(key) + " " + arg + "\n";
    }
    std::vector<std::string> run() const
    {
        std::string input = TestEnvironment::makeTempDir("ref") + "/jobs.txt";
        TestEnvironment::writeFile(input, m_jobs);
        std::string out = TestEnvironment::capture(
                "/usr/bin/python3 -W ignore '" + TestEnvironment::sourceDir()
                + "/tests/lib/libsettings/cipher_reference.py' < '" + input + "'");
        std::vector<std::string> lines;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(trimmed(line));
        return lines;
    }

private:
    std::string m_jobs;
};

} // namespace

TEST(FieldCipher, KnownValues)
{
    CEncrypter2 cipher("0123456789abcdef");
    EXPECT_EQ(cipher.Encrypt("secret"), "hHYzy7YYvnY=");
    EXPECT_EQ(cipher.DeEncrypt("hHYzy7YYvnY="), "secret");

    const unsigned char zeroKey[8] = {0};
    CBlowFish blowfish(zeroKey, 8);
    SBlock block(0, 0);
    blowfish.Encrypt(block);
    EXPECT_EQ(block.m_uil, 0x4EF99745u);
    EXPECT_EQ(block.m_uir, 0x6198DD78u);
    blowfish.Decrypt(block);
    EXPECT_EQ(block.m_uil, 0u);
    EXPECT_EQ(block.m_uir, 0u);
}

// Round trips against python3-cryptography's Blowfish and the openssl command.
TEST(FieldCipher, MatchesIndependentBlowfish)
{
    std::mt19937 gen(7);
    // The third key has 90 bytes, of which the first 56 are x; the rest must not change the
    // result.
    const std::string keys[] = {"0123456789abcdef", "k",
                                std::string(70, 'x') + "tail beyond 56 bytes"};
    Reference reference;
    std::vector<std::string> texts, ours;
    for (const std::string &key : keys) {
        CEncrypter2 cipher(key);
        // The reference takes keys of 4 to 56 bytes; a 1-byte key schedules as 4 copies of it.
        std::string cutKey = key.size() == 1 ? std::string(4, key[0]) : key.substr(0, 56);
        // The lengths lie below, on and above multiples of the 8-byte block. The characters run
        // from 32 to 125, so no text contains the padding byte 3.
        for (size_t length : {1u, 7u, 8u, 9u, 16u, 23u, 40u}) {
            std::string text;
            for (size_t i = 0; i < length; ++i)
                text += static_cast<char>(' ' + gen() % 94);
            texts.push_back(text);
            ours.push_back(cipher.Encrypt(text));
            EXPECT_EQ(cipher.DeEncrypt(ours.back()), text);
            reference.add("encrypt", cutKey, hex(text));
            reference.add("decrypt", cutKey, ours.back());
        }
    }
    reference.add("ecb", std::string(8, '\0'), "0000000000000000");
    std::vector<std::string> answers = reference.run();
    // Three keys and seven lengths give 21 texts, so 42 paired answers and the ecb one make 43.
    // ASSERT ends the test on a mismatch, since the loop below indexes the answers unchecked.
    ASSERT_EQ(answers.size(), 2 * texts.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(ours[i], answers[2 * i]) << texts[i];
        EXPECT_EQ(hex(texts[i]), answers[2 * i + 1]);
    }
    EXPECT_EQ(answers.back(), "4ef997456198dd78");
    // The text fills its 8-byte block exactly, and the cipher still adds a whole block of bytes
    // with value 3, which printf writes out here. OpenSSL 3 keeps Blowfish in its legacy provider,
    // so that one is loaded too.
    std::string viaOpenssl = trimmed(TestEnvironment::capture(
            "printf 'Pa55w0rd\\003\\003\\003\\003\\003\\003\\003\\003' | openssl enc -bf-cfb "
            "-provider legacy -provider default -K "
            + hex("0123456789abcdef") + " -iv 0000000000000000 -nopad | base64 -w0"));
    EXPECT_EQ(CEncrypter2("0123456789abcdef").Encrypt("Pa55w0rd"), viaOpenssl);
}

// The encoded size comes from padding to the next larger multiple of 8, then 4 characters for each
// started group of 3 bytes: 7 bytes become 8 and then 12 characters, 8 become 16 and then 24.
TEST(FieldCipher, LengthsPaddingAndTolerance)
{
    CEncrypter2 cipher("key");
    struct Case
    {
        size_t length;
        size_t encoded;
    } cases[] = {{1, 12}, {7, 12}, {8, 24}, {16, 32}};
    for (const Case &c : cases)
        EXPECT_EQ(cipher.Encrypt(std::string(c.length, 'a')).size(), c.encoded) << c.length;

    std::string encoded = cipher.Encrypt("a longer secret text");
    std::string broken =
            encoded.substr(0, 8) + "\r\n" + encoded.substr(8, 8) + " \n" + encoded.substr(16);
    EXPECT_EQ(cipher.DeEncrypt(broken), "a longer secret text");
    EXPECT_EQ(cipher.DeEncrypt("!!!"), "");
    // Decryption ends the text at the first byte 3, so cd is lost. The literal is split because
    // \x03cd would be read as a single hex escape.
    EXPECT_EQ(cipher.DeEncrypt(cipher.Encrypt(std::string("ab\x03"
                                                          "cd"))),
              "ab");
    EXPECT_EQ(cipher.Encrypt("x"), cipher.Encrypt("x"));
    EXPECT_EQ(CEncrypter2(std::string(56, 'k') + "A").Encrypt("same"),
              CEncrypter2(std::string(56, 'k') + "B").Encrypt("same"));

    CEncrypter2 keyless("");
    EXPECT_EQ(keyless.Encrypt("text"), "");
    EXPECT_EQ(keyless.DeEncrypt("hHYzy7YYvnY="), "");
    EXPECT_EQ(cipher.Encrypt(""), "");
}

TEST(FieldCipher, BufferOfTwelveBytesTouchesOnlyTheWholeBlock)
{
    const unsigned char key[] = "abc";
    CBlowFish blowfish(key, 3);
    unsigned char buffer[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    testing::internal::CaptureStdout();
    // Twelve bytes are one block and 4 left over. The complaint goes to stdout, so it is captured,
    // and each capture must be fetched before the next one starts.
    blowfish.Encrypt(buffer, 12, CBlowFish::CBC);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Incorrect buffer length");
    EXPECT_EQ(buffer[8], 9);
    EXPECT_EQ(buffer[11], 12);
    testing::internal::CaptureStdout();
    blowfish.Decrypt(buffer, 12, CBlowFish::CBC);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[7], 8);
}

TEST(Base64, LineBreaksStopsAndErrorTexts)
{
    const unsigned char data[] = "abcdef";
    char out[16] = {0};
    B64_RC rc;
    EXPECT_EQ(b64_encode2(data, 3, out, 4, 0, 4, &rc), 4u);
    EXPECT_EQ(std::string(out, 4), "YWJj");
    // Six bytes make 8 characters, and the limit of 4 per line puts CR LF between the halves. That
    // needs 10 places, so a capacity of 9 returns 0 and sets rc.
    EXPECT_EQ(b64_encode2(data, 6, out, 10, 0, 4, &rc), 10u);
    EXPECT_EQ(std::string(out, 10), "YWJj\r\nZGVm");
    EXPECT_EQ(b64_encode2(data, 6, out, 9, 0, 4, &rc), 0u);
    EXPECT_EQ(rc, B64_RC_INSUFFICIENT_BUFFER);

    unsigned char decoded[16];
    size_t n = b64_decode("YQ==YWJj", 8, decoded, sizeof(decoded));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(decoded), n), "a");
    const char *bad = nullptr;
    // With the stop flag a space is an error: the count is 0 despite the characters before it, and
    // bad points at the space within the input.
    EXPECT_EQ(b64_decode2("YW Jj", 5, decoded, sizeof(decoded), B64_F_STOP_ON_BAD_CHAR, &bad, &rc),
              0u);
    EXPECT_EQ(rc, B64_RC_DATA_ERROR);
    EXPECT_EQ(*bad, ' ');

    EXPECT_STREQ(b64_getErrorString(B64_RC_OK), "Operation was successful");
    EXPECT_EQ(b64_getErrorStringLength(B64_RC_TRUNCATED_INPUT), 68u);
    EXPECT_STREQ(b64_getErrorString(static_cast<B64_RC>(7)), "");
    EXPECT_EQ(b64_getErrorStringLength(static_cast<B64_RC>(7)), 0u);
}
