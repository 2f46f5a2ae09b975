#pragma once

#include "EditorTypeInfo.h"
#include "SettsBase.h"

#include <list>
#include <map>

// Token-type styles of every language, shared by all applications ("TEditorTypes").
class EditorTypesInfo : public SettsBase
{
public:
    EditorTypesInfo();
    ~EditorTypesInfo() override;

    static int GetSettingsType() { return 1; }

    void ReadFromDB();
    // Updates the existing rows only; a type without a row is not added.
    void WriteToDB();
    bool ReloadDB();
    std::map<int, EditorTypeInfo> GetEditorTypesInfoMap();
    void SetEditorTypesInfoMap(const std::map<int, EditorTypeInfo> &types);
    bool GetEditorTypeInfo(int typeIndex, EditorTypeInfo &type);
    bool GetEditorTypeInfoByLang(int languageId, std::list<EditorTypeInfo> &types);
    void SetEditorTypeInfoList(std::list<EditorTypeInfo> &types);
    void WriteTypeInfoToDB(EditorTypeInfo &type);

private:
    bool m_loaded;
    std::map<int, EditorTypeInfo> m_types;
};
