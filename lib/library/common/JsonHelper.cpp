/*
 * Turns JSON text into jsoncpp values and back, and reads members and elements without throwing on
 * a wrong type. Two lenient readers and the writer share static jsoncpp objects behind
 * jsonMutex(), while ParseDocument() builds a strict reader for each call and needs no lock. The
 * typed getters go through getMember() or at(), which return null for whatever is absent, and then
 * test the type before converting. The text builders at the end compose small request objects and
 * hand them to WriteJsonToString(), except that messageText() quotes ASCII text itself.
 */
#include "JsonHelper.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace JsonHelper {

namespace {
// jsoncpp's Reader and FastWriter keep state between calls; one mutex keeps the GUI thread
// and the transfer workers apart. FastWriter always writes "." so no locale switch is made.
std::mutex &jsonMutex()
{
    static std::mutex m;
    return m;
}
// The caller must hold jsonMutex() for as long as it uses the returned object; the same goes for
// writer().
Json::Reader &reader()
{
    static Json::Reader r;
    return r;
}
Json::FastWriter &writer()
{
    static Json::FastWriter w;
    return w;
}

// The writer's quoting of a string of ASCII bytes, appended to out without its quotes;
// false when the text holds any other byte (then out is left as it was).
bool appendQuotedAscii(const std::string &text, std::string &out)
{
    static const char hex[] = "0123456789abcdef";
    // Remembers where the appended part begins, so that a non-ASCII byte can roll out back to its
    // old length.
    const size_t start = out.size();
    // At most six characters for each byte (\u00XX).
    out.resize(start + text.size() * 6);
    // Writes go through a raw pointer without bounds checks and rely on the six characters per
    // byte reserved above. For empty text this points at the string's terminator and nothing is
    // written.
    char *p = &out[start];
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // 0x7F counts as plain here and is copied unescaped.
        if (byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\') {
            *p++ = c;
            continue;
        }
        if (byte >= 0x80) {
            out.resize(start);
            return false;
        }
        *p++ = '\\';
        switch (c) {
        case '"':
        case '\\':
            *p++ = c;
            break;
        case '\b':
            *p++ = 'b';
            break;
        case '\f':
            *p++ = 'f';
            break;
        case '\n':
            *p++ = 'n';
            break;
        case '\r':
            *p++ = 'r';
            break;
        case '\t':
            *p++ = 't';
            break;
        default:
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = hex[byte >> 4];
            *p++ = hex[byte & 0x0F];
        }
    }
    // Cuts off the unused reserve. With 12 characters already in out, the text a"b grows it to 30,
    // four are written, and it ends at 16.
    out.resize(p - out.data());
    return true;
}
} // namespace

Json::Value ReadStringToJson(const std::string &text)
{
    Json::Value value;
    std::lock_guard<std::mutex> lock(jsonMutex());
    try {
        // The parser's verdict is dropped, so a caller who must tell failure from a null value
        // needs ParseJson().
        reader().parse(text, value, true);
    } catch (const std::exception &) {
        // Deeply nested input makes jsoncpp throw; keep what was read.
    }
    return value;
}

bool ParseJson(const std::string &text, Json::Value &value)
{
    // Clears the caller's value first, so nothing from an earlier use survives a failed parse.
    value = Json::Value();
    std::lock_guard<std::mutex> lock(jsonMutex());
    try {
        return reader().parse(text, value, true);
    } catch (const std::exception &) {
        return false;
    }
}

