/*
 * Checks the JSON helpers for reading, writing, typed access, array edits and UTF-8 validation.
 * Most tests run tables of inputs and compare the result with an expected value or with the
 * compact text of the writer, which ends in a newline. Two ways of reading are set apart: the
 * lenient one keeps whatever it could parse, while the document one demands a single complete
 * value. The typed getters are expected to answer a default for unsuitable input instead of
 * throwing, and a last test uses the helpers from several threads.
 */
#include "JsonHelper.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace JsonHelper;

TEST(JsonHelper, ReadingBadOrPartialText)
{
    // Unreadable text gives a null value, and the getters accept null and answer 0, false or an
    // empty string.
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

// A data file or project.json must be one whole document: what the lenient reader takes
// from the front of a longer or mis-encoded text is refused, and the part read is kept.
TEST(JsonHelper, AWholeDocumentIsOneValueInUtf8AndNothingElse)
{
    using namespace std::string_literals;
    struct Case
    {
        std::string text;
        bool whole;
        const char *read; // what value holds afterwards, written compact (unchecked: null)
    };
    const Case cases[] = {
            {"{\"a\":1}", true, "{\"a\":1}"},
            {" \t{\"a\":[1,2]}\r\n\n ", true, "{\"a\":[1,2]}"},
            {"[\"caf\xc3\xa9\", \"\xf0\x9f\x93\xa7\"]", true,
             "[\"caf\\u00e9\",\"\\ud83d\\udce7\"]"},
            {"7", true, "7"},
            {"{}x", false, "{}"},
            {"{\"a\":1}{\"b\":2}", false, "{\"a\":1}"},
            {"{\"a\":1} // note", false, "{\"a\":1}"},
            {"{\"a\":1}\0{\"b\":2}"s, false, "null"},
            {"{\"a\":[1,2,]}", false, nullptr},
            {"{\"a\":1,\"b\":", false, nullptr},
            {"{\"name\":\"\xe9 M\"}", false, "null"},
            {"\xef\xbb\xbf{}", false, "null"},
            {"", false, "null"},
            {"  ", false, "null"},
            {std::string(5000, '[') + std::string(5000, ']'), false, nullptr},
    };
    for (const Case &c : cases) {
        Json::Value value;
        EXPECT_EQ(ParseDocument(c.text, value), c.whole) << c.text;
        if (c.read)
            EXPECT_EQ(WriteJsonToString(value), c.read + std::string("\n")) << c.text;
        // ParseDocument can leave a partial value behind when it fails, whereas ReadDocument must
        // then answer null.
        EXPECT_EQ(ReadDocument(c.text), c.whole ? value : Json::Value()) << c.text;
    }
}

TEST(JsonHelper, Utf8IsCheckedByteForByte)
{
    // The third row holds the edges of the valid ranges: U+0080, U+07FF, U+0800, U+D7FF, U+E000,
    // U+10000 and U+10FFFF. The round trip below picks it by index, so new rows belong after it.
    const std::pair<const char *, bool> cases[] = {
            {"", true},
            {"plain ASCII \x7f", true},
            {"\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xf0\x90\x80\x80 "
             "\xf4\x8f\xbf\xbf",
             true},
            {"\xe9 M", false}, // Latin-1
            {"\x80", false}, // stray continuation byte
            {"\xc3", false}, // cut at the end
            {"\xc3(", false},
            {"\xc0\xaf", false}, // overlong
            {"\xc1\xbf", false},
            {"\xe0\x9f\xbf", false},
            {"\xf0\x8f\xbf\xbf", false},
            {"\xed\xa0\x80", false}, // surrogate
            {"\xf4\x90\x80\x80", false}, // above U+10FFFF
            {"\xf5\x80\x80\x80", false},
            {"\xff", false},
            {"\xe2\x82", false},
            {"\xf0\x9f\x93(", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isUtf8(c.first), c.second) << c.first;
    // Text that passes travels through a JSON string byte for byte.
    Json::Value carried(Json::objectValue);
    carried["content"] = cases[2].first;
    EXPECT_EQ(getString(readObject(WriteJsonToString(carried)), "content"), cases[2].first);
}

TEST(JsonHelper, WritesCompactSortedCNumbersUnderCommaLocale)
{
    // setlocale returns null when the locale isn't installed, and the test is then skipped.
    if (!setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale not generated";
    Json::Value v(Json::objectValue);
    v["b"] = 1;
    v["a"] = 2.5;
    // German uses a decimal comma, so a writer that followed the locale would produce 2,5, which
    // isn't valid JSON. The keys come out sorted although "b" was added first.
    EXPECT_EQ(WriteJsonToString(v), "{\"a\":2.5,\"b\":1}\n");
    // The writer must leave the locale as it found it. The locale belongs to the whole process, so
    // the next line resets it for later tests.
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
    setlocale(LC_ALL, "C");
}

TEST(JsonHelper, TypedAccessNeverThrows)
{
    Json::Value v = readObject(R"({"s":"x","i":3,"b":true,"a":[1,"two"],"o":{"k":1}})");
    EXPECT_EQ(getString(v, "i", "def"), "def");
    EXPECT_EQ(getInt(v, "s", -1), -1);
    EXPECT_EQ(getInt(v, "b"), 1);
    EXPECT_TRUE(getArray(v, "o").isArray());
    EXPECT_TRUE(getObject(v, "a").isObject());
    // Element 0 is the number 1, not a string, so the default comes back. Index 9 lies beyond the
    // two elements and gives its default 7 in the same way.
    EXPECT_EQ(stringAt(getArray(v, "a"), 0, "n"), "n");
    EXPECT_EQ(stringAt(getArray(v, "a"), 1), "two");
    EXPECT_EQ(intAt(getArray(v, "a"), 9, 7), 7);
    EXPECT_TRUE(readObject("[1,2]").isObject());
    EXPECT_EQ(getString(Json::Value(5), "k"), "");
}

// Inputs found by fuzzing: numbers beyond a reader's range, and values of another type, answer
// the default or their plain reading; nothing throws.
TEST(JsonHelper, TypedAccessAnswersForEveryNumber)
{
    struct Case
    {
        const char *text;
        bool asBool; // default false
        int asInt; // default -1
        long long asInt64; // default -1
        double asDouble; // default -1
        const char *asString; // default "d"
    };
    // Each getter has its own range: 2147483648 is too large for int but fits 64 bits, while
    // 18446744073709551615 fits neither and is readable only as a double. 2.5 is truncated to 2
    // for integers yet reads as false. The smallest 64-bit value is written as a subtraction
    // because its positive digits don't fit a long long.
    const Case cases[] = {
            {R"({"v":18446744073709551615})", true, -1, -1, 18446744073709551615.0, "d"},
            // A page answer read by the Edit menu's query while it opens.
            {R"({"v": 9223372036854775808})", true, -1, -1, 9223372036854775808.0, "d"},
            {R"({"v":9223372036854775807})", true, -1, 9223372036854775807LL, 9223372036854775807.0,
             "d"},
            {R"({"v":-9223372036854775808})", true, -1, (-9223372036854775807LL - 1),
             -9223372036854775808.0, "d"},
            {R"({"v":2147483648})", true, -1, 2147483648LL, 2147483648.0, "d"},
            {R"({"v":1e19})", true, -1, -1, 1e19, "d"},
            {R"({"v":1e300})", false, -1, -1, 1e300, "d"},
            {R"({"v":-1e300})", false, -1, -1, -1e300, "d"},
            {R"({"v":2.5})", false, 2, 2, 2.5, "d"},
            {R"({"v":0})", false, 0, 0, 0.0, "d"},
            {R"({"v":"1"})", false, -1, -1, -1.0, "1"},
            {R"({"v":null})", false, -1, -1, -1.0, "d"},
            {R"({"v":[true]})", false, -1, -1, -1.0, "d"},
            {R"({"v":{"v":1}})", false, -1, -1, -1.0, "d"},
            {R"({"v":true})", true, 1, -1, -1.0, "d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Json::Value v = readObject(c.text);
        EXPECT_EQ(getBool(v, "v"), c.asBool);
        EXPECT_EQ(getInt(v, "v", -1), c.asInt);
        EXPECT_EQ(getInt64(v, "v", -1), c.asInt64);
        EXPECT_DOUBLE_EQ(getDouble(v, "v", -1.0), c.asDouble);
        EXPECT_EQ(getString(v, "v", "d"), c.asString);
        // Values that aren't arrays act as empty ones, so index 0 gives the default. In the [true]
        // row the element exists, but intAt doesn't turn it into 1 as getInt does for a plain
        // true.
        EXPECT_EQ(intAt(getArray(v, "v"), 0, -1), -1);
        EXPECT_EQ(stringAt(getArray(v, "v"), 0, "d"), "d");
        EXPECT_EQ(getBool(v, "missing", true), true);
    }
}

// The log requests are written as the writer writes {"message": text}, for every text.
TEST(JsonHelper, MessageTextIsTheWritersText)
{
    // The explicit length keeps the embedded NUL, which would otherwise end the string; 11 also
    // takes in the literal's terminator. The \xff entry covers bytes that aren't valid UTF-8.
    std::vector<std::string> texts = {"",
                                      "plain",
                                      "\"quoted\" \\ back/slash",
                                      "line\n",
                                      std::string("nul\0inside", 11),
                                      "caf\xc3\xa9",
                                      "bad \xff utf-8",
                                      "\xf0\x9f\x98\x80 emoji",
                                      "\x7f del"};
    // All 128 ASCII values go into one string, and then each stands at the start and end of its
    // own text, so escaping is tested in every position.
    std::string every;
    for (int c = 0; c < 128; ++c)
        every += char(c);
    texts.push_back(every);
    for (int c = 0; c < 128; ++c)
        texts.push_back(std::string(1, char(c)) + "x" + std::string(1, char(c)));
    for (const std::string &text : texts) {
        Json::Value v(Json::objectValue);
        v["message"] = text;
        EXPECT_EQ(messageText(text), WriteJsonToString(v)) << text;
    }
}

TEST(JsonHelper, ArrayEdits)
{
    Json::Value a = ReadStringToJson("[1,2,3]");
    // An index past the end appends, so 7 behaves like 3 on this array, while a negative index
    // changes nothing.
    struct
    {
        int index;
        const char *expected;
    } inserts[] = {{0, "[9,1,2,3]\n"},
                   {1, "[1,9,2,3]\n"},
                   {3, "[1,2,3,9]\n"},
                   {7, "[1,2,3,9]\n"},
                   {-1, "[1,2,3]\n"}};
    for (auto &c : inserts)
        EXPECT_EQ(WriteJsonToString(insertIntoArray(a, c.index, 9)), c.expected) << c.index;
    EXPECT_EQ(WriteJsonToString(insertIntoArray(Json::Value(Json::arrayValue), 5, 9)), "[9]\n");
    EXPECT_EQ(WriteJsonToString(insertIntoArray(Json::Value("s"), 0, 9)), "\"s\"\n");
    // The result still starts from [1,2,3], so neither the insertions above nor this removal alter
    // the array passed in.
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
                // Each number identifies its thread and step: thread 3 at step 5 writes 30005.
                // With 2000 steps and a spacing of 10000 the ranges don't overlap, so a value
                // leaking between threads would be noticed.
                v["n"] = t * 10000 + i;
                EXPECT_EQ(getInt(ReadStringToJson(WriteJsonToString(v)), "n"), t * 10000 + i);
            }
        });
    // Every thread must be joined before the vector is destroyed, since destroying a joinable
    // std::thread terminates the program.
    for (auto &th : threads)
        th.join();
}
