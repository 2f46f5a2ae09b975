/*
 * Parses answer text into a stored JSON tree, lets callers step down into it, and separately masks
 * secret values in text meant for logs. A parse resets the tree, the error text and the current
 * position, so SetRoot and GetRoot act on the latest parse. Masking scans the raw text without
 * parsing it, so it also works on text that is not valid JSON.
 */
#include "R2AJsonParser.h"

#include "JsonHelper.h"

#include <cctype>
#include <memory>
#include <wx/log.h>

bool R2AJsonParser::Parse(const std::string &text)
{
    if (DoParse(text))
        return true;
    wxLogWarning("Failed to parse message: %s", wxString::FromUTF8(m_errors));
    return false;
}

bool R2AJsonParser::Parse(const wxString &text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return Parse(std::string(bytes.data(), bytes.length()));
}

bool R2AJsonParser::DoParse(const std::string &text)
{
    m_parsed = false;
    m_root = Json::Value();
    // m_current may point at a member of the old tree, which the assignment above has just
    // destroyed, so it must return to the top here.
    m_current = &m_root;
    m_errors.clear();
    if (text.empty())
        return false;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    bool ok = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    m_errors = errors;
    if (ok) {
        m_root = value;
        // Only a non-empty object or array counts as parsed: {}, [] and a bare 5 give false
        // although the reader accepted them.
        m_parsed = (m_root.isObject() || m_root.isArray()) && !m_root.empty();
    }
    return m_parsed;
}

bool R2AJsonParser::SetRoot(const std::string &name)
{
    // Steps are relative: SetRoot("a") and then SetRoot("b") reaches a.b, while a missing name
    // goes back to the top, not to the previous position.
    if (m_current->isObject() && m_current->isMember(name)) {
        m_current = &(*m_current)[name];
        return true;
    }
    m_current = &m_root;
    return false;
}

bool R2AJsonParser::SetRoot(const std::string &name, const wxString &text)
{
    if (!text.StartsWith("{"))
        return false;
    const wxScopedCharBuffer bytes = text.utf8_str();
    if (!DoParse(std::string(bytes.data(), bytes.length())))
        return false;
    return SetRoot(name);
}

Json::Value R2AJsonParser::GetRoot() const
{
    return *m_current;
}

int R2AJsonParser::GetMsgId() const
{
    if (!m_parsed || m_root.empty())
        return -1;
    Json::Value response = JsonHelper::getObject(m_root, "response");
    return JsonHelper::getInt(response, "message_id", -1);
}

bool R2AJsonParser::GetErrorMessages(std::string &out) const
{
    out = m_parsed ? std::string() : m_errors;
    return !m_parsed;
}

namespace {
bool IsSecretName(const std::string &name)
{
    std::string lower;
    for (char c : name)
        lower += (char)std::tolower((unsigned char)c);
    return lower.find("pass") != std::string::npos || lower.find("secret") != std::string::npos
            || lower.find("token") != std::string::npos;
}

// End of a JSON string starting at the quote `start`; npos when unterminated.
size_t StringEnd(const std::string &text, size_t start)
{
    for (size_t i = start + 1; i < text.size(); ++i) {
        // Skipping the character after a backslash keeps an escaped quote from ending the string.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i;
    }
    return std::string::npos;
}
} // namespace

std::string R2AJsonParser::MaskSecrets(const std::string &text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            out += text[i++];
            continue;
        }
        size_t end = StringEnd(text, i);
        if (end == std::string::npos) {
            out += text.substr(i);
            break;
        }
        std::string name = text.substr(i + 1, end - i - 1);
        out += text.substr(i, end - i + 1);
        i = end + 1;
        size_t j = i;
        while (j < text.size() && std::isspace((unsigned char)text[j]))
            ++j;
        if (j >= text.size() || text[j] != ':' || !IsSecretName(name))
            continue;
        ++j;
        while (j < text.size() && std::isspace((unsigned char)text[j]))
            ++j;
        out += text.substr(i, j - i);
        size_t valueEnd;
        if (j < text.size() && text[j] == '"') {
            valueEnd = StringEnd(text, j);
            // An unterminated value is masked up to the end of the text, so a cut-off string does
            // not show its beginning.
            valueEnd = valueEnd == std::string::npos ? text.size() : valueEnd + 1;
        } else {
            // An unquoted value runs to the next comma, closing bracket or line end: {"token": 12,
            // "a": 1} becomes {"token": "***", "a": 1}.
            valueEnd = j;
            while (valueEnd < text.size() && text[valueEnd] != ',' && text[valueEnd] != '}'
                   && text[valueEnd] != ']' && text[valueEnd] != '\n')
                ++valueEnd;
        }
        out += "\"***\"";
        i = valueEnd;
    }
    return out;
}

wxString R2AJsonParser::MaskSecrets(const wxString &text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return wxString::FromUTF8(MaskSecrets(std::string(bytes.data(), bytes.length())));
}
