/*
 * Checks the per-language editor lists: snippets, style slots, helpers and keywords. Each test
 * fills the tables with SQL, opens the database, attaches a list object with OpenDB and compares
 * what it returns with the seeded rows. The snippet and keyword tests also change the lists, then
 * attach a fresh object to a second database object on the same file, which separates what was
 * stored from what was only in memory. The order of the results is part of what is checked.
 */
#include "HelpersInfo.h"
#include "LanguagesKeywords.h"
#include "LanguagesStyles.h"
#include "RecordsTestSupport.h"
#include "SnippetsInfo.h"

#include <gtest/gtest.h>

#include <string>

using RecordsTest::SeedDatabase;

namespace {

// Puts id, origin, label and cursor of the whole list into one string, so a single comparison also
// covers the order. User snippet 2, Mine, with cursor 7 becomes "2u:Mine@7 "; each entry ends in a
// space, so expected strings do too.
std::string listed(const std::vector<SnippetInfo> &snippets)
{
    std::string text;
    for (const SnippetInfo &s : snippets)
        text += std::to_string(s.IDSnippet) + (s.User ? "u:" : "b:") + s.Label + "@"
                + std::to_string(s.CursorPos) + " ";
    return text;
}

// Leaves the id unset and relies on User being true by default, which is why the test below clears
// User to get a built-in snippet.
SnippetInfo userSnippet(const std::string &label, int cursor)
{
    SnippetInfo s;
    s.Label = label;
    s.Value = "<" + label + ">";
    s.CursorPos = cursor;
    return s;
}

} // namespace

TEST(SnippetsInfo, BuiltInsFirstUserSnippetsRoundTripWithCursor)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TSnippets (IDSnippet, IDLang, Label, Value) VALUES "
             "(1, 4, 'beta', 'b'), (2, 4, 'Alpha', 'a'), (3, 5, 'other', 'o');"
             "INSERT INTO TUserSnippets (IDSnippet, IDLang, Label, Value, CursorPos) VALUES "
             "(1, 4, 'zeta', 'z', 3), (2, 4, 'Mine', 'm', 7);");
    ASSERT_TRUE(seed.open());
    {
        SnippetsInfo snippets;
        snippets.OpenDB(&seed.db, 2);
        EXPECT_TRUE(snippets.HasSnippets(5));
        // Adding before any read keeps the stored snippets.
        SnippetInfo added = userSnippet("new's", 2);
        // The result is the position in the language's list, not the id: two built-in and two user
        // snippets come first, hence 4, while the new row gets id 3.
        EXPECT_EQ(snippets.AddSnippet(4, added), 4);
        SnippetInfo builtIn = userSnippet("no", 0);
        builtIn.User = false;
        // Built-in snippets cannot be added; -1 reports the refusal and the list below does not
        // contain "no".
        EXPECT_EQ(snippets.AddSnippet(4, builtIn), -1);
        std::vector<SnippetInfo> list;
        ASSERT_TRUE(snippets.GetSnippets(4, list));
        // Each group is read in label order, but a snippet added later goes to the end, so new's
        // follows zeta here. Built-ins show -1 because they have no cursor position.
        EXPECT_EQ(listed(list), "2b:Alpha@-1 1b:beta@-1 2u:Mine@7 1u:zeta@3 3u:new's@2 ");

        // Same id in both tables: only the user snippet is edited or deleted.
        SnippetInfo edit = list[2];
        // The copy was taken from Mine, but id 1 makes it address zeta. The result 3 is again a
        // position in the list.
        edit.IDSnippet = 1;
        edit.Label = "zeta2";
        edit.CursorPos = 9;
        EXPECT_EQ(snippets.EditSnippet(4, edit), 3);
        snippets.DeleteSnippet(4, 2);
        ASSERT_TRUE(snippets.GetSnippets(4, list));
        EXPECT_EQ(listed(list), "2b:Alpha@-1 1b:beta@-1 1u:zeta2@9 3u:new's@2 ");

        list.push_back(userSnippet("x", 1));
        list.push_back(userSnippet("y", 2));
        list.erase(list.begin() + 3); // new's goes
        // The array replaces the stored user snippets of the language: new's is missing from it
        // and loses its row, x and y have no row yet and get one.
        snippets.SetSnippetsArray(4, list);
        ASSERT_TRUE(snippets.GetSnippets(4, list));
        // Rows 2 and 3 were deleted first, so the table hands their ids out again.
        EXPECT_EQ(listed(list), "2b:Alpha@-1 1b:beta@-1 1u:zeta2@9 2u:x@1 3u:y@2 ");
    }
    EXPECT_EQ(seed.sql("SELECT group_concat(IDSnippet || ':' || Label || ':' || CursorPos, ' ') "
                       "FROM TUserSnippets"),
              "1:zeta2:9 2:x:1 3:y:2");
    // The array also contained the two built-ins, yet no row was added to or taken from their
    // table.
    EXPECT_EQ(seed.sql("SELECT count(*) FROM TSnippets"), "3");

    // A second database object on the same file: what it returns comes from stored rows and not
    // from the memory of the first SnippetsInfo.
    SettingsTest::RecordingDB again;
    again.SetGlobalSettingsKey(SettingsTest::globalKey());
    ASSERT_TRUE(again.Init(seed.path));
    SnippetsInfo reread;
    reread.OpenDB(&again, 2);
    std::vector<SnippetInfo> list;
    ASSERT_TRUE(reread.GetSnippets(4, list));
    // A fresh read sorts by label again, so zeta2 moves behind x and y although its id is lowest.
    EXPECT_EQ(listed(list), "2b:Alpha@-1 1b:beta@-1 2u:x@1 3u:y@2 1u:zeta2@9 ");
    reread.SetSnippetsArray(4, {});
    EXPECT_EQ(seed.sql("SELECT count(*) FROM TUserSnippets"), "0");
    EXPECT_FALSE(reread.GetSnippets(9, list));
}

