/*
 * Holds one form field in either of two shapes: a text value is trimmed and encoded to UTF-8, a
 * byte value is only trimmed, and m_isBytes records which kind was set last.
 */
#include "CPostParameter.h"

CPostParameter::CPostParameter(const wxString &name, const wxString &value)
    : m_name(name)
{
    SetParameterValue(value);
}

CPostParameter::CPostParameter(const wxString &name, const std::string &bytes)
    : m_name(name)
{
    SetParameterValue(bytes);
}

void CPostParameter::SetParameterValue(const wxString &value)
{
    m_text = value;
    m_text.Trim(true);
    const wxScopedCharBuffer utf8 = m_text.utf8_str();
    m_bytes.assign(utf8.data(), utf8.length());
    m_isBytes = false;
}

void CPostParameter::SetParameterValue(const std::string &bytes)
{
    m_bytes = bytes;
    while (!m_bytes.empty()
           && (m_bytes.back() == '\n' || m_bytes.back() == '\t' || m_bytes.back() == ' '))
        m_bytes.pop_back();
    m_isBytes = true;
}

// Takes over value and kind but not m_name, so the target keeps its own name.
void CPostParameter::SetParameterValue(const CPostParameter &other)
{
    m_text = other.m_text;
    m_bytes = other.m_bytes;
    m_isBytes = other.m_isBytes;
}
