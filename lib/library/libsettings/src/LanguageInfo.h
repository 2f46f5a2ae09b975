#pragma once

#include <string>

// One code-editor language ("TEditorLangs").
struct LanguageInfo
{
    int IDLang = -1;
    std::string LangName;
    int Lexer = 0;
    std::string FilePattern; // patterns separated by ";", not trimmed
    int Folds = 0;
    int StyleBits = 0;
    int DisplayPos = -1; // negative: no fixed place in name lists
    std::string ShortName;
};
