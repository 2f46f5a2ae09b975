#include "MessageMasking.h"

#include <algorithm>
#include <cctype>

namespace MessageMasking {

namespace {
bool nameIsSecret(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("pass") != std::string::npos || name.find("secret") != std::string::npos
            || name.find("token") != std::string::npos;
}
} // namespace

bool holdsSecret(const std::string &text)
{
    // Scan every quoted string that is directly followed by ':' (a JSON key). Escaped quotes
    // inside strings are skipped so that values cannot end a key early.
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (text[i] != '"') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        std::string name;
        while (j < n && text[j] != '"') {
            if (text[j] == '\\' && j + 1 < n) {
                name += text[j + 1];
                j += 2;
                continue;
            }
            name += text[j++];
        }
        if (j >= n)
            return false;
        if (j + 1 < n && text[j + 1] == ':' && nameIsSecret(name))
            return true;
        i = j + 1;
    }
    return false;
}

bool isSecretMessage(int type)
{
    return type == 20107 || type == 20108 || type == 20126 || type == 20127;
}

} // namespace MessageMasking
