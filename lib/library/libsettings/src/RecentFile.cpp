/*
 * Fills a recent entry and cuts the login part out of its addresses.
 */
#include "RecentFile.h"

#include "TransferUrl.h"

std::string RecentFile::StripCredentials(const std::string &address, bool remote)
{
    if (address.find("://") != std::string::npos) {
        const wxString stripped = TransferUrl::StripUserInfo(wxString::FromUTF8(address));
        return std::string(stripped.utf8_str());
    }
    if (!remote)
        return address;
    const size_t slash = address.find('/');
    // Searches only the text before the first slash, from its end: "me:p@w@host/a@b" gives
    // "host/a@b".
    const size_t at = address.substr(0, slash).rfind('@');
    if (at == std::string::npos)
        return address;
    return address.substr(at + 1);
}

void RecentFile::Set(const std::string &toShow, const std::string &toOpen, int isRemote)
{
    ToShow = toShow;
    IsRemote = isRemote;
    ToOpen = StripCredentials(toOpen, isRemote > 0);
    // Only a full address is stripped here, so an ordinary label containing "@" is kept.
    if (ToShow.find("://") != std::string::npos)
        ToShow = StripCredentials(ToShow, false);
}
