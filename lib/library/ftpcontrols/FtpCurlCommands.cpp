/*
 * Answers by substring, so asking for "--head" also matches a text holding "--header".
 */
#include "FtpCurlCommands.h"

bool FtpCurlCommands::HasSwitch(const wxString &switches, const wxString &name)
{
    return !switches.empty() && switches.Find(name) != wxNOT_FOUND;
}
