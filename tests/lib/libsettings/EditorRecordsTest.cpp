/*
 * Checks the editor records: switches, type styles, extra settings and languages. The usual path
 * is to seed rows, attach an object with OpenDB, read, change, and then read again through a
 * reopened database, so that stored values are told apart from those in memory. The classes differ
 * in how they treat the application id and missing rows, and the tests pin this down: EditorCommon
 * keeps its rows per application and inserts missing ones, while EditorTypesInfo reads the rows of
 * other applications and updates existing rows only.
 */
#include "EditorCommon.h"
#include "EditorExtraSettings.h"
#include "EditorTypesInfo.h"
#include "LanguagesInfo.h"
#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using RecordsTest::Reopened;
using RecordsTest::SeedDatabase;

namespace {

// Ends each item with a bar, so an empty item stays visible as two bars in a row.
std::string joined(const std::list<std::string> &items)
{
    std::string text;
    for (const std::string &item : items)
        text += item + "|";
    return text;
}

} // namespace

TEST(EditorCommon, SwitchesAnswerDefaultsWriteRowsAndPersist)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TEditorConfig (IDEditorCommon, IDApp, ECName, ECValue, ECFormat) VALUES "
             "(1, 2, 'dndEnable', 'true', 7), (1, 9, 'foldEnable', '0', 0), "
             "(2, 2, 'foldEnable', '0', 0);");
    ASSERT_TRUE(seed.open());
    EditorCommon editor(1);
    editor.OpenDB(&seed.db, 2);

    // Defaults of rows that do not exist; other applications and configurations are not seen;
    // a stored "true" is not "1".
    const struct
    {
        // Pointers to the getters let one loop compare all the listed switches with their expected
        // values.
        bool (EditorCommon::*get)();
        bool expected;
    } defaults[] = {
            {&EditorCommon::GetSyntaxEnable, true},     {&EditorCommon::GetFoldEnable, true},
            {&EditorCommon::GetOverTypeInitial, false}, {&EditorCommon::GetLineNumberEnable, true},
            {&EditorCommon::GetDndEnable, false},       {&EditorCommon::GetEditOpenAndEnd, true}};
    for (const auto &row : defaults)
        EXPECT_EQ((editor.*row.get)(), row.expected);

    // A switch without a row always counts as changed, so its first setter writes.
    EXPECT_TRUE(editor.SetSyntaxEnable(true));
    // The expected "10" is the value 1 followed by the format 0, not the number ten.
    EXPECT_EQ(seed.sql("SELECT ECValue || ECFormat FROM TEditorConfig WHERE IDApp=2 AND "
                       "ECName='syntaxEnable'"),
              "10");
}

TEST(EditorCommon, SetterInsertsThenUpdatesKeepingFormats)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TEditorConfig (IDEditorCommon, IDApp, ECName, ECValue, ECFormat) VALUES "
             "(1, 2, 'dndEnable', 'true', 7);");
    ASSERT_TRUE(seed.open());
    {
        EditorCommon editor(1);
        editor.OpenDB(&seed.db, 2);
        EXPECT_TRUE(editor.SetWrapModeInitial(true)); // new row
        EXPECT_FALSE(editor.SetWrapModeInitial(true)); // same value: nothing written
        EXPECT_TRUE(editor.SetWrapModeInitial(false)); // update
        // The stored "true" reads as off, so switching on is a real change. The update sets the
        // value to 1 and keeps the row's format 7, seen below as 1/7.
        EXPECT_TRUE(editor.SetDndEnable(true));
        EXPECT_TRUE(editor.GetDndEnable());
        // The structure also holds the defaults of switches that have no row. Those count as
        // changed, so the first SetAllCommon writes them although no value differs, and the second
        // finds nothing to do.
        SEditorCommonInfo all = editor.GetAllCommon();
        EXPECT_TRUE(editor.SetAllCommon(all)); // the switches without rows get theirs
        EXPECT_FALSE(editor.SetAllCommon(all)); // nothing changed: nothing written
        all.foldEnable = false;
        EXPECT_TRUE(editor.SetAllCommon(all));

        // A copy takes over the values but not the database, so its getter answers while its
        // setter fails.
        EditorCommon copy(editor);
        EXPECT_FALSE(copy.GetFoldEnable());
        EXPECT_FALSE(copy.SetFoldEnable(true)); // no connection
    }
    EXPECT_EQ(seed.sql("SELECT group_concat(IDApp || ':' || ECName || '=' || ECValue || '/' || "
                       "ECFormat, ' ') FROM (SELECT * FROM TEditorConfig WHERE ECName IN "
                       "('dndEnable', 'foldEnable', 'wrapModeInitial', 'syntaxEnable') "
                       "ORDER BY ECName)"),
              "2:dndEnable=1/7 2:foldEnable=0/0 2:syntaxEnable=1/0 2:wrapModeInitial=0/0");
    // One row for each switch: dndEnable was seeded, wrapModeInitial came from its setter, and the
    // other sixteen from SetAllCommon.
    EXPECT_EQ(seed.sql("SELECT count(*) FROM TEditorConfig"), "18");

    Reopened again(seed.path);
    ASSERT_TRUE(again.ok);
    EditorCommon reread(1);
    reread.OpenDB(&again.db, 2);
    EXPECT_FALSE(reread.GetFoldEnable());
    EXPECT_TRUE(reread.GetDndEnable());
    EXPECT_FALSE(reread.GetWrapModeInitial());
    EditorCommon otherApp(1);
    otherApp.OpenDB(&again.db, 3);
    // Application 3 has no rows and gets the default, although application 2 has stored 0.
    EXPECT_TRUE(otherApp.GetFoldEnable());
}

