#pragma once

#include <json/json.h>
#include <string>

// The one reader and writer of JSON text for every message, data file and task result.
// Reading and writing share one process-wide mutex; the writer always uses "." as the
// decimal separator, whatever the user's locale.
namespace JsonHelper {

// Parses text into a value that stays null when the text cannot be parsed from its first
// character; a partly parsed text keeps what was read, trailing text is ignored.
Json::Value ReadStringToJson(const std::string &text);

// The same reading, telling whether the whole value parsed (value keeps what was read).
bool ParseJson(const std::string &text, Json::Value &value);

// Reading a text that must be one whole JSON document (a data file, project.json): valid
// UTF-8, no NUL byte, no comments or trailing commas, and nothing but white space after the
// value. False otherwise, with value keeping what was read before the fault (null when the
// text is not UTF-8 or fails at its start). The two readers above accept trailing text and
// stay for messages, whose texts are read from their first value on.
bool ParseDocument(const std::string &text, Json::Value &value);

// The document of such a text, or null when the text is not one whole JSON document.
Json::Value ReadDocument(const std::string &text);

// True when text is well-formed UTF-8: no stray continuation byte, cut sequence, overlong
// form, surrogate or code point above U+10FFFF. Only such text travels unchanged inside a
// JSON string (the writer reads other bytes as something else).
bool isUtf8(const std::string &text);

// Compact text, members in ascending byte order, ending in one line feed.
std::string WriteJsonToString(const Json::Value &value);

// A new array with value inserted before index (index >= size appends; a negative index on
// a non-empty array inserts nothing). A non-array is returned unchanged.
Json::Value insertIntoArray(const Json::Value &array, int index, const Json::Value &value);

// A new array without the element at index. A non-array is returned unchanged.
Json::Value eraseIntoArray(const Json::Value &array, int index);

// Typed access that never throws: members are read only from objects, and a missing member
// or one of another type reads as the given default.
Json::Value readObject(const std::string &text); // a non-object text reads as {}
bool has(const Json::Value &object, const char *key);
bool hasString(const Json::Value &object, const char *key);
bool hasInt(const Json::Value &object, const char *key);
bool hasBool(const Json::Value &object, const char *key);
std::string getString(const Json::Value &object, const char *key, const std::string &def = "");
int getInt(const Json::Value &object, const char *key, int def = 0);
long long getInt64(const Json::Value &object, const char *key, long long def = 0);
double getDouble(const Json::Value &object, const char *key, double def = 0.0);
bool getBool(const Json::Value &object, const char *key, bool def = false);
Json::Value getObject(const Json::Value &object, const char *key); // {} when absent
Json::Value getArray(const Json::Value &object, const char *key); // [] when absent
Json::Value getMember(const Json::Value &object, const char *key); // null when absent

// Element access on arrays with the same rules.
Json::Value at(const Json::Value &array, Json::ArrayIndex index);
std::string stringAt(const Json::Value &array, Json::ArrayIndex index, const std::string &def = "");
int intAt(const Json::Value &array, Json::ArrayIndex index, int def = 0);

// {"message": text} written as compact JSON: the form of every log request.
std::string messageText(const std::string &text);

// {"path": path} written as compact JSON: the form of every request that names one path.
std::string pathText(const std::string &path);

// The "path" member of a JSON object text; "" when the text has none.
std::string pathOf(const std::string &text);

// {"message": message, "okButton": "OK"} written as compact JSON: an alert with one button.
std::string alertText(const std::string &message);

} // namespace JsonHelper
