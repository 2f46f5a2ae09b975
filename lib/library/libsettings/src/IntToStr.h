#pragma once

#include <string>

// Decimal text of a 32-bit signed integer: "-5", "0", "1234".
std::string IntToStr(int value);
