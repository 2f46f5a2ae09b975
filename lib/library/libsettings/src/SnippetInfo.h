#pragma once

#include <string>

// One code snippet of a language: built-in ("TSnippets") or the user's ("TUserSnippets").
struct SnippetInfo
{
    int IDSnippet = -1;
    int IDLang = -1;
    std::string Label;
    std::string Description;
    std::string Value;
    int CursorPos = -1;
    bool User = true;
};