bool ParseDocument(const std::string &text, Json::Value &value)
{
    value = Json::Value();
    // A NUL byte ends jsoncpp's input as if the text ended there, hiding what follows.
    if (!isUtf8(text) || text.find('\0') != std::string::npos)
        return false;
    // A reader of its own per call: nothing is shared, so no lock is taken.
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["allowComments"] = false;
    builder["allowTrailingCommas"] = false;
    builder["failIfExtra"] = true;
    // A leading byte order mark is valid UTF-8 and passes isUtf8(), but is left in place here and
    // so fails the parse.
    builder["skipBom"] = false;
    // newCharReader() hands over ownership; the unique_ptr frees the reader also when parse
    // throws.
    const std::unique_ptr<Json::CharReader> documentReader(builder.newCharReader());
    std::string errors;
    try {
        return documentReader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (const std::exception &) {
        // Deeply nested input makes jsoncpp throw.
        return false;
    }
}

Json::Value ReadDocument(const std::string &text)
{
    Json::Value value;
    // Drops the partly read value that ParseDocument() leaves behind on failure.
    return ParseDocument(text, value) ? value : Json::Value();
}

bool isUtf8(const std::string &text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        // The second byte's range rules out overlong forms, surrogates and code points
        // above U+10FFFF; the later bytes are plain continuation bytes.
        int length = 0;
        unsigned low = 0x80, high = 0xBF;
        // 0xC0 and 0xC1 are left out because they could only start overlong forms. They end in the
        // final else, as do stray continuation bytes and leads above 0xF4.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length test must come first, since it keeps p[1] and the later bytes inside the
        // text. ED A0 80, the surrogate U+D800, fails here because 0xA0 is above the high limit
        // 0x9F.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

std::string WriteJsonToString(const Json::Value &value)
{
    std::lock_guard<std::mutex> lock(jsonMutex());
    return writer().write(value);
}

Json::Value insertIntoArray(const Json::Value &array, int index, const Json::Value &value)
{
    if (!array.isArray())
        return array;
    Json::Value result(Json::arrayValue);
    // An empty array takes the value whatever the index, even a negative one.
    if (array.empty()) {
        result.append(value);
        return result;
    }
    const int size = static_cast<int>(array.size());
    // Inserting x at index 1 of [a, b] copies a, then adds x just before b, giving [a, x, b].
    for (int i = 0; i < size; ++i) {
        if (i == index)
            result.append(value);
        result.append(array[i]);
    }
    if (index >= size)
        result.append(value);
    return result;
}

// An index outside the array, negative included, matches no element and yields a full copy.
Json::Value eraseIntoArray(const Json::Value &array, int index)
{
    if (!array.isArray())
        return array;
    Json::Value result(Json::arrayValue);
    const int size = static_cast<int>(array.size());
    for (int i = 0; i < size; ++i) {
        if (i != index)
            result.append(array[i]);
    }
    return result;
}

Json::Value readObject(const std::string &text)
{
    Json::Value value = ReadStringToJson(text);
    return value.isObject() ? value : Json::Value(Json::objectValue);
}

Json::Value getMember(const Json::Value &object, const char *key)
{
    // find() throws on a value that is neither object nor null, so other types are turned away
    // first.
    if (!object.isObject())
        return Json::Value();
    const Json::Value *found = object.find(key, key + strlen(key));
    return found ? *found : Json::Value();
}

// A member whose value is null counts as present, which getMember() alone can't show.
bool has(const Json::Value &object, const char *key)
{
    return object.isObject() && object.isMember(key);
}

bool hasString(const Json::Value &object, const char *key)
{
    return getMember(object, key).isString();
}

bool hasInt(const Json::Value &object, const char *key)
{
    return getMember(object, key).isInt();
}

bool hasBool(const Json::Value &object, const char *key)
{
    return getMember(object, key).isBool();
}

std::string getString(const Json::Value &object, const char *key, const std::string &def)
{
    Json::Value v = getMember(object, key);
    return v.isString() ? v.asString() : def;
}

int getInt(const Json::Value &object, const char *key, int def)
{
    Json::Value v = getMember(object, key);
    if (v.isInt())
        return v.asInt();
    // Fractions are cut towards zero: 3.7 gives 3. A number outside int's range, such as
    // 3000000000, isn't convertible and gives def.
    if (v.isDouble() && v.isConvertibleTo(Json::intValue))
        return v.asInt();
    if (v.isBool())
        return v.asBool() ? 1 : 0;
    return def;
}

long long getInt64(const Json::Value &object, const char *key, long long def)
{
    Json::Value v = getMember(object, key);
    if (v.isInt64())
        return v.asInt64();
    // The intValue test limits fractions to int's range: 2.9 gives 2, while 3000000000.5 gives
    // def. Whole numbers have the full 64-bit range through the test above.
    if (v.isDouble() && v.isConvertibleTo(Json::intValue))
        return v.asInt64();
    return def;
}

double getDouble(const Json::Value &object, const char *key, double def)
{
    Json::Value v = getMember(object, key);
    return v.isNumeric() ? v.asDouble() : def;
}

bool getBool(const Json::Value &object, const char *key, bool def)
{
    Json::Value v = getMember(object, key);
    if (v.isBool())
        return v.asBool();
    // Each integer form read only within its own range: asInt64 throws above it.
    if (v.isInt64())
        return v.asInt64() != 0;
    // Reached only by integers above the signed 64-bit maximum; a fraction such as 0.5 matches no
    // branch and gives def.
    if (v.isUInt64())
        return v.asUInt64() != 0;
    return def;
}

// Returns a copy, so changing it doesn't change the parent object; getArray() does the same.
Json::Value getObject(const Json::Value &object, const char *key)
{
    Json::Value v = getMember(object, key);
    return v.isObject() ? v : Json::Value(Json::objectValue);
}

Json::Value getArray(const Json::Value &object, const char *key)
{
    Json::Value v = getMember(object, key);
    return v.isArray() ? v : Json::Value(Json::arrayValue);
}

// The index is unsigned, so a negative number passed in becomes a huge one and reads as null.
Json::Value at(const Json::Value &array, Json::ArrayIndex index)
{
    if (!array.isArray() || index >= array.size())
        return Json::Value();
    return array[index];
}

std::string stringAt(const Json::Value &array, Json::ArrayIndex index, const std::string &def)
{
    Json::Value v = at(array, index);
    return v.isString() ? v.asString() : def;
}

// Stricter than getInt(): 2.5 and true both give def here, where getInt() gives 2 and 1.
int intAt(const Json::Value &array, Json::ArrayIndex index, int def)
{
    Json::Value v = at(array, index);
    return v.isInt() ? v.asInt() : def;
}

std::string messageText(const std::string &text)
{
    // Every message is traced: ASCII texts are quoted here, byte for byte as the writer does.
    std::string out = "{\"message\":\"";
    if (appendQuotedAscii(text, out)) {
        out += "\"}\n";
        return out;
    }
    // Text with non-ASCII bytes goes through the shared writer and so takes the lock, which the
    // path above avoids.
    Json::Value v(Json::objectValue);
    v["message"] = text;
    return WriteJsonToString(v);
}

std::string pathText(const std::string &path)
{
    Json::Value v(Json::objectValue);
    v["path"] = path;
    return WriteJsonToString(v);
}

// Reads back what pathText() writes; text that isn't an object becomes {} first and so gives "".
std::string pathOf(const std::string &text)
{
    return getString(readObject(text), "path");
}

std::string alertText(const std::string &message)
{
    Json::Value v(Json::objectValue);
    v["message"] = message;
    v["okButton"] = "OK";
    return WriteJsonToString(v);
}

} // namespace JsonHelper
