#pragma once

#include <string>

// One of the editor's style slots of a language ("TEditorStyles").
struct SStyleSlot
{
    int IDType = -1;
    int Words = -1;
    std::string Description;
};