TEST(EditorTypesInfo, ReadsAllLanguagesUpdatesOnlyExistingRows)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TEditorTypes (TypeIndex, IDApp, TypeName, Foreground, Fontname, "
             "Fontsize, IDLang) VALUES (1, 5, 'keyword', 255, 'Mono', 11, 4), "
             "(2, 6, 'comment', 128, 'Mono', NULL, 4), (3, 7, 'tag', 1, 'Sans', 9, 5);");
    ASSERT_TRUE(seed.open());
    {
        EditorTypesInfo types;
        // The rows belong to applications 5, 6 and 7, yet all are found under id 2: reading does
        // not filter by application.
        types.OpenDB(&seed.db, 2);
        std::list<EditorTypeInfo> list;
        EXPECT_TRUE(types.GetEditorTypeInfoByLang(4, list));
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list.back().Fontsize, 0); // NULL reads as 0
        // The list still held two entries from the call before; a language without types empties
        // it.
        EXPECT_FALSE(types.GetEditorTypeInfoByLang(99, list));
        EXPECT_TRUE(list.empty());

        EditorTypeInfo type;
        ASSERT_TRUE(types.GetEditorTypeInfo(3, type));
        type.TypeName = "it's a tag";
        type.FontStyle = 2;
        // No row has index 40. Saving a list never inserts, so this entry is lost with the object,
        // as the look-up after reopening shows.
        EditorTypeInfo stray;
        stray.TypeIndex = 40;
        std::list<EditorTypeInfo> changes {type, stray};
        types.SetEditorTypeInfoList(changes);
        EXPECT_TRUE(types.GetEditorTypeInfo(40, stray)); // in memory only
    }
    // Saving row 3 replaces its application id 7 with -1. Rows 1 and 2 are not in the saved list
    // and keep 5 and 6.
    EXPECT_EQ(seed.sql("SELECT group_concat(TypeIndex || ':' || IDApp || ':' || TypeName || ':' "
                       "|| FontStyle, ' ') FROM TEditorTypes"),
              "1:5:keyword:0 2:6:comment:0 3:-1:it's a tag:2");
    Reopened again(seed.path);
    EditorTypesInfo reread;
    reread.OpenDB(&again.db, 9);
    EditorTypeInfo type;
    EXPECT_TRUE(reread.GetEditorTypeInfo(3, type));
    EXPECT_EQ(type.TypeName, "it's a tag");
    EXPECT_FALSE(reread.GetEditorTypeInfo(40, type));
    EXPECT_TRUE(reread.ReloadDB());
}

TEST(EditorExtraSettings, NamesAreCaseSensitiveAndWritesRoundTrip)
{
    SeedDatabase seed;
    // The two names differ only in the case of one letter and must stay separate settings.
    seed.sql("INSERT INTO TEditorExtraSetts (IDLang, SettName, DisplayName, Foreground, Fontname) "
             "VALUES (4, 'caret', 'Caret', 1, 'Mono'), (4, 'Caret', 'Caret 2', 2, 'Mono');");
    ASSERT_TRUE(seed.open());
    {
        EditorExtraSettings extras;
        extras.OpenDB(&seed.db, 2);
        EdExtraSett setting;
        ASSERT_TRUE(extras.GetEdExtraSett(4, "Caret", setting));
        EXPECT_EQ(setting.Foreground, 2);
        EXPECT_FALSE(extras.GetEdExtraSett(4, "CARET", setting));
        EXPECT_FALSE(extras.GetEdExtraSett(5, "caret", setting));
        // This is a local copy, so the changes below reach the object and the table only through
        // SetEdExtraMap.
        EditorExtraSettings::Map map = extras.GetEdExtraMap();
        map[4]["caret"].DisplayName = "Caret 'line'";
        map[4]["caret"].Fontstyle = 3;
        extras.SetEdExtraMap(map);
    }
    Reopened again(seed.path);
    EditorExtraSettings reread;
    reread.OpenDB(&again.db, 2);
    EdExtraSett setting;
    ASSERT_TRUE(reread.GetEdExtraSett(4, "caret", setting));
    EXPECT_EQ(setting.DisplayName, "Caret 'line'");
    EXPECT_EQ(setting.Fontstyle, 3);
    // Still two rows: the changed setting was updated in place, not inserted again.
    EXPECT_EQ(seed.sql("SELECT count(*) FROM TEditorExtraSetts"), "2");
}

