/*
 * Gives typed access to a fixed set of named boolean switches, cached as rows in a map keyed by
 * text. Each named getter passes its key and default to GetBoolValue, and its setter passes the
 * same key to SetValue, so those two methods carry every named access. SEditorCommonInfo holds the
 * same eighteen switches as plain fields, for callers that take or give them all together. Field
 * names match the keys and initial values match the getters' defaults, so a new switch needs a
 * field, a getter and a setter that agree.
 */
#pragma once

#include "SettsBase.h"

#include <map>
#include <string>

// One cached switch row of "TEditorConfig".
struct SEditorSetting
{
    std::string value;
    int format = 0;
    bool stored = false; // the row exists, so a write updates it
};

// Every switch of the code editor, in switch order.
struct SEditorCommonInfo
{
    // These initial values equal the defaults passed by the getters below, for example true for
    // foldEnable and false for dndEnable. Change a default in both places, or a fresh struct and a
    // getter will disagree.
    bool syntaxEnable = true;
    bool foldEnable = true;
    bool indentEnable = true;
    bool overTypeInitial = false;
    bool readOnlyInitial = false;
    bool wrapModeInitial = false;
    bool displayEOLEnable = false;
    bool indentGuideEnable = false;
    bool lineNumberEnable = true;
    bool longLineOnEnable = false;
    bool whiteSpaceEnable = false;
    bool dndEnable = false;
    bool autoCompQuotes = true;
    bool autoCompCloseTags = true;
    bool autoCompEnable = true;
    bool multipleAutoCompEnable = true;
    bool wrapSelectionWithQuotes = true;
    bool editOpeningAndClosingTag = true;
};

// The code editor's on/off switches of one application and editor configuration.
class EditorCommon : public SettsBase
{
public:
    // Explicit, so a plain integer is not silently turned into a settings object.
    explicit EditorCommon(int editorConfigId);
    // Copies the configuration id and the cached switches only: no connection, not loaded.
    EditorCommon(const EditorCommon &other);
    ~EditorCommon() override;

    // Static, so the number can be read without an instance; EditorTypesInfo and ExtraSettings
    // answer 1 and 2, and a new class needs a number of its own.
    static int GetSettingsType() { return 0; }

    void ReadFromDB();
    bool WriteToDB();
    bool GetBoolValue(const char *key, bool def);
    bool SetBoolValueByKey(const char *key, bool value);
    bool SetValue(const char *key, bool value);
    // Returned by value: changing the result does not touch the cached switches.
    SEditorCommonInfo GetAllCommon();
    bool SetAllCommon(const SEditorCommonInfo &info);

    bool GetSyntaxEnable() { return GetBoolValue("syntaxEnable", true); }
    bool SetSyntaxEnable(bool v) { return SetValue("syntaxEnable", v); }
    bool GetFoldEnable() { return GetBoolValue("foldEnable", true); }
    bool SetFoldEnable(bool v) { return SetValue("foldEnable", v); }
    bool GetIndentEnable() { return GetBoolValue("indentEnable", true); }
    bool SetIndentEnable(bool v) { return SetValue("indentEnable", v); }
    bool GetOverTypeInitial() { return GetBoolValue("overTypeInitial", false); }
    bool SetOverTypeInitial(bool v) { return SetValue("overTypeInitial", v); }
    bool GetReadOnlyInitial() { return GetBoolValue("readOnlyInitial", false); }
    bool SetReadOnlyInitial(bool v) { return SetValue("readOnlyInitial", v); }
    bool GetWrapModeInitial() { return GetBoolValue("wrapModeInitial", false); }
    bool SetWrapModeInitial(bool v) { return SetValue("wrapModeInitial", v); }
    bool GetDisplayEOLEnable() { return GetBoolValue("displayEOLEnable", false); }
    bool SetDisplayEOLEnable(bool v) { return SetValue("displayEOLEnable", v); }
    bool GetIndentGuideEnable() { return GetBoolValue("indentGuideEnable", false); }
    bool SetIndentGuideEnable(bool v) { return SetValue("indentGuideEnable", v); }
    bool GetLineNumberEnable() { return GetBoolValue("lineNumberEnable", true); }
    bool SetLineNumberEnable(bool v) { return SetValue("lineNumberEnable", v); }
    // The key is "longLineOnEnable", without the "Number" of the method name; getter and setter
    // must keep using the same text.
    bool GetLongLineNumberOnEnable() { return GetBoolValue("longLineOnEnable", false); }
    bool SetLongLineNumberOnEnable(bool v) { return SetValue("longLineOnEnable", v); }
    bool GetWhiteSpaceEnable() { return GetBoolValue("whiteSpaceEnable", false); }
    bool SetWhiteSpaceEnable(bool v) { return SetValue("whiteSpaceEnable", v); }
    bool GetDndEnable() { return GetBoolValue("dndEnable", false); }
    bool SetDndEnable(bool v) { return SetValue("dndEnable", v); }
    bool GetAutoCompQuotes() { return GetBoolValue("autoCompQuotes", true); }
    bool SetAutoCompQuotes(bool v) { return SetValue("autoCompQuotes", v); }
    bool GetAutoCompCloseTags() { return GetBoolValue("autoCompCloseTags", true); }
    bool SetAutoCompCloseTags(bool v) { return SetValue("autoCompCloseTags", v); }
    bool GetAutoCompEnable() { return GetBoolValue("autoCompEnable", true); }
    bool SetAutoCompEnable(bool v) { return SetValue("autoCompEnable", v); }
    bool GetMultipleAutoCompEnable() { return GetBoolValue("multipleAutoCompEnable", true); }
    bool SetMultipleAutoCompEnable(bool v) { return SetValue("multipleAutoCompEnable", v); }
    // The key differs from the method name here too, as it does for GetEditOpenAndEnd; the key is
    // what has to match the struct's field name.
    bool GetWrapInQuotes() { return GetBoolValue("wrapSelectionWithQuotes", true); }
    bool SetWrapInQuotes(bool v) { return SetValue("wrapSelectionWithQuotes", v); }
    bool GetEditOpenAndEnd() { return GetBoolValue("editOpeningAndClosingTag", true); }
    bool SetEditOpenAndEnd(bool v) { return SetValue("editOpeningAndClosingTag", v); }

private:
    // Neither this flag nor the configuration id has an initializer here, so every constructor has
    // to set both.
    bool m_loaded;
    int m_editorConfigId;
    std::map<std::string, SEditorSetting> m_settings;
};
