#pragma once

#include <wx/string.h>

// Tests a job's curl-like switch text ("--insecure --head") for one switch.
class FtpCurlCommands
{
public:
    // Plain, case-sensitive substring test; an empty switch text has no switch.
    static bool HasSwitch(const wxString &switches, const wxString &name);
};
