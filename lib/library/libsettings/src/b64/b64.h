#pragma once

#include <cstddef>

// Base64 (RFC 4648 alphabet) with optional line breaks on encoding and configurable
// tolerance on decoding.

enum B64_RC {
    B64_RC_OK = 0,
    B64_RC_INSUFFICIENT_BUFFER = 1,
    B64_RC_TRUNCATED_INPUT = 2,
    B64_RC_DATA_ERROR = 3,
};

enum B64_FLAGS {
    B64_F_LINE_LEN_USE_PARAM = 0x0000,
    B64_F_LINE_LEN_INFINITE = 0x0001,
    B64_F_LINE_LEN_64 = 0x0002,
    B64_F_LINE_LEN_76 = 0x0003,
    B64_F_LINE_LEN_MASK = 0x000f,
    B64_F_STOP_ON_UNKNOWN_CHAR = 0x0100,
    B64_F_STOP_ON_BAD_CHAR = 0x0200,
};

size_t b64_encode(const void *src, size_t srcSize, char *dest, size_t destLen);
size_t b64_encode2(const void *src, size_t srcSize, char *dest, size_t destLen, unsigned flags,
                   int lineLen, B64_RC *rc);

size_t b64_decode(const char *src, size_t srcLen, void *dest, size_t destSize);
size_t b64_decode2(const char *src, size_t srcLen, void *dest, size_t destSize, unsigned flags,
                   const char **badChar, B64_RC *rc);

const char *b64_getErrorString(B64_RC code);
size_t b64_getErrorStringLength(B64_RC code);
