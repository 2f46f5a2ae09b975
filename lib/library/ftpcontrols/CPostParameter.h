#pragma once

#include <string>
#include <wx/string.h>

// One form field of a POST job; what is sent is the UTF-8 byte value.
class CPostParameter
{
public:
    CPostParameter() = default;
    CPostParameter(const wxString &name, const wxString &value);
    CPostParameter(const wxString &name, const std::string &bytes);

    void SetParameterName(const wxString &name) { m_name = name; }
    // Trailing white space is dropped.
    void SetParameterValue(const wxString &value);
    // Trailing line feeds, tabs and spaces are dropped; carriage returns stay.
    void SetParameterValue(const std::string &bytes);
    void SetParameterValue(const CPostParameter &other);

    const wxString &GetName() const { return m_name; }
    const wxString &GetTextValue() const { return m_text; }
    const std::string &GetBytes() const { return m_bytes; }
    bool IsBytes() const { return m_isBytes; }

private:
    wxString m_name;
    wxString m_text;
    std::string m_bytes;
    bool m_isBytes = false;
};
