#pragma once

#include <string>

// One recently used file of a file-transfer client ("TRecentFiles").
class RecentFile
{
public:
    // Fills every field but the id. The open text of a remote entry loses its user name and
    // password.
    void Set(const std::string &toShow, const std::string &toOpen, int isRemote);
    // An address without "user[:password]@": in a "scheme://" address the user-info up to the
    // authority's last "@"; in a remote address without "//", an "@" before the first "/"
    // drops the text up to it. Other texts stay unchanged.
    static std::string StripCredentials(const std::string &address, bool remote);

    std::string ToShow;
    std::string ToOpen;
    int IsRemote = -1; // greater than 0: a remote file
    int IDRecent = -1;
};
