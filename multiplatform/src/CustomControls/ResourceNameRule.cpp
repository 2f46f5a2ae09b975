/*
 * Checks names byte by byte, so UTF-8 characters outside ASCII pass.
 */
#include "ResourceNameRule.h"

#include <cstring>

namespace ResourceNameRule {

bool isValidName(const std::string &name)
{
    if (name.empty() || name.front() == ' ' || name.back() == ' ')
        return false;
    for (const char c : name) {
        // Where char is signed, bytes above 127 would be negative and count as control characters
        // without the cast.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32 || std::strchr("<>:\"/\\|", c) != nullptr)
            return false;
    }
    return name.back() != '.' || name == "." || name == "..";
}

bool isValidEntryName(const std::string &name)
{
    return isValidName(name) && name != "." && name != "..";
}

} // namespace ResourceNameRule
