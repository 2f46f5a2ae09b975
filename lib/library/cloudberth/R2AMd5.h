#pragma once

#include <cstdio>
#include <openssl/md5.h>

// MD5 (RFC 1321) over memory and open files, computed by OpenSSL, with the module's numbered
// failure messages. No shared state: safe on any thread.
struct MD5Context
{
    MD5_CTX ctx;
};

MD5Context *md5_init(MD5Context *context);
void md5_update(MD5Context *context, const unsigned char *bytes, unsigned long length);
void md5_final(MD5Context *context, unsigned char digest[16]);
// 32 lower-case hex digits and a NUL into text (33 bytes); answers text.
char *md5_digest_string(const unsigned char digest[16], char text[33]);
void md5_buffer(const unsigned char *bytes, unsigned long length, unsigned char digest[16]);
// 0 success, 3 read error (no digest written). The stream is not closed.
int md5_file(FILE *file, unsigned char digest[16]);
// Null path: standard input. 0, 2 cannot open, 3 read or close error.
int md5_filename(const char *path, unsigned char digest[16]);
// 0 when the digest text equals expected exactly, else 7.
int md5_verify_filename(const char *path, const char *expected);
const char *md5_message(int code);
