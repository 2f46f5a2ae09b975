/*
 * Defines functions with the names and signatures of the OpenSSL calls the program makes, so
 * callers use them as usual. Each asks api() for the table of entry points that resolveAll() fills
 * from the shared library, and passes its arguments through. When api() gives null, a call shows
 * it by its return value, by clearing its output or by doing nothing. One process-wide LazyLibrary
 * holds the table, and LoadError() reads its error from the same object.
 */
#include "CryptoLibrary.h"

#include "SharedLibrary.h"

#include <openssl/bio.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <cstring>

namespace {

const char *const kLibraryName = "libcrypto.so.3";

// The library's entry points, resolved once.
struct Api
{
    BIO *(*bioNew)(const BIO_METHOD *);
    const BIO_METHOD *(*bioBase64)();
    void (*bioSetFlags)(BIO *, int);
    BIO *(*bioNewMemBuf)(const void *, int);
    BIO *(*bioPush)(BIO *, BIO *);
    int (*bioRead)(BIO *, void *, int);
    void (*bioFreeAll)(BIO *);
    int (*encodeBlock)(unsigned char *, const unsigned char *, int);
    void (*bfSetKey)(BF_KEY *, int, const unsigned char *);
    void (*bfEcbEncrypt)(const unsigned char *, unsigned char *, const BF_KEY *, int);
    int (*md5Init)(MD5_CTX *);
    int (*md5Update)(MD5_CTX *, const void *, size_t);
    int (*md5Final)(unsigned char *, MD5_CTX *);
};

// The chain stops at the first name that fails to resolve, so true means that every name was
// found. A pointer added to Api needs its own resolve() here, or a wrapper would call through a
// pointer nobody set.
bool resolveAll(SharedLibrary &l, Api &a)
{
    return l.resolve("BIO_new", a.bioNew) && l.resolve("BIO_f_base64", a.bioBase64)
            && l.resolve("BIO_set_flags", a.bioSetFlags)
            && l.resolve("BIO_new_mem_buf", a.bioNewMemBuf) && l.resolve("BIO_push", a.bioPush)
            && l.resolve("BIO_read", a.bioRead) && l.resolve("BIO_free_all", a.bioFreeAll)
            && l.resolve("EVP_EncodeBlock", a.encodeBlock) && l.resolve("BF_set_key", a.bfSetKey)
            && l.resolve("BF_ecb_encrypt", a.bfEcbEncrypt) && l.resolve("MD5_Init", a.md5Init)
            && l.resolve("MD5_Update", a.md5Update) && l.resolve("MD5_Final", a.md5Final);
}

const LazyLibrary<Api> &library()
{
    // A function-local static is built on the first call, and once only even when several threads
    // arrive together.
    static const LazyLibrary<Api> loaded(kLibraryName, resolveAll);
    return loaded;
}

const Api *api()
{
    return library().api();
}

} // namespace

std::string CryptoLibrary::LoadError()
{
    return library().error();
}

// ---- the library's calls, as the program makes them --------------------------------------

extern "C" {

BIO *BIO_new(const BIO_METHOD *type)
{
    const Api *a = api();
    return a ? a->bioNew(type) : nullptr;
}

const BIO_METHOD *BIO_f_base64()
{
    const Api *a = api();
    return a ? a->bioBase64() : nullptr;
}

void BIO_set_flags(BIO *bio, int flags)
{
    if (const Api *a = api())
        a->bioSetFlags(bio, flags);
}

BIO *BIO_new_mem_buf(const void *bytes, int length)
{
    const Api *a = api();
    return a ? a->bioNewMemBuf(bytes, length) : nullptr;
}

BIO *BIO_push(BIO *bio, BIO *append)
{
    const Api *a = api();
    return a ? a->bioPush(bio, append) : nullptr;
}

int BIO_read(BIO *bio, void *data, int length)
{
    const Api *a = api();
    // -1 rather than 0, which a caller could take for the end of the data.
    return a ? a->bioRead(bio, data, length) : -1;
}

void BIO_free_all(BIO *bio)
{
    if (const Api *a = api())
        a->bioFreeAll(bio);
}

int EVP_EncodeBlock(unsigned char *to, const unsigned char *from, int length)
{
    const Api *a = api();
    return a ? a->encodeBlock(to, from, length) : 0;
}

// The call returns nothing, so a failure can't be reported; clearing the key at least gives later
// code defined contents instead of uninitialised memory.
void BF_set_key(BF_KEY *key, int length, const unsigned char *data)
{
    if (const Api *a = api())
        a->bfSetKey(key, length, data);
    else
        std::memset(key, 0, sizeof *key);
}

// Works on a single block of BF_BLOCK (8) bytes, so out needs that much room on both branches.
void BF_ecb_encrypt(const unsigned char *in, unsigned char *out, const BF_KEY *key, int enc)
{
    if (const Api *a = api())
        a->bfEcbEncrypt(in, out, key, enc);
    else
        std::memset(out, 0, BF_BLOCK);
}

int MD5_Init(MD5_CTX *context)
{
    const Api *a = api();
    return a ? a->md5Init(context) : 0;
}

int MD5_Update(MD5_CTX *context, const void *data, size_t length)
{
    const Api *a = api();
    return a ? a->md5Update(context, data, length) : 0;
}

int MD5_Final(unsigned char *digest, MD5_CTX *context)
{
    if (const Api *a = api())
        return a->md5Final(digest, context);
    // The digest buffer gets all 16 bytes even on failure, so a caller that ignores the 0 still
    // reads defined data.
    std::memset(digest, 0, MD5_DIGEST_LENGTH);
    return 0;
}

} // extern "C"
