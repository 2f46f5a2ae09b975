/*
 * Formats an int through std::to_string, without padding or digit grouping.
 */
#include "IntToStr.h"

std::string IntToStr(int value)
{
    return std::to_string(value);
}
