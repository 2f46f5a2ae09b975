#pragma once

#include <string>
#include <wx/string.h>

#include <json/json.h>

// Parser of one answer of the hosted storage service. All reads of the parsed value go through
// the typed accessors of JsonHelper: a member of another type reads as absent.
class R2AJsonParser
{
public:
    bool Parse(const std::string &text);
    bool Parse(const wxString &text);
    bool DoParse(const std::string &text);
    bool SetRoot(const std::string &name);
    bool SetRoot(const std::string &name, const wxString &text);
    Json::Value GetRoot() const;
    int GetMsgId() const;
    bool GetErrorMessages(std::string &out) const;
    bool IsParsed() const { return m_parsed; }

    // The text with the value of every member whose name holds "pass", "secret" or "token"
    // replaced by "***": the form of any answer or request text that is logged or traced.
    static wxString MaskSecrets(const wxString &text);
    static std::string MaskSecrets(const std::string &text);

private:
    bool m_parsed = false;
    Json::Value m_root;
    const Json::Value *m_current = &m_root;
    std::string m_errors;
};