TEST(LanguagesInfo, FindsLanguagesByFileNameAndListsNames)
{
    SeedDatabase seed;
    // The patterns mix plain names, several wildcards, a bare "*." and one entry with a leading
    // space. Display positions -1 and 2 occur twice each.
    seed.sql("INSERT INTO TEditorLangs (IDLang, LangName, FilePattern, DisplayPos) VALUES "
             "(1, 'HTML', '*.htm;*.html', 2), (2, 'Text', '*.*', -1), "
             "(3, 'Make', 'Makefile;archive.tar.*;*.gz; *.mk', 0), (4, 'Plain', '*.txt;*.', -1), "
             "(5, 'Any', '.*', 2);");
    ASSERT_TRUE(seed.open());
    LanguagesInfo languages;
    languages.OpenDB(&seed.db, 2);
    // File names match without regard to case, also for Ä. README has no dot and falls to "*." of
    // language 4; notes.xyz goes to ".*" of language 5, not to "*.*" of language 2. x.mk also ends
    // at 5 and not 3, because its pattern is seeded with a space in front.
    const struct
    {
        const char *file;
        int id;
    } cases[] = {{"index.HTML", 1}, {"Makefile", 3},      {"archive.tar.gz", 3},
                 {"notes.txt", 4},  {"notes.xyz", 5},     {"README", 4},
                 {"x.mk", 5},       {"/a/b/page.Htm", 1}, {"ÄRGER.TXT", 4}};
    for (const auto &c : cases)
        EXPECT_EQ(languages.GetLangIdByExtension(c.file), c.id) << c.file;
    EXPECT_EQ(languages.GetLangId("HTML"), 1);
    // Language names, unlike file names, are compared with case.
    EXPECT_EQ(languages.GetLangId("html"), -1);

    std::list<std::string> names;
    EXPECT_TRUE(languages.GetLanguagesNames(names));
    // Sorted by display position: Text and Plain at -1 are both kept, then Make at 0 and Any at 2.
    EXPECT_EQ(joined(names), "Text|Plain|Make|Any|"); // id 5 replaced id 1 at position 2
    std::list<std::string> extensions;
    EXPECT_TRUE(languages.GetLanguageExtensions(extensions));
    // Patterns whose extension is itself a wildcard, such as "*.*" and "archive.tar.*", add
    // nothing. The pattern "*." gives the empty last item.
    EXPECT_EQ(joined(extensions), "htm|html|Makefile|gz|mk|txt||");

    std::map<int, LanguageInfo> map = languages.GetLanguagesInfoMap();
    map[1].ShortName = "ht'ml";
    languages.SetLanguagesInfoMap(map);
    Reopened again(seed.path);
    LanguagesInfo reread;
    reread.OpenDB(&again.db, 7);
    LanguageInfo html;
    ASSERT_TRUE(reread.GetLanguageInfo(1, html));
    EXPECT_EQ(html.ShortName, "ht'ml");
    // HTML was missing from the list of names, but its record and its stored position are
    // unchanged.
    EXPECT_EQ(html.DisplayPos, 2);
}

TEST(EditorRecords, SettingsHelperHandsOutOneObjectPerClass)
{
    const std::string path = TestEnvironment::makeTempDir("helper") + "/SharedSettings.bfs";
    SettingsTest::TestSettingsHelper helper;
    ASSERT_TRUE(helper.Init("Postwright", "1.1", path, SettingsTest::seedPath()));
    EditorCommon *editor = nullptr;
    EditorCommon *again = nullptr;
    ASSERT_TRUE(helper.GetInfo(&editor));
    ASSERT_TRUE(helper.GetInfo(&again));
    // Both requests must give the same object; two would hold separate values in memory and could
    // drift apart.
    EXPECT_EQ(editor, again);
    EXPECT_EQ(editor->GetAppId(), helper.GetAppId());
    EXPECT_TRUE(editor->SetDndEnable(true));
    // Reads the file from outside the helper: the setter has written its row at once, under
    // configuration number 1, and it is the only row.
    EXPECT_EQ(SettingsTest::sqlite(path, "SELECT IDEditorCommon || ECName FROM TEditorConfig"),
              "1dndEnable");
    LanguagesInfo *languages = nullptr;
    EXPECT_TRUE(helper.GetInfo(&languages));
}
