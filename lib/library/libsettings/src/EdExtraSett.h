#pragma once

#include <string>

// One named extra style setting of a language ("TEditorExtraSetts").
struct EdExtraSett
{
    int IDLang = -1;
    std::string SettName;
    std::string DisplayName;
    int Foreground = 0;
    int Background = 0;
    std::string Fontname;
    int Fontsize = 10;
    int Fontstyle = 0;
};
