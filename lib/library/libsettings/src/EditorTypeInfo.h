#pragma once

#include <string>

// The style of one token type of a language ("TEditorTypes").
struct EditorTypeInfo
{
    int TypeIndex = -1;
    std::string TypeName;
    int Foreground = 0;
    int Background = 0;
    std::string Fontname;
    int Fontsize = 10;
    int FontStyle = 0;
    int LetterCase = 0;
    int IDLang = -1;
};