TEST(LanguagesStyles, SlotsReadPerLanguageAndOutOfRangeRowsSkipped)
{
    SeedDatabase seed;
    // The rows cover both ends of the slot range, the index just outside each end, and index 5
    // twice, where the later row has to win.
    seed.sql("INSERT INTO TEditorStyles (IDLang, StyleIndex, IDType, Words, Description) VALUES "
             "(4, 0, 1, 2, 'first'), (4, 127, 3, 4, 'last'), (4, 5, 6, 7, 'old'), "
             "(4, 5, 8, 9, 'new'), (4, 128, 1, 1, 'beyond'), (4, -1, 1, 1, 'before');");
    ASSERT_TRUE(seed.open());
    LanguagesStyles styles;
    styles.OpenDB(&seed.db, 2);
    unsigned long count = 0;
    const SStyleSlot *slots = styles.GetLanguageStyles(4, count);
    ASSERT_NE(slots, nullptr);
    // The count is the size of the slot array, not the number of rows found; only slots 0, 5 and
    // 127 are filled here.
    EXPECT_EQ(count, 128u);
    EXPECT_EQ(slots[0].Description, "first");
    EXPECT_EQ(slots[127].IDType, 3);
    EXPECT_EQ(slots[5].Description, "new");
    // A slot without a row is recognised by -1 in its fields.
    EXPECT_EQ(slots[6].IDType, -1);
    EXPECT_NE(seed.db.log.find("outside 0-127"), std::string::npos);

    // A language without rows still gets a full array of unset slots. The null pointer further
    // down comes from an object that was never given a database.
    const SStyleSlot *empty = styles.GetLanguageStyles(8, count);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[10].Words, -1);
    LanguageStyles copy;
    EXPECT_TRUE(styles.GetLanguageStyles(4, copy));
    EXPECT_EQ(copy.m_slots[127].Description, "last");
    LanguagesStyles detached;
    EXPECT_EQ(detached.GetLanguageStyles(4, count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(detached.GetLanguageStyles(4, copy));
}

TEST(HelpersInfo, HelpersByIdentifierAndCounts)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO THelpers (IDHelper, IDLang, Identifier, Label) VALUES "
             "(1, 4, 10, 'a'), (2, 4, 10, 'b'), (3, 4, 11, 'c'), (4, 5, 1, 'd');");
    ASSERT_TRUE(seed.open());
    HelpersInfo helpers;
    helpers.OpenDB(&seed.db, 2);
    EXPECT_TRUE(helpers.HasHelpers(5));
    std::map<int, HelperInfo> map;
    ASSERT_TRUE(helpers.GetHelpers(4, map));
    ASSERT_EQ(map.size(), 2u);
    // The map is keyed by Identifier. Rows 1 and 2 share 10, so the later one, b, remains and
    // three rows give two entries.
    EXPECT_EQ(map[10].Label, "b");
    EXPECT_EQ(map[10].IDLang, 4);
    EXPECT_FALSE(helpers.GetHelpers(6, map));
    // The map still held the helpers of language 4; a look-up that finds nothing has to empty it.
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(helpers.HasHelpers(6));
}

