/*
 * Computes MD5 digests through OpenSSL in an init, update, final sequence, with helpers that run
 * the whole sequence over a buffer, an open stream or a named file. The file helpers return small
 * result codes, which md5_message turns into text. Digests are 16 raw bytes until
 * md5_digest_string converts them to hex, the form md5_verify_filename compares.
 */
#include "R2AMd5.h"

#include <cerrno>
#include <cstring>

namespace {
// Indexed by result code, so the order must stay; entry 0 serves codes outside 1 to 7.
const char *const kMessages[] = {"md5:000:Invalid Message Code.",
                                 "md5:001:Syntax Error -- check help for usage.",
                                 "md5:002:File Error Opening/Creating Files.",
                                 "md5:003:File I/O Error -- Note: file cleanup not done.",
                                 "md5:004:Missing input -- nothing to hash.",
                                 "md5:005:Error on output file close.",
                                 "md5:006:Syntax: Too many arguments.",
                                 "md5:007:Test Failure."};
} // namespace

MD5Context *md5_init(MD5Context *context)
{
    MD5_Init(&context->ctx);
    return context;
}

void md5_update(MD5Context *context, const unsigned char *bytes, unsigned long length)
{
    MD5_Update(&context->ctx, bytes, length);
}

void md5_final(MD5Context *context, unsigned char digest[16])
{
    // OpenSSL clears its context on final; a copy keeps the caller's context as it was.
    MD5_CTX copy = context->ctx;
    MD5_Final(digest, &copy);
}

char *md5_digest_string(const unsigned char digest[16], char text[33])
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // The high half of the byte goes first: 0x3f gives '3' and then 'f'.
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0xf];
    }
    text[32] = '\0';
    return text;
}

void md5_buffer(const unsigned char *bytes, unsigned long length, unsigned char digest[16])
{
    MD5Context context;
    md5_init(&context);
    md5_update(&context, bytes, length);
    md5_final(&context, digest);
}

int md5_file(FILE *file, unsigned char digest[16])
{
    MD5Context context;
    md5_init(&context);
    unsigned char block[1024];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        md5_update(&context, block, got);
    // fread returns 0 both at the end of the file and on an error, so ferror decides whether the
    // digest would cover the whole input.
    if (std::ferror(file))
        return 3;
    md5_final(&context, digest);
    return 0;
}

int md5_filename(const char *path, unsigned char digest[16])
{
    FILE *file = path ? std::fopen(path, "rb") : stdin;
    if (!file)
        return 2;
    int code = md5_file(file, digest);
    // Standard input is left open. A failed close turns the result into 3 even when the digest is
    // already written.
    if (path && std::fclose(file) != 0) {
        std::printf("Error: %s -- %s\n", kMessages[5], std::strerror(errno));
        return 3;
    }
    return code;
}

int md5_verify_filename(const char *path, const char *expected)
{
    unsigned char digest[16];
    char text[33] = {0};
    if (md5_filename(path, digest) == 0)
        md5_digest_string(digest, text);
    std::printf("%s << Expected Hash Value\n%s << Actual Hash Value\n", expected, text);
    // text stays empty when the file could not be hashed, so even an empty expected string does
    // not match.
    return (text[0] && std::strcmp(text, expected) == 0) ? 0 : 7;
}

const char *md5_message(int code)
{
    return (code >= 1 && code <= 7) ? kMessages[code] : kMessages[0];
}
