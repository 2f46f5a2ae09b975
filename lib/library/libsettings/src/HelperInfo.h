#pragma once

#include <string>

// One numbered helper entry of a language ("THelpers").
struct HelperInfo
{
    int IDHelper = -1;
    int IDLang = -1;
    int Identifier = -1;
    std::string Label;
    std::string Description;
};
