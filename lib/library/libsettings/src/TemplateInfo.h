/*
 * Holds one code template in memory; Set replaces the four content fields and leaves IDTemplate
 * alone, so a cached entry keeps its row id through an update.
 */
#pragma once

#include "SharedSettsDB.h"

#include <string>

// One code template of an application ("TTemplates").
class TemplateInfo
{
public:
    void Set(const std::string &name, const std::string &description, const std::string &code,
             EDataType codeType)
    {
        TemplateName = name;
        Description = description;
        Code = code;
        CodeType = codeType;
    }

    std::string TemplateName;
    std::string Description;
    std::string Code;
    EDataType CodeType = eDataInteger;
    int IDTemplate = -1;
};
