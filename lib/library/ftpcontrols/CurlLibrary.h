#pragma once

#include <string>

// The installed libcurl (libcurl.so.4), loaded the first time the engine calls into it rather
// than with the program: with its own libraries (TLS, Kerberos, LDAP, SSH, HTTP/2 ...) it is
// the largest part of loading the program, and a program that transfers nothing never needs
// it. CurlLibrary.cpp defines the libcurl calls the engine makes; each forwards to the loaded
// library, or fails as libcurl itself fails (CURLE_FAILED_INIT, a null handle) when the
// library cannot be loaded.
class CurlLibrary
{
public:
    // Why the library could not be loaded (trying it first, once, if need be); empty once it
    // is loaded.
    static std::string LoadError();
};