TEST(LanguagesKeywords, WordsKeysParamsAndValuesWriteThroughAndPersist)
{
    SeedDatabase seed;
    // Key set 2 has no values on purpose, and the word div is stored twice. Parameters point to
    // their key by IDAutoKey, and values to both key and parameter.
    seed.sql("INSERT INTO TEditorKeywords (IDKey, IDLang, KeyIndex) VALUES (1, 4, 0), (2, 4, 1), "
             "(3, 4, 2);"
             "INSERT INTO TEditorKeywordsValues (IDKey, Value) VALUES (1, 'div'), (1, 'a'), "
             "(1, 'div'), (2, 'Span'), (2, 'span');"
             "INSERT INTO TEditorAutoKeywords (IDAutoKey, IDLang, AutoKeyValue, SelfClosed) VALUES "
             "(1, 4, 'img', 1), (2, 4, 'a', 0);"
             "INSERT INTO TEditorAutoParameters (IDAutoParam, IDLang, IDAutoKey, Value) VALUES "
             "(1, 4, 2, 'href'), (2, 4, 2, 'Target');"
             "INSERT INTO TEditorAutoValues (IDLang, IDAutoKey, IDParam, Value) VALUES "
             "(4, 2, 2, '_top'), (4, 2, 2, '_blank');");
    ASSERT_TRUE(seed.open());
    {
        LanguagesKeywords all;
        all.OpenDB(&seed.db, 2);
        EXPECT_TRUE(all.HasKeywords(4));
        LanguageKeywords *kw = all.GetEditableLanguageKeywords(4);
        ASSERT_NE(kw, nullptr);
        // Both getters return the same object, so a change made through one is seen through the
        // other.
        EXPECT_EQ(kw, all.GetLanguageKeywords(4));
        std::string text;
        EXPECT_TRUE(kw->GetKeyWords(0, text));
        // The words div, a, div come back sorted, separated by spaces and without the duplicate.
        EXPECT_EQ(text, "a div");
        EXPECT_TRUE(kw->GetKeyWords(1, text));
        // Case counts: Span and span are two words, and capitals sort first. The same order gives
        // "Target href" below.
        EXPECT_EQ(text, "Span span");
        EXPECT_FALSE(kw->AddKeyWord(2, "x")); // a set without words is not in memory
        EXPECT_TRUE(kw->AddKeyWord(0, "it's"));
        EXPECT_TRUE(kw->RemoveKeyWord(1, "Span"));
        EXPECT_TRUE(kw->RemoveKeyWord(1, "span"));
        EXPECT_TRUE(kw->GetKeyWords(1, text));
        // Removing the last word leaves an empty set in memory, so the look-up still succeeds,
        // unlike after the re-read further down.
        EXPECT_EQ(text, "");

        EXPECT_TRUE(kw->GetAutoCompParams("a", text));
        EXPECT_EQ(text, "Target href");
        EXPECT_TRUE(kw->GetAutoCompValues("a", "Target", text));
        EXPECT_EQ(text, "_blank _top");
        // The key exists already, so the call succeeds but changes nothing: img stays self-closed
        // although false is passed.
        EXPECT_TRUE(kw->AddAutoCompKey("img", false));
        bool closed = false;
        EXPECT_TRUE(kw->IsTagSelfClosed("img", closed));
        EXPECT_TRUE(closed);
        EXPECT_TRUE(kw->AddAutoCompKey("br", true));
        EXPECT_TRUE(kw->AddAutoCompParam("br", "class"));
        EXPECT_TRUE(kw->AddAutoCompValue("br", "class", "clear"));
        // A value needs its parameter to be there first: class was added to br above, id was not.
        EXPECT_FALSE(kw->AddAutoCompValue("br", "id", "x"));
        EXPECT_TRUE(kw->AddAutoCompValue("a", "Target", "_self"));
        EXPECT_TRUE(kw->RemoveAutoCompKey("img"));
        // Removing a key that is already gone also counts as success.
        EXPECT_TRUE(kw->RemoveAutoCompKey("img"));
        EXPECT_TRUE(kw->RemoveAutoCompParam("a", "href"));
        EXPECT_TRUE(kw->GetAutoCompKeys(text));
        EXPECT_EQ(text, "a br");
        EXPECT_FALSE(all.HasKeywords(9));
    }
    EXPECT_EQ(seed.sql("SELECT group_concat(AutoKeyValue, ' ') FROM TEditorAutoKeywords"), "a br");
    EXPECT_EQ(seed.sql("SELECT group_concat(Value, ' ') FROM TEditorAutoParameters"),
              "Target class");

    SettingsTest::RecordingDB again;
    again.SetGlobalSettingsKey(SettingsTest::globalKey());
    ASSERT_TRUE(again.Init(seed.path));
    LanguagesKeywords reread;
    // The data was written under application id 2 and is read under 7: keywords are shared between
    // applications.
    reread.OpenDB(&again, 7);
    LanguageKeywords *kw = reread.GetLanguageKeywords(4);
    ASSERT_NE(kw, nullptr);
    std::string text;
    EXPECT_TRUE(kw->GetKeyWords(0, text));
    EXPECT_EQ(text, "a div it's");
    EXPECT_FALSE(kw->GetKeyWords(1, text)); // no word left: no set after a read
    EXPECT_TRUE(kw->GetAutoCompValues("a", "Target", text));
    EXPECT_EQ(text, "_blank _self _top");
    EXPECT_TRUE(kw->GetAutoCompValues("br", "class", text));
    EXPECT_EQ(text, "clear");
    // With the parameter href removed, looking up its values fails instead of giving an empty
    // text.
    EXPECT_FALSE(kw->GetAutoCompValues("a", "href", text));
}

// A value whose row is not stored leaves no list behind: the look-up still says there is none.
TEST(LanguagesKeywords, AValueThatIsNotStoredChangesNothingInMemory)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TEditorAutoKeywords (IDAutoKey, IDLang, AutoKeyValue, SelfClosed) VALUES "
             "(2, 4, 'a', 0);"
             "INSERT INTO TEditorAutoParameters (IDAutoParam, IDLang, IDAutoKey, Value) VALUES "
             "(1, 4, 2, 'href');");
    ASSERT_TRUE(seed.open());
    LanguagesKeywords all;
    all.OpenDB(&seed.db, 2);
    LanguageKeywords *kw = all.GetEditableLanguageKeywords(4);
    ASSERT_NE(kw, nullptr);
    // The trigger makes each insert into this table fail while reading still works, which imitates
    // a write error at exactly this step.
    seed.sql("CREATE TRIGGER refuse BEFORE INSERT ON TEditorAutoValues "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    std::string text;
    EXPECT_FALSE(kw->AddAutoCompValue("a", "href", "x"));
    EXPECT_FALSE(kw->GetAutoCompValues("a", "href", text));
    EXPECT_EQ(text, "");
}
