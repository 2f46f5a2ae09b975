#pragma once

#include <string>

// The installed OpenSSL crypto library (libcrypto.so.3), loaded the first time a cipher,
// Base64 or MD5 call needs it rather than with the program: it is among the larger libraries
// to load, and start-up needs it only on the thread that deciphers the editor scripts.
// CryptoLibrary.cpp defines the OpenSSL calls the program makes; each forwards to the loaded
// library, or fails as the call itself fails (a null object, a failed read, zeroed output)
// when the library cannot be loaded.
class CryptoLibrary
{
public:
    // Why the library could not be loaded (trying it first, once, if need be); empty once it
    // is loaded.
    static std::string LoadError();
};
