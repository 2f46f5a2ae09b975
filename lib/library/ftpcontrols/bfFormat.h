#pragma once

#include <wx/string.h>

// Byte counts and speeds as short texts ("1.00 KB").
class bfFormat
{
public:
    static wxString bytesToString(double bytes, double seconds);
};
