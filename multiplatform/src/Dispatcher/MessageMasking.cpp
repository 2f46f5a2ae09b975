#include "MessageMasking.h"
#include "PreferencesController.h"

#include <string_view>

namespace MessageMasking {

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// ASCII case-insensitive search for a lower-case word.
bool containsWord(std::string_view text, std::string_view word)
{
    if (text.size() < word.size())
        return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && lowerAscii(text[i + k]) == word[k])
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

bool nameIsSecret(std::string_view name)
{
    return containsWord(name, "pass") || containsWord(name, "secret")
            || containsWord(name, "token");
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lowerAscii(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Appends the character of the escape that starts at text[i] (after its backslash) and
// answers the escape's length. \uXXXX of an ASCII character gives that character; of any
// other, a question mark: only ASCII matters for keys and for JSON's own punctuation.
size_t decodeEscape(std::string_view text, size_t i, std::string &out)
{
    const char c = text[i];
    if (c == 'u' && i + 4 < text.size()) {
        int code = 0;
        for (size_t k = 1; k <= 4 && code >= 0; ++k) {
            const int digit = hexValue(text[i + k]);
            code = digit < 0 ? -1 : code * 16 + digit;
        }
        if (code >= 0) {
            out += code < 0x80 ? char(code) : '?';
            return 5;
        }
    }
    switch (c) {
    case 'n':
        out += '\n';
        break;
    case 't':
        out += '\t';
        break;
    case 'r':
        out += '\r';
        break;
    default:
        out += c;
    }
    return 1;
}

// The JSON string whose opening quote is at text[start]: its characters with escapes decoded
// (in decoded, when it has any) and the position after its closing quote; false when the
// string is not closed.
bool readString(std::string_view text, size_t start, std::string_view &content,
                std::string &decoded, size_t &end)
{
    size_t j = start + 1;
    while (j < text.size() && text[j] != '"' && text[j] != '\\')
        ++j;
    if (j < text.size() && text[j] == '"') {
        content = text.substr(start + 1, j - start - 1);
        end = j + 1;
        return true;
    }
    decoded.assign(text.data() + start + 1, j - start - 1);
    while (j < text.size() && text[j] != '"') {
        if (text[j] == '\\' && j + 1 < text.size()) {
            j += 1 + decodeEscape(text, j + 1, decoded);
            continue;
        }
        decoded += text[j++];
    }
    if (j >= text.size())
        return false;
    content = decoded;
    end = j + 1;
    return true;
}

// A string value that is itself a JSON object or array, blanks around it allowed.
bool looksLikeJson(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    if (last - first < 2)
        return false;
    return (text[first] == '{' && text[last - 1] == '}')
            || (text[first] == '[' && text[last - 1] == ']');
}

// Each level of nesting escapes the backslashes of the level inside it, so a text of n
// characters nests at most log2(n) levels deep: the recursion stays shallow.
bool holdsSecretAt(std::string_view text)
{
    // Every quoted string followed by ':' (blanks allowed) is a key; every other one is a
    // value, looked into when it is JSON text itself. Escaped quotes never end a string.
    size_t i = 0;
    while ((i = text.find('"', i)) != std::string_view::npos) {
        std::string_view content;
        std::string decoded;
        size_t end = 0;
        if (!readString(text, i, content, decoded, end))
            return false;
        size_t next = end;
        while (next < text.size() && isBlank(text[next]))
            ++next;
        if (next < text.size() && text[next] == ':') {
            if (nameIsSecret(content))
                return true;
        } else if (looksLikeJson(content) && holdsSecretAt(content)) {
            return true;
        }
        i = end;
    }
    return false;
}

} // namespace

bool holdsSecret(const std::string &text)
{
    return holdsSecretAt(text);
}

bool isSecretMessage(int type)
{
    return type == PreferencesController::SetCloudberthServerInfoMessage
            || type == PreferencesController::GetCloudberthServerInfoMessage
            || type == PreferencesController::SetEmailServersInfoMessage
            || type == PreferencesController::GetEmailServersInfoMessage;
}

} // namespace MessageMasking
