/*
 * Exercises the JSON helpers for reading, writing, typed access and array edits. The common rule
 * is that bad input never raises an error to the caller: text that cannot be read gives null, and
 * a value of the wrong type gives the default. The writer's text is compared exactly, including
 * its closing newline.
 */
#include "JsonHelper.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace JsonHelper;

TEST(JsonHelper, ReadingBadOrPartialText)
{
    for (const char *text : {"", "not json", "]"}) {
        Json::Value v = ReadStringToJson(text);
        EXPECT_TRUE(v.isNull()) << text;
        EXPECT_EQ(getInt(v, "level"), 0);
        EXPECT_FALSE(getBool(v, "level"));
        EXPECT_EQ(getString(v, "level"), "");
    }
    EXPECT_EQ(ReadStringToJson(R"({"a":1} trailing)")["a"].asInt(), 1);
    // A partial parse keeps what was read before the error.
    EXPECT_EQ(ReadStringToJson(R"({"a":1,"b":)")["a"].asInt(), 1);
}

TEST(JsonHelper, WritesCompactSortedCNumbersUnderCommaLocale)
{
    // setlocale returns null for a locale the system lacks. The setting is process-wide, so the
    // test puts "C" back at its end.
    if (!setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale not generated";
    Json::Value v(Json::objectValue);
    v["b"] = 1;
    v["a"] = 2.5;
    // The comma locale must not turn 2.5 into "2,5", and "a" comes first although "b" was added
    // first.
    EXPECT_EQ(WriteJsonToString(v), "{\"a\":2.5,\"b\":1}\n");
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
    setlocale(LC_ALL, "C");
}

TEST(JsonHelper, TypedAccessNeverThrows)
{
    Json::Value v = readObject(R"({"s":"x","i":3,"b":true,"a":[1,"two"],"o":{"k":1}})");
    EXPECT_EQ(getString(v, "i", "def"), "def");
    EXPECT_EQ(getInt(v, "s", -1), -1);
    // A boolean counts as a number here, while the string above falls back to the default.
    EXPECT_EQ(getInt(v, "b"), 1);
    EXPECT_TRUE(getArray(v, "o").isArray());
    EXPECT_TRUE(getObject(v, "a").isObject());
    EXPECT_EQ(stringAt(getArray(v, "a"), 0, "n"), "n");
    EXPECT_EQ(stringAt(getArray(v, "a"), 1), "two");
    EXPECT_EQ(intAt(getArray(v, "a"), 9, 7), 7);
    EXPECT_TRUE(readObject("[1,2]").isObject());
    EXPECT_EQ(getString(Json::Value(5), "k"), "");
}

TEST(JsonHelper, ArrayEdits)
{
    Json::Value a = ReadStringToJson("[1,2,3]");
    struct
    {
        int index;
        const char *expected;
    } inserts[] = {{0, "[9,1,2,3]\n"}, {1, "[1,9,2,3]\n"}, {3, "[1,2,3,9]\n"},
                   {7, "[1,2,3,9]\n"}, {-1, "[1,2,3]\n"}};
    // Each case starts again from [1,2,3], so the helper must leave its argument unchanged. Index
    // 7 lies past the end and appends; -1 inserts nothing.
    for (auto &c : inserts)
        EXPECT_EQ(WriteJsonToString(insertIntoArray(a, c.index, 9)), c.expected) << c.index;
    EXPECT_EQ(WriteJsonToString(insertIntoArray(Json::Value(Json::arrayValue), 5, 9)), "[9]\n");
    EXPECT_EQ(WriteJsonToString(insertIntoArray(Json::Value("s"), 0, 9)), "\"s\"\n");
    EXPECT_EQ(WriteJsonToString(eraseIntoArray(a, 1)), "[1,3]\n");
    EXPECT_EQ(WriteJsonToString(eraseIntoArray(a, 5)), "[1,2,3]\n");
}

TEST(JsonHelper, ConcurrentUseIsSafe)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                Json::Value v(Json::objectValue);
                // The number is unique to thread and round, for example 30005 for thread 3 in
                // round 5, so a mix-up between threads would show.
                v["n"] = t * 10000 + i;
                EXPECT_EQ(getInt(ReadStringToJson(WriteJsonToString(v)), "n"), t * 10000 + i);
            }
        });
    for (auto &th : threads)
        th.join();
}
