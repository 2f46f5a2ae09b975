/*
 * Runs MessageMasking::holdsSecret over a table of messages and compares each verdict with the
 * expected one. The rows show that a secret word counts as a key, in mixed letter case, nested, or
 * inside JSON quoted as a string value, while the same word as a plain value does not.
 */
#include "MessageMasking.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A JSON text as the string value of a key, the way pages and native code nest requests.
std::string nested(const std::string &key, const std::string &json)
{
    std::string quoted;
    for (const char c : json) {
        // Each wrap escapes the escapes too: a quote becomes \" after one level and \\\" after
        // two. Without this the inner quotes would end the outer string.
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return "{\"" + key + "\":\"" + quoted + "\"}";
}

struct Case
{
    std::string text;
    bool secret;
};

TEST(MessageMasking, OnlyKeysCountAtAnyDepth)
{
    const std::string inner = R"({"password":"hunter2"})";
    // Five wraps make the backslashes before an innermost quote grow 1, 3, 7, 15, 31.
    std::string deep = inner;
    for (int level = 0; level < 5; ++level)
        deep = nested("params", deep);
    const Case cases[] = {
            {R"({"a":1,"PassWord":"x"})", true},
            {R"({"nested":{"refresh_token":"x"}})", true},
            {R"({"a":"password"})", false},
            {R"({"a":"\"password\":"})", false},
            {"password:", false},
            {"\"unterminated", false},
            {R"({"method":14299,"params":"{\"password\":\"x\"}"})", true},
            {R"({"method":14201,"params":"{\"layout_name\":\"Spring\"}\n"})", false},
            {nested("params", inner + "\n"), true},
            {deep, true},
            {R"({"params":"{\u0022user_pass\u0022:\u00221\u0022}"})", true},
            {R"({"params":"[{\"secret\" : 1}]"})", true},
            {R"({"params":"  {\"api_token\":\"t\"}  "})", true},
            {R"({"password" : "spaced"})", true},
            {R"({"params":"{\"name\":\"password\"}"})", false},
            {R"({"params":"not json: {\"password\":1}"})", false},
            {R"({"params":"{\"unterminated)", false},
            {R"({"a":"\\"})", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageMasking::holdsSecret(c.text), c.secret) << c.text;
}

} // namespace
