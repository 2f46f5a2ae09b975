#pragma once

#include <string>

// The installed Tcl library (libtcl8.6.so), whose regular expressions parse directory
// listings, loaded the first time a listing line is matched rather than with the program.
// TclLibrary.cpp defines the Tcl calls the listing parser makes; each forwards to the loaded
// library. The parser asks LoadError() before its first call and matches nothing when Tcl
// cannot be loaded.
class TclLibrary
{
public:
    // Why the library could not be loaded (trying it first, once, if need be); empty once it
    // is loaded.
    static std::string LoadError();
};
