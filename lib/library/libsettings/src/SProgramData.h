#pragma once

#include "SharedSettsDB.h"

#include <string>

// One cached per-application setting: its text, how to read it and the row it is stored in.
struct SProgramData
{
    std::string value;
    EDataType format = eDataInteger;
    // IDExtraSettings of the row; -1 while the row could not be created.
    int rowId = -1;
};
